// Round tick steps for a plot axis: 1, 2 or 5 times a power of ten, and the decimals they need.
#pragma once

namespace korva::shell {

struct NiceTicks {
  double step = 1;    // distance of two ticks, in the axis' unit
  double anchor = 0;  // a tick value: a whole multiple of the step
  int decimals = 0;   // digits after the point that every tick label needs
};

// Ticks for the range from..to with about `wanted` intervals (at least 1). A range that is
// empty, reversed or not finite gets step 1 at anchor 0.
NiceTicks nice_ticks(double from, double to, int wanted);

}  // namespace korva::shell
