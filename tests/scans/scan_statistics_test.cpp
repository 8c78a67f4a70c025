// Scan statistics: measured primary, extremes with the last-step rule, errors, scale, calculated scan, psi shift.
#include <gtest/gtest.h>

#include <cmath>

#include "scans/scan_statistics.h"

using namespace korva::scans;

namespace {

ScanReading reading(std::vector<float> aintm, float Iminobs, float backgr, float i0sum = 0, int nref = 0) {
  ScanReading r;
  r.aintm = std::move(aintm);
  r.Iminobs = Iminobs;
  r.backgr = backgr;
  r.i0sum = i0sum;
  r.nref = nref;
  return r;
}

StatisticsSetup setup(int radkind, int nstep, int ipsi1, int ipsi2, float zsw = 10.0f) {
  StatisticsSetup s;
  s.radkind = radkind;
  s.grid = {10.0f, 10.0f + nstep / zsw, zsw, nstep};
  s.ipsi1 = ipsi1;
  s.ipsi2 = ipsi2;
  return s;
}

}  // namespace

TEST(MeasuredStatistics, TubeBackgroundExtremesErrorsAndScale) {
  const MeasuredStatistics m =
      measured_scan_statistics(setup(0, 3, 0, 3), reading({500, 420, 450, kNoValue}, 400, 100, 10.0f, 2));
  const float prim = (400.0f + 320.0f + 350.0f) / 3.0f;  // the empty step not counted
  EXPECT_FLOAT_EQ(m.Imeasprim, prim);
  EXPECT_FLOAT_EQ(m.aintm[0], 400.0f);   // background subtracted in place
  EXPECT_EQ(m.aintm[3], kNoValue);
  EXPECT_FLOAT_EQ(m.Imaxobs, 400.0f);
  EXPECT_FLOAT_EQ(m.psimaxobs, 10.0f);
  EXPECT_FLOAT_EQ(m.Iminobs, 320.0f);
  EXPECT_FLOAT_EQ(m.psiminobs, 10.1f);
  const float f = 0.1291f;
  EXPECT_FLOAT_EQ(m.sigmaxobs, f * std::sqrt(200.0f + 400.0f));
  EXPECT_FLOAT_EQ(m.sigminobs, f * std::sqrt(200.0f + 320.0f));
  EXPECT_FLOAT_EQ(m.sigbackgr, f * 10.0f);
  EXPECT_FLOAT_EQ(m.Imeaserr, f * std::sqrt(200.0f + prim));
  EXPECT_FLOAT_EQ(m.sigmaxprim, f * std::sqrt(400.0f + 400.0f + prim));
  EXPECT_FLOAT_EQ(m.sigprimmin, f * std::sqrt(prim + 320.0f + 400.0f));
  ASSERT_TRUE(m.I0.has_value());
  EXPECT_FLOAT_EQ(*m.I0, 5.0f);
  EXPECT_FLOAT_EQ(m.i0sum, 5.0f);
}

TEST(MeasuredStatistics, LastStepHoldingAnExtremeGivesItsPsi) {
  // Synchrotron: no background subtraction; the minimum equals the reader's value and
  // still gets its psi; equal extremes take the later step.
  const MeasuredStatistics m =
      measured_scan_statistics(setup(1, 5, 0, 5), reading({5, 9, 5, 9, 7, kNoValue}, 5, 0));
  EXPECT_FLOAT_EQ(m.Imaxobs, 9.0f);
  EXPECT_FLOAT_EQ(m.psimaxobs, 10.3f);
  EXPECT_FLOAT_EQ(m.Iminobs, 5.0f);
  EXPECT_FLOAT_EQ(m.psiminobs, 10.2f);
  EXPECT_FLOAT_EQ(m.sigbackgr, 0.0f);
  EXPECT_FLOAT_EQ(m.Imeaserr, std::sqrt(m.Imeasprim));  // factor 1
  EXPECT_FALSE(m.I0.has_value());
}

TEST(MeasuredStatistics, PrimaryIntervalAndNegativeValues) {
  struct Case {
    int ipsi1, ipsi2;
    float expected;
  } cases[] = {{1, 2, 25.0f}, {2, 1, 0.0f}, {-1, 2, 0.0f}, {1, 4, 0.0f}, {3, 3, 0.0f}};
  for (const auto& c : cases) {
    const MeasuredStatistics m =
        measured_scan_statistics(setup(1, 3, c.ipsi1, c.ipsi2), reading({10, 20, 30, kNoValue}, 10, 0));
    EXPECT_FLOAT_EQ(m.Imeasprim, c.expected) << c.ipsi1 << ".." << c.ipsi2;
  }
  // A negative reader minimum starts at 0; values below the background become 0.
  const MeasuredStatistics m = measured_scan_statistics(setup(0, 2, 0, 2), reading({50, 150, 250}, -3, 100));
  EXPECT_FLOAT_EQ(m.aintm[0], 0.0f);
  EXPECT_FLOAT_EQ(m.Iminobs, 0.0f);
  EXPECT_FLOAT_EQ(m.psiminobs, 10.0f);
  EXPECT_FLOAT_EQ(m.Imeasprim, 50.0f);  // (-50 + 50 + 150) / 3: averaged before the clearing
}

