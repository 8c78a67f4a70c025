// Polarisation factors (stub until built).
#include "crystal/polarisation.h"

namespace korva {
void polfa(float, float, float, float, float, float, float& a, float& b, float& c, float& d, float& e) { a = b = c = d = e = 1; }
}  // namespace korva
