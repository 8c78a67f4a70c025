// Nearest whole numbers of run quantities (halves away from zero), safe for any float.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace korva {

// The nearest 32-bit integer to x; values beyond the range saturate, NaN gives 0.
inline std::int32_t nearest_int_saturated(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::round(x);
  if (r >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (r <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

}  // namespace korva
