// Every way the deck reader and the driver end a run early: message letter for letter and
// the run status, from decks broken by cutting or corrupting one item of a good deck.
#include <gtest/gtest.h>

#include "run_fixture.h"

namespace korva::testing {
namespace {

enum class Status { Negative, Positive, Zero, One };

struct BrokenDeck {
  const char* name;
  std::string deck;
  std::string tail;  // the last lines of the report
  Status status;
};

std::string read_error(const std::string& which) {
  return "\n\nread-error in the " + which + " of the input-file\n";
}

std::vector<BrokenDeck> broken_decks() {
  const std::string yig = example_deck("yig_noscan.inp");
  const std::string ops = example_deck("yig_ops_noscan.inp");
  const std::string si = example_deck("si222ag2_noscan.inp");
  const std::string tube_psi = "\n Psi-range is out of -180. to 180.\n";
  const std::string sync_psi =
      "\n Psi-range is out of 0. to 360.\n\n                        or\n\n"
      "                  -180. to 180.\n";
  const std::string atoms_too_many =
      "\n\n Dynamical array allocation failed\n Number of atoms is to large\n"
      " Please contact the author of KORVA-xx!\n";
  const std::string steps_too_many =
      "\n\n Dynamical array allocation failed\n"
      " Number of steps = (psie - psia)*zsw is to large\n"
      " Please reduce the number of steps in your input file!\n";
  const std::string ewald =
      "\n\n\n The wavelength is to large\n"
      " the primary reflection is outside of the Ewald-sphere !!\n";
  return {
      {"EmptyDeck", "", read_error("first line"), Status::Negative},
      {"NoItem2", first_lines(yig, 1), read_error("second line"), Status::Negative},
      {"NoItem3", first_lines(yig, 2), read_error("third line"), Status::Negative},
      {"BadCell", with_line(yig, 2, "12.380  12.380  x   90. 90. 90."), read_error("third line"),
       Status::Positive},
      {"NoItem4", first_lines(yig, 3), read_error("fourth line"), Status::Negative},
      {"LowerCaseTube", with_line(yig, 3, "cu"), read_error("fourth line"), Status::Positive},
      {"TooFewWavelengths", with_line(yig, 3, "1.5406 0.0003"), read_error("fourth line"),
       Status::Negative},
      {"WavelengthsLeftEmpty", with_line(yig, 3, "/"), read_error("fourth line"), Status::One},
      {"WavelengthZero", with_line(yig, 3, "1.5406 0.0003 1.0 0. 0.0004 0.5"),
       read_error("fourth line"), Status::One},
      {"BadSynchrotronLine", with_line(si, 3, "1 0.5612  5.43 1 1 x 58.19"),
       read_error("fourth line"), Status::Positive},
      {"MonochromatorCellZero", with_line(si, 3, "1 0.5612  0. 1 1 1 58.19"),
       read_error("fourth line"), Status::One},
      {"MonochromatorIndicesZero", with_line(si, 3, "1 0.5612  5.43 0 0 0 58.19"),
       read_error("fourth line"), Status::One},
      {"MonochromatorOutOfReach", with_line(si, 3, "2 12.0  5.43 1 1 1 58.19"),
       read_error("fourth line"), Status::One},
      {"NoItem5", first_lines(yig, 4), read_error("fifth line"), Status::Negative},
      {"BadBeam", with_line(yig, 4, "0.14  0.14 150. 1x5 0.0"), read_error("fifth line"),
       Status::Positive},
      {"NoItem6", first_lines(yig, 5), read_error("sixth line"), Status::Negative},
      {"DecimalNnn", with_line(yig, 5, "-66.   16. 50  0.5  1. 0."), read_error("sixth line"),
       Status::Positive},
      {"TubePsiBelow", with_line(yig, 5, "-190.   16. 50  0  1. 0."), tube_psi, Status::Zero},
      {"TubePsiTo350", with_line(yig, 5, "10.   350. 50  0  1. 0."), tube_psi, Status::Zero},
      {"SynchrotronPsiBelow", with_line(si, 5, "-190. 179. 1000. 8  1. 0."), sync_psi,
       Status::Zero},
      {"SynchrotronPsiAbove", with_line(si, 5, "10. 361. 1000. 8  1. 0."), sync_psi, Status::Zero},
      {"NoItem7", first_lines(yig, 6), read_error("seventh line"), Status::Negative},
      {"DecimalAtomCount", with_line(yig, 6, "230  4.5  3"), read_error("seventh line"),
       Status::Positive},
      {"GroupZero", with_line(yig, 6, "0  4  3"), read_error("seventh line"), Status::One},
      {"NoAtoms", with_line(yig, 6, "230  0  3"), read_error("seventh line"), Status::One},
      {"NegativeAtoms", with_line(yig, 6, "230  -4  3"), read_error("seventh line"), Status::One},
      {"NoTables", with_line(yig, 6, "230  4  0"), read_error("seventh line"), Status::One},
      {"AtomsTooMany", with_line(yig, 6, "230  2000000000  3"), atoms_too_many, Status::Zero},
      {"NoSymmetryLines", first_lines(ops, 7), read_error("symmetry information lines"),
       Status::Negative},
      {"BadOperator", with_line(ops, 9, "0.5  1  0  0     0.5  0 -1  0     0    0  0 -q"),
       read_error("symmetry information lines"), Status::Positive},
      {"CentricFlagThree", with_line(ops, 7, "3 24"), read_error("symmetry information lines"),
       Status::One},
      {"NoOperators", with_line(ops, 7, "1 0"), read_error("symmetry information lines"),
       Status::One},
      {"OperatorsTooMany", with_line(ops, 7, "1 25"),
       " The number of symmetry lines is to large\n ( ns <= 24)\n", Status::Zero},
      {"NoItem8", first_lines(yig, 7), read_error("chemical symbol lines"), Status::Negative},
      {"BadDispersion", with_line(si, 7, "Siva 0.05x2    0.0431"), read_error("chemical symbol lines"),
       Status::Positive},
      {"NoItem9", first_lines(yig, 10), read_error("atom parameter lines"), Status::Negative},
      {"AtomCutInHalf", first_lines(yig, 17), read_error("atom parameter lines"), Status::Negative},
      {"BadAtomValue", with_line(yig, 10, "   1  0.25  0.125  0.0  0.2.5"),
       read_error("atom parameter lines"), Status::Positive},
      {"TableNumberTooLarge", with_line(yig, 10, "   4  0.25  0.125  0.0  0.25"),
       read_error("atom parameter lines"), Status::One},
      {"TableNumberZero", with_line(yig, 10, "   0  0.25  0.125  0.0  0.25"),
       read_error("atom parameter lines"), Status::One},
      {"TableNumberFraction", with_line(yig, 10, "   1.5  0.25  0.125  0.0  0.25"),
       read_error("atom parameter lines"), Status::One},
      {"NoItem10", first_lines(yig, 18), read_error("primary reflection line"), Status::Negative},
      {"DecimalIndex", with_line(yig, 18, " 8  8  2.5  0  0 -24.5  -23.5"),
       read_error("primary reflection line"), Status::Positive},
      {"Item12WithoutItem11", yig + "yig.dat\n", read_error("ub-matrix lines"), Status::Positive},
      {"BadMatrix", yig + " -0.071161  -0.036463   0.012399\n 0.038060  x\n",
       read_error("ub-matrix lines"), Status::Positive},
      {"StepsTooMany", with_line(yig, 5, "-66.   16. 1.0E9  0  1. 0."), steps_too_many,
       Status::Negative},
      {"StepsTooManyAfterMatrix",
       with_line(example_deck("yig.inp"), 5, "-66.   16. 1.0E9  0  1. 0."), steps_too_many,
       Status::Zero},
      {"StepsTooManyDeckEnded", with_line(si, 5, "176. 179. 1.0E30 8  1. 0."), steps_too_many,
       Status::Negative},
      {"OutsideEwaldSphere", with_line(yig, 3, "3.0 0.0003 1.0 3.1 0.0004 0.5"), ewald,
       Status::Negative},
      {"UnknownSymbol", with_line(yig, 8, "Xx"),
       " The chemical symbol: Xx   does not correspond to an atom/ion name\n"
       " given in the Table 6.1.1.4 of the International Tables for Crystallography,\n"
       " Vol. C, p. 500 - 502\n",
       Status::Zero},
  };
}

void PrintTo(const BrokenDeck& c, std::ostream* os) { *os << c.name; }

class DeckErrors : public ::testing::TestWithParam<BrokenDeck> {};

TEST_P(DeckErrors, WritesItsMessageLastAndKeepsTheStatus) {
  const BrokenDeck& c = GetParam();
  const RunResult r = run_deck(c.deck, test_dir());
  EXPECT_TRUE(ends_with(r.report, c.tail)) << "report:\n" << r.report;
  switch (c.status) {
    case Status::Negative: EXPECT_LT(r.ios, 0); break;
    case Status::Positive: EXPECT_GT(r.ios, 0); break;
    case Status::Zero: EXPECT_EQ(r.ios, 0); break;
    case Status::One: EXPECT_EQ(r.ios, 1); break;
  }
  // An early exit forms no calculated-scan name and writes no elapsed-time line.
  EXPECT_EQ(r.calname, name72("undefined"));
  EXPECT_EQ(r.report.find("CPU-time"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Run, DeckErrors, ::testing::ValuesIn(broken_decks()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunDeckErrors, PostScriptFileThatCannotBeOpened) {
  const fs::path dir = test_dir();
  for (const std::string name : {"no_such_folder/page.ps", ""}) {
    const std::string deck = with_line(example_deck("yig_noscan.inp"), 1, name);
    const RunResult r = run_deck(deck, dir);
    EXPECT_EQ(after_dates(r.report),
              "\n\n YIG - KORVA99" + std::string(67, ' ') + "\n\n\n\n     " + name72(name) +
                  "\n there is no such file or directory, or the file is empty,\n"
                  " check your input!\n");
    EXPECT_EQ(r.ios, 1);
    EXPECT_EQ(r.dname1, name72(name));  // filled from item 2 all the same
  }
}

TEST(RunDeckErrors, FirstLineUnreadableWritesBannerDatesAndMessageOnly) {
  const RunResult r = run_deck("", test_dir());
  EXPECT_EQ(r.report,
            "                              ****  KORVA-99  ****\n"
            "                      KORVA-99 development team\n"
            "\n"
            "                               Date: 15 .  3 . 24\n"
            "                               Time: 10 . 20 . 30\n"
            "\n"
            "\n"
            "read-error in the first line of the input-file\n");
  EXPECT_LT(r.ios, 0);
  EXPECT_EQ(r.dname1, name72(""));       // item 2 never read: the caller's name stays
  EXPECT_EQ(r.dname2, name72("undefined"));
}

}  // namespace
}  // namespace korva::testing
