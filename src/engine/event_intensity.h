// Event intensity: the primary reflection of a wavelength pass and the integrated intensities,
// widths and polarisation of each multiple-diffraction event pair.
#pragma once
#include "engine/event_search.h"
#include "run/intensity_data.h"

namespace korva {

// The primary reflection at the wavelength of a pass.
struct PrimaryPass {
  double theta = 0;       // Bragg angle, radians
  float theta_deg = 0;
  double cos_theta = 0, cos2theta = 0;
  float C = 0;            // wgt * I0 * xsect * (180/pi)^2
  float Ap = 1;           // absorption factor A*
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

// sin(theta) = lam * stlprim; false when it exceeds 1 (no Bragg angle at this wavelength).
bool primary_bragg_angle(const intensity_data& d, float lam, double& theta);
// Psi broadening W (degrees) from eta and divers; false when it is undefined
// (sin((eta + divers)/2) above cos(theta)).
bool psi_broadening(const intensity_data& d, double theta, float& W);
// Part A: everything of the primary reflection except W (theta already known to exist).
PrimaryPass primary_reflection(const intensity_data& d, const PassConstants& pc, double theta);

// Intensities, widths and polarisation of one event pair.
struct EventIntensity {
  float pf1 = 0, pf2 = 0, pf13 = 0, p12 = 0, pint = 0;
  float w_in = 0, w_out = 0, fwhm = 0;  // half-widths and FWHM, degrees
  float m = 0;                          // Lorentzian fraction of the profile
  float Le = 0;                         // Lorentz factor of the event
  float As = 1, Ac = 1;                 // absorption factors of h' and h''
  float Ikorva = 0, Iaufhe = 0;         // integrated intensities before the block factor
  float Isel = 0;                       // selection value
  float Phi = 0;                        // triplet phase, radians
};

EventIntensity event_intensity(const intensity_data& d, const PassConstants& pc,
                               const PrimaryPass& pp, const EventPair& ev);

}  // namespace korva
