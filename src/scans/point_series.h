// Psi points of a SPEC scan or a NeXus plot onto the scan grid: checks, normalisation, warnings.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "scans/scan_reading.h"

namespace korva::scans {

// Most points one SPEC scan or NeXus plot may hand in; a scan of more is refused.
constexpr std::int64_t kMostScanPoints = 10000000;
// Warnings about points listed for one scan; the rest are counted in one last note.
constexpr std::size_t kMostPointWarnings = 1000;

// One measured point as read; monitor and time are used only when the reading asks for them.
struct ScanPoint {
  std::int32_t line = 0;   // line of the file (SPEC), 0 where the file has none
  std::int64_t index = 0;  // 1-based number of the point in its dataset (NeXus), 0 for a line
  double psi = 0;          // degrees
  double counts = 0;
  double monitor = 0;
  double time = 0;         // seconds
};

struct PointTally {
  std::int32_t read = 0;     // points handed in
  std::int32_t usable = 0;   // points whose values could be used
  std::int32_t stored = 0;   // points that fell on a step of the psi range
  double mean_monitor = 0;   // mean monitor (per second with the time) of the usable points
};

// Stores the points onto the grid as they come, by the nearest-step rule (a later point
// replaces an earlier one, points outside the range are skipped). With `use_time` the counts
// are divided by the counting time; with `use_monitor` they are scaled by mean monitor /
// monitor (both per second when the time is used), so only then are the usable points kept
// (compactly) until the mean is known. A point with an impossible count, a psi that is not a
// number, a counting time or monitor that is not above 0 is skipped with a warning; the
// warnings come in reading order, those of the checks before those of the count rates. Each
// stored step keeps the counts behind one unit of its value (ScanReading::exposure).
class PointSeries {
public:
  // `dataset`: the name a point's place shows ("point n of <dataset>"); empty: its line.
  PointSeries(const ScanGrid& grid, bool use_monitor, bool use_time, std::string dataset = {});
  void add(const ScanPoint& p);
  // Moves the steps and the warnings into `r` (after the warnings it holds).
  PointTally finish(ScanReading& r);

private:
  struct Kept {  // a usable point while the mean monitor is not known
    float psi;
    std::int32_t where;  // the line, or the index where the points have no lines
    double rate;     // counts, per second with the time
    double monitor;  // per second with the time
    double time;     // counting time, seconds (1 without the time)
  };
  void warn(std::vector<ScanWarning>& list, const ScanPoint& p, ScanProblem problem, const std::string& detail);
  void store(const ScanPoint& p, float psi, double value, double exposure);

  ScanGrid grid_;
  bool use_monitor_, use_time_;
  std::string dataset_;
  std::vector<float> aintm_;
  std::vector<float> exposure_;  // counts behind one unit of each step's value
  float Iminobs_ = 0;
  bool any_stored_ = false;
  std::deque<Kept> kept_;  // grows by blocks, never to twice what it holds
  double monitor_sum_ = 0;
  std::vector<ScanWarning> checks_, rates_;
  std::int64_t unlisted_ = 0;
  PointTally t_;
};

// Adds a warning whose text is `detail`, at a line or at a place.
void add_detailed_warning(ScanReading& r, std::int32_t line, const std::string& place, ScanProblem problem,
                          const std::string& detail);

}  // namespace korva::scans
