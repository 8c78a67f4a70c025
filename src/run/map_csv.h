// The event curves of a psi-energy map as comma-separated values, one line per point.
#pragma once
#include <string>

#include "engine/energy_map.h"

namespace korva {

// Header and one line per point: indices of h' and h - h', direction, energy (keV),
// wavelength (Angstrom), psi (degrees), gain, loss and strength (counts/s), FWHM (degrees).
std::string map_csv(const EnergyMap& map);

}  // namespace korva
