// Linear absorption coefficient and density (Victoreen), and the absorption block.
#pragma once
#include "run/intensity_data.h"
#include "textio/units.h"

namespace korva {

// mu (cm^-1) and density (g/cm^3) of the cell content at wavelength lambda (Angstrom).
void mue(intensity_data& d, float lambda, float vol, float& mu, int nf, float& density,
         textio::OutputUnit& out);
// The driver's absorption step: mue, report lines, warning, dispersion-based mu.
void absorption_block(intensity_data& d, textio::OutputUnit& out);

}  // namespace korva
