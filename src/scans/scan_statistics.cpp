// Statistics of the measured and calculated scans, the scale from the references and the psi-shift search.
#include "scans/scan_statistics.h"

#include <algorithm>
#include <cmath>

namespace korva::scans {

namespace {

// Reduces the measured scan to extremes, counting errors and a mean primary, adds the primary
// intensity to the calculated scan, and finds the step shift at which the two agree best. The
// measured statistics come first, because the comparison reads the cleaned aintm and Imaxobs they
// leave. summarise_scans then completes the calculated scan and compares it only when havescan is
// 1 and statistics were passed in. Both scans are indexed by psi step, so a shift is a plain index
// offset.
constexpr float kTubeErrorFactor = 0.1291f;  // counting-error factor of CAD4 intensities
constexpr float kMinCalcStart = 1.0e9f;      // start of the calculated minimum
constexpr float kBestStart = 1.0e8f;         // start of the least deviation
constexpr float kQualifying = 0.8f;          // steps above this share of the maximum are not compared
constexpr float kSearchSteps = 5.0f;         // above this many steps per degree, search +-zsw steps
constexpr std::int32_t kDefaultSearch = 10;  // otherwise +-10 steps
constexpr float kLargestShift = 0.1f;        // degrees; larger shifts are not believed
constexpr float kTubePrimaryFactor = 3.0f;   // measured primary of a tube as reported

// Running extremes with their psi; a later equal value moves the psi.
struct Extremes {
  // max and min have no default, so whoever creates the struct must give their starting values.
  // With 5, 7, 7 psimax ends at the third psi.
  float max, psimax = 0, min, psimin = 0;
  void add(float v, float psi) {
    if (v >= max) max = v;
    if (v == max) psimax = psi;
    if (v < min) min = v;
    if (v == min) psimin = psi;
  }
};

// A NaN also fails this test and so counts as no value.
bool has_value(float v) { return v < kNoValue; }

bool valid_step(std::int32_t i, const ScanGrid& g) { return i >= 0 && i <= g.nstep; }

// Mean of the measured scan over ipsi1..ipsi2 (background subtracted for a tube).
float measured_primary(const StatisticsSetup& s, const std::vector<float>& aintm, float backgr) {
  // A bound off the grid gives 0, and so does ipsi1 above ipsi2, where the loop never runs.
  if (!valid_step(s.ipsi1, s.grid) || !valid_step(s.ipsi2, s.grid)) return 0.0f;
  double sum = 0;
  std::int32_t count = 0;
  for (std::int32_t i = s.ipsi1; i <= s.ipsi2; ++i) {
    const float v = aintm[static_cast<std::size_t>(i)];
    if (!has_value(v)) continue;
    // aintm is still raw here, since the caller runs this before its own loop subtracts the
    // background; a later call would subtract it twice.
    sum += s.radkind == 0 ? v - backgr : v;
    ++count;
  }
  return count > 0 ? static_cast<float>(sum / count) : 0.0f;
}

}  // namespace

MeasuredStatistics measured_scan_statistics(const StatisticsSetup& setup, ScanReading reading) {
  MeasuredStatistics m;
  m.aintm = std::move(reading.aintm);
  m.aintm.resize(setup.grid.size(), kNoValue);
  m.backgr = reading.backgr;
  // Values are cleared to 0 below, so a negative start could never be undercut and would stay as
  // the minimum.
  const float start_min = reading.Iminobs < 0.0f ? 0.0f : reading.Iminobs;
  m.Imeasprim = measured_primary(setup, m.aintm, m.backgr);

  Extremes e{0.0f, 0.0f, start_min, 0.0f};
  for (std::size_t i = 0; i < m.aintm.size(); ++i) {
    float& v = m.aintm[i];
    if (!has_value(v)) continue;
    if (setup.radkind == 0) v -= m.backgr;
    // With a background of 12, a tube reading of 10 would become -2; it is stored as 0.
    if (v < 0.0f) v = 0.0f;
    e.add(v, setup.grid.psi_of_step(static_cast<std::int32_t>(i)));
  }
  m.Imaxobs = e.max;
  m.psimaxobs = e.psimax;
  m.Iminobs = e.min;
  m.psiminobs = e.psimin;

  const float f = setup.radkind == 0 ? kTubeErrorFactor : 1.0f;
  const float b = m.backgr;
  // For a tube the raw count is net plus b and the subtracted background adds another b, hence 2b.
  // With b = 8 and Imaxobs = 84 the root is 10 and the error 1.291. The errors of two intensities
  // taken together below carry 4b.
  m.sigmaxobs = f * std::sqrt(2.0f * b + m.Imaxobs);
  m.sigminobs = f * std::sqrt(2.0f * b + m.Iminobs);
  m.sigbackgr = f * std::sqrt(b);
  m.Imeaserr = f * std::sqrt(2.0f * b + m.Imeasprim);
  m.sigmaxprim = f * std::sqrt(m.Imaxobs + 4.0f * b + m.Imeasprim);
  m.sigprimmin = f * std::sqrt(m.Imeasprim + m.Iminobs + 4.0f * b);

  m.nref = reading.nref;
  m.i0sum = reading.i0sum;
  // Without references I0 stays empty and nothing is divided by zero.
  if (m.nref >= 1) {
    m.i0sum = m.i0sum / static_cast<float>(m.nref);
    m.I0 = m.i0sum;
  }
  return m;
}

CalculatedScan complete_calculated_scan(const ScanGrid& grid, std::vector<float> aint, float Iprimscan) {
  CalculatedScan c;
  c.aint = std::move(aint);
  c.Iprimscan = Iprimscan;
  Extremes e{0.0f, 0.0f, kMinCalcStart, 0.0f};
  for (std::size_t i = 0; i < c.aint.size(); ++i) {
    c.aint[i] += Iprimscan;
    e.add(c.aint[i], grid.psi_of_step(static_cast<std::int32_t>(i)));
  }
  c.Imaxcalc = e.max;
  c.psimaxcalc = e.psimax;
  c.Imincalc = e.min;
  c.psimincalc = e.psimin;
  return c;
}

std::int32_t best_psi_shift(const ScanGrid& grid, const std::vector<float>& aintm, float Imaxobs,
                            const std::vector<float>& aint, float Imaxcalc) {
  const float ratio = Imaxobs / Imaxcalc;
  const std::int32_t m = grid.zsw > kSearchSteps ? nearest_int(grid.zsw) : kDefaultSearch;
  const float limit = kQualifying * Imaxobs;
  const std::int32_t n = static_cast<std::int32_t>(std::min(aintm.size(), aint.size()));
  // Only steps with a qualifying measured value take part: each shift visits them alone, in
  // ascending order, so the sums are those of a walk over every step.
  std::vector<std::int32_t> steps;
  for (std::int32_t i = 0; i < n; ++i)
    if (aintm[static_cast<std::size_t>(i)] < limit) steps.push_back(i);
  float best = kBestStart;
  std::int32_t shift = 0;
  for (std::int32_t s = -m; s <= m; ++s) {
    double num = 0, den = 0;
    const std::int32_t first = std::max(0, -s);
    auto it = std::lower_bound(steps.begin(), steps.end(), first);
    for (; it != steps.end() && *it + s < n; ++it) {
      const std::int32_t i = *it;
      const float v = aintm[static_cast<std::size_t>(i)];
      num += std::fabs(v - ratio * aint[static_cast<std::size_t>(i + s)]);
      den += std::fabs(v);
    }
    if (!(den > 0)) continue;  // no step to compare at this shift
    const float R = static_cast<float>(num / den);
    if (R < best) {
      best = R;
      shift = s;
    }
  }
  return shift;
}

ScanComparison compare_scans(std::int32_t radkind, const ScanGrid& grid, const MeasuredStatistics& m,
                             const CalculatedScan& calc) {
  ScanComparison c;
  c.Imaxcalc = calc.Imaxcalc;
  c.Imeasprim = m.Imeasprim;
  c.Imeaserr = m.Imeaserr;
  // Without a positive maximum no ratio can be formed, so the search is left out and the shift
  // stays 0.
  if (c.Imaxcalc <= 0.0f) {
    c.Imaxcalc = 1.0f;
    return c;
  }
  c.searched = true;
  c.psishift = best_psi_shift(grid, m.aintm, m.Imaxobs, calc.aint, c.Imaxcalc);
  c.dpsi = static_cast<float>(c.psishift) / grid.zsw;
  // At zsw = 50, 4 steps are 0.08 degrees and kept, while 5 steps reach 0.1 and are dropped.
  if (std::fabs(c.dpsi) >= kLargestShift) {
    c.psishift = 0;
    c.dpsi = 0.0f;
  }
  if (radkind == 0) {
    c.Imeasprim *= kTubePrimaryFactor;
    c.Imeaserr *= kTubePrimaryFactor;
  }
  return c;
}

ScanSummary summarise_scans(const FinalScanSetup& setup, std::vector<float> aint,
                            const MeasuredStatistics* measured) {
  ScanSummary s;
  s.calc = complete_calculated_scan(setup.grid, std::move(aint), setup.Iprimscan);
  if (setup.havescan == 1 && measured != nullptr) {
    s.comparison = compare_scans(setup.radkind, setup.grid, *measured, s.calc);
    s.calc.Imaxcalc = s.comparison->Imaxcalc;
  }
  s.mean_primary_theta = setup.radkind == 0 ? setup.thetasum / 2.0f : setup.thetasum;
  return s;
}

}  // namespace korva::scans
