// Decks with a typing slip that reads well: each ends with a message naming the line and the
// value, or runs with finite numbers when the value is legal but unusual.
#include <gtest/gtest.h>

#include <cmath>

#include "run_fixture.h"

namespace korva::testing {
namespace {

// The silicon deck without a measured scan, with a short psi range.
std::string silicon() { return with_line(example_deck("si222ag2_noscan.inp"), 5, "176. 177. 200. 8  1. 0."); }

// Every number of the report, the .cal file and the page must be a number: no NaN or Inf.
void expect_no_non_numbers(const std::string& label, const std::string& text) {
  for (const char* bad : {"NaN", "nan", "Inf", "inf"})
    EXPECT_EQ(text.find(bad), std::string::npos) << label << " holds " << bad << ":\n" << text;
}

struct Slip {
  const char* label;
  std::size_t index;  // 0-based deck line replaced
  const char* line;
  const char* message;  // the message's first line
};

TEST(DeckValues, SlipsEndWithAMessageNamingLineAndValue) {
  const fs::path dir = test_dir();
  const Slip slips[] = {
      {"zero edge", 2, "0  5.4298  5.4298  90. 90. 90.",
       "value-error in the third line of the input-file (line 3): a = 0"},
      {"zero angle", 2, "5.4298  5.4298  5.4298  0. 90. 90.",
       "value-error in the third line of the input-file (line 3): alpha = 0"},
      {"angles that close no cell", 2, "5.4298  5.4298  5.4298  120. 120. 120.",
       "value-error in the third line of the input-file (line 3): gamma = 120"},
      {"zero block radius", 4, "0.0024  0.0024  84.  0. 0.0",
       "value-error in the fifth line of the input-file (line 5): radius = 0"},
      {"negative divergence", 4, "0.0024  -0.0024  84.  84. 0.0",
       "value-error in the fifth line of the input-file (line 5): divers = -0.0024"},
      {"negative crystal radius", 4, "0.0024  0.0024  -84.  84. 0.0",
       "value-error in the fifth line of the input-file (line 5): rkugel = -84"},
      {"zero steps per degree", 5, "176. 177. 0. 8  1. 0.",
       "value-error in the sixth line of the input-file (line 6): zsw1 = 0"},
      {"site factor 1e30", 8, "   1  1e30 -0.125    -0.125     -0.125",
       "value-error in the atom parameter lines of the input-file (line 10): afact = 1e+30"},
      {"overflowing temperature factor", 9, "-0.5  0.0039  0.0039  0.0    0.0    0.0",
       "value-error in the atom parameter lines of the input-file (line 10): beta11 = -0.5"},
      {"primary 0 0 0", 16, "0  0  0   1.5    0. 176.0   176.1",
       "value-error in the primary reflection line of the input-file (line 17): h = k = l = 0"},
  };
  for (const Slip& s : slips) {
    SCOPED_TRACE(s.label);
    const RunResult r = run_deck(with_line(silicon(), s.index, s.line), dir);
    EXPECT_GT(r.ios, 0);
    EXPECT_NE(r.report.find(std::string("\n\n") + s.message + "\n "), std::string::npos) << r.report;
    expect_no_non_numbers(s.label, r.report);
  }
}

TEST(DeckValues, SingularOrientationMatrixNamesItsLastLine) {
  const fs::path dir = test_dir();
  std::string deck = with_line(example_deck("yig_noscan.inp"), 3, "Cu");
  deck = with_line(deck, 5, "-66.   -65. 50  0  1. 0.");
  deck += " 0 0 0\n 0.038060  -0.062495   0.034549\n -0.006014   0.036221   0.072079\n";
  const RunResult r = run_deck(deck, dir);
  EXPECT_GT(r.ios, 0);
  EXPECT_NE(r.report.find("value-error in the ub-matrix lines of the input-file (line 22): det(ub) = 0"),
            std::string::npos)
      << r.report;
}

TEST(DeckValues, CellTypedHundredThousandTimesTooLargeStopsBeforeSearching) {
  const fs::path dir = test_dir();
  const RunResult r = run_deck(with_line(silicon(), 2, "542980  5.4298  5.4298  90. 90. 90."), dir);
  EXPECT_GT(r.ios, 0);
  EXPECT_NE(r.report.find(" The event search would go through 3189766671 index triples (h, k, l up to 1048575, 19, 19)\n"
                          " for the cell edges of the third line and the wavelength 0.5612 A of the fourth line;"),
            std::string::npos)
      << r.report;
}

// Legal values at the edge of their range: the run goes to its end with numbers only.
TEST(DeckValues, UnusualButLegalValuesRunWithFiniteNumbers) {
  const fs::path dir = test_dir();
  const std::pair<const char*, std::string> decks[] = {
      {"no divergence, no mosaic spread", with_line(silicon(), 4, "0.0  0.0  84.  84. 0.0")},
      {"crystal radius 0", with_line(silicon(), 4, "0.0024  0.0024  0.  84. 0.0")},
      {"temperature factor that vanishes", with_line(silicon(), 9, "9000.  0.0039  0.0039  0.0    0.0    0.0")},
      {"small negative beta", with_line(silicon(), 9, "-0.0005  0.0039  0.0039  0.0    0.0    0.0")},
  };
  for (const auto& [label, deck] : decks) {
    SCOPED_TRACE(label);
    const RunResult r = run_deck(deck, dir);
    EXPECT_LE(r.ios, 0) << r.report;  // -1: the deck ends after item 10
    expect_no_non_numbers(label, after_dates(r.report));
    const std::string cal = slurp(dir / "si222ag2_noscan.cal");
    EXPECT_FALSE(cal.empty());
    expect_no_non_numbers(label, cal);
  }
}

}  // namespace
}  // namespace korva::testing
