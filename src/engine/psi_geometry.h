// Psi geometry: reference direction, psi offset from the orientation matrix, azimuth about h*, folding.
#pragma once
#include <array>

#include "crystal/lattice.h"
#include "engine/primary.h"

namespace korva {

// Reciprocal metric G* (1/Angstrom^2).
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

ReciprocalMetric reciprocal_metric(const CellMetric& m);
// V* = sqrt(det G*), 1/Angstrom^3.
double reciprocal_volume(const ReciprocalMetric& g);

// The direction perpendicular to h* (reciprocal-lattice components) at which psi is 0.
struct ReferenceDirection {
  double refx = 0, refy = 0, refz = 0;
  double rstar = 0;               // |r*|, 1/Angstrom
  std::array<double, 3> qsign{};  // r x (h, k, l): h'.qsign > 0 on the side of positive azimuth
  double side_scale = 0;          // V* / (|r*| |h*|): turns h'.qsign into 1/Angstrom
};

ReferenceDirection reference_direction(const ReciprocalMetric& g, const PrimaryReflection& primary);

// PsiD (degrees): psi offset of the diffractometer against the reference direction, from the
// orientation matrix ub1..ub9. Formerly `upsi`.
float diffractometer_psi_offset(const std::array<float, 9>& ub, const PrimaryReflection& primary,
                                const ReferenceDirection& ref);

// An angle as the two sides whose arc tangent it is: atan2(across, along).
struct AngleSides {
  double across = 0, along = 0;
};

// Azimuth (radians, -pi..pi) of h' = (hs, ks, ls) about h*, from the components of h'* along
// r* and across it, so that it is exact near 0 and 180 degrees.
double azimuth(const ReferenceDirection& ref, const ReciprocalMetric& g, int hs, int ks, int ls);
// Those components (1/Angstrom; across never a negative zero).
AngleSides azimuth_sides(const ReferenceDirection& ref, const ReciprocalMetric& g, int hs, int ks, int ls);

// Folds an event psi (degrees) into the diffractometer's range: -180..180 (CAD4), or
// 0..360 for synchrotron radiation with psia >= 0 (HUBER).
// Inline: the psi-lambda diagram folds two values at each of its 300,000 steps.
inline float fold_psi(float psi, int radkind, float psia) {
  if (psi > 180 || psi < -180) psi -= psi >= 0 ? 360.0f : -360.0f;
  if (radkind > 0 && psia >= 0 && psi < 0) psi += 360.0f;
  return psi;
}

// How event psi values are placed: offset and folding range.
struct PsiFrame {
  float psid = 0;    // degrees
  int radkind = 0;
  float psia = 0;    // degrees
};

struct EventPsi {
  float plus = 0, minus = 0;  // degrees, folded
};

// psi+ and psi- of an event pair with azimuth az and half-angle beta (radians).
EventPsi event_psi(const PsiFrame& frame, double az, double beta);

}  // namespace korva
