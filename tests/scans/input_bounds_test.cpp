// Bounds of the measured-scan readers: the files they refuse, the warnings they list, and the
// psi-shift search over the measured steps alone, which must find what a walk over every step finds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "scan_fixture.h"
#include "scans/point_series.h"
#include "scans/scan_source.h"
#include "scans/scan_statistics.h"
#include "scans/spec_scan.h"

using namespace korva::scans;
using namespace korva::testing;
namespace fs = std::filesystem;

namespace {

// Feeds the readers made-up scans at a limit and just past it, and compares what they keep, skip
// and report. The shift search runs beside a plain reference loop on the same random data. The
// file check gets real paths in a folder emptied beforehand, while the SPEC tests build their text
// in memory and pass it on as a source of lines. Point warnings come from adding points to a
// series and then finishing it into a reading.
fs::path scratch_dir() {
  const char* tmp = std::getenv("KORVA_TEST_TMP");
  fs::path dir = fs::path(tmp != nullptr ? tmp : fs::temp_directory_path().string()) / "scan_input_bounds_test";
  // Leftovers of an earlier run must go first: mkfifo fails on a path that already exists.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The search as a walk over every step of the grid, for each shift.
std::int32_t every_step_shift(const ScanGrid& grid, const std::vector<float>& aintm, float Imaxobs,
                              const std::vector<float>& aint, float Imaxcalc) {
  const float ratio = Imaxobs / Imaxcalc;
  // The window is about one degree either way: zsw 100 tries shifts -100 to 100. At 5 steps per
  // degree or fewer it is 10 steps instead.
  const std::int32_t m = grid.zsw > 5.0f ? nearest_int(grid.zsw) : 10;
  const float limit = 0.8f * Imaxobs;
  const auto n = static_cast<std::int32_t>(std::min(aintm.size(), aint.size()));
  float best = 1.0e8f;
  std::int32_t shift = 0;
  for (std::int32_t s = -m; s <= m; ++s) {
    double num = 0, den = 0;
    // The bounds keep both i and i + s inside the arrays: for s = -3 the walk starts at i = 3, for
    // s = 3 it ends at i = n - 4.
    for (std::int32_t i = std::max(0, -s); i < n && i + s < n; ++i) {
      const float v = aintm[static_cast<std::size_t>(i)];
      // Steps near the top of the peak are left out: with Imaxobs 50 a value of 40 or more does
      // not count. Written as a negation, the test drops a NaN too.
      if (!(v < limit)) continue;
      num += std::fabs(v - ratio * aint[static_cast<std::size_t>(i + s)]);
      den += std::fabs(v);
    }
    // Without overlap, or with nothing but zeros below the limit, there is no R to compare;
    // skipping the shift avoids a division by zero.
    if (!(den > 0)) continue;
    const float R = static_cast<float>(num / den);
    // The strict comparison keeps the first of equal shifts, the most negative one. The tested
    // search has to settle ties the same way, and give 0 when no shift qualifies.
    if (R < best) {
      best = R;
      shift = s;
    }
  }
  return shift;
}

}  // namespace

TEST(PsiShiftSearch, SameShiftAsAWalkOverEveryStep) {
  // The fixed seed makes the draws repeatable. One generator runs on through all cases, so adding
  // or moving a case changes the data of those after it.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(0.0f, 100.0f);
  struct Case {
    float zsw;
    std::int32_t nstep;
    double measured;  // share of the steps that hold a measured value
  };
  // The cases vary how the window compares with the grid: 4 steps per degree with nstep 3 gives a
  // window of 10, wider than the grid, and 10 with nstep 200 one far narrower. Others have few
  // measured steps or none.
  const Case cases[] = {{1.0f, 30, 1.0}, {4.0f, 3, 1.0}, {10.0f, 200, 0.3}, {100.0f, 500, 0.05},
                        {100.0f, 50, 1.0}, {1000.0f, 100, 0.5}, {20.0f, 0, 1.0}, {50.0f, 120, 0.0}};
  for (const Case& c : cases) {
    for (int trial = 0; trial < 5; ++trial) {
      SCOPED_TRACE(std::to_string(c.zsw) + " steps/deg, trial " + std::to_string(trial));
      const ScanGrid grid{0.0f, c.nstep / c.zsw, c.zsw, c.nstep};
      std::vector<float> aintm(grid.size(), kNoValue), aint(grid.size());
      std::bernoulli_distribution has(c.measured);
      float Imaxobs = 0, Imaxcalc = 0;
      for (std::size_t i = 0; i < grid.size(); ++i) {
        aint[i] = value(random);
        Imaxcalc = std::max(Imaxcalc, aint[i]);
        if (has(random)) aintm[i] = value(random);
        // The marker for an unmeasured step must not enter the maximum, which sets both the ratio
        // and the 0.8 limit of the search.
        if (aintm[i] != kNoValue) Imaxobs = std::max(Imaxobs, aintm[i]);
      }
      EXPECT_EQ(best_psi_shift(grid, aintm, Imaxobs, aint, Imaxcalc),
                every_step_shift(grid, aintm, Imaxobs, aint, Imaxcalc));
    }
  }
}

TEST(ScanFileBounds, RefusedUnlessARegularFileWithinTheLimit) {
  const fs::path dir = scratch_dir();
  const std::string fifo = (dir / "scan.fifo").string();
  // Nothing ever writes to this FIFO, so a check that opened it for plain reading would block; its
  // kind has to be found without that.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto sparse = [&](const std::string& name, std::uintmax_t size) {
    const fs::path p = dir / name;
    // The temporary stream closes at the end of this statement, so the byte is in the file before
    // the resize.
    std::ofstream(p).put('#');
    fs::resize_file(p, size);  // no blocks written
    return p.string();
  };
  const struct {
    std::string path;
    const char* problem;  // empty: read as a scan
  } cases[] = {
      {data_path("si222.dat"), ""},
      {(dir / "missing.dat").string(), ""},  // opening it says so
      {sparse("edge.spec", kLargestScanFile), ""},
      {sparse("over.spec", kLargestScanFile + 1), "the file holds 268435457 bytes, more than the 268435456 (256 MB)"},
      {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {dir.string(), "it is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string problem = scan_file_problem(c.path);
    if (*c.problem == '\0')
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

TEST(PointSeriesBounds, WarningsListedUpToTheirLimitThenCounted) {
  const ScanGrid grid{0.0f, 1.0f, 10.0f, 10};
  for (std::size_t bad : {kMostPointWarnings, kMostPointWarnings + 1, kMostPointWarnings + 25}) {
    SCOPED_TRACE(bad);
    ScanReading r;
    r.aintm.assign(grid.size(), kNoValue);
    PointSeries series(grid, false, false, "/entry/data/counts");
    for (std::size_t i = 0; i < bad; ++i) {
      ScanPoint p;
      p.index = static_cast<std::int64_t>(i) + 1;
      p.psi = 0.5;
      // A negative count makes the point unusable. Its psi is that of the good point below, so a
      // bad point stored by mistake would show in step 5.
      p.counts = -1;
      series.add(p);
    }
    ScanPoint good;
    good.index = static_cast<std::int64_t>(bad) + 1;
    good.psi = 0.5;
    good.counts = 7;
    series.add(good);
    // The series first meets the reading here, so steps and warnings can be checked only after
    // this call.
    const PointTally t = series.finish(r);
    EXPECT_EQ(t.read, static_cast<std::int32_t>(bad) + 1);
    EXPECT_EQ(t.stored, 1);
    EXPECT_FLOAT_EQ(r.aintm[5], 7.0f);
    // With 1025 bad points, 1000 are listed and one closing line counts the other 25, giving 1001
    // warnings; with exactly 1000 there is no closing line.
    const std::size_t listed = std::min(bad, kMostPointWarnings);
    ASSERT_EQ(r.warnings.size(), listed + (bad > kMostPointWarnings ? 1 : 0));
    EXPECT_EQ(r.warnings.front().place, "point 1 of /entry/data/counts");
    if (bad > kMostPointWarnings)
      EXPECT_EQ(r.warnings.back().detail, std::to_string(bad - kMostPointWarnings) +
                                              " more points skipped (only the first 1000 are listed)");
  }
}

TEST(SpecScanBounds, OnlyTheChosenScanIsKeptAndALabelLineBeyondTheLimitIsPassedOver) {
  // Three scans; scan 2 twice: the last is used, its rows alone are read onto the grid.
  std::string text = "#F x\n";
  for (const auto& [number, value] : {std::pair{1, 10}, {2, 20}, {3, 30}, {2, 40}}) {
    text += "#S " + std::to_string(number) + " ascan psi 0 1 2 1\n#L psi  det\n";
    // Rows lie at psi 0, 0.5 and 1, one for each step of the grid below; the value 40 gives 40, 41
    // and 42.
    for (int i = 0; i < 3; ++i) text += std::to_string(0.5 * i) + " " + std::to_string(value + i) + "\n";
    text += "\n";
  }
  std::string labels = "#S 4 ascan psi 0 1 2 1\n#L";
  // The <= writes one label more than the limit, which is what makes scan 4 lose its labels.
  for (std::size_t i = 0; i <= kMostSpecLabels; ++i) labels += "  c" + std::to_string(i);
  text += labels + "\n0 1\n";
  ScanSetup setup = scan_setup(1, "x.spec", 2, 2, 2, 0.0f, 1.0f, 2.0f, 2);
  const struct {
    const char* selector;
    float first;       // value of step 0; 0 when the reading fails
    const char* text;  // part of the error or of a warning
  } cases[] = {
      {"2", 40, "appears 2 times"}, {"2.1", 20, ""}, {"3", 30, ""}, {"4", 0, "has no #L labels"},
      {"", 0, "the file holds 5 scans"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector);
    setup.selector = c.selector;
    // A new source for each selector, so that every reading starts at the first line.
    TextLines in(text);
    const ScanReading r = read_spec_scan(setup, in.source);
    // The expected text may stand in the error or in a warning, so both are searched together.
    std::string all = r.error;
    for (const ScanWarning& w : r.warnings) all += "\n" + w.detail;
    EXPECT_NE(all.find(c.text), std::string::npos) << all;
    if (c.first > 0) {
      ASSERT_EQ(r.error, "");
      EXPECT_FLOAT_EQ(r.aintm[0], c.first);
      EXPECT_FLOAT_EQ(r.aintm[2], c.first + 2);
    } else {
      EXPECT_FALSE(r.error.empty());
    }
  }
}

TEST(ScanReadingBounds, WarningsBeyondTheLimitAreCountedNotKept) {
  for (std::size_t bad : {kMostWarnings, kMostWarnings + 5}) {
    SCOPED_TRACE(bad);
    std::string text = "#F x\n#S 1 ascan psi 0 1 2 1\n#L psi  det\n";
    // The bad rows come before the good ones, which shows that reading goes on after the list of
    // warnings is full.
    for (std::size_t i = 0; i < bad; ++i) text += "abc\n";
    text += "0 5\n0.5 6\n1 7\n";
    TextLines in(text);
    const ScanReading r = read_spec_scan(scan_setup(1, "x.spec", 2, 2, 2, 0.0f, 1.0f, 2.0f, 2), in.source);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.warnings.size(), kMostWarnings);
    // Here the excess goes into a counter, with no closing line in the list: 5 rows over the limit
    // give 5.
    EXPECT_EQ(r.unlisted_warnings, static_cast<std::int64_t>(bad - kMostWarnings));
    EXPECT_FLOAT_EQ(r.aintm[2], 7.0f);
  }
}
