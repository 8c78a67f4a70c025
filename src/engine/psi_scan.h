// The psi-scan set-up of a run: range, steps, listing threshold, interference indicator.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace korva {

// The nearest 32-bit integer to x, halves away from zero; values beyond the range saturate,
// NaN gives 0. Scan-step indices are formed with it.
inline std::int32_t nearest_int_saturated(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::round(x);
  if (r >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (r <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

struct PsiScan {
  float psia = 0, psie = 0;   // psi range, degrees
  float zsw1 = 0;             // steps per degree as read; not above 0: no calculated scan
  float zsw = 0;              // |zsw1|
  std::int32_t nstep = 0;     // steps 0..nstep; step i at psia + i / zsw
  std::int32_t nnn = 0;       // interference-term interval indicator (0: none)
  float drumin = 0;           // listing threshold, counts per second
  float dru001 = 0;           // 0.01 drumin: threshold of the calculated scan
  float zeimax = 0;           // plot maximum
  float psi1 = 0, psi2 = 0;   // psi interval of the measured primary intensity, degrees
  std::int32_t ipsi1 = 0, ipsi2 = 0;  // their steps

  float psi_of_step(std::int32_t i) const { return psia + static_cast<float>(i) / zsw; }
};

}  // namespace korva
