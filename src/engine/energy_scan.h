// An energy scan at one azimuth: the multiple-diffraction events of a psi-energy map that pass
// through that psi between two energies of the scan.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/energy_map.h"

namespace korva {

// One event curve of the map at the energy where its psi equals the scan's.
struct ScanCrossing {
  float kev = 0;                     // energy of the crossing (linear between the scan's), keV
  std::int32_t curve = 0;            // the map's curve
  std::int32_t h = 0, k = 0, l = 0;  // secondary reflection
  std::int32_t hc = 0, kc = 0, lc = 0;  // coupling reflection h - h'
  std::int8_t direction = 1;         // 1 psi+, 2 psi-
  float strength = 0;                // I_sel at the crossing, counts/s
  float gain = 0, loss = 0;          // peak into / out of the primary beam, counts/s
  float fwhm = 0;                    // degrees
  float dpsi_dkev = 0;               // how fast the event moves through the psi, degrees per keV
};

// Every crossing of psi (degrees) by a curve between two adjacent energies of the map (or at an
// energy), by energy. Steps of a curve across the 360-degree fold of psi are not crossings.
std::vector<ScanCrossing> crossings_at_psi(const EnergyMap& map, float psi);

}  // namespace korva