TEST(CalculatedScan, PrimaryAddedAndExtremes) {
  const ScanGrid g{0.0f, 0.4f, 10.0f, 4};
  const CalculatedScan c = complete_calculated_scan(g, {0, 5, -2, 5, -2}, 100.0f);
  EXPECT_FLOAT_EQ(c.aint[1], 105.0f);
  EXPECT_FLOAT_EQ(c.Imaxcalc, 105.0f);
  EXPECT_FLOAT_EQ(c.psimaxcalc, 0.3f);
  EXPECT_FLOAT_EQ(c.Imincalc, 98.0f);
  EXPECT_FLOAT_EQ(c.psimincalc, 0.4f);
  EXPECT_FLOAT_EQ(c.Iprimscan, 100.0f);
}

TEST(ScanComparison, ShiftSearch) {
  // Flat scans of 100 with one dip; the measured dip lies s steps after the calculated one.
  auto dip = [](int n, int at) {
    std::vector<float> v(static_cast<std::size_t>(n + 1), 100.0f);
    v[static_cast<std::size_t>(at)] = 50.0f;
    return v;
  };
  struct Case {
    float zsw;
    int calc_dip, meas_dip;
    int found;       // best shift
    int psishift;    // after the 0.1-degree rule
  } cases[] = {
      {100.0f, 50, 52, -2, -2},   // 0.02 degrees: believed
      {20.0f, 50, 52, -2, 0},     // 0.1 degrees: not believed
      {20.0f, 50, 51, -1, -1},    // 0.05 degrees
      {5.0f, 50, 60, -10, 0},     // search over -10..10
      {5.0f, 50, 61, -10, 0},     // beyond the search: all equal, the first shift wins
  };
  for (const auto& c : cases) {
    const ScanGrid g{0.0f, 100.0f / c.zsw, c.zsw, 100};
    const auto meas = dip(100, c.meas_dip);
    const auto calc = dip(100, c.calc_dip);
    EXPECT_EQ(best_psi_shift(g, meas, 100.0f, calc, 100.0f), c.found) << c.zsw << " " << c.meas_dip;
    MeasuredStatistics m;
    m.aintm = meas;
    m.Imaxobs = 100.0f;
    CalculatedScan cs;
    cs.aint = calc;
    cs.Imaxcalc = 100.0f;
    const ScanComparison r = compare_scans(1, g, m, cs);
    EXPECT_EQ(r.psishift, c.psishift);
    EXPECT_FLOAT_EQ(r.dpsi, c.psishift / c.zsw);
  }
}

TEST(ScanComparison, ShiftsWithoutAComparableStepAreNeverTheBest) {
  // Only step 0 lies below 0.8 of the maximum; shifts below 0 and above 10 compare nothing
  // (zsw 100: the search runs over -100..100). The calculated dip at step 3 is the best.
  const ScanGrid g{0.0f, 0.1f, 100.0f, 10};
  std::vector<float> meas(11, 100.0f), calc(11, 100.0f);
  meas[0] = 50.0f;
  calc[3] = 50.0f;
  EXPECT_EQ(best_psi_shift(g, meas, 100.0f, calc, 100.0f), 3);
}

TEST(ScanComparison, NoComparableStepsAndNoCalculatedIntensity) {
  const ScanGrid g{0.0f, 1.0f, 10.0f, 10};
  MeasuredStatistics m;
  m.aintm.assign(11, 100.0f);  // every step at the maximum: none below 0.8 of it
  m.Imaxobs = 100.0f;
  m.Imeasprim = 10.0f;
  m.Imeaserr = 1.0f;
  CalculatedScan cs;
  cs.aint.assign(11, 50.0f);
  cs.Imaxcalc = 50.0f;
  const ScanComparison tube = compare_scans(0, g, m, cs);
  EXPECT_EQ(tube.psishift, 0);
  EXPECT_TRUE(tube.searched);
  EXPECT_FLOAT_EQ(tube.Imeasprim, 30.0f);  // a tube reports three times the mean
  EXPECT_FLOAT_EQ(tube.Imeaserr, 3.0f);

  cs.aint.assign(11, 0.0f);
  cs.Imaxcalc = 0.0f;
  const ScanComparison none = compare_scans(0, g, m, cs);
  EXPECT_FALSE(none.searched);
  EXPECT_FLOAT_EQ(none.Imaxcalc, 1.0f);
  EXPECT_FLOAT_EQ(none.Imeasprim, 10.0f);
}

TEST(ScanSummary, ComparisonOnlyWithAMeasuredScan) {
  FinalScanSetup s;
  s.radkind = 0;
  s.grid = {0.0f, 1.0f, 10.0f, 10};
  s.Iprimscan = 0.0f;
  s.thetasum = 25.0f;
  MeasuredStatistics m;
  m.aintm.assign(11, 1.0f);
  s.havescan = 0;
  const ScanSummary without = summarise_scans(s, std::vector<float>(11, 0.0f), &m);
  EXPECT_FALSE(without.comparison.has_value());
  EXPECT_FLOAT_EQ(without.mean_primary_theta, 12.5f);  // two tube passes
  EXPECT_FLOAT_EQ(without.calc.Imaxcalc, 0.0f);
  s.havescan = 1;
  const ScanSummary with = summarise_scans(s, std::vector<float>(11, 0.0f), &m);
  ASSERT_TRUE(with.comparison.has_value());
  EXPECT_FLOAT_EQ(with.calc.Imaxcalc, 1.0f);  // no positive calculated value
  s.radkind = 1;
  EXPECT_FLOAT_EQ(summarise_scans(s, {}, nullptr).mean_primary_theta, 25.0f);
}
