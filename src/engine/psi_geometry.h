// Psi geometry: reference direction, PsiD from the orientation matrix, azimuth about h*, psi folding.
#pragma once
#include <array>

#include "run/intensity_data.h"

namespace korva {

// Reciprocal metric G* (1/Angstrom^2) from the reciprocal constants of the run.
struct ReciprocalMetric {
  double g11 = 0, g22 = 0, g33 = 0, g12 = 0, g13 = 0, g23 = 0;
  // G* . (h, k, l): covariant components.
  std::array<double, 3> lower(double h, double k, double l) const {
    return {g11 * h + g12 * k + g13 * l, g12 * h + g22 * k + g23 * l, g13 * h + g23 * k + g33 * l};
  }
  // u . G* . u
  double length_sq(double h, double k, double l) const {
    auto g = lower(h, k, l);
    return h * g[0] + k * g[1] + l * g[2];
  }
};
ReciprocalMetric reciprocal_metric(const intensity_data& d);

// Sets refx, refy, refz (direction perpendicular to h* in reciprocal space), rstar = |r*|
// and the sign vector qsign = r x (h, k, l).
void reference_direction(intensity_data& d, const ReciprocalMetric& g);

// PsiD (degrees) from the orientation matrix: psi offset of the diffractometer against
// the reference direction (x, y, z). Stores d.psid.
void upsi(intensity_data& d, float& x, float& y, float& z, const std::array<float, 9>& ub);

// Azimuth (radians, -pi..pi) of h' = (hs, ks, ls) about h*; p = projection of h'* on the
// unit primary vector, hslen = |h'*|.
double azimuth(const intensity_data& d, const ReciprocalMetric& g, int hs, int ks, int ls,
               double p, double hslen);

// Folds an event psi (degrees) into the diffractometer's range: -180..180 (CAD4), or
// 0..360 for synchrotron radiation with psia >= 0 (HUBER).
float fold_psi(float psi, int radkind, float psia);

// psi+ and psi- (degrees, folded) of an event pair with azimuth az and half-angle beta (radians).
void event_psi(const intensity_data& d, double az, double beta, float& psi_plus, float& psi_minus);

}  // namespace korva
