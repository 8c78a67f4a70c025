// What follows reading a measured-scan file: the reference estimates and the background.
#include "scans/reading_completion.h"

#include <algorithm>

namespace korva::scans {

float end_point_background(const ScanReading& r) {
  if (r.end_points.empty()) return 0.0f;
  float left = 0, right = 0;  // summed in reading order, as the blocks came
  for (const EndPoints& e : r.end_points) {
    left += e.left;
    right += e.right;
  }
  const float n = r.end_point_steps;
  const float blocks = static_cast<float>(r.end_points.size());
  const float b = std::min({n * right / blocks, n * left / blocks, r.Iminobs});
  return b > 0.0f ? b : 0.0f;  // counts are never negative, nor is their background
}

void complete_reading(ScanReading& r, const ReferenceConstants& c, const CrystalFunctions& fn) {
  r.references.clear();
  r.i0sum = 0;
  r.nref = 0;
  for (const ReferenceReflection& ref : r.reflections) {
    const ReferenceEstimate e = estimate_reference(r.formula, ref, c, fn);
    r.references.push_back(e);
    if (e.counted) {
      r.i0sum += e.contribution;
      r.nref += 1;
    }
  }
  r.backgr = end_point_background(r);
}

}  // namespace korva::scans
