// The same deck on 1, 2 and 3 threads writes the same report, calculated scan and page, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "run_fixture.h"

namespace korva::testing {
namespace {

// Runs the command-line program on one example deck with 1, 2 and 3 threads and holds the later
// results against the single-thread one. The runs share one test folder, so old calculated scans
// and pages are removed before each run, while each report has a name of its own. Report and page
// lose their clock lines before the comparison; the calculated scan is compared whole.
std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The report without the lines of the date, the clock time and the elapsed time.
std::string without_clock_lines(const std::string& report) {
  std::string kept;
  for (const std::string& line : split_lines(report)) {
    // The first letters are left out so that Time and time, Date and date all match. A line with
    // these letters inside another word, such as calculated, is dropped as well.
    const bool clock = line.find("CPU") != std::string::npos || line.find("ime") != std::string::npos ||
                       line.find("ate") != std::string::npos;
    if (!clock) kept += line + '\n';
  }
  return kept;
}

// The page without the records of the date and the clock time.
std::string without_clock_records(const std::string& page) {
  static const std::regex clock(R"(\([0-9]{2} \. [0-9]{2} \. [0-9]{2}\) s)");
  std::string kept;
  for (const std::string& line : split_lines(page))
    if (!(line.starts_with("(") && std::regex_match(line, clock))) kept += line + '\n';
  return kept;
}

class ThreadCounts : public ::testing::TestWithParam<const char*> {};

TEST_P(ThreadCounts, ReportCalculatedScanAndPageAreTheSameForOneTwoAndThreeThreads) {
  const fs::path examples = fs::path(KORVA_SOURCE_DIR) / "examples";
  const fs::path dir = test_dir();
  copy_beside_deck(examples, dir);
  fs::copy_file(examples / GetParam(), dir / GetParam());
  std::string report[4], cal[4], page[4];
  for (int threads = 1; threads <= 3; ++threads) {
    // Otherwise a run that wrote no scan or page would pick up the files of the run before.
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".cal" || e.path().extension() == ".ps") fs::remove(e.path());
    const std::string out = "report" + std::to_string(threads) + ".out";
    const std::string command = "cd '" + dir.string() + "' && '" KORVA_CLI "' --quiet --no-convert --threads " +
                                std::to_string(threads) + " " + GetParam() + " " + out + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    report[threads] = without_clock_lines(file_text(dir / out));
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".cal") cal[threads] = file_text(e.path());
      else if (e.path().extension() == ".ps") page[threads] = without_clock_records(file_text(e.path()));
  }
  // Empty texts would compare equal, so the single-thread run must first show that it wrote
  // something.
  ASSERT_FALSE(cal[1].empty());
  ASSERT_NE(page[1].find("showpage"), std::string::npos);
  for (int threads = 2; threads <= 3; ++threads) {
    EXPECT_EQ(report[threads], report[1]) << threads << " threads";
    EXPECT_EQ(cal[threads], cal[1]) << threads << " threads";
    // A plain comparison keeps the page text out of the failure message.
    EXPECT_TRUE(page[threads] == page[1]) << "the page differs on " << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ThreadCounts, ::testing::Values("yig.inp", "si222ag2_obs.inp"));

}  // namespace
}  // namespace korva::testing
