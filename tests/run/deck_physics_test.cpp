// Deck reading that keeps the physics honest: commas inside numbers, the words of the radiation
// line, f', f'' of another wavelength, one explicit wavelength, the relative threshold.
#include <gtest/gtest.h>

#include <string>

#include "run/deck_model.h"
#include "run/radiation_words.h"
#include "run_fixture.h"

namespace korva::testing {
namespace {

// Feeds edited copies of example decks to read_deck_model and checks what comes back: whether the
// model is complete, the values in its state, its warnings and the text of its trail. Lines are
// replaced by 0-based index, so index 2 is the cell, 3 the radiation and 5 the scan line, while
// messages count lines from 1. Some tests also pass the same kind of deck through run_deck, to see
// that a value read from the deck reaches the printed report.
DeckModel read(const std::string& text) {
  const std::vector<std::string> lines = split_lines(text);
  LineSource source(lines);
  return read_deck_model(source);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Const, so the tests share one base deck; each edit is made on a copy.
const std::string kSi = example_deck("si222ag2_noscan.inp");

struct CommaCase {
  const char* name;
  std::size_t line;  // 0-based deck line
  const char* text;
  bool refused;
};

class DeckCommas : public ::testing::TestWithParam<CommaCase> {};

// Refused and accepted rows share one body: a refused row must also name its line and mention the
// comma, an accepted one only has to give a complete model.
TEST_P(DeckCommas, RefusedOnlyInsideANumber) {
  const CommaCase& c = GetParam();
  const DeckModel m = read(with_line(kSi, c.line, c.text));
  if (c.refused) {
    EXPECT_FALSE(m.complete());
    EXPECT_EQ(m.status(), 1);
    const std::string trail = m.trail.text();
    EXPECT_TRUE(has(trail, "read-error in the")) << trail;
    EXPECT_TRUE(has(trail, "line " + std::to_string(c.line + 1) + " (")) << trail;
    EXPECT_TRUE(has(trail, "comma")) << trail;
  } else {
    EXPECT_TRUE(m.complete()) << m.trail.text();
  }
}

// In the first row, a comma taken as a separator would give seven values, with b = 5 and c = 4298
// and the angles pushed along. The accepted cell rows put commas between the values instead, and
// the title is free text, where "1,5" does no harm.
INSTANTIATE_TEST_SUITE_P(
    Run, DeckCommas,
    ::testing::Values(CommaCase{"DecimalCommaInCell", 2, "5.4298  5,4298  5.4298  90. 90. 90.", true},
                      CommaCase{"CommasThroughout", 2, "5.4298,5.4298,5.4298,90.,90.,90.", false},
                      CommaCase{"CommaAndBlank", 2, "5.4298, 5.4298, 5.4298, 90., 90., 90.", false},
                      CommaCase{"DecimalCommaInBeam", 4, "0.0024  0,0024  84.  84. 0.0", true},
                      CommaCase{"DecimalCommaInScan", 5, "176. 179. 1000. 8  1,5 0.", true},
                      CommaCase{"DecimalCommaInAtom", 8, "   1  1. -0,125    -0.125     -0.125", true},
                      CommaCase{"DecimalCommaInRadiation", 3, "1 0,5612  5.43 1 1 1 58.19", true},
                      CommaCase{"CommaInTitle", 0, "Si 2,2,2 and 1,5 degrees", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RadiationWords, ReadAndBlankedOut) {
  const RadiationWords w = radiation_words("1 0.5612  5.43 1 1 1 58.19 XRAYLIB incident=3.5e9 dispersion-at=0.56");
  EXPECT_TRUE(w.xraylib);
  // Both are dereferenced below, so the test has to stop here if either is empty.
  ASSERT_TRUE(w.incident && w.dispersion_at);
  EXPECT_DOUBLE_EQ(*w.incident, 3.5e9);
  EXPECT_DOUBLE_EQ(*w.dispersion_at, 0.56);
  // Only the numbers may remain for the numeric reader; trailing blanks left where the words stood
  // are trimmed before comparing.
  EXPECT_EQ(textio::trim_right(w.values), "1 0.5612  5.43 1 1 1 58.19");
  // Not a number, negative, far too large, and a wavelength of zero: each must be reported through
  // bad_word.
  for (const char* bad : {"Ag incident=abc", "Ag incident=-1", "Ag incident=1e30", "Ag dispersion-at=0"})
    EXPECT_FALSE(radiation_words(bad).bad_word.empty()) << bad;
}

TEST(DeckIncident, WordSetsI0OtherwiseTheRadiationsDefault) {
  const DeckModel plain = read(kSi);
  EXPECT_FLOAT_EQ(plain.state->beam.I0, 1.0e10f);
  EXPECT_FALSE(plain.state->beam.I0_given);
  const DeckModel given = read(with_line(kSi, 3, "1 0.5612  5.43 1 1 1 58.19 incident=2.5e9"));
  ASSERT_TRUE(given.complete());
  // The word is given per mm^2 and the state holds per cm^2: 2.5e9 x 100 = 2.5e11.
  EXPECT_FLOAT_EQ(given.state->beam.I0, 2.5e11f);  // per cm^2
  EXPECT_TRUE(given.state->beam.I0_given);
  const DeckModel bad = read(with_line(kSi, 3, "1 0.5612  5.43 1 1 1 58.19 incident=zero"));
  EXPECT_FALSE(bad.complete());
  EXPECT_TRUE(has(bad.trail.text(), "'incident=zero'")) << bad.trail.text();
}

TEST(DeckIncident, ReportSaysWhereI0ComesFromAndScalesTheScan) {
  const fs::path dir = test_dir();
  const RunResult plain = run_deck(kSi, dir);
  const RunResult given = run_deck(with_line(kSi, 3, "1 0.5612  5.43 1 1 1 58.19 incident=2e8"), dir);
  ASSERT_LE(plain.ios, 0);
  ASSERT_LE(given.ios, 0);
  // The same default as 1.0e10 per cm^2 in the state, printed per mm^2.
  EXPECT_TRUE(has(plain.report, "(I0: the default for synchrotron radiation, 1.0E8"));
  EXPECT_TRUE(has(given.report, "I0 (counts * mm-2 * sec-1)        :0.2000E+09"));
  EXPECT_TRUE(has(given.report, "(I0 as given by the word incident="));
}

TEST(DeckDispersion, WavelengthOfTheTablesOtherThanTheBeamsIsWarnedOf) {
  const DeckModel same = read(with_line(kSi, 3, "1 0.5612  5.43 1 1 1 58.19 dispersion-at=0.5612"));
  ASSERT_TRUE(same.complete());
  EXPECT_TRUE(same.state->status.warnings().empty());
  const DeckModel other = read(with_line(kSi, 3, "1 0.5612  5.43 1 1 1 58.19 dispersion-at=1.5406"));
  ASSERT_TRUE(other.complete());
  // Asserted, since the next line indexes the first warning.
  ASSERT_EQ(other.state->status.warnings().size(), 1u);
  EXPECT_TRUE(has(other.state->status.warnings()[0], "belong to 1.54060 A")) << other.state->status.warnings()[0];
  EXPECT_TRUE(has(other.trail.text(), " Warning: the f', f'' of the chemical symbol lines"));
  // A tube's f', f'' are its table's: nothing to warn of even with zeros on the symbol lines.
  const DeckModel zeros = read(with_line(kSi, 7, "Siva"));
  ASSERT_TRUE(zeros.complete());
  EXPECT_EQ(zeros.state->status.warnings().size(), 1u);  // synchrotron radiation with f' = f'' = 0
  // "Siva" alone drops the numbers for f' and f''; the outer edit then swaps the synchrotron line
  // for a silver tube.
  const DeckModel tube = read(with_line(with_line(kSi, 7, "Siva"), 3, "Ag"));
  EXPECT_TRUE(tube.state->status.warnings().empty());
}

TEST(DeckCellSymmetry, CellThatContradictsTheGroupIsWarnedOf) {
  const std::string yig = example_deck("yig_noscan.inp");
  const DeckModel good = read(yig);
  EXPECT_TRUE(good.state->status.warnings().empty());
  const DeckModel bad = read(with_line(yig, 2, "12.380  12.380  12.5   90. 90. 90."));
  // A contradicting cell is only a warning: the model still has to be complete.
  ASSERT_TRUE(bad.complete());
  ASSERT_EQ(bad.state->status.warnings().size(), 1u);
  EXPECT_TRUE(has(bad.state->status.warnings()[0], "space group 230 (cubic: a = b = c")) << bad.state->status.warnings()[0];
  EXPECT_TRUE(has(bad.trail.text(), " Warning: the cell 12.3800 12.3800 12.5000")) << bad.trail.text();
  // Explicit operators of a triclinic group (the silicon example's P-1) accept any cell.
  EXPECT_TRUE(read(with_line(kSi, 2, "5.4298  5.4298  5.5  90. 91. 90.")).state->status.warnings().empty());
}

TEST(DeckExplicitWavelength, OneTripleIsOnePass) {
  const std::string yig = example_deck("yig_noscan.inp");
  const DeckModel one = read(with_line(yig, 3, "0.5594 0.0005 1.0"));
  ASSERT_TRUE(one.complete()) << one.trail.text();
  EXPECT_EQ(one.state->beam.passes(), 1);
  EXPECT_FLOAT_EQ(one.state->beam.alam2, 0.5594f);
  // A second triple of weight 0 adds no pass, whereas a weight of 0.5 below gives two.
  const DeckModel weightless = read(with_line(yig, 3, "0.5594 0.0005 1.0 0.5594 0.0005 0."));
  EXPECT_EQ(weightless.state->beam.passes(), 1);
  const DeckModel two = read(with_line(yig, 3, "0.5594 0.0005 1.0 0.5638 0.0005 0.5"));
  EXPECT_EQ(two.state->beam.passes(), 2);
  // Four values leave the second triple unfinished, which must be refused rather than read as one
  // wavelength.
  const DeckModel four = read(with_line(yig, 3, "0.5594 0.0005 1.0 0.5638"));
  EXPECT_FALSE(four.complete());
  const fs::path dir = test_dir();
  const RunResult r = run_deck(with_line(yig, 3, "0.5594 0.0005 1.0"), dir);
  ASSERT_LE(r.ios, 0) << r.report;
  int pass_reports = 0;
  // Counts the event headings in the report; stepping one past each match keeps find from
  // returning it again.
  for (std::size_t at = 0; (at = r.report.find("*** Multiple diffraction events ***", at)) != std::string::npos; ++at)
    ++pass_reports;
  EXPECT_EQ(pass_reports, 1);
}

TEST(DeckRelativeThreshold, DruminIsAFractionOfTheStrongestEventInRange) {
  const std::string yig = example_deck("yig_noscan.inp");
  const DeckModel m = read(with_line(yig, 5, "-66.   16. 50  0  0.05 0. relative"));
  ASSERT_TRUE(m.complete()) << m.trail.text();
  ASSERT_TRUE(m.state->drumin_fraction);
  EXPECT_FLOAT_EQ(*m.state->drumin_fraction, 0.05f);
  // The fraction is kept apart and the absolute threshold stays 0, because the strongest event is
  // not known while the deck is read.
  EXPECT_EQ(m.state->scan.drumin, 0.0f);
  // A fraction of 2 would put the threshold above the strongest event itself.
  const DeckModel bad = read(with_line(yig, 5, "-66.   16. 50  0  2. 0. relative"));
  EXPECT_FALSE(bad.complete());
  EXPECT_TRUE(has(bad.trail.text(), "drumin")) << bad.trail.text();

  const fs::path dir = test_dir();
  const RunResult r = run_deck(with_line(yig, 5, "-66.   16. 50  0  0.05 0. relative"), dir);
  ASSERT_LE(r.ios, 0) << r.report;
  const auto at = r.report.find(" Listing threshold (relative): drumin = 0.05 x the strongest event");
  ASSERT_NE(at, std::string::npos) << r.report;
  // The threshold is the one the passes list with.
  float strongest = 0, drumin = 0;
  // Both numbers must convert, so the literal words of this format have to stay in step with the
  // report's line.
  ASSERT_EQ(std::sscanf(r.report.c_str() + at,
                        " Listing threshold (relative): drumin = 0.05 x the strongest event in the psi range (%f "
                        "counts/s) = %f",
                        &strongest, &drumin),
            2);
  // Both values come from rounded print, hence a tolerance of 0.1 % instead of equality.
  EXPECT_NEAR(drumin, 0.05f * strongest, 1e-3f * drumin);
  char expected[80];
  // Width 10 and four decimals must equal the heading's own number format, or the text search
  // fails.
  std::snprintf(expected, sizeof expected, "intensity greater than%10.4f", double(drumin));
  EXPECT_TRUE(has(r.report, expected)) << expected;
}

}  // namespace
}  // namespace korva::testing
