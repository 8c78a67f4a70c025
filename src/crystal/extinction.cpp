// Primary extinction (stub until built).
#include "crystal/extinction.h"

namespace korva {
void chuk1(intensity_data&) {}
void chuk(const intensity_data&, float, float, float& y) { y = 1; }
}  // namespace korva
