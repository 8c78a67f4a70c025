// Psi geometry: reference direction, psi offset from the orientation matrix, azimuth about h*, folding.
#include "engine/psi_geometry.h"

#include <algorithm>
#include <cmath>

#include "crystal/angles.h"

namespace korva {

// Builds the frame in which azimuths about h* are measured and places event pairs in it. The
// metric comes first, then the reference direction r* perpendicular to h*, stored with the cross
// product and scale that give the azimuth of an h' by a few products. The offset from the
// orientation matrix is worked out separately; event_psi adds the frame's psid before folding.
ReciprocalMetric reciprocal_metric(const CellMetric& m) {
  ReciprocalMetric g;
  double as = m.astar, bs = m.bstar, cs = m.cstar;
  g.g11 = as * as;
  g.g22 = bs * bs;
  g.g33 = cs * cs;
  g.g12 = as * bs * m.cosgastar;
  g.g13 = as * cs * m.cosbestar;
  g.g23 = bs * cs * m.cosalstar;
  return g;
}

// V* = sqrt(det G*), 1/Angstrom^3.
double reciprocal_volume(const ReciprocalMetric& g) {
  const double det = g.g11 * (g.g22 * g.g33 - g.g23 * g.g23) - g.g12 * (g.g12 * g.g33 - g.g23 * g.g13) +
                     g.g13 * (g.g12 * g.g23 - g.g22 * g.g13);
  // Rounding can push the determinant of a nearly flat cell below zero; the clamp then gives 0
  // instead of NaN.
  return std::sqrt(std::max(0.0, det));
}

ReferenceDirection reference_direction(const ReciprocalMetric& g, const PrimaryReflection& primary) {
  const int h = primary.h, k = primary.k, l = primary.l;
  auto gp = g.lower(h, k, l);
  double x, y, z;
  // Solves gp . r = 0, dividing by a component that is not near zero. With gp = (0.02, 0.01, 0), r
  // is (-0.5, 1, 0), and 0.02 x -0.5 + 0.01 x 1 = 0. The indices must not all be zero, or the last
  // case divides 0 by 0.
  if (std::fabs(gp[0]) > 1e-5) {
    x = -gp[1] / gp[0];
    y = 1;
    z = 0;
  } else if (std::fabs(gp[1]) > 1e-5) {
    x = 1;
    y = -gp[0] / gp[1];
    z = 0;
  } else {
    x = 1;
    y = 0;
    z = -gp[0] / gp[2];
  }
  ReferenceDirection r;
  r.refx = x;
  r.refy = y;
  r.refz = z;
  r.rstar = std::sqrt(g.length_sq(x, y, z));
  r.qsign = {l * y - k * z, h * z - l * x, k * x - h * y};
  // V* turns the index triple product h'.qsign into a volume; as r* is perpendicular to h*,
  // dividing by |r*| |h*| leaves the component of h'* along their cross product.
  r.side_scale = reciprocal_volume(g) / (r.rstar * std::sqrt(g.length_sq(h, k, l)));
  return r;
}

namespace {
// Cartesian vector of an index triple through the orientation matrix, unit length.
std::array<double, 3> cartesian_unit(const std::array<float, 9>& ub, double u1, double u2, double u3) {
  std::array<double, 3> e = {ub[0] * u1 + ub[1] * u2 + ub[2] * u3, ub[3] * u1 + ub[4] * u2 + ub[5] * u3,
                             ub[6] * u1 + ub[7] * u2 + ub[8] * u3};
  double n = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  if (n > 0)
    for (double& v : e) v /= n;
  return e;
}
}  // namespace

float diffractometer_psi_offset(const std::array<float, 9>& ub, const PrimaryReflection& primary,
                                const ReferenceDirection& ref) {
  constexpr double turn = 6.28318, deg = 57.2958;  // this routine's own rounded constants
  auto e = cartesian_unit(ub, primary.h, primary.k, primary.l);
  double phi0 = 0;
  if (!(e[0] == 0 && e[1] == 0)) {
    double t = turn - std::atan2(e[0], e[1]);
    phi0 = t - turn * std::trunc(t / turn);
  }
  double chi0 = std::atan2(e[2], std::sqrt(e[0] * e[0] + e[1] * e[1]));
  auto u = cartesian_unit(ub, ref.refx, ref.refy, ref.refz);
  double cp = std::cos(phi0), sp = std::sin(phi0), cc = std::cos(chi0), sc = std::sin(chi0);
  // Turning by phi0 and chi0 brings h* onto the second axis, so C is the part of r* along h*, and
  // the offset is the angle of r* from the B axis, signed by D.
  double B = cp * u[0] + sp * u[1];
  double C = cc * (cp * u[1] - sp * u[0]) + sc * u[2];
  double D = sc * (sp * u[0] - cp * u[1]) + cc * u[2];
  double n = std::sqrt(B * B + C * C + D * D);
  double s = D >= 0 ? 1.0 : -1.0;
  double ratio = n > 0 ? B / n : 1.0;
  // Rounding can put the ratio just outside -1..1, where acos gives NaN.
  ratio = std::fmin(1.0, std::fmax(-1.0, ratio));
  return static_cast<float>(s * std::acos(ratio) * deg);
}

AngleSides azimuth_sides(const ReferenceDirection& ref, const ReciprocalMetric& g, int hs, int ks, int ls) {
  const auto gs = g.lower(hs, ks, ls);
  const double along = (ref.refx * gs[0] + ref.refy * gs[1] + ref.refz * gs[2]) / ref.rstar;
  const double side = hs * ref.qsign[0] + ks * ref.qsign[1] + ls * ref.qsign[2];
  double across = side * ref.side_scale;
  if (across == 0) across = 0.0;  // no negative zero: a point opposite r lies at +180 degrees
  return {across, along};
}

double azimuth(const ReferenceDirection& ref, const ReciprocalMetric& g, int hs, int ks, int ls) {
  const AngleSides a = azimuth_sides(ref, g, hs, ks, ls);
  return std::atan2(a.across, a.along);
}

EventPsi event_psi(const PsiFrame& frame, double az, double beta) {
  // Azimuth 170 and half-angle 30 degrees with psid 0 give 200 and 140; the first folds to -160,
  // or ends at 200 in the 0..360 range.
  const float plus = static_cast<float>((az + beta) * kDegreesPerRadian + frame.psid);
  const float minus = static_cast<float>((az - beta) * kDegreesPerRadian + frame.psid);
  return {fold_psi(plus, frame.radkind, frame.psia), fold_psi(minus, frame.radkind, frame.psia)};
}

}  // namespace korva
