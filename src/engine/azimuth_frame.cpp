// The azimuth frame of a run: psi = 0 and the sense of psi, from a chosen reference or the built-in rule.
#include "engine/azimuth_frame.h"

#include <cmath>
#include <cstdio>

namespace korva {

namespace {

// n . G* . h
double reciprocal_dot(const ReciprocalMetric& g, const std::array<double, 3>& n, const PrimaryReflection& p) {
  const auto gh = g.lower(p.h, p.k, p.l);
  return n[0] * gh[0] + n[1] * gh[1] + n[2] * gh[2];
}

// Below this share of |n*|, the part of n* perpendicular to h* counts as none (n parallel to h).
constexpr double kParallelShare = 1.0e-6;

// A number as a message shows it: up to ten significant digits.
std::string number_text(double v) {
  // Ten digits with sign, point and a three-digit exponent take at most 17 characters, so the
  // buffer holds any double.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::string index_text(const std::array<double, 3>& n) {
  return number_text(n[0]) + " " + number_text(n[1]) + " " + number_text(n[2]);
}

}  // namespace

std::array<double, 3> perpendicular_part(const ReciprocalMetric& g, const PrimaryReflection& primary,
                                         const std::array<double, 3>& n) {
  const double hh = g.length_sq(primary.h, primary.k, primary.l);
  // t is the multiple of h* contained in n; a primary of zero length gives t = 0 and returns n
  // unchanged instead of dividing by zero.
  const double t = hh > 0 ? reciprocal_dot(g, n, primary) / hh : 0.0;
  return {n[0] - t * primary.h, n[1] - t * primary.k, n[2] - t * primary.l};
}

std::string azimuth_choice_problem(const AzimuthChoice& choice, const ReciprocalMetric& g,
                                   const PrimaryReflection& primary) {
  if (choice.sense != 1 && choice.sense != -1)
    return "the psi sense is " + std::to_string(choice.sense) +
           "; expected 1 (psi grows with a right-handed rotation of the crystal about h) or -1 (the other way)";
  if (!std::isfinite(choice.offset) || std::fabs(choice.offset) > kMaxPsiOffset)
    return "the psi offset is " + number_text(choice.offset) + " degrees; expected a number from -360 to 360";
  if (!choice.reference) return {};
  const std::array<double, 3>& n = *choice.reference;
  for (double v : n)
    if (!std::isfinite(v) || std::fabs(v) > kMaxReferenceIndex)
      return "the azimuth reference " + index_text(n) + " has an index that is not a number of at most 1E6 in size";
  const double n2 = g.length_sq(n[0], n[1], n[2]);
  // The negated comparison refuses a NaN length too.
  if (!(n2 > 0)) return "the azimuth reference " + index_text(n) + " is zero; expected a reciprocal-lattice vector not parallel to h";
  const std::array<double, 3> perp = perpendicular_part(g, primary, n);
  const double p2 = g.length_sq(perp[0], perp[1], perp[2]);
  // Squared lengths are compared, hence the squared share: for |n*| = 1 a perpendicular part of
  // 1E-6 or shorter is refused. What passes keeps rstar, a divisor in reference_direction_from,
  // above zero.
  if (!(p2 > kParallelShare * kParallelShare * n2))
    return "the azimuth reference " + index_text(n) + " is parallel to the primary reflection " +
           std::to_string(primary.h) + " " + std::to_string(primary.k) + " " + std::to_string(primary.l) +
           "; expected a reciprocal-lattice vector with a part perpendicular to h";
  return {};
}

ReferenceDirection reference_direction_from(const ReciprocalMetric& g, const PrimaryReflection& primary,
                                            const std::array<double, 3>& n) {
  const std::array<double, 3> perp = perpendicular_part(g, primary, n);
  const double x = -perp[0], y = -perp[1], z = -perp[2];
  const int h = primary.h, k = primary.k, l = primary.l;
  ReferenceDirection r;
  r.refx = x;
  r.refy = y;
  r.refz = z;
  r.rstar = std::sqrt(g.length_sq(x, y, z));
  // The cross product r x h in index components, so the sign of h'.qsign tells the side of h'. For
  // orthogonal axes with h = 0 0 1 and n = 1 0 0, r is -1 0 0 and qsign is 0 1 0: points with
  // positive k lie on the positive side.
  r.qsign = {l * y - k * z, h * z - l * x, k * x - h * y};
  r.side_scale = reciprocal_volume(g) / (r.rstar * std::sqrt(g.length_sq(h, k, l)));
  return r;
}

// Only qsign changes: psi = 0 stays in place, and plate_azimuth_frame turns its side vector over
// when it sees the new sign.
ReferenceDirection reversed_sense(ReferenceDirection ref) {
  for (double& q : ref.qsign) q = -q;
  return ref;
}

double half_turn_folded(double degrees) {
  // The number of turns is rounded to the nearest, ties to even: 270 gives -90 and 180 stays, but
  // 540 gives -180, which the next line maps to 180 so that the half turn has one value.
  double d = std::remainder(degrees, 360.0);
  if (d == -180) d = 180;
  return d;
}

AzimuthFrame azimuth_frame(const ReciprocalMetric& g, const PrimaryReflection& primary,
                           const std::optional<std::array<float, 9>>& ub, const AzimuthChoice& choice) {
  AzimuthFrame f;
  f.reference = choice.reference ? reference_direction_from(g, primary, *choice.reference)
                                 : reference_direction(g, primary);
  // The matrix's shift is measured against the rule's direction, before the sense is applied.
  const float matrix_shift =
      ub && !choice.reference ? diffractometer_psi_offset(*ub, primary, f.reference) : 0.0f;
  if (choice.sense < 0) f.reference = reversed_sense(f.reference);
  // Without an offset the matrix's shift passes through unfolded; otherwise the sum is folded in
  // double precision before it is rounded to float.
  f.psid = choice.offset == 0 ? matrix_shift : static_cast<float>(half_turn_folded(matrix_shift + choice.offset));
  return f;
}

}  // namespace korva
