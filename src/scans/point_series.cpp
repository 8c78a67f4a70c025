// Psi points of a SPEC scan or a NeXus plot onto the scan grid: checks, normalisation, warnings.
#include "scans/point_series.h"

#include <algorithm>

#include "scans/count_check.h"
#include "scans/scan_steps.h"

namespace korva::scans {

namespace {

// Why a point cannot be used; empty when it can.
std::string point_problem(const ScanPoint& p, bool use_monitor, bool use_time, ScanProblem& problem) {
  // The first failing check wins, in the order psi, counts, time, monitor, and only an impossible
  // count or monitor changes this default kind.
  problem = ScanProblem::SkippedPoint;
  if (!finite_value(p.psi)) return "psi " + refused_value_text(p.psi) + " is not a number, point skipped";
  if (!possible_count(p.counts)) {
    problem = ScanProblem::ImpossibleCount;
    return "impossible count " + refused_value_text(p.counts) + ", point skipped";
  }
  // Written as a negated "finite and above 0" so that NaN is refused too; the divisions by p.time
  // in add and monitor_of rely on this check.
  if (use_time && !(finite_value(p.time) && p.time > 0.0))
    return "counting time " + refused_value_text(p.time) + " is not above 0, point skipped";
  if (use_monitor && !(possible_count(p.monitor) && p.monitor > 0.0)) {
    problem = possible_count(p.monitor) ? ScanProblem::SkippedPoint : ScanProblem::ImpossibleCount;
    return "monitor " + refused_value_text(p.monitor) + " is not a count above 0, point skipped";
  }
  return {};
}

// Call it only for points that point_problem has passed, since it divides by the time unchecked.
double monitor_of(const ScanPoint& p, bool use_time) { return use_time ? p.monitor / p.time : p.monitor; }

}  // namespace

void add_detailed_warning(ScanReading& r, std::int32_t line, const std::string& place, ScanProblem problem,
                          const std::string& detail) {
  // Without a newly added warning, back() would be some other entry, or none at all, so place and
  // detail are left alone.
  if (!add_warning(r, line, problem)) return;
  r.warnings.back().place = place;
  r.warnings.back().detail = detail;
}

PointSeries::PointSeries(const ScanGrid& grid, bool use_monitor, bool use_time, std::string dataset)
    : grid_(grid), use_monitor_(use_monitor), use_time_(use_time), dataset_(std::move(dataset)),
      aintm_(grid.size(), kNoValue), Iminobs_(ScanReading{}.Iminobs) {}

void PointSeries::warn(std::vector<ScanWarning>& list, const ScanPoint& p, ScanProblem problem,
                       const std::string& detail) {
  // The limit covers both lists together, so check warnings use up room that count-rate warnings
  // would need.
  if (checks_.size() + rates_.size() >= kMostPointWarnings) {
    ++unlisted_;
    return;
  }
  ScanWarning w;
  w.line = p.line;
  w.problem = problem;
  if (p.index > 0) w.place = "point " + std::to_string(p.index) + " of " + dataset_;
  w.detail = detail;
  list.push_back(std::move(w));
}

// As store_step does it, onto the series' own steps.
void PointSeries::store(const ScanPoint& p, float psi, double value, double exposure) {
  // The counts were checked in add, but division and monitor scaling can still push the value out
  // of range, hence a second check.
  if (!possible_count(value)) {
    warn(rates_, p, ScanProblem::ImpossibleCount, "impossible count rate " + refused_value_text(value) + ", point skipped");
    return;
  }
  const auto v = static_cast<float>(value);
  // A finite double can become infinite as a float, so the converted value is tested again.
  if (!grid_.in_range(psi) || !std::isfinite(v)) return;
  const std::int32_t i = step_of_psi(grid_, psi);
  if (i < 0 || static_cast<std::size_t>(i) >= aintm_.size()) return;
  aintm_[static_cast<std::size_t>(i)] = v;
  // Allocated with the first stored point; steps that receive no point keep an exposure of 0.
  if (exposure_.empty()) exposure_.assign(aintm_.size(), 0.0f);
  exposure_[static_cast<std::size_t>(i)] = static_cast<float>(exposure);
  Iminobs_ = std::min(Iminobs_, v);
  any_stored_ = true;
  // Counts points, not steps: two points landing on the same step add 2.
  ++t_.stored;
}

void PointSeries::add(const ScanPoint& p) {
  ++t_.read;
  ScanProblem problem{};
  const std::string why = point_problem(p, use_monitor_, use_time_, problem);
  if (!why.empty()) {
    warn(checks_, p, problem, why);
    return;
  }
  ++t_.usable;
  double rate = p.counts;
  if (use_time_) rate /= p.time;
  const double time = use_time_ ? p.time : 1.0;
  if (!use_monitor_) {
    store(p, static_cast<float>(p.psi), rate, time);
    return;
  }
  const double monitor = monitor_of(p, use_time_);
  monitor_sum_ += monitor;
  // An index fits 32 bits as long as the scan keeps to kMostScanPoints.
  const auto where = static_cast<std::int32_t>(dataset_.empty() ? p.line : p.index);
  kept_.push_back({static_cast<float>(p.psi), where, rate, monitor, time});
}

PointTally PointSeries::finish(ScanReading& r) {
  // With no usable point the mean stays 0, and kept_ is empty, so the loop below never divides by
  // it.
  if (t_.usable > 0 && use_monitor_) t_.mean_monitor = monitor_sum_ / static_cast<double>(t_.usable);
  // Example without time: monitors 100 and 300 give a mean of 200, so 50 counts at monitor 100 are
  // stored as 100 with exposure 0.5, and their product is the 50 counts measured.
  for (const Kept& k : kept_) {
    ScanPoint p;
    if (dataset_.empty())
      p.line = k.where;
    else
      p.index = k.where;
    // The counts behind one unit of the value: the counting time times the monitor's share of
    // its mean (with the time as well, the time cancels).
    store(p, k.psi, k.rate * (t_.mean_monitor / k.monitor), k.time * (k.monitor / t_.mean_monitor));
  }
  kept_ = {};
  for (const auto* list : {&checks_, &rates_})
    for (const ScanWarning& w : *list) add_detailed_warning(r, w.line, w.place, w.problem, w.detail);
  if (unlisted_ > 0)
    add_detailed_warning(r, 0, dataset_.empty() ? "the scan" : dataset_, ScanProblem::Note,
                         std::to_string(unlisted_) + " more points skipped (only the first " +
                             std::to_string(kMostPointWarnings) + " are listed)");
  // If nothing was stored, the steps, exposure and minimum already in r stay as they were.
  if (any_stored_) {
    // The steps are moved out, so a series can be finished only once and takes no points
    // afterwards.
    r.aintm = std::move(aintm_);
    r.exposure = std::move(exposure_);
    r.Iminobs = std::min(r.Iminobs, Iminobs_);
  }
  return t_;
}

}  // namespace korva::scans
