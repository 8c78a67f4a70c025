// The azimuth of a model: the deck words of item 10, Model::with_azimuth, the report's frame lines and the events' psi.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "api/model.h"
#include "api/simulation.h"

namespace korva::api {
namespace {

// The stream state is not checked: a file that cannot be opened gives an empty string here, and
// the trouble shows only later, in the model built from it.
std::string example_text(const std::string& name) {
  std::ifstream f(std::string(KORVA_SOURCE_DIR) + "/examples/" + name);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The Si 2 2 2 deck (no measured scan) over the whole turn, item 10 with `words` after its values.
std::string si222_deck(const std::string& words) {
  std::istringstream in(example_text("si222ag2_noscan.inp"));
  std::string line, text;
  while (std::getline(in, line)) {
    // rfind(prefix, 0) == 0 tests whether the line begins with the prefix. The match is on the
    // example's exact characters, spaces included, so a changed example would pass through with
    // its old range. The third value is the steps per degree: 20 puts the steps 0.05 degrees
    // apart.
    if (line.rfind("176. 179.", 0) == 0) line = "-180. 180. 20. 8  1. 0.";
    // The words join the existing line and add none, so item 10 keeps its line number, which
    // BadWordsAndReferencesNameTheLine relies on.
    if (line.rfind("2  2  2   1.5", 0) == 0 && !words.empty()) line += " " + words;
    text += line + "\n";
  }
  return text;
}

Model si222(const std::string& words = "") { return Model::read_text(si222_deck(words), KORVA_SOURCE_DIR "/examples"); }

// Maps an angle to -180 .. 180 by taking off the nearest whole number of turns: 210 becomes -150
// and 350 becomes -10. Both -180 and 180 stay as they are.
double folded(double psi) { return std::remainder(psi, 360.0); }

// The events of pass 1 as (secondary, psi) sorted, psi mapped by `map`.
template <class Map>
std::vector<std::pair<std::array<int, 3>, double>> pass_one(const Simulation& s, Map map) {
  // Sorting by secondary first and then by folded psi gives two runs the same order whatever order
  // they list their events in, so they can be compared index by index. The map is applied before
  // folding and sorting.
  std::vector<std::pair<std::array<int, 3>, double>> out;
  for (const Event& e : s.events)
    if (e.wavelength_pass == 1) out.push_back({e.secondary, folded(map(e.psi))});
  std::sort(out.begin(), out.end());
  return out;
}

// Expects b to hold the events of a with each psi moved to sense * psi + offset. With sense -1 and
// offset 30, an event of a at 10 must stand at 20 in b.
void expect_same_events(const Simulation& a, const Simulation& b, double sense, double offset) {
  SCOPED_TRACE("sense " + std::to_string(sense) + " offset " + std::to_string(offset));
  const auto want = pass_one(a, [&](double p) { return sense * p + offset; });
  const auto got = pass_one(b, [](double p) { return p; });
  ASSERT_EQ(want.size(), got.size());
  // Two empty lists would agree trivially, so a fair number of events is required before the loop
  // counts as a comparison.
  ASSERT_GT(want.size(), 20u);
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(want[i].first, got[i].first);
    // The difference is folded once more because psi is cyclic: -179.9999 against 180 gives
    // -359.9999, which folds to 0.0001.
    EXPECT_LT(std::fabs(folded(want[i].second - got[i].second)), 0.0011) << want[i].second << " " << got[i].second;
  }
}

TEST(ApiAzimuth, DeckWordsAreReadAndWrittenBack) {
  EXPECT_FALSE(si222().azimuth().reference);
  const Model m = si222("reference=1/0/0 psi-sense=-1 psi-offset=12.5");
  ASSERT_TRUE(m.ok()) << m.problem();
  const Model::Azimuth a = m.azimuth();
  EXPECT_EQ(a.reference, (std::array<double, 3>{1, 0, 0}));
  EXPECT_EQ(a.sense, -1);
  EXPECT_EQ(a.offset, 12.5);
  // with_azimuth replaces the parts given and keeps the others; the words stand on item 10.
  const Model n = m.with_azimuth(std::array<double, 3>{0.5, -1, 2}, std::nullopt, std::nullopt);
  EXPECT_EQ(n.azimuth().reference, (std::array<double, 3>{0.5, -1, 2}));
  EXPECT_EQ(n.azimuth().sense, -1);
  // The search text begins with 176.1, the end of item 10's own values, so this also checks that
  // the words follow directly on that line, in the order reference, sense, offset.
  EXPECT_NE(n.text().find("176.1 reference=0.5/-1/2 psi-sense=-1 psi-offset=12.5"), std::string::npos) << n.text();
  const Model plain = n.without_azimuth();
  EXPECT_FALSE(plain.azimuth().reference);
  // Only as many characters as plain holds are compared, so plain must be a beginning of the other
  // text, which may itself run on further.
  EXPECT_EQ(plain.text(), si222().text().substr(0, plain.text().size()));
}

TEST(ApiAzimuth, BadWordsAndReferencesNameTheLine) {
  // Each case pairs the words put on item 10 with a part of the message they must cause. The last
  // one shows that an opposite direction counts as parallel too: -1 -1 -1 is 2 2 2 times -0.5.
  const struct {
    const char* words;
    const char* part;
  } cases[] = {
      {"reference=1/0", "'reference=1/0': the azimuth reference must be three numbers H/K/L"},
      {"reference=a/b/c", "'reference=a/b/c'"},
      {"psi-sense=2", "'psi-sense=2': the psi sense must be 1 or -1"},
      {"psi-offset=400", "'psi-offset=400': the psi offset must be a number of degrees from -360 to 360"},
      {"reference=0/0/0", "the azimuth reference 0 0 0 is zero"},
      {"reference=-1/-1/-1", "the azimuth reference -1 -1 -1 is parallel to the primary reflection 2 2 2"},
  };
  for (const auto& c : cases) {
    const Model m = si222(c.words);
    // Bad deck words do not throw: reading still returns a model, whose ok() is false and whose
    // problem() holds the message.
    ASSERT_FALSE(m.ok()) << c.words;
    EXPECT_NE(m.problem().find(c.part), std::string::npos) << m.problem();
    EXPECT_NE(m.problem().find("line 17 (primary reflection)"), std::string::npos) << m.problem();
  }
  const Model m = si222();
  // Through with_azimuth the same kinds of mistake throw ValueError instead. 4 4 4 is twice the
  // primary 2 2 2, 0 is neither of the two senses, and NAN is no usable offset.
  EXPECT_THROW(m.with_azimuth(std::array<double, 3>{4, 4, 4}, std::nullopt, std::nullopt), ValueError);
  EXPECT_THROW(m.with_azimuth(std::nullopt, 0, std::nullopt), ValueError);
  EXPECT_THROW(m.with_azimuth(std::nullopt, std::nullopt, NAN), ValueError);
}

TEST(ApiAzimuth, TheBuiltInRuleIsTheReferenceMinusR) {
  // For 2 2 2 the rule's direction r is -1 1 0 and psi = 0 has the beams along -r: the events
  // of the reference 1 -1 0 are today's; the other sense mirrors them, an offset moves them.
  const Simulation today = simulate(si222());
  ASSERT_EQ(today.status, Status::Finished) << today.message;
  // Without the words, the report must not mention a frame and the result must carry no reference,
  // although psi still follows the built-in rule.
  EXPECT_EQ(today.report.find("Azimuth frame"), std::string::npos);
  EXPECT_FALSE(today.reference);
  const Simulation same = simulate(si222("reference=1/-1/0"));
  expect_same_events(today, same, 1, 0);
  EXPECT_NE(same.report.find(" Azimuth frame of psi:\n   reference n : 1 -1 0"), std::string::npos);
  EXPECT_EQ(same.reference, (std::array<double, 3>{1, -1, 0}));
  const Simulation mirrored = simulate(si222("reference=1/-1/0 psi-sense=-1 psi-offset=30"));
  // The offset is added after the sense is applied, so psi becomes 30 - psi and not -(psi + 30).
  expect_same_events(today, mirrored, -1, 30);
  EXPECT_NE(mirrored.report.find("   psi sense   : -1"), std::string::npos);
  EXPECT_NE(mirrored.report.find("   psi offset  : 30.000 degrees"), std::string::npos);
  EXPECT_EQ(mirrored.psi_sense, -1);
  EXPECT_EQ(mirrored.psi_offset, 30);
  // Another reference turns the whole pattern: 1 1 -2 lies along h x (1 -1 0), so psi grows by 90 degrees.
  const Simulation turned = simulate(si222("reference=1/1/-2"));
  // The cross product of 2 2 2 and 1 -1 0 is 2 2 -4, which is twice 1 1 -2. An event at 120 is
  // thus expected at 210, folded to -150.
  expect_same_events(today, turned, 1, 90);
}

TEST(ApiAzimuth, PageNamesTheFrameAboveTheTitle) {
  const Model plain = Model::from_deck(std::string(KORVA_SOURCE_DIR) + "/examples/si222ag2_noscan.inp");
  const Simulation today = simulate(plain);
  EXPECT_EQ(today.page_text.find("(psi: reference"), std::string::npos);
  // The frame is set here on a model already read, not by deck words, so this also covers the way
  // from with_azimuth to the page. The sense is printed with its sign and the offset with three
  // decimals.
  const Simulation s = simulate(plain.with_azimuth(std::array<double, 3>{0, 0, 1}, 1, -30));
  EXPECT_NE(s.page_text.find("(psi: reference 0 0 1, sense +1, offset -30.000 deg)"), std::string::npos);
}

}  // namespace
}  // namespace korva::api
