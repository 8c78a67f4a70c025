// Every way a run or an option fails, as the user of the command line meets it: the exit
// status, and the message on standard error naming the file, the line, the offending text and
// what was expected; non-finite and absurd values at every entry (option, deck field).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "cli_fixture.h"

namespace korva::testing {
namespace {

// Takes a deck from the folder that the golden report tests scan, so a deck used here also needs
// its committed report under tests/golden/reports.
fs::path golden_deck(const std::string& name) {
  return fs::path(KORVA_SOURCE_DIR) / "tests" / "golden" / "decks" / name;
}

// A deck that ends the run early: exit status 1, the report's message and the line after it
// on standard error.
struct FailingDeck {
  // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
  // and underscores only, as GoogleTest demands.
  const char* name;
  // The whole text of the deck, not a path; the test writes it out as d.inp.
  std::string deck;
  std::vector<std::string> err;  // parts of standard error, in order
};

std::vector<FailingDeck> failing_decks() {
  const std::string yig = example_deck("yig_noscan.inp");
  const std::string si = example_deck("si222ag2_noscan.inp");
  // How some of the values trip their limits: -66 to 16 degrees at 1.0E9 steps per degree is 82 *
  // 1e9 = 8.2e+10 steps; 5 Angstrom against 2 d = 3.13 would need a Bragg sine of about 1.6;
  // '12,380' splits into two values, so six fields read as seven; 99999999999 is above 2147483647,
  // the largest 32-bit integer; the appended matrix stops after 3 + 1 of its nine values.
  return {
      {"EmptyDeck", "", {"read-error in the first line", "d.inp, line 1 (title): the deck ends here"}},
      {"OneLine", first_lines(yig, 1), {"d.inp, line 2 (page name): the deck ends here"}},
      {"BackwardsPsiRange", with_line(si, 5, "179. 176. 1000. 8  1. 0."),
       {"d.inp, line 6): psie = 176", "psie at least psia (179)"}},
      {"PrimaryOutOfReach", with_line(si, 3, "1 5.0  5.43 1 1 1 58.19"),
       {"the primary reflection is outside of the Ewald-sphere !!",
        "d.inp, line 4 (radiation): the wavelength 5 Angstrom is longer than 2 d = 3.13"}},
      {"StepsTooMany", with_line(yig, 5, "-66.   16. 1.0E9  0  1. 0."),
       {"Number of steps = (psie - psia)*zsw is to large", "d.inp, line 6 (scan): (psie - psia) * zsw = 8.2e+10"}},
      {"EventsTooMany", slurp(golden_deck("stop_600_events.inp")),
       {"the number of output lines is to large", "please increase drumin on the sixth input line",
        "d.inp, line 6 (scan): drumin = 0.001 counts/s lists more than 600 events"}},
      {"ShortLine5", with_line(yig, 4, "0.14  0.14 150. 150."),
       {"read-error in the fifth line", "d.inp, line 5 (beam and mosaic): 4 values on the line, expected 5"}},
      {"RadiationTypo", with_line(yig, 3, "Cx"), {"d.inp, line 4 (radiation): 'Cx' is no tube line"}},
      {"PsiOutOfRange", with_line(yig, 5, "-190.   16. 50  0  1. 0."),
       {"Psi-range is out of -180. to 180.", "d.inp, line 6 (scan): psia = -190, psie = 16"}},
      {"UnknownSymbol", with_line(yig, 8, "Xx"), {"does not correspond to an atom/ion name", "d.inp, line 9"}},
      {"OperatorsTooMany", with_line(example_deck("yig_ops_noscan.inp"), 7, "1 25"),
       {"The number of symmetry lines is to large", "d.inp, line 8 (symmetry): ns = 25"}},
      {"DecimalComma", with_line(yig, 2, "12.380  12,380  12.380   90. 90. 90."),
       {"d.inp, line 3 (cell): '12,380' holds a comma, which separates values: the line gives 7 values, expected 6"}},
      {"IntegerBeyond32Bits", with_line(yig, 6, "230  99999999999  3"),
       {"d.inp, line 7 (space group): '99999999999' (na) is not an integer of 32 bits"}},
      {"UbMatrixCutShort", yig + " -0.071161  -0.036463   0.012399\n 0.038060\n",
       {"read-error in the ub-matrix lines", "the deck ends after 4 values"}},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailingDeck. Without it a failing case would be printed as a dump of the struct's bytes.
void PrintTo(const FailingDeck& c, std::ostream* os) { *os << c.name; }

class FailingDecks : public ::testing::TestWithParam<FailingDeck> {};

// Checks one deck from three sides: the exit status with the closing text on standard output, the
// expected parts of standard error in their order, and the agreement of standard error with the
// report.
TEST_P(FailingDecks, ExitWithStatus1AndSayWhyOnStandardError) {
  const FailingDeck& c = GetParam();
  const fs::path dir = test_dir();
  spill(dir / "d.inp", c.deck);
  // No output name is given, so the report's name follows from the deck's: d.inp gives d.out. The
  // expected messages quote the deck just as it is named here, without a folder.
  const Cli r = run_cli("--no-convert d.inp", dir);
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("korva99 finished with an error\nfor more information -->\nsee output file: d.out\n"),
            std::string::npos)
      << r.out;
  // The search resumes where the last part began, not behind its end: parts must start in the
  // order listed, but they may overlap, and the same part listed twice would match one place
  // twice.
  std::size_t at = 0;
  for (const std::string& part : c.err) {
    at = r.err.find(part, at);
    // Fatal on purpose: with at left at npos, every later part would be reported as missing too.
    ASSERT_NE(at, std::string::npos) << "'" << part << "' not in:\n" << r.err;
  }
  // Every line of the message is on standard error and in the report.
  const std::string report = slurp(dir / "d.out");
  for (const std::string& line : split_lines(r.err)) {
    // Has to hold before the next line: substr(7) drops the 7 characters of "korva: " and would
    // throw on a line shorter than that. The report carries the same text without this prefix.
    ASSERT_EQ(line.rfind("korva: ", 0), 0u) << line;
    EXPECT_NE(report.find(line.substr(7)), std::string::npos) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, FailingDecks, ::testing::ValuesIn(failing_decks()),
                         [](const auto& info) { return std::string(info.param.name); });

// Numbers that are not finite, or too large for the deck's single precision, in any field of
// the deck: refused with the line, the field and the text.
TEST(CliFailures, NonFiniteDeckNumbersAreRefusedWithLineAndText) {
  const fs::path dir = test_dir();
  const std::string yig = example_deck("yig_noscan.inp");
  const struct {
    std::size_t line;
    // text replaces the whole line; part is what must follow "korva: d.inp, " directly. 1e39 and
    // 1e40 are ordinary doubles but exceed the largest float, about 3.4e38, so they show that the
    // range is checked for single precision.
    std::string text, part;
  } cases[] = {
      {2, "nan 12.38 12.38 90 90 90", "line 3 (cell): 'nan' (a) is not a number (NaN)"},
      {2, "1e39 12.38 12.38 90 90 90", "line 3 (cell): '1e39' (a) is not a finite single-precision number"},
      {2, "12.38 12.38 12.38 90 90 inf", "line 3 (cell): 'inf' (gamma) is not a finite single-precision number"},
      {3, "1.5 0.0003 1.0 nan 0.0004 0.5", "line 4 (radiation): 'nan' (wavelength) is not a number (NaN)"},
      {4, "0.14  0.14 150. 150.  1e40", "line 5 (beam and mosaic): '1e40' (eta) is not a finite"},
      {5, "-66.   16. 50  0  -nan 0.", "line 6 (scan): '-nan' (drumin) is not a number (NaN)"},
      {7, "Y3+      nan", "line 8 (chemical symbol): 'nan' (f') is not a number (NaN)"},
      {11, "0.0004909  inf  0.0004909  0.  0.  0.", "line 12 (atom): 'inf' (beta22) is not a finite"},
      {18, " 8  8  2  0  0 -24.5  1e39", "line 19 (primary reflection): '1e39' (psi2) is not a finite"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each round starts again from the unchanged deck, so the faults do not pile up although d.inp
    // is overwritten in the same folder.
    spill(dir / "d.inp", with_line(yig, c.line, c.text));
    const Cli r = run_cli("--no-convert d.inp", dir);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("korva: d.inp, " + c.part), std::string::npos) << r.err;
  }
}

// Files that are no deck: exit status 2 with the reason, and no endless reading.
TEST(CliFailures, FilesThatAreNoDeck) {
  const fs::path dir = test_dir();
  // /dev/zero never reaches an end, so it has to be turned down by its file type before reading
  // starts. No report may be created either, hence the check for z.out.
  const Cli zero = run_cli("--no-convert /dev/zero z.out", dir);
  EXPECT_EQ(zero.exit_code, 2);
  EXPECT_EQ(zero.err, "korva: cannot open input deck '/dev/zero': not a regular file (a device, a FIFO or a socket)\n");
  EXPECT_FALSE(fs::exists(dir / "z.out"));
  // The length is explicit because a string built from a plain literal would stop at the first
  // NUL. The 14 bytes are 6 for the title line, 5 for the page name line, the two written NULs and
  // the literal's own terminator.
  spill(dir / "nul.inp", std::string("title\nx.ps\n\0\0", 14));
  const Cli nul = run_cli("--no-convert nul.inp", dir);
  EXPECT_EQ(nul.exit_code, 2);
  EXPECT_EQ(nul.err, "korva: cannot read input deck 'nul.inp': it holds NUL bytes; expected: a text file of lines\n");
  spill(dir / "empty.inp", "");
  const Cli empty = run_cli("--no-convert empty.inp n.out", dir);
  // An empty regular file still counts as a deck, one that ends before its title, so it fails with
  // status 1 like the decks above and not with 2.
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_NE(empty.err.find("empty.inp, line 1 (title): the deck ends here"), std::string::npos) << empty.err;
}

// Option errors: one short line naming the option, the rule and the value, then the help of
// the command that was given.
TEST(CliFailures, OptionErrorsAreShortAndNameTheirHelp) {
  // d.inp is never written here: the option has to be refused before the deck is opened, or the
  // message would be about a missing file. si.cif does exist, so the from-cif cases fail on their
  // options alone.
  const fs::path dir = test_dir();
  spill(dir / "si.cif", slurp(fs::path(KORVA_SOURCE_DIR) / "examples" / "cif" / "si.cif"));
  const struct {
    // message is the end of standard error, not all of it; for the incomplete --hkl only the
    // pointer to the help is fixed.
    std::string args, message;
  } cases[] = {
      {"--max-search 0 d.inp", "korva: --max-search: must be at least 1, not 0\n(see korva --help)\n"},
      {"--max-search inf d.inp", "korva: --max-search: must be a finite number, not 'inf'\n(see korva --help)\n"},
      {"--max-search nan d.inp", "korva: --max-search: must be a finite number, not 'nan'\n(see korva --help)\n"},
      {"--max-search 1e999 d.inp", "korva: --max-search: must be a finite number, not '1e999'\n(see korva --help)\n"},
      {"--threads -1 d.inp", "korva: --threads: must be a whole number from 0 to 1024, not '-1'\n(see korva --help)\n"},
      {"--threads 1e9 d.inp",
       "korva: --threads: must be a whole number from 0 to 1024, not '1e9'\n(see korva --help)\n"},
      {"from-cif si.cif --hkl 2 2 2 --steps inf",
       "korva from-cif: --steps: must be a finite number, not 'inf'\n(see korva from-cif --help)\n"},
      {"from-cif si.cif --hkl 2 2 2 --steps -1",
       "korva from-cif: --steps: must be above 0, not -1\n(see korva from-cif --help)\n"},
      {"from-cif si.cif --hkl 2 2 2 --threshold -1",
       "korva from-cif: --threshold: must be at least 0, not -1\n(see korva from-cif --help)\n"},
      {"from-cif si.cif --hkl 2 2 2 --threshold nan",
       "korva from-cif: --threshold: must be a finite number, not 'nan'\n(see korva from-cif --help)\n"},
      {"from-cif si.cif --hkl 2 2 2 --psi 179 176",
       "korva from-cif: the psi range must end after it starts (from 179 to 176 degrees)\n"
       "(see korva from-cif --help)\n"},
      {"from-cif si.cif --hkl 2 2 2 --psi nan 10",
       "korva from-cif: the psi range's start must be a finite number (at most 3.4E+38 in size), not NaN\n"
       "(see korva from-cif --help)\n"},
      {"from-cif si.cif --hkl 2 2 2 --psi 0 400",
       "korva from-cif: the psi range must lie within -180..180 degrees for this radiation\n"
       "(see korva from-cif --help)\n"},
      {"from-cif si.cif --hkl 2 2 2 --radiation 1e39",
       "korva from-cif: the wavelength of radiation '1e39' must lie between 0.01 and 100 Angstrom\n"
       "(see korva from-cif --help)\n"},
      {"from-cif si.cif --hkl 2 2", "(see korva from-cif --help)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Cli r = run_cli(c.args, dir);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(ends_with(r.err, c.message)) << r.err;
    EXPECT_LT(r.err.size(), 200u) << r.err;  // no number of hundreds of digits
    // A refused from-cif must not leave a deck behind. The folder is shared by all cases, so a
    // file left by one would make the later ones fail as well.
    EXPECT_FALSE(fs::exists(dir / "si.inp"));
  }
}

}  // namespace
}  // namespace korva::testing
