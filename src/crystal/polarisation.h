// Polarisation factors of a multiple-diffraction event for one incident polarisation.
#pragma once
#include <array>

namespace korva {

struct PolarisationFactors {
  float polprim = 0;  // primary beam
  float polsec = 0;   // secondary beam
  float polcp = 0;    // coupling after the primary (detour through h'' of the primary)
  float polcs = 0;    // coupling after the secondary
  float polcos = 0;   // cosine between the two detour polarisations (interference term)
};

// Bragg angles of the primary, secondary and coupling reflections in radians; (e1, e2, e3) the
// incident polarisation vector. Formerly `polfa`.
PolarisationFactors polarisation_factors(float thP, float thS, float thC, float e1, float e2, float e3);

// The same in steps, for several polarisations of one event: the beam directions are computed
// once (the results are the same bit for bit).
using BeamDirection = std::array<double, 3>;
// Direction of the primary beam for the primary's Bragg angle thP (radians); one per wavelength.
BeamDirection primary_beam(float thP);
// Directions of the primary and the secondary beam of an event.
struct EventBeams {
  BeamDirection kp, ks;
};
EventBeams event_beams(const BeamDirection& kp, float thS, float thC);
PolarisationFactors polarisation_factors(const EventBeams& beams, float e1, float e2, float e3);

}  // namespace korva
