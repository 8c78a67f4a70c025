// The run driver: date and elapsed-time lines, whole runs, the names handed back to the
// caller, and runs one after the other.
#include <gtest/gtest.h>

#include "run/time_lines.h"
#include "run_fixture.h"

namespace korva::testing {
namespace {

// Clocks whose readings the test sets.
struct SettableClocks {
  CalendarTime now{2024, 3, 15, 10, 20, 30};
  double mono = 100.0;
  Clocks clocks() {
    return {[this] { return now; }, [this] { return mono; }};
  }
};

TEST(RunTimeLines, DateLinesThenElapsedTime) {
  SettableClocks c;
  TimeLines d;
  textio::StringOutput out;
  write_time_lines(d, out, c.clocks());
  EXPECT_EQ(out.text(),
            "                               Date: 15 .  3 . 24\n"
            "                               Time: 10 . 20 . 30\n");
  out.clear();
  c.now = {2024, 3, 15, 11, 22, 33};
  c.mono = 100.0 + 3723.5;
  write_time_lines(d, out, c.clocks());
  EXPECT_EQ(out.text(), "\n CPU-time since program start:  1  hours    2  minutes   3.50  seconds\n");
  out.clear();
  // Every elapsed time is taken from the first call.
  c.now = {2024, 3, 15, 11, 22, 43};
  c.mono += 10.0;
  write_time_lines(d, out, c.clocks());
  EXPECT_EQ(out.text(), "\n CPU-time since program start:  1  hours    2  minutes  13.50  seconds\n");
}

TEST(RunTimeLines, NewMonthRepeatsTheDateLines) {
  SettableClocks c;
  c.now = {2024, 3, 31, 23, 59, 0};
  TimeLines d;
  textio::StringOutput out;
  write_time_lines(d, out, c.clocks());
  out.clear();
  c.now = {2024, 4, 1, 0, 1, 5};
  write_time_lines(d, out, c.clocks());
  EXPECT_EQ(out.text(),
            "                               Date:  1 .  4 . 24\n"
            "                               Time:  0 .  1 .  5\n");
}

TEST(RunTimeLines, OverMidnightTheSecondsComeFromTheMonotonicClock) {
  SettableClocks c;
  c.now = {2024, 3, 15, 23, 59, 0};
  c.mono = 0.0;
  TimeLines d;
  textio::StringOutput out;
  write_time_lines(d, out, c.clocks());
  out.clear();
  c.now = {2024, 3, 16, 0, 1, 0};
  c.mono = 120.25;
  write_time_lines(d, out, c.clocks());
  EXPECT_EQ(out.text(), "\n CPU-time since program start:  0  hours    2  minutes   0.25  seconds\n");
}

TEST(RunKorva, CompleteRunWithoutOrientationMatrix) {
  const fs::path dir = test_dir();
  const RunResult r = run_deck(example_deck("si222ag2_noscan.inp"), dir);
  // The deck ends after item 10: the status of the last read is an end of input.
  EXPECT_LT(r.ios, 0);
  EXPECT_EQ(r.dname1, name72("si222ag2_noscan.ps"));
  EXPECT_EQ(r.dname2, name72(""));
  EXPECT_EQ(r.calname, name72("si222ag2_noscan.cal"));
  EXPECT_TRUE(fs::exists(dir / "si222ag2_noscan.ps"));
  // The report begins with the banner and ends with the elapsed-time line.
  const auto lines = split_lines(r.report);
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[0], "                              ****  KORVA-99  ****");
  EXPECT_EQ(lines[1], "                      KORVA-99 development team");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines.back(),
            " CPU-time since program start:  0  hours    0  minutes   0.00  seconds");
  // Blocks in their order.
  const auto at = [&](const char* text) { return r.report.find(text); };
  EXPECT_LT(at("Space-group-Nr."), at("Lattice constants input by the user"));
  EXPECT_LT(at("Lattice constants input by the user"), at("Scattering factor tables"));
  EXPECT_LT(at("Scattering factor tables"), at("Atomic position and temperature"));
  EXPECT_LT(at("Atomic position and temperature"), at("Density"));
}

TEST(RunKorva, MeasuredScanOfAnotherFolderPutsTheCalculatedScanBesideThePage) {
  const fs::path dir = test_dir() / "deck";
  fs::create_directories(dir.parent_path() / "hasylab" / "scans");
  fs::create_directories(dir);
  fs::copy_file(fs::path(KORVA_SOURCE_DIR) / "tests" / "scans" / "data" / "si222.dat",
                dir.parent_path() / "hasylab" / "scans" / "si222ag2.dat", fs::copy_options::overwrite_existing);
  const RunResult r =
      run_deck(with_line(example_deck("si222ag2.inp"), 20, "../hasylab/scans/si222ag2.dat"), dir);
  EXPECT_LE(r.ios, 0) << r.report;
  EXPECT_EQ(r.dname2, name72("../hasylab/scans/si222ag2.dat"));
  // The calculated scan goes beside the page, not into the measured scan's folder.
  EXPECT_EQ(r.calname, name72("si222ag2.cal"));
  EXPECT_FALSE(fs::exists(dir.parent_path() / "hasylab" / "scans" / "si222ag2.cal"));
  EXPECT_NE(r.report.find(" UB-matrix:"), std::string::npos);
  // One line per step of 176..179 at 1000 steps per degree.
  const auto cal = split_lines(slurp(dir / "si222ag2.cal"));
  ASSERT_EQ(cal.size(), 3001u);
  EXPECT_EQ(cal.front().substr(0, 10), "   176.000");
  EXPECT_EQ(cal.back().substr(0, 10), "   179.000");
}

