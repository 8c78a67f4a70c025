// The command-line program: a deck that cannot be opened, help, and whole runs.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "cli_fixture.h"

namespace korva::testing {
namespace {

// Runs the korva program through the shell and checks its exit status, its printed text and the
// files it leaves. Status 2 goes with arguments that are refused or a deck that cannot be opened,
// 1 with a run that ends in an error, and 0 with success. A test works in the folder from
// test_dir, where it first writes the decks it needs. The runs of a deck also read the report
// back, since the reason for a failure is written there.
TEST(RunCli, MissingDeck) {
  const fs::path dir = test_dir();
  const Cli r = run_cli("nope.inp", dir);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "korva: cannot open input deck 'nope.inp': No such file or directory\n");
  // A failed start must leave no files: opening the deck in a mode that creates it, or opening the
  // report before the deck, would show up here.
  EXPECT_FALSE(fs::exists(dir / "nope.inp"));
  EXPECT_FALSE(fs::exists(dir / "nope.out"));
}

TEST(RunCli, HelpVersionAndBadArguments) {
  const fs::path dir = test_dir();
  const Cli help = run_cli("--help", dir);
  EXPECT_EQ(help.exit_code, 0);
  for (const char* part : {"Usage: korva [OPTIONS] [DECK] [REPORT]", "--threads", "--no-convert", "--quiet",
                           "--max-search", "--measured", "from-cif", "Exit status:"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  const Cli version = run_cli("--version", dir);
  EXPECT_EQ(version.exit_code, 0);
  // rfind from position 0 tests only the beginning, so the version number can change without
  // breaking this.
  EXPECT_EQ(version.out.rfind("korva ", 0), 0u);
  // Running without arguments is an error, unlike asking for --help.
  EXPECT_EQ(run_cli("", dir).exit_code, 2);
  EXPECT_EQ(run_cli("--threads x deck.inp", dir).exit_code, 2);
  EXPECT_EQ(run_cli("--frobnicate deck.inp", dir).exit_code, 2);
  EXPECT_EQ(run_cli("--max-search 0 deck.inp", dir).exit_code, 2);
  EXPECT_EQ(run_cli("--max-search", dir).exit_code, 2);
}

// A search larger than the limit stops before it starts; standard error is no terminal here,
// so no progress line is written.
TEST(RunCli, SearchLimitAndNoProgressLineInAPipe) {
  const fs::path dir = test_dir();
  spill(dir / "si.inp", example_deck("si222ag2_noscan.inp"));
  // The option itself is valid, so the run starts, writes the reason to the report and ends with 1
  // and not 2.
  const Cli limited = run_cli("--no-convert --max-search 1000 si.inp", dir);
  EXPECT_EQ(limited.exit_code, 1);
  EXPECT_NE(slurp(dir / "si.out").find(" the limit is 1000."), std::string::npos);
  // The same deck without the limit must succeed, which shows that the limit caused the stop.
  const Cli r = run_cli("--no-convert si.inp", dir);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err.find("korva: pass"), std::string::npos) << r.err;
}

TEST(RunCli, CompleteRunFromAnotherFolder) {
  const fs::path dir = test_dir();
  fs::create_directories(dir / "decks");
  spill(dir / "decks" / "si.inp", example_deck("si222ag2_noscan.inp"));
  const Cli r = run_cli("--threads 1 --no-convert decks/si.inp", dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The report is named with the deck's folder, but the calculated-scan and page files appear just
  // as the deck names them, although the page lands in decks.
  EXPECT_EQ(r.out,
            "Observed-scan file: undefined\n"
            "Calculated-scan file: si222ag2_noscan.cal\n"
            "korva-99 finished:  graphical output file: si222ag2_noscan.ps;  print output file: "
            "decks/si.out\n");
  // The report beside the deck, the page in the deck's folder.
  EXPECT_NE(slurp(dir / "decks" / "si.out").find("****  KORVA-99  ****"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "decks" / "si222ag2_noscan.ps"));
  EXPECT_FALSE(fs::exists(dir / "si222ag2_noscan.ps"));
  EXPECT_FALSE(fs::exists(dir / "decks" / "si222ag2_noscan.pdf"));  // --no-convert
  // PostScript puts out a page at showpage, so finding it shows that the drawing was carried to
  // the end of a page.
  EXPECT_NE(slurp(dir / "decks" / "si222ag2_noscan.ps").find("showpage"), std::string::npos);
}

TEST(RunCli, ReadErrorFinishesWithAnError) {
  const fs::path dir = test_dir();
  spill(dir / "bad.inp", with_line(example_deck("yig.inp"), 2, "12.38 x"));
  // The second argument names the report, replacing the default made from the deck's name.
  const Cli r = run_cli("bad.inp report.txt", dir);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out,
            "Observed-scan file: undefined\n"
            "Calculated-scan file: undefined\n"
            "korva99 finished with an error\n"
            "for more information -->\n"
            "see output file: report.txt\n");
  const std::string detail =
      "bad.inp, line 3 (cell): 'x' (b) is not a number; expected: a, b, c, alpha, beta, gamma";
  EXPECT_TRUE(ends_with(slurp(dir / "report.txt"),
                        "\n\nread-error in the third line of the input-file\n " + detail + "\n"));
  // Standard error repeats both report lines, each with the program's prefix instead of the
  // report's indent.
  EXPECT_EQ(r.err, "korva: read-error in the third line of the input-file\nkorva: " + detail + "\n");
}

TEST(RunCli, EmptyDeckFinishesWithAnError) {
  const fs::path dir = test_dir();
  spill(dir / "empty.inp", "");
  const Cli r = run_cli("empty.inp", dir);
  // An empty deck can be opened, so it counts as a failed run (1) and not as a missing deck (2).
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("korva99 finished with an error"), std::string::npos);
  EXPECT_NE(r.err.find("korva: empty.inp, line 1 (title): the deck ends here"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace korva::testing

namespace korva::testing {
namespace {

// korva map: the free intervals and strong events printed, the page and the CSV written,
// wrong options refused with exit code 2, a deck error with exit code 1.
TEST(MapCli, FreeIntervalsPageAndCsv) {
  const fs::path dir = test_dir();
  spill(dir / "si.inp", example_deck("si222_map.inp"));
  // Both ends of the energy range count: from 7 to 8 in steps of 0.01 gives 100 steps and 101
  // energies.
  const Cli r = run_cli("map si.inp --energy 7:8:0.01 --psi 0 120 --threshold 30 --free --csv si.csv --no-convert", dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("101 energies"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Free psi intervals"), std::string::npos);
  EXPECT_NE(r.out.find("width"), std::string::npos);
  EXPECT_NE(r.out.find("gain at"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "si_map.ps"));
  const std::string csv = slurp(dir / "si.csv");
  // The header comes first because no azimuth reference was chosen; with one, a "# psi:" line
  // would precede it.
  EXPECT_EQ(csv.rfind("curve,h,k,l,hc,kc,lc,direction,energy_kev", 0), 0u);
  EXPECT_GT(split_lines(csv).size(), 100u);

  EXPECT_EQ(run_cli("map si.inp", dir).exit_code, 2);                          // no --energy
  EXPECT_EQ(run_cli("map si.inp --energy 7:8", dir).exit_code, 2);             // no step
  EXPECT_EQ(run_cli("map --energy 7:8:0.1", dir).exit_code, 2);                // no deck
  EXPECT_EQ(run_cli("map nope.inp --energy 7:8:0.1", dir).exit_code, 2);       // missing deck
  // The range runs downwards, and --force does not make it acceptable.
  EXPECT_EQ(run_cli("map si.inp --energy 8:7:0.1 --no-convert --force", dir).exit_code, 2);  // empty range
  // A cell length of 0 reads as a number, so it is the deck check that fails, with status 1.
  spill(dir / "bad.inp", with_line(example_deck("si222_map.inp"), 2, "0 5.43 5.43 90 90 90"));
  const Cli bad = run_cli("map bad.inp --energy 7:8:0.1 --no-convert", dir);
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("third line"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace korva::testing
