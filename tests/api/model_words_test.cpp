// The deck words model=, thickness=, surface= of item 10: read, refused, written back, and run.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "api/dynamical_run.h"
#include "api/model.h"
#include "api/model_words.h"

namespace korva::api {
namespace {

// Appends the words to the primary reflection's line of the example deck, found by its exact
// opening text including the spacing; other lines pass unchanged. Reading with read_text lets a
// test look at ok() and problem() itself.
Model si222(const std::string& words) {
  std::ifstream f(std::string(KORVA_SOURCE_DIR) + "/examples/si222ag2_noscan.inp");
  std::string line, text;
  while (std::getline(f, line)) {
    if (line.rfind("2  2  2   1.5", 0) == 0 && !words.empty()) line += " " + words;
    text += line + "\n";
  }
  return Model::read_text(text, KORVA_SOURCE_DIR "/examples");
}

TEST(ModelWords, AreReadWithDefaultsWhereAbsent) {
  const DeckModelWords none = deck_model_words(si222(""));
  EXPECT_EQ(none.model, "mosaic");
  EXPECT_FALSE(none.thickness_um);
  EXPECT_FALSE(none.surface);
  // The capitals check that case is ignored: Model=Dynamical reads as "dynamical".
  const Model m = si222("Model=Dynamical thickness=20 surface=1/1/5 reference=1/0/0");
  ASSERT_TRUE(m.ok()) << m.problem();
  const DeckModelWords w = deck_model_words(m);
  EXPECT_EQ(w.model, "dynamical");
  EXPECT_EQ(w.thickness_um, 20.0);
  EXPECT_EQ(w.surface, (std::array<double, 3>{1, 1, 5}));
  EXPECT_TRUE(m.azimuth().reference);  // the azimuth words still read beside them
}

TEST(ModelWords, BadValuesNameTheLineAndTheWord) {
  // An unknown name, then thicknesses that are zero, not a number or too large, then surfaces with
  // two indices, all zeros, a non-number and an index too large.
  for (const std::string word : {"model=kinematic", "thickness=0", "thickness=abc", "thickness=1e10", "surface=1/1",
                                 "surface=0/0/0", "surface=1/x/0", "surface=2000/0/0"}) {
    SCOPED_TRACE(word);
    const Model m = si222(word);
    ASSERT_TRUE(m.ok()) << m.problem();  // the mosaic model's reading does not look at them
    try {
      deck_model_words(m);
      ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("line 17 (primary reflection): '" + word + "': expected"), std::string::npos) << what;
    }
  }
}

TEST(ModelWords, AreWrittenBackAndUsedByTheDynamicalRun) {
  DeckModelWords w;
  w.model = "dynamical";
  w.thickness_um = 20;
  // The old thickness=5 is dropped, reference=1/0/0 keeps its place, and the new words follow it.
  const Model m = with_model_words(si222("thickness=5 reference=1/0/0"), w);
  EXPECT_NE(m.text().find("176.1 reference=1/0/0 model=dynamical thickness=20"), std::string::npos) << m.text();
  const DeckModelWords back = deck_model_words(m);
  EXPECT_EQ(back.model, "dynamical");
  EXPECT_EQ(back.thickness_um, 20.0);
  // Default words take model= and thickness= out of the deck again, which returns it to the mosaic
  // model.
  EXPECT_EQ(deck_model_words(with_model_words(m, DeckModelWords{})).model, "mosaic");
  EXPECT_EQ(with_model_words(m, DeckModelWords{}).text().find("thickness="), std::string::npos);

  // The deck's thickness is the run's unless the options give one.
  DynamicalOptions o;
  o.threads = 2;
  const DynamicalResult from_deck = dynamical_run(m, o);
  EXPECT_EQ(from_deck.used.thickness_um, 20.0);
  EXPECT_NE(from_deck.report.find("Plate thickness 20 micrometres"), std::string::npos);
  o.thickness_um = 20;
  // This deck has no thickness= or model= word; the 20 comes from the options and must give
  // exactly the same curve.
  EXPECT_EQ(dynamical_run(si222("reference=1/0/0"), o).reflectivity, from_deck.reflectivity);
  // With both given, the option's 7 wins over the deck's 20.
  o.thickness_um = 7;
  EXPECT_EQ(dynamical_run(m, o).used.thickness_um, 7.0);
}

}  // namespace
}  // namespace korva::api
