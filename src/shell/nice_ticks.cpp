// Round tick steps for a plot axis: 1, 2 or 5 times a power of ten, and the decimals they need.
#include "shell/nice_ticks.h"

#include <algorithm>
#include <cmath>

namespace korva::shell {

namespace {
constexpr int kMostDecimals = 12;  // below this a step is not shown as a decimal any more
}

NiceTicks nice_ticks(double from, double to, int wanted) {
  NiceTicks ticks;
  const double width = to - from;
  if (!std::isfinite(from) || !std::isfinite(to) || !(width > 0)) return ticks;
  const double raw = width / std::max(wanted, 1);
  const int exponent = static_cast<int>(std::floor(std::log10(raw)));
  const double power = std::pow(10.0, exponent);
  const double mantissa = raw / power;  // 1 <= mantissa < 10
  const int digit = mantissa < 1.5 ? 1 : mantissa < 3.5 ? 2 : mantissa < 7.5 ? 5 : 10;
  ticks.step = digit * power;
  const int step_exponent = digit == 10 ? exponent + 1 : exponent;
  ticks.decimals = std::clamp(-step_exponent, 0, kMostDecimals);
  ticks.anchor = std::ceil(from / ticks.step) * ticks.step;
  return ticks;
}

}  // namespace korva::shell
