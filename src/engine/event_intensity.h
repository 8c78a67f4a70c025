// Event intensity: the primary reflection of a wavelength pass and the integrated intensities,
// widths and polarisation of each multiple-diffraction event pair.
#pragma once
#include <optional>

#include "crystal/polarisation.h"
#include "engine/beam.h"
#include "engine/event_search.h"
#include "engine/primary.h"
#include "engine/sample.h"

namespace korva {

// The primary reflection at the wavelength of a pass.
struct PrimaryPass {
  double theta = 0;       // Bragg angle, radians
  float theta_deg = 0;
  double cos_theta = 0, cos2theta = 0;
  BeamDirection kp{};     // direction of the primary beam for the polarisation factors
  float C = 0;            // wgt * I0 * xsect * (180/pi)^2
  float Ap = 1;           // absorption factor A*
  float A_least = 1;      // a lower bound of A* at every angle (of h' and h'' too)
  float Pp = 1;           // polarisation factor
  float Qp = 0;           // extinction coefficient, 1/cm
  float Lp = 0;           // Lorentz factor
  float omega_range = 0;  // A_max - A_min, radians
  float Yp = 0;           // extinction-weighted path, cm
  float Nb = 1;           // block factor
  float Rp = 0;           // integrated reflectivity
  float Icalc = 0;        // calculated intensity, counts per second
  float W = 0;            // psi broadening, degrees
};

// Bragg angle (radians) of the primary at wavelength lam; none when lam * stlprim exceeds 1.
std::optional<double> primary_bragg_angle(const PrimaryReflection& primary, float lam);
// Psi broadening W (degrees) from the mosaic spread and the normal divergence (degrees);
// none when it is undefined (sin((eta + divers)/2) above cos(theta)).
std::optional<float> psi_broadening(float eta, float divers, double theta);
// Everything of the primary reflection at a pass except W (theta known to exist).
PrimaryPass primary_reflection(const Beam& beam, const Sample& sample, const PrimaryReflection& primary,
                               const PassConstants& pc, double theta);

// Intensities, widths and polarisation of one event pair.
struct EventIntensity {
  float pf1 = 0, pf2 = 0, pf13 = 0, p12 = 0, pint = 0;
  float w_in = 0, w_out = 0, fwhm = 0;  // half-widths and FWHM, degrees
  float m = 0;                          // Lorentzian fraction of the profile
  float Le = 0;                         // Lorentz factor of the event
  float As = 1, Ac = 1;                 // absorption factors of h' and h''
  float Ikorva = 0;                     // gain: fed into the primary direction via h' and h'' (before the block factor)
  float Iaufhe = 0;                     // loss: taken out of the primary beam by h' (before the block factor)
  float Isel = 0;                       // selection value
  float Phi = 0;                        // triplet phase, radians
};

// The gain (Ikorva, along the detour h' then h'' into the primary direction) and loss (Iaufhe,
// out of the primary beam through the secondary) of one event pair.
EventIntensity event_intensity(const Beam& beam, const Sample& sample, const PrimaryReflection& primary,
                               const PassConstants& pc, const PrimaryPass& pp, const EventPair& ev);
// The same, or none when Isel is certainly at or below `floor`: found before the polarisation
// factors are computed, from an upper bound of Isel. An event with Isel above the floor always
// gets its intensities, the same as event_intensity's. A pair without Bragg angles (not a number,
// see make_event_pair_geometry) is first bounded with the least absorption factor; its angles
// are computed here only when that bound does not settle it.
std::optional<EventIntensity> event_intensity_above(const Beam& beam, const Sample& sample,
                                                    const PrimaryReflection& primary, const PassConstants& pc,
                                                    const PrimaryPass& pp, const EventPair& ev, float floor);

// cos and sin of the psi broadening W (degrees) in radians, once per pass (for the event screen).
struct WidthTurn {
  double cos_w = 1, sin_w = 0;
};
WidthTurn width_turn(float W);

}  // namespace korva
