// The psi grid of a scan: step indices, the psi of a step and the marker of a step without a value.
#pragma once
#include <cstdint>

#include "engine/psi_scan.h"

namespace korva::scans {

// aintm of a step that holds no measured value.
constexpr float kNoValue = 1.0e20f;

// Step i of a scan lies at psi = psia + i / zsw, i = 0..nstep.
struct ScanGrid {
  float psia = 0;          // first psi of the scan, degrees
  float psie = 0;          // last psi of the scan, degrees
  float zsw = 0;           // steps per degree, |zsw1|
  std::int32_t nstep = 0;  // index of the last step (negative: no steps)

  std::size_t size() const { return nstep >= 0 ? static_cast<std::size_t>(nstep) + 1 : 0; }
  bool in_range(float psi) const { return psia <= psi && psi <= psie; }
  // psi of step i in degrees, as the reports and the plot compute it.
  float psi_of_step(std::int32_t i) const { return psia + static_cast<float>(i) / zsw; }
};

// Nearest 32-bit integer, halves away from zero; saturates, NaN gives 0.
inline std::int32_t nearest_int(double x) { return nearest_int_saturated(x); }

// Step index of a psi inside the range: nearest integer to (psi - psia) x zsw.
inline std::int32_t step_of_psi(const ScanGrid& g, float psi) {
  const float x = (psi - g.psia) * g.zsw;
  return nearest_int(x);
}

}  // namespace korva::scans
