// Psi points of a SPEC scan or a NeXus plot onto the scan grid: checks, normalisation, warnings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scans/scan_reading.h"

namespace korva::scans {

// One measured point as read; monitor and time are used only when the reading asks for them.
struct ScanPoint {
  std::int32_t line = 0;  // line of the file (SPEC), 0 where the file has none
  std::string place;      // "point n" (NeXus), empty for a line
  double psi = 0;         // degrees
  double counts = 0;
  double monitor = 0;
  double time = 0;        // seconds
};

struct PointTally {
  std::int32_t read = 0;     // points handed in
  std::int32_t usable = 0;   // points whose values could be used
  std::int32_t stored = 0;   // points that fell on a step of the psi range
  double mean_monitor = 0;   // mean monitor (per second with the time) of the usable points
};

// Stores the points onto the grid by the nearest-step rule (a later point replaces an earlier
// one, points outside the range are skipped). With `use_time` the counts are divided by the
// counting time; with `use_monitor` they are scaled by mean monitor / monitor (both per second
// when the time is used). A point with an impossible count, a psi that is not a number, a
// counting time or monitor that is not above 0 is skipped with a warning. Each stored step
// keeps the counts behind one unit of its value (ScanReading::exposure).
PointTally store_points(ScanReading& r, const ScanGrid& grid, const std::vector<ScanPoint>& points,
                        bool use_monitor, bool use_time);

// Adds a warning whose text is `detail`, at a line or at a place.
void add_detailed_warning(ScanReading& r, std::int32_t line, const std::string& place, ScanProblem problem,
                          const std::string& detail);

}  // namespace korva::scans
