// Whole engine runs on a small crystal: passes, counts, the scan and the ways a run ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "engine_fixture.h"
#include "reported_run.h"
#include "textio/units.h"

namespace korva {
namespace {

// Runs the whole engine on a small cubic crystal held in memory and checks the outcome, counts,
// calculated scan and report text. Each test builds a run state with its scan arrays already
// sized, changes the fields that steer it towards one ending, and passes it to a helper that
// returns the final state, the captured report and the run statistics together. The successful
// cases compare these three with one another; the failing ones check the outcome code and how far
// the report got.
struct EngineRun {
  RunState d;
  textio::StringOutput out;
  EngineStats stats;
  bool ok() const { return d.engine.outcome == EngineOutcome::Complete; }
};

// The state is moved into the result before the calculator is built, because the calculator must
// work on a run state that stays where it is.
EngineRun run(RunState d, int threads = 1) {
  EngineRun r;
  r.d = std::move(d);
  StructureFactorCalculator calculator = testing::calculator_of(r.d);
  testing::run_reported(r.d, calculator, r.out, threads, &r.stats);
  return r;
}

constexpr float kListing = 40.0f;  // lists about a hundred events of the 672 in range

// Takes the 0 0 2 reflection of a cell with edge 4. Sizing comes last and gives 360 degrees * 10
// steps = 3600 steps, so 3601 scan values.
RunState simple_cubic(int nnn, float drumin) {
  auto d = testing::cubic_crystal(4, {{0, 0, 0}}, 0, 0, 2);
  d.scan.nnn = nnn;
  d.scan.drumin = drumin;
  d.scan.dru001 = 0.01f * drumin;
  testing::size_scan(d);
  return d;
}

TEST(EngineRun, TubeRunsTwoPassesIntoOneScan) {
  auto r = run(simple_cubic(8, kListing));
  ASSERT_TRUE(r.ok()) << r.out.text();
  EXPECT_EQ(r.d.engine.npass, 2);
  EXPECT_GT(r.d.engine.icalcsum, 0);
  // sin(theta) is the wavelength times 0.25, half of the reciprocal length 2/4: 1.5 gives 0.375
  // and 1.504 gives 0.376.
  EXPECT_NEAR(r.d.engine.thetasum, 44.110445, 1e-4);  // asin(0.375) + asin(0.376), degrees
  EXPECT_GT(r.d.engine.nadded, 0);
  // A pair yields an i-o and an o-i event that share one intensity, so both enter the scan or
  // neither does.
  EXPECT_EQ(r.d.engine.nadded % 2, 0);
  EXPECT_EQ(r.stats.scan_events, r.d.engine.nadded);
  for (float v : r.d.aint) ASSERT_TRUE(std::isfinite(v));
  // Pass 1 leaves its counts and its psi-lambda table.
  EXPECT_GT(r.d.engine.ninrange1, 0);
  EXPECT_EQ(static_cast<std::size_t>(r.d.engine.nlisted1), r.d.engine.psilam.size());
  // Two report sequences, each ending with its counts.
  const std::string& t = r.out.text();
  auto first = t.find("*** Multiple diffraction events ***");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(t.find("*** Multiple diffraction events ***", first + 1), std::string::npos);
  EXPECT_NE(t.find(" wavelength        : 1.50400"), std::string::npos);
}

TEST(EngineRun, SameScanBitsWithOneAndTwoThreads) {
  auto one = run(simple_cubic(8, 0), 1);
  auto two = run(simple_cubic(8, 0), 2);
  ASSERT_TRUE(one.ok() && two.ok());
  ASSERT_EQ(one.d.aint.size(), two.d.aint.size());
  // Compares bytes, not values within a tolerance, so even a changed order of float additions
  // would show. The size check above keeps the comparison within both arrays.
  EXPECT_EQ(std::memcmp(one.d.aint.data(), two.d.aint.data(), one.d.aint.size() * sizeof(float)), 0);
  EXPECT_EQ(one.out.text(), two.out.text());
}

TEST(EngineRun, NoScanForNegativeSteps) {
  auto d = simple_cubic(8, kListing);
  // Set after the scan was sized, so the array still holds 3601 zeros for the loop below to check.
  d.scan.zsw1 = -10;
  auto r = run(std::move(d));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.d.engine.nadded, 0);
  for (float v : r.d.aint) ASSERT_EQ(v, 0.0f);
  EXPECT_GT(r.d.engine.nlisted1, 0);  // listing does not depend on the scan
}

TEST(EngineRun, ZeroThresholdListsNothingButScansEverything) {
  auto r = run(simple_cubic(0, 0));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.d.engine.nlisted1, 0);
  EXPECT_TRUE(r.d.engine.psilam.empty());
  EXPECT_EQ(r.stats.events, 2 * r.stats.pairs);
  EXPECT_GT(r.d.engine.nadded, r.stats.events / 2);  // both passes, events with I_sel > 0
  EXPECT_NE(r.out.text().find("intensity greater than    0.0000"), std::string::npos);
}

TEST(EngineRun, ForbiddenPrimaryScanIsGainOnly) {
  auto d = simple_cubic(8, 0);
  // Overrides the computed structure factor. The loss term then vanishes for each event, leaving
  // contributions that cannot pull the scan below zero.
  d.primary.f = 0;
  auto r = run(std::move(d));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.d.engine.icalcsum, 0);
  for (float v : r.d.aint) ASSERT_GE(v, 0.0f);
}

TEST(EngineRun, UndefinedBroadeningEndsTheRun) {
  auto d = simple_cubic(0, kListing);
  d.sample.eta = 170;
  auto r = run(std::move(d));
  EXPECT_EQ(r.d.engine.outcome, EngineOutcome::BroadeningUndefined);
  EXPECT_NE(r.out.text().find(" The psi broadening cannot be calculated:"), std::string::npos);
  EXPECT_EQ(r.out.text().find("*** Multiple diffraction events ***"), std::string::npos);
}

TEST(EngineRun, SecondWavelengthOutOfReachEndsTheRun) {
  auto d = simple_cubic(0, kListing);
  d.beam.alam2 = 4.5f;  // 4.5 * 0.25 > 1
  auto r = run(std::move(d));
  EXPECT_EQ(r.d.engine.outcome, EngineOutcome::PrimaryUnreachable);
  // Pass 1 still runs in full at 1.5, so its event table precedes the message.
  EXPECT_EQ(r.d.engine.npass, 2);
  const std::string& t = r.out.text();
  auto pass1 = t.find("*** Multiple diffraction events ***");
  auto message = t.find("\n\n\n The wavelength is to large\n the primary reflection is outside of the Ewald-sphere !!\n");
  ASSERT_NE(pass1, std::string::npos);
  ASSERT_NE(message, std::string::npos);
  EXPECT_LT(pass1, message);
}

TEST(EngineRun, TooManyListedEventsEndTheRun) {
  auto d = testing::cubic_crystal(12, {{0, 0, 0}}, 0, 0, 2);  // many events
  // Tiny but above zero, since a threshold of zero lists nothing and could never reach the limit
  // of 600.
  d.scan.drumin = 1.0e-30f;
  d.scan.dru001 = 1.0e-32f;
  testing::size_scan(d);
  auto r = run(std::move(d));
  EXPECT_EQ(r.d.engine.outcome, EngineOutcome::TooManyEvents);
  EXPECT_TRUE(r.out.text().ends_with(" the number of output lines is to large\n"
                                     " please increase drumin on the sixth input line\n"));
  EXPECT_EQ(r.out.text().find("*** Multiple diffraction events ***"), std::string::npos);
}

}  // namespace
}  // namespace korva
