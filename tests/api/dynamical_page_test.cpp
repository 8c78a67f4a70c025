// The dynamical model's page: what it shows and the file it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/dynamical_page.h"
#include "api/dynamical_run.h"
#include "api/model.h"

namespace korva::api {
namespace {

namespace fs = std::filesystem;

// Runs the dynamical model on an example deck for a 20 micrometre plate and looks for the expected
// texts in the PostScript page made from the result. A second run adds a rocking range; its page
// is built as text and also written to disk, so that the two can be compared.
TEST(DynamicalPage, ShowsTheModelTheCurveAndTheStrongestWave) {
  const Model m = Model::from_deck(KORVA_SOURCE_DIR "/examples/si222ag2_noscan.inp");
  DynamicalOptions o;
  o.thickness_um = 20;
  o.threads = 2;
  const DynamicalResult r = dynamical_run(m, o);
  const std::string page = dynamical_page_text(m, r);
  EXPECT_EQ(page.rfind("%!PS-Adobe-3.0", 0), 0u);
  EXPECT_NE(page.find("in the dynamical model"), std::string::npos);
  EXPECT_NE(page.find("model: dynamical;  plate 20 micrometres"), std::string::npos);
  EXPECT_NE(page.find("reflectivity of the primary"), std::string::npos);
  // The wave of the strongest step is labelled.
  const std::size_t top = static_cast<std::size_t>(
      std::max_element(r.reflectivity.begin(), r.reflectivity.end()) - r.reflectivity.begin());
  // Entries from power_first[top] up to, but not including, power_first[top + 1] belong to step
  // top. Beams 0 and 1 are passed over, and strongest stays -1 if no other beam is found, which
  // the ASSERT below catches before the value is used as an index.
  int strongest = -1;
  double most = -1;
  for (std::size_t e = r.power_first[top]; e < r.power_first[top + 1]; ++e)
    if (r.power_beam[e] >= 2 && r.power_value[e] > most) {
      most = r.power_value[e];
      strongest = r.power_beam[e];
    }
  ASSERT_GE(strongest, 2);
  const auto& b = r.beams[static_cast<std::size_t>(strongest)];
  const std::string label = "(" + std::to_string(b[0]) + " " + std::to_string(b[1]) + " " + std::to_string(b[2]) + ")";
  EXPECT_NE(page.find(label), std::string::npos) << label;

  // With rocking the integrated reflectivity is drawn.
  o.rocking = AngleRange{-20, 20, 2};
  const DynamicalResult rr = dynamical_run(m, o);
  // Parentheses inside a PostScript string are escaped, so the text searched for carries the
  // backslashes too.
  EXPECT_NE(dynamical_page_text(m, rr).find("integrated reflectivity \\(microradians\\)"), std::string::npos);

  const char* base = std::getenv("KORVA_TEST_TMP");
  const fs::path dir = (base ? fs::path(base) : fs::temp_directory_path()) / "api_dynamical_page";
  fs::create_directories(dir);
  const std::string path = (dir / "scan.ps").string();
  const DynamicalPageFiles files = write_dynamical_page(m, rr, path, false);
  ASSERT_EQ(files.written, std::vector<std::string>{path});
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ(s.str(), dynamical_page_text(m, rr));
  // The parent folders do not exist, and the writer must throw instead of creating them.
  EXPECT_THROW(write_dynamical_page(m, rr, (dir / "no" / "such" / "scan.ps").string(), false), Error);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korva::api
