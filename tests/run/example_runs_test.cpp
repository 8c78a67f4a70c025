// Every bundled example deck, and a reduced benchmark deck, runs to the end of the engine.
#include <gtest/gtest.h>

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
