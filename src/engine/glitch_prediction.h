// The glitch lines a fit of a monochromator's azimuths and energy scale compares with measured
// dips: the secondaries that can glitch within an azimuth window, and each one's energy as a
// smooth function of the azimuth and the scale.
#pragma once
#include <array>
#include <optional>
#include <vector>

#include "engine/glitch_crystal.h"

namespace korva {

// The secondaries g of the crystal's reflection h that glitch within kev_from..kev_to (widened
// by `margin`, relative) at some azimuth of phi_from..phi_to (degrees), sampled every `step`.
std::vector<std::array<int, 3>> glitch_candidates(const MonoCrystal& crystal, const std::array<int, 3>& h,
                                                  const std::array<int, 3>& ref, double phi_from, double phi_to,
                                                  double step, double kev_from, double kev_to, double margin);

// The energy of g's glitch as measured (keV, E / (1 + s)) at azimuth phi (degrees); none where
// g does not glitch.
std::optional<double> glitch_energy(const MonoCrystal& crystal, const std::array<int, 3>& h,
                                    const std::array<int, 3>& ref, double phi, const std::array<int, 3>& g,
                                    double scale);

}  // namespace korva
