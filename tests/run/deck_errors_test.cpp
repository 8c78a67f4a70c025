// Every way the deck reader and the driver end a run early: message letter for letter and
// the run status, from decks broken by cutting or corrupting one item of a good deck.
#include <gtest/gtest.h>

#include "run_fixture.h"

namespace korva::testing {
namespace {

// Breaks good decks one item at a time and checks how the run ends. broken_decks builds the list
// from three example decks, the suite turns each entry into a test of its own, and that test
// passes the deck to run_deck and compares the end of the report, the failure text and the status.
// Two further tests stand apart from the list: one for a page file that cannot be opened, and one
// that compares the whole report of an empty deck.
struct BrokenDeck {
  // Also becomes the last part of the test's name, so it must be unique and hold only letters,
  // digits and underscores, as GoogleTest demands.
  const char* name;
  std::string deck;
  // Ends with a newline, since the detail follows on a line of its own.
  std::string tail;    // the report's message
  // Held without the report's leading space and final newline, because the same text is also
  // compared with the failure text, which has neither.
  std::string detail;  // the line after it: where the fault is and what was expected
};

// Builds the general message that many cases share; the detail line then tells them apart. For
// "third line" it gives two newlines, "read-error in the third line of the input-file" and a
// newline.
std::string read_error(const std::string& which) {
  return "\n\nread-error in the " + which + " of the input-file\n";
}

std::vector<BrokenDeck> broken_decks() {
  const std::string yig = example_deck("yig_noscan.inp");
  const std::string ops = example_deck("yig_ops_noscan.inp");
  // Has a synchrotron radiation line, so it serves the monochromator cases and the wider psi
  // ranges.
  const std::string si = example_deck("si222ag2_noscan.inp");
  // A tube allows only -180 to 180, so a scan from 10 to 350 is refused here although a
  // synchrotron deck could have it.
  const std::string tube_psi = "\n Psi-range is out of -180. to 180.\n";
  // A synchrotron scan may use either range but has to fit wholly into one of them. The cases step
  // just outside: -190 lies below both lower ends, and 361 above both upper ends.
  const std::string sync_psi =
      "\n Psi-range is out of 0. to 360.\n\n                        or\n\n"
      "                  -180. to 180.\n";
  // The case asks for 2000000000 atoms, which still fits a 32-bit integer. The number is thus read
  // without trouble and it is the limit of 100000 that stops the run.
  const std::string atoms_too_many =
      "\n\n Dynamical array allocation failed\n Number of atoms is to large\n"
      " Please contact the author of KORVA-xx!\n";
  // The number of steps is the psi range times the steps per degree: (16 + 66) x 1.0E9 = 8.2e+10,
  // against a limit of 1e+08. Another case reaches 3e+30, which no 64-bit integer holds, so the
  // product has to be compared in floating point before it is converted.
  const std::string steps_too_many =
      "\n\n Dynamical array allocation failed\n"
      " Number of steps = (psie - psia)*zsw is to large\n"
      " Please reduce the number of steps in your input file!\n";
  const std::string ewald =
      "\n\n\n The wavelength is to large\n"
      " the primary reflection is outside of the Ewald-sphere !!\n";
  // The entries follow the order of the deck's items, with the faults that concern several items
  // near the end. Where an item has limits, the values are chosen outside them: the monochromator
  // 1 1 1 of a 5.43 Angstrom cell reaches 2 x 5.43 / sqrt(3) = 6.27 Angstrom, so 12 is refused. An
  // operator count of 0 gives the general read error, while 25 has a message of its own. A new
  // entry needs both texts exactly as written in the report.
  return {
      {"EmptyDeck", "", read_error("first line"), "line 1 (title): the deck ends here (it is empty); expected: the title line, then the rest of the deck"},
      {"NoItem2", first_lines(yig, 1), read_error("second line"), "line 2 (page name): the deck ends here; expected: the name of the PostScript page, then the rest of the deck"},
      {"NoItem3", first_lines(yig, 2), read_error("third line"), "line 3 (cell): the deck ends here; expected: a, b, c, alpha, beta, gamma"},
      {"BadCell", with_line(yig, 2, "12.380  12.380  x   90. 90. 90."), read_error("third line"), "line 3 (cell): 'x' (c) is not a number; expected: a, b, c, alpha, beta, gamma"},
      {"NoItem4", first_lines(yig, 3), read_error("fourth line"), "line 4 (radiation): the deck ends here; expected: the radiation"},
      {"LowerCaseTube", with_line(yig, 3, "cu"), read_error("fourth line"), "line 4 (radiation): 'cu' is no tube line and not a number; expected: Cu, Mo or Ag (a tube); or kind (1 or 2), wavelength, amono, h, k, l, fmono (synchrotron); or wavelength, width, weight of two lines"},
      {"TooFewWavelengths", with_line(yig, 3, "1.5406 0.0003"), read_error("fourth line"), "line 4 (radiation): '1.5406 0.0003' is no tube line and gives 2 of the 6 values of two wavelengths; expected: Cu, Mo or Ag (a tube); or kind (1 or 2), wavelength, amono, h, k, l, fmono (synchrotron); or wavelength, width, weight of two lines"},
      {"WavelengthsLeftEmpty", with_line(yig, 3, "/"), read_error("fourth line"), "line 4 (radiation): a wavelength is not above 0; expected: Cu, Mo or Ag (a tube); or kind (1 or 2), wavelength, amono, h, k, l, fmono (synchrotron); or wavelength, width, weight of two lines"},
      {"WavelengthZero", with_line(yig, 3, "1.5406 0.0003 1.0 0. 0.0004 0.5"),
       read_error("fourth line"), "line 4 (radiation): a wavelength is not above 0; expected: Cu, Mo or Ag (a tube); or kind (1 or 2), wavelength, amono, h, k, l, fmono (synchrotron); or wavelength, width, weight of two lines"},
      {"BadSynchrotronLine", with_line(si, 3, "1 0.5612  5.43 1 1 x 58.19"),
       read_error("fourth line"), "line 4 (radiation): 'x' (l) is not an integer; expected: Cu, Mo or Ag (a tube); or kind (1 or 2), wavelength, amono, h, k, l, fmono (synchrotron); or wavelength, width, weight of two lines"},
      {"MonochromatorCellZero", with_line(si, 3, "1 0.5612  0. 1 1 1 58.19"),
       read_error("fourth line"), "line 4 (radiation): the monochromator reflection 1 1 1 of a cell of 0 Angstrom cannot reflect 0.5612 Angstrom; expected: amono above 0, h k l not 0 0 0 and a wavelength of at most 2 amono / |h k l|"},
      {"MonochromatorIndicesZero", with_line(si, 3, "1 0.5612  5.43 0 0 0 58.19"),
       read_error("fourth line"), "line 4 (radiation): the monochromator reflection 0 0 0 of a cell of 5.43 Angstrom cannot reflect 0.5612 Angstrom; expected: amono above 0, h k l not 0 0 0 and a wavelength of at most 2 amono / |h k l|"},
      {"MonochromatorOutOfReach", with_line(si, 3, "2 12.0  5.43 1 1 1 58.19"),
       read_error("fourth line"), "line 4 (radiation): the monochromator reflection 1 1 1 of a cell of 5.43 Angstrom cannot reflect 12 Angstrom; expected: amono above 0, h k l not 0 0 0 and a wavelength of at most 2 amono / |h k l|"},
      {"NoItem5", first_lines(yig, 4), read_error("fifth line"), "line 5 (beam and mosaic): the deck ends here; expected: diverp, divers, rkugel, radius, eta"},
      {"BadBeam", with_line(yig, 4, "0.14  0.14 150. 1x5 0.0"), read_error("fifth line"), "line 5 (beam and mosaic): '1x5' (radius) is not a number; expected: diverp, divers, rkugel, radius, eta"},
      {"NoItem6", first_lines(yig, 5), read_error("sixth line"), "line 6 (scan): the deck ends here; expected: psia, psie, zsw, nnn, drumin, zeimax"},
      {"DecimalNnn", with_line(yig, 5, "-66.   16. 50  0.5  1. 0."), read_error("sixth line"), "line 6 (scan): '0.5' (nnn) is not an integer; expected: psia, psie, zsw, nnn, drumin, zeimax"},
      {"TubePsiBelow", with_line(yig, 5, "-190.   16. 50  0  1. 0."), tube_psi, "line 6 (scan): psia = -190, psie = 16; expected: -180 <= psia < psie <= 180 (a tube)"},
      {"TubePsiTo350", with_line(yig, 5, "10.   350. 50  0  1. 0."), tube_psi, "line 6 (scan): psia = 10, psie = 350; expected: -180 <= psia < psie <= 180 (a tube)"},
      {"SynchrotronPsiBelow", with_line(si, 5, "-190. 179. 1000. 8  1. 0."), sync_psi, "line 6 (scan): psia = -190, psie = 179; expected: -180 <= psia < psie <= 180 or 0 <= psia < psie <= 360"},
      {"SynchrotronPsiAbove", with_line(si, 5, "10. 361. 1000. 8  1. 0."), sync_psi, "line 6 (scan): psia = 10, psie = 361; expected: -180 <= psia < psie <= 180 or 0 <= psia < psie <= 360"},
      {"NoItem7", first_lines(yig, 6), read_error("seventh line"), "line 7 (space group): the deck ends here; expected: nr, na, nf"},
      {"DecimalAtomCount", with_line(yig, 6, "230  4.5  3"), read_error("seventh line"), "line 7 (space group): '4.5' (na) is not an integer; expected: nr, na, nf"},
      {"GroupZero", with_line(yig, 6, "0  4  3"), read_error("seventh line"), "line 7 (space group): nr = 0, na = 4, nf = 3; expected: a space-group number (1 to 230, or above for operators read from the deck), the numbers of atoms and of chemical symbols, each 1 or more"},
      {"NoAtoms", with_line(yig, 6, "230  0  3"), read_error("seventh line"), "line 7 (space group): nr = 230, na = 0, nf = 3; expected: a space-group number (1 to 230, or above for operators read from the deck), the numbers of atoms and of chemical symbols, each 1 or more"},
      {"NegativeAtoms", with_line(yig, 6, "230  -4  3"), read_error("seventh line"), "line 7 (space group): nr = 230, na = -4, nf = 3; expected: a space-group number (1 to 230, or above for operators read from the deck), the numbers of atoms and of chemical symbols, each 1 or more"},
      {"NoTables", with_line(yig, 6, "230  4  0"), read_error("seventh line"), "line 7 (space group): nr = 230, na = 4, nf = 0; expected: a space-group number (1 to 230, or above for operators read from the deck), the numbers of atoms and of chemical symbols, each 1 or more"},
      {"AtomsTooMany", with_line(yig, 6, "230  2000000000  3"), atoms_too_many, "line 7 (space group): na = 2000000000, nf = 3; expected: at most 100000 atoms and 10000 chemical symbols"},
      {"NoSymmetryLines", first_lines(ops, 7), read_error("symmetry information lines"), "line 8 (symmetry): the deck ends here; expected: ic (1 or 2), ns (1 to 24), then for each operator t1, r11, r12, r13, t2, r21, r22, r23, t3, r31, r32, r33"},
      {"BadOperator", with_line(ops, 9, "0.5  1  0  0     0.5  0 -1  0     0    0  0 -q"),
       read_error("symmetry information lines"), "line 10 (symmetry): '-q' (operator 2, r33) is not a number; expected: ic (1 or 2), ns (1 to 24), then for each operator t1, r11, r12, r13, t2, r21, r22, r23, t3, r31, r32, r33"},
      {"CentricFlagThree", with_line(ops, 7, "3 24"), read_error("symmetry information lines"), "line 8 (symmetry): ic = 3, ns = 24; expected: ic 1 (no centre of symmetry) or 2, ns 1 to 24"},
      {"NoOperators", with_line(ops, 7, "1 0"), read_error("symmetry information lines"), "line 8 (symmetry): ic = 1, ns = 0; expected: ic 1 (no centre of symmetry) or 2, ns 1 to 24"},
      {"OperatorsTooMany", with_line(ops, 7, "1 25"),
       " The number of symmetry lines is to large\n ( ns <= 24)\n", "line 8 (symmetry): ns = 25; expected: 1 to 24 operators"},
      {"NoItem8", first_lines(yig, 7), read_error("chemical symbol lines"), "line 8 (chemical symbol): the deck ends here; expected: a chemical symbol (columns 1-4), f' (columns 5-14), f'' (columns 15-24)"},
      {"BadDispersion", with_line(si, 7, "Siva 0.05x2    0.0431"), read_error("chemical symbol lines"), "line 8 (chemical symbol): '0.05x2' (f') is not a number; expected: a chemical symbol (columns 1-4), f' (columns 5-14), f'' (columns 15-24)"},
      {"NoItem9", first_lines(yig, 10), read_error("atom parameter lines"), "line 11 (atom): the deck ends here; expected: table, site factor, x, y, z, beta11, beta22, beta33, beta12, beta13, beta23"},
      {"AtomCutInHalf", first_lines(yig, 17), read_error("atom parameter lines"), "line 17 (atom): the deck ends after 5 values; expected: table, site factor, x, y, z, beta11, beta22, beta33, beta12, beta13, beta23"},
      {"BadAtomValue", with_line(yig, 10, "   1  0.25  0.125  0.0  0.2.5"),
       read_error("atom parameter lines"), "line 11 (atom): '0.2.5' (z) is not a number; expected: table, site factor, x, y, z, beta11, beta22, beta33, beta12, beta13, beta23"},
      {"TableNumberTooLarge", with_line(yig, 10, "   4  0.25  0.125  0.0  0.25"),
       read_error("atom parameter lines"), "line 11 (atom): table 4; expected: the number of one of the 3 chemical symbol lines (1 to 3)"},
      {"TableNumberZero", with_line(yig, 10, "   0  0.25  0.125  0.0  0.25"),
       read_error("atom parameter lines"), "line 11 (atom): table 0; expected: the number of one of the 3 chemical symbol lines (1 to 3)"},
      {"TableNumberFraction", with_line(yig, 10, "   1.5  0.25  0.125  0.0  0.25"),
       read_error("atom parameter lines"), "line 11 (atom): table 1.5; expected: the number of one of the 3 chemical symbol lines (1 to 3)"},
      {"NoItem10", first_lines(yig, 18), read_error("primary reflection line"), "line 19 (primary reflection): the deck ends here; expected: h, k, l, F, phase, psi1, psi2"},
      {"DecimalIndex", with_line(yig, 18, " 8  8  2.5  0  0 -24.5  -23.5"),
       read_error("primary reflection line"), "line 19 (primary reflection): '2.5' (l) is not an integer; expected: h, k, l, F, phase, psi1, psi2"},
      {"Item12WithoutItem11", yig + "yig.dat\n", read_error("ub-matrix lines"), "line 20 (ub-matrix): 'yig.dat' (ub11) is not a number; expected: ub11, ub12, ub13, ub21, ub22, ub23, ub31, ub32, ub33"},
      {"BadMatrix", yig + " -0.071161  -0.036463   0.012399\n 0.038060  x\n",
       read_error("ub-matrix lines"), "line 21 (ub-matrix): 'x' (ub22) is not a number; expected: ub11, ub12, ub13, ub21, ub22, ub23, ub31, ub32, ub33"},
      {"StepsTooMany", with_line(yig, 5, "-66.   16. 1.0E9  0  1. 0."), steps_too_many, "line 6 (scan): (psie - psia) * zsw = 8.2e+10 steps; expected: at most 1e+08 steps"},
      {"StepsTooManyAfterMatrix",
       with_line(example_deck("yig.inp"), 5, "-66.   16. 1.0E9  0  1. 0."), steps_too_many, "line 6 (scan): (psie - psia) * zsw = 8.2e+10 steps; expected: at most 1e+08 steps"},
      {"StepsTooManyDeckEnded", with_line(si, 5, "176. 179. 1.0E30 8  1. 0."), steps_too_many, "line 6 (scan): (psie - psia) * zsw = 3e+30 steps; expected: at most 1e+08 steps"},
      {"OutsideEwaldSphere", with_line(yig, 3, "3.0 0.0003 1.0 3.1 0.0004 0.5"), ewald, "line 4 (radiation): the wavelength 3 Angstrom is longer than 2 d = 2.15508 Angstrom of the primary reflection 8 8 2 (line 19); expected: a wavelength of at most 2.15508 Angstrom"},
      {"UnknownSymbol", with_line(yig, 8, "Xx"),
       " The chemical symbol: Xx   does not correspond to an atom/ion name\n"
       " given in the Table 6.1.1.4 of the International Tables for Crystallography,\n"
       " Vol. C, p. 500 - 502\n", "line 9 (chemical symbol): 'Xx' is no atom or ion of the tables; expected: a symbol such as Si, Fe3+ or O1-"},
  };
}

// GoogleTest finds this by argument lookup, so it must stay in the namespace of BrokenDeck.
// Without it, a listed or failed case would be shown as raw bytes instead of its name.
void PrintTo(const BrokenDeck& c, std::ostream* os) { *os << c.name; }

// Adds no state of its own: what a test needs comes from GetParam and from its folder.
class DeckErrors : public ::testing::TestWithParam<BrokenDeck> {};

TEST_P(DeckErrors, WritesItsMessageLastAndKeepsTheStatus) {
  const BrokenDeck& c = GetParam();
  const RunResult r = run_deck(c.deck, test_dir());
  // The space is the report's indent of the detail line. Matching the end of the report also
  // proves that nothing was written after the message, while the lines before it are left
  // unchecked.
  EXPECT_TRUE(ends_with(r.report, c.tail + " " + c.detail + "\n")) << "report:\n" << r.report;
  // Every early end is an error, and the caller has the message with the line after it.
  EXPECT_EQ(r.ios, 1);
  // The newline before the detail makes sure that it forms a whole last line and is not just the
  // tail of a longer one.
  EXPECT_TRUE(ends_with(r.failure, "\n" + c.detail)) << r.failure;
  // An early exit forms no calculated-scan name and writes no elapsed-time line.
  EXPECT_EQ(r.calname, name72("undefined"));
  EXPECT_EQ(r.report.find("CPU-time"), std::string::npos);
}

// GoogleTest builds the list while it registers the tests, before any of them runs, so
// broken_decks cannot rely on a running test. The third argument replaces the running number with
// the entry's name, as in Run/DeckErrors.WritesItsMessageLastAndKeepsTheStatus/EmptyDeck.
INSTANTIATE_TEST_SUITE_P(Run, DeckErrors, ::testing::ValuesIn(broken_decks()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunDeckErrors, PostScriptFileThatCannotBeOpened) {
  const fs::path dir = test_dir();
  // One name points into a folder that does not exist, the other is empty. Both get the same
  // message, but only the first adds the system's reason.
  for (const std::string name : {"no_such_folder/page.ps", ""}) {
    // Index 1 is the deck's second line, the page name; the rest of the deck stays good, so
    // nothing else can end the run.
    const std::string deck = with_line(example_deck("yig_noscan.inp"), 1, name);
    const RunResult r = run_deck(deck, dir);
    // The title is padded to 80 columns, 13 characters and 67 spaces, and the page name to the
    // width name72 gives. The last line depends on the name: with an empty one the text ends at
    // "check your input!".
    EXPECT_EQ(after_dates(r.report),
              "\n\n YIG - KORVA99" + std::string(67, ' ') + "\n\n\n\n     " + name72(name) +
                  "\n there is no such file or directory, or the file is empty,\n"
                  " check your input!\n" +
                  (name.empty() ? std::string() : " " + name + ": No such file or directory\n"));
    EXPECT_EQ(r.ios, 1);
    EXPECT_EQ(r.dname1, name72(name));  // filled from item 2 all the same
  }
}

// Compares the complete report and not just its end, so an extra or lost line ahead of the message
// shows up as well.
TEST(RunDeckErrors, FirstLineUnreadableWritesBannerDatesAndMessageOnly) {
  const RunResult r = run_deck("", test_dir());
  // The date and time can be part of the expected text only because run_deck works with a fixed
  // clock. No title follows them, since the title is the very line that could not be read.
  EXPECT_EQ(r.report,
            "                              ****  KORVA-99  ****\n"
            "                      KORVA-99 development team\n"
            "\n"
            "                               Date: 15 .  3 . 24\n"
            "                               Time: 10 . 20 . 30\n"
            "\n"
            "\n"
            "read-error in the first line of the input-file\n"
            " line 1 (title): the deck ends here (it is empty); expected: the title line, then the rest of "
            "the deck\n");
  EXPECT_EQ(r.ios, 1);  // an empty deck is an error
  EXPECT_EQ(r.dname1, name72(""));       // item 2 never read: the caller's name stays
  // The observed-scan name likewise keeps its starting value, because the run ends before the deck
  // could supply one.
  EXPECT_EQ(r.dname2, name72("undefined"));
}

}  // namespace
}  // namespace korva::testing
