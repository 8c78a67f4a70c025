// Absorption coefficient (stub until built).
#include "crystal/absorption.h"

namespace korva {
void mue(intensity_data&, float, float, float& mu, int, float& density, textio::OutputUnit&) { mu = 0; density = 0; }
void absorption_block(intensity_data&, textio::OutputUnit&) {}
}  // namespace korva
