// The azimuth frame of a run: psi = 0 and the sense of psi, from a chosen reference or the built-in rule.
#pragma once
#include <array>
#include <optional>
#include <string>

#include "engine/primary.h"
#include "engine/psi_geometry.h"

namespace korva {

// What a run is told about psi: an azimuthal reference n (H K L of a reciprocal-lattice vector),
// the sense of psi and an offset. Without a reference the built-in rule (reference_direction)
// fixes psi = 0.
struct AzimuthChoice {
  std::optional<std::array<double, 3>> reference;  // H K L of n
  int sense = 1;                                   // +1: right-handed rotation of the crystal about h; -1: the other way
  double offset = 0;                               // degrees, added to every psi
  // Whether anything differs from the built-in frame (the report says more only then).
  bool given() const { return reference.has_value() || sense != 1 || offset != 0; }
};

inline constexpr double kMaxReferenceIndex = 1.0e6;  // |H|, |K|, |L| of a reference
inline constexpr double kMaxPsiOffset = 360;         // |offset|, degrees

// Why the choice cannot be used with the primary reflection (empty when it can): a reference
// that is zero, not finite, too large or parallel to h, a sense other than +-1, an offset that
// is not finite or beyond one turn.
std::string azimuth_choice_problem(const AzimuthChoice& choice, const ReciprocalMetric& g,
                                   const PrimaryReflection& primary);

// n - (n.h / h.h) h in reciprocal-lattice components: the part of n perpendicular to h*.
std::array<double, 3> perpendicular_part(const ReciprocalMetric& g, const PrimaryReflection& primary,
                                         const std::array<double, 3>& n);

// The direction the engine measures azimuths from, for a reference n: -n_perp, since the
// engine's psi = 0 has the beams' transverse part along minus its reference direction.
ReferenceDirection reference_direction_from(const ReciprocalMetric& g, const PrimaryReflection& primary,
                                            const std::array<double, 3>& n);

// The same direction with the sense of the azimuth reversed (psi -> -psi).
ReferenceDirection reversed_sense(ReferenceDirection ref);

// Degrees folded into -180..180.
double half_turn_folded(double degrees);

// The frame a run places its events in: reference direction (with its sense) and PsiD.
struct AzimuthFrame {
  ReferenceDirection reference;
  float psid = 0;  // degrees: the orientation matrix's shift (built-in rule only) plus the offset
};

// The frame of a choice that azimuth_choice_problem accepts. The orientation matrix ub shifts
// psi only under the built-in rule: a reference fixes psi = 0 itself.
AzimuthFrame azimuth_frame(const ReciprocalMetric& g, const PrimaryReflection& primary,
                           const std::optional<std::array<float, 9>>& ub, const AzimuthChoice& choice);

}  // namespace korva
