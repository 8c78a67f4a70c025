// Psi points of a SPEC scan or a NeXus plot onto the scan grid: checks, normalisation, warnings.
#include "scans/point_series.h"

#include "scans/count_check.h"
#include "scans/scan_steps.h"

namespace korva::scans {

namespace {

// Why a point cannot be used; empty when it can.
std::string point_problem(const ScanPoint& p, bool use_monitor, bool use_time, ScanProblem& problem) {
  problem = ScanProblem::SkippedPoint;
  if (!finite_value(p.psi)) return "psi " + refused_value_text(p.psi) + " is not a number, point skipped";
  if (!possible_count(p.counts)) {
    problem = ScanProblem::ImpossibleCount;
    return "impossible count " + refused_value_text(p.counts) + ", point skipped";
  }
  if (use_time && !(finite_value(p.time) && p.time > 0.0))
    return "counting time " + refused_value_text(p.time) + " is not above 0, point skipped";
  if (use_monitor && !(possible_count(p.monitor) && p.monitor > 0.0)) {
    problem = possible_count(p.monitor) ? ScanProblem::SkippedPoint : ScanProblem::ImpossibleCount;
    return "monitor " + refused_value_text(p.monitor) + " is not a count above 0, point skipped";
  }
  return {};
}

double monitor_of(const ScanPoint& p, bool use_time) { return use_time ? p.monitor / p.time : p.monitor; }

}  // namespace

void add_detailed_warning(ScanReading& r, std::int32_t line, const std::string& place, ScanProblem problem,
                          const std::string& detail) {
  add_warning(r, line, problem);
  r.warnings.back().place = place;
  r.warnings.back().detail = detail;
}

PointTally store_points(ScanReading& r, const ScanGrid& grid, const std::vector<ScanPoint>& points,
                        bool use_monitor, bool use_time) {
  PointTally t;
  std::vector<const ScanPoint*> usable;
  double monitor_sum = 0;
  for (const ScanPoint& p : points) {
    ++t.read;
    ScanProblem problem{};
    const std::string why = point_problem(p, use_monitor, use_time, problem);
    if (!why.empty()) {
      add_detailed_warning(r, p.line, p.place, problem, why);
      continue;
    }
    usable.push_back(&p);
    if (use_monitor) monitor_sum += monitor_of(p, use_time);
  }
  t.usable = static_cast<std::int32_t>(usable.size());
  if (!usable.empty()) t.mean_monitor = monitor_sum / static_cast<double>(usable.size());
  for (const ScanPoint* p : usable) {
    double value = p->counts;
    if (use_time) value /= p->time;
    if (use_monitor) value *= t.mean_monitor / monitor_of(*p, use_time);
    if (!possible_count(value)) {
      add_detailed_warning(r, p->line, p->place, ScanProblem::ImpossibleCount,
                           "impossible count rate " + refused_value_text(value) + ", point skipped");
      continue;
    }
    // The counts behind one unit of the value: the counting time, or the monitor's share of
    // its mean (both when the time and the monitor are used: the time cancels).
    double exposure = use_time ? p->time : 1.0;
    if (use_monitor) exposure *= monitor_of(*p, use_time) / t.mean_monitor;
    if (store_step(r, grid, static_cast<float>(p->psi), static_cast<float>(value), static_cast<float>(exposure)))
      ++t.stored;
  }
  return t;
}

}  // namespace korva::scans
