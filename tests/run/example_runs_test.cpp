// Every bundled example deck, and a reduced benchmark deck, runs to the end, and draws a page
// that Ghostscript accepts and that is not blank.
#include <gtest/gtest.h>

#include <cstdlib>

#include "run_fixture.h"

namespace korva::testing {
namespace {

class ExampleRuns : public ::testing::TestWithParam<const char*> {};

TEST_P(ExampleRuns, FinishesWithTheEventCountsAndNoNonNumbers) {
  const fs::path dir = test_dir();
  copy_beside_deck(fs::path(KORVA_SOURCE_DIR) / "examples", dir);
  const RunResult r = run_deck(example_deck(GetParam()), dir);
  EXPECT_LE(r.ios, 0) << r.report;
  EXPECT_NE(r.report.find(" Number of events in a 360 degree scan"), std::string::npos);
  EXPECT_TRUE(ends_with(r.report, "seconds\n"));
  EXPECT_EQ(r.report.find("NaN"), std::string::npos);
  EXPECT_EQ(r.report.find("Inf"), std::string::npos);
  EXPECT_EQ(r.report.find("*****"), std::string::npos);
}

bool ghostscript_present() { return std::system("gs --version >/dev/null 2>&1") == 0; }

// Share of the page's pixels that are not white, rendered in grey at 20 dots per inch.
double inked_share(const fs::path& page, const fs::path& dir) {
  const fs::path pgm = dir / "page.pgm";
  const std::string command = "gs -dSAFER -dBATCH -dNOPAUSE -dQUIET -sDEVICE=pgmraw -r20 -sOutputFile='" +
                              pgm.string() + "' '" + page.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return -1;
  std::istringstream in(slurp(pgm));
  // Header fields, passing over comment lines ("# ...").
  auto field = [&in]() {
    std::string token;
    while (in >> token && token[0] == '#') std::getline(in, token);
    return token;
  };
  const std::string magic = field();
  const int width = std::atoi(field().c_str()), height = std::atoi(field().c_str());
  field();  // largest grey value
  in.get();
  if (magic != "P5" || width <= 0 || height <= 0) return -1;
  std::size_t inked = 0, total = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < total; ++i) {
    const int c = in.get();
    if (c == EOF) return -1;
    if (c < 200) ++inked;
  }
  return static_cast<double>(inked) / static_cast<double>(total);
}

TEST_P(ExampleRuns, PageIsAcceptedByGhostscriptAndNotBlank) {
  if (!ghostscript_present()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
  const fs::path dir = test_dir();
  copy_beside_deck(fs::path(KORVA_SOURCE_DIR) / "examples", dir);
  const RunResult r = run_deck(example_deck(GetParam()), dir);
  const fs::path page = dir / std::string(textio::trim_right(r.dname1));
  ASSERT_NE(slurp(page).find("showpage"), std::string::npos);
  const std::string check = "gs -dSAFER -dBATCH -dNOPAUSE -dQUIET -sDEVICE=nullpage '" + page.string() +
                            "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0);
  const double share = inked_share(page, dir);
  EXPECT_GT(share, 0.005) << "the page looks blank";
  EXPECT_LT(share, 0.5) << "the page looks filled";
}

// A scan without events, or no calculated scan at all (zsw1 < 0), takes the no-plot path:
// the message in the report and a PostScript file without page content.
TEST(ExampleRuns, NoEventsOrNoScanDrawNoPage) {
  const std::string si = example_deck("si222ag2_noscan.inp");
  for (const std::string item6 : {"176. 179. 1000. 8  1.0E12 0.", "176. 179. -1000. 8  1. 0."}) {
    const fs::path dir = test_dir();
    const RunResult r = run_deck(with_line(si, 5, item6), dir);
    EXPECT_LE(r.ios, 0);
    EXPECT_NE(r.report.find(" No graphical output is produced."), std::string::npos) << item6;
    EXPECT_EQ(slurp(dir / "si222ag2_noscan.ps").find("showpage"), std::string::npos) << item6;
  }
}

INSTANTIATE_TEST_SUITE_P(Decks, ExampleRuns,
                         ::testing::Values("yig.inp", "yig_ops.inp", "yig_noscan.inp",
                                           "yig_ops_noscan.inp", "si222ag2_obs.inp", "si222ag2_hasylab.inp",
                                           "si222ag2_noscan.inp"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

// The silicon benchmark deck over a tenth of its range, interference term on, drumin 0.
TEST(ExampleRuns, ReducedBenchmarkDeckFillsTheScan) {
  const std::string deck =
      with_line(slurp(fs::path(KORVA_SOURCE_DIR) / "bench" / "decks" / "si222_full.inp"), 5,
                "0. 36. 100. 8  0. 0.");
  const RunResult r = run_deck(deck, test_dir());
  EXPECT_LE(r.ios, 0);
  EXPECT_NE(r.report.find("with intensity greater than    0.0000"), std::string::npos);
  EXPECT_EQ(r.report.find("NaN"), std::string::npos);
}

}  // namespace
}  // namespace korva::testing