TEST(RunKorva, MissingMeasuredScanEndsTheRun) {
  const RunResult r =
      run_deck(with_line(example_deck("si222ag2.inp"), 20, "../hasylab/scans/si222ag2.dat"), test_dir());
  EXPECT_EQ(r.ios, 1);
  EXPECT_TRUE(ends_with(r.report, "\n\n     " + name72("../hasylab/scans/si222ag2.dat") +
                                      "\n there is no such file or directory, or the file is empty,\n"
                                      " check your input!\n"))
      << r.report;
  EXPECT_EQ(r.calname, name72("undefined"));
}

TEST(RunKorva, LeadingBlanksOfThePostScriptName) {
  const fs::path dir = test_dir();
  const RunResult r =
      run_deck(with_line(example_deck("si222ag2_noscan.inp"), 1, "  plot.ps"), dir);
  EXPECT_EQ(r.dname1, name72("plot.ps"));
  EXPECT_EQ(r.calname, name72("plot.cal"));
  EXPECT_TRUE(fs::exists(dir / "plot.ps"));
}

TEST(RunKorva, EarlyExitLeavesTheCallersNamesForTheScans) {
  // Ends at the reach test, after the scan arrays exist.
  const RunResult r = run_deck(
      with_line(example_deck("yig.inp"), 3, "3.0 0.0003 1.0 3.1 0.0004 0.5"), test_dir());
  EXPECT_EQ(r.ios, 1);  // an early end is an error
  EXPECT_EQ(r.calname, name72("undefined"));
  EXPECT_EQ(r.dname2, name72("yig.dat"));  // item 12 was read before the exit
}

TEST(RunKorva, OnlyACompleteRunReplacesTheCalculatedScanFile) {
  const fs::path dir = test_dir();
  const std::string old_text = "an older calculated scan\n";
  spill(dir / "yig.cal", old_text);
  spill(dir / "si222ag2_noscan.cal", old_text);
  // Ends at the reach test, before any calculated scan exists.
  run_deck(with_line(example_deck("yig.inp"), 3, "3.0 0.0003 1.0 3.1 0.0004 0.5"), dir);
  EXPECT_EQ(slurp(dir / "yig.cal"), old_text);
  // A complete run replaces the file and leaves no temporary file beside it.
  const RunResult r = run_deck(example_deck("si222ag2_noscan.inp"), dir);
  EXPECT_LT(r.ios, 0);
  const auto cal = split_lines(slurp(dir / "si222ag2_noscan.cal"));
  ASSERT_EQ(cal.size(), 3001u);
  EXPECT_EQ(cal.front().substr(0, 10), "   176.000");
  for (const auto& entry : fs::directory_iterator(dir)) EXPECT_NE(entry.path().extension(), ".tmp");
}

TEST(RunKorva, CalculatedScanFileThatCannotBeCreated) {
  const fs::path dir = test_dir();
  fs::create_directories(dir / "si222ag2_noscan.cal" / "inside");  // a folder holds the name
  const RunResult r = run_deck(example_deck("si222ag2_noscan.inp"), dir);
  EXPECT_EQ(r.ios, 1);
  EXPECT_EQ(r.calname, name72("si222ag2_noscan.cal"));
  EXPECT_TRUE(ends_with(r.report, "\n\n     " + name72("si222ag2_noscan.cal") +
                                      "\n there is no such file or directory, or the file is empty,\n"
                                      " check your input!\n"
                                      " si222ag2_noscan.cal: Is a directory\n"))
      << r.report;
  EXPECT_TRUE(fs::is_directory(dir / "si222ag2_noscan.cal" / "inside"));
  EXPECT_FALSE(fs::exists(dir / "si222ag2_noscan.cal.tmp"));
}

TEST(RunKorva, PsiRangeStopLeavesNoMeasuredScanName) {
  const RunResult r = run_deck(
      with_line(example_deck("yig.inp"), 5, "-190.   16. 50  0  1. 0."), test_dir());
  EXPECT_EQ(r.ios, 1);
  EXPECT_EQ(r.dname2, name72("undefined"));
  EXPECT_EQ(r.dname1, name72("yig.ps"));
}

// A psi range that ends before it starts is refused where it is read, naming psia and psie.
TEST(RunKorva, ReversedPsiRangeIsRefused) {
  const RunResult r = run_deck(
      with_line(example_deck("si222ag2_noscan.inp"), 5, "179. 176. 1000. 8  1. 0."), test_dir());
  EXPECT_EQ(r.ios, 1);
  EXPECT_TRUE(ends_with(r.report,
                        "\n\nvalue-error in the sixth line of the input-file (line 6): psie = 176\n"
                        " the psi range must not end before it starts: psie at least psia (179)\n"))
      << r.report;
  EXPECT_EQ(r.report.find(" Number of events in a 360 degree scan"), std::string::npos);
}

TEST(RunKorva, SecondRunSizesItsOwnArrays) {
  const fs::path dir = test_dir();
  // The garnet with Cu radiation: few reflections in reach, a short run.
  const RunResult first = run_deck(with_line(example_deck("yig_ops_noscan.inp"), 3, "Cu"), dir);
  const RunResult second = run_deck(example_deck("si222ag2_noscan.inp"), dir);
  EXPECT_NE(first.report.find("Fe3+"), std::string::npos);
  EXPECT_EQ(second.report.find("Fe3+"), std::string::npos);
  EXPECT_EQ(second.report.find("YIG"), std::string::npos);
  std::size_t atoms = 0;
  for (std::size_t p = 0; (p = second.report.find("\n Siva 1.000000", p)) != std::string::npos; ++p)
    ++atoms;
  EXPECT_EQ(atoms, 4u);
  EXPECT_EQ(first.ios, second.ios);
}

}  // namespace
}  // namespace korva::testing
