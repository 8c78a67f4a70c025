// Two-beam rocking curves of a perfect plate: geometry, the curve from the plate solution and
// the analytic width, shift and depth of the thick crystal.
#include "engine/two_beam.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korva {

namespace {

// Turns a reflection and a plate surface into a scattering geometry, then samples the plate's
// reflectivity over a list of angular offsets. rocking_curve drives the rest: it takes the
// geometry from two_beam_geometry, sets up one two-wave problem, solves it anew for each incident
// vector from incident_at, and hands the samples to curve_shape. The analytic width, shift and
// depth come from the susceptibilities and direction cosines alone, not from the sampled curve.
// Failures are reported as text in the result's problem field.
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 scaled(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3 sum(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
double length(const Vec3& a) { return std::sqrt(dot(a, a)); }
// Needs a vector of non-zero length, since it divides by that length.
Vec3 unit(const Vec3& a) { return scaled(a, 1.0 / length(a)); }

constexpr double kMicro = 1e6;
// The smallest direction cosine of an incident beam that still enters the surface.
constexpr double kMinimumEntry = 1e-6;

// A unit vector normal to a.
Vec3 any_normal(const Vec3& a) {
  const Vec3 u = unit(a);
  // The x axis serves unless a lies close to it. With |u[0]| at 0.9 or more, |u[1]| is at most
  // about 0.44, so the cross product with the y axis cannot nearly vanish.
  const Vec3 other = std::fabs(u[0]) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  return unit(cross(u, other));
}

}  // namespace

TwoBeamGeometryResult two_beam_geometry(const Susceptibilities& chi, const TwoBeamSetup& setup) {
  TwoBeamGeometryResult out;
  const auto [h, k, l] = setup.hkl;
  if (h == 0 && k == 0 && l == 0) {
    out.problem = "the reflection 0 0 0 has no Bragg angle";
    return out;
  }
  TwoBeamGeometry g;
  g.h = chi.cartesian(h, k, l);
  const double kw = 1.0 / chi.wavelength();
  const double s = length(g.h) / (2 * kw);
  // Written as a negation so that a NaN is turned away too. Excluding s = 1 keeps theta below 90
  // degrees, so that sin(2 theta), a divisor in rocking_curve, stays above zero.
  if (!(s < 1)) {
    out.problem = "the reflection is beyond the wavelength's reach (sin theta = " + std::to_string(s) + ")";
    return out;
  }
  g.theta_bragg = std::asin(s);
  const bool own = setup.surface[0] == 0 && setup.surface[1] == 0 && setup.surface[2] == 0;
  const Vec3 outward = own ? g.h : chi.cartesian(setup.surface[0], setup.surface[1], setup.surface[2]);
  g.normal = scaled(unit(outward), -1.0);
  const Vec3 hu = unit(g.h);
  // n = -cos(alpha) h^ + sin(alpha) w with w normal to h in the scattering plane.
  Vec3 w = sum(g.normal, scaled(hu, -dot(g.normal, hu)));
  // With the surface parallel to the reflecting planes the remainder is only rounding noise, and
  // any direction normal to h will do.
  w = length(w) < 1e-12 ? any_normal(g.h) : unit(w);
  const double cos_a = -dot(g.normal, hu);
  // Rounding can carry the cosine just past 1, where acos would give NaN.
  g.asymmetry = std::acos(std::clamp(cos_a, -1.0, 1.0));
  // The beam comes in on the side that gives the smaller glancing angle on the surface (|b| <= 1),
  // unless only the other side takes it in.
  for (double side : {-1.0, 1.0}) {
    // With w times side, gamma0 = sin(theta + side * alpha). For theta = 30 and alpha = 10
    // degrees, side -1 gives gamma0 = sin 20 = 0.342 and gammah = -sin 40 = -0.643, so b = -0.53.
    g.in_plane = scaled(w, side);
    const Vec3 k0 = incident_at(g, chi.wavelength(), 0);
    g.gamma0 = dot(g.normal, k0) / kw;
    g.gammah = dot(g.normal, sum(k0, g.h)) / kw;
    if (g.gamma0 >= kGrazingLimit && std::fabs(g.gammah) >= kGrazingLimit) break;
    // Zero marks a rejected side: it lets the second loop run, and if still there afterwards means
    // that no beam enters.
    g.gamma0 = 0;
  }
  // Failing that, a side where the beam enters at all: its grazing waves take the 4N x 4N form.
  for (double side : {-1.0, 1.0}) {
    // Stands before the assignments so that an accepted side keeps its in_plane and cosines
    // together.
    if (g.gamma0 != 0) break;
    g.in_plane = scaled(w, side);
    const Vec3 k0 = incident_at(g, chi.wavelength(), 0);
    g.gamma0 = dot(g.normal, k0) / kw;
    g.gammah = dot(g.normal, sum(k0, g.h)) / kw;
    if (!(g.gamma0 > kMinimumEntry)) g.gamma0 = 0;
  }
  if (g.gamma0 == 0) {
    out.problem = "no incident beam enters through that surface at the Bragg angle (expected: a surface the beam "
                  "can reach, e.g. the reflection's own)";
    return out;
  }
  g.sigma_axis = unit(cross(hu, g.in_plane));
  g.laue = g.gammah > 0;
  out.geometry = g;
  return out;
}

// Reads h, theta_bragg and in_plane, so these must be set first. At dtheta = 0 the component along
// h is -|h|/2, which makes k0 + h as long as k0: the Bragg condition.
Vec3 incident_at(const TwoBeamGeometry& g, double wavelength, double dtheta) {
  const double theta = g.theta_bragg + dtheta;
  const Vec3 hu = unit(g.h);
  return scaled(sum(scaled(hu, -std::sin(theta)), scaled(g.in_plane, std::cos(theta))), 1.0 / wavelength);
}

// Expects x in ascending order. For x = 0, 1, 2, 3 and y = 0, 1, 1, 0 the peak is at 1 (the first
// of equals), the half-height crossings at 0.5 and 2.5, and both fwhm and integral are 2.
CurveShape curve_shape(const std::vector<double>& x, const std::vector<double>& y) {
  CurveShape c;
  if (x.empty() || x.size() != y.size()) return c;
  const auto top = std::max_element(y.begin(), y.end());
  const std::size_t i = static_cast<std::size_t>(top - y.begin());
  c.peak = *top;
  c.peak_at = x[i];
  for (std::size_t j = 1; j < x.size(); ++j) c.integral += 0.5 * (y[j] + y[j - 1]) * (x[j] - x[j - 1]);
  const double half = 0.5 * c.peak;
  bool low = false, high = false;
  double xl = 0, xh = 0;
  // Both scans run from the ends towards the peak, so a side lobe reaching half height widens the
  // result.
  for (std::size_t j = 0; j < i && !low; ++j)
    if (y[j] < half && y[j + 1] >= half) {
      xl = x[j] + (half - y[j]) / (y[j + 1] - y[j]) * (x[j + 1] - x[j]);
      low = true;
    }
  for (std::size_t j = x.size() - 1; j > i && !high; --j)
    if (y[j] < half && y[j - 1] >= half) {
      xh = x[j] + (half - y[j]) / (y[j - 1] - y[j]) * (x[j - 1] - x[j]);
      high = true;
    }
  if (low && high) c.fwhm = xh - xl;
  return c;
}

RockingCurve rocking_curve(Susceptibilities& chi, const TwoBeamSetup& setup, const std::vector<double>& dtheta_urad) {
  RockingCurve rc;
  const TwoBeamGeometryResult geo = two_beam_geometry(chi, setup);
  if (!geo.geometry) {
    rc.problem = geo.problem;
    return rc;
  }
  const TwoBeamGeometry& g = *geo.geometry;
  rc.geometry = g;
  if (g.laue && std::isinf(setup.thickness)) {
    rc.problem = "a Laue-case plate needs a thickness (the reflected wave leaves through its back)";
    return rc;
  }
  const auto [h, k, l] = setup.hkl;
  rc.chi0 = chi.chi(0, 0, 0);
  rc.chih = chi.chi(h, k, l);
  rc.chihbar = chi.chi(-h, -k, -l);
  const double sin2 = std::sin(2 * g.theta_bragg);
  rc.polarisation_factor = setup.polarisation == WavePolarisation::sigma ? 1.0 : std::cos(2 * g.theta_bragg);
  rc.b = g.gamma0 / g.gammah;
  const double c = std::fabs(rc.polarisation_factor);
  const double coupling = std::abs(std::sqrt(rc.chih * rc.chihbar));
  // The absolute values make the result independent of which complex root sqrt returns. With a
  // real part of 1e-5, sigma polarisation, b = -1 and sin2 = 0.5 this gives 40 microradians.
  rc.darwin_width_urad = kMicro * 2 * c * std::fabs(std::sqrt(rc.chih * rc.chihbar).real()) /
                         (std::sqrt(std::fabs(rc.b)) * sin2);
  // Vanishes for b = 1, the symmetric Laue case; for b = -1 it is -chi0.real() / sin2, in
  // microradians.
  rc.refraction_shift_urad = -kMicro * rc.chi0.real() * (1 - 1 / rc.b) / (2 * sin2);
  // The factor 1e-4 turns Angstrom into micrometres. Without coupling, as for pi polarisation
  // where cos(2 theta) is 0, the depth is set to 0 instead of dividing by zero.
  rc.extinction_depth_um = c * coupling > 0
                               ? 1e-4 * chi.wavelength() * std::sqrt(std::fabs(g.gamma0 * g.gammah)) /
                                     (std::numbers::pi * c * coupling)
                               : 0.0;

  NBeamProblem p;
  p.k = 1.0 / chi.wavelength();
  p.normal = g.normal;
  p.sigma_axis = g.sigma_axis;
  p.g = {Vec3{0, 0, 0}, g.h};
  p.chi = {rc.chi0, rc.chih, rc.chihbar, rc.chi0};
  p.thickness = setup.thickness;
  p.form = setup.form;
  p.incident = setup.polarisation == WavePolarisation::sigma ? std::array<std::complex<double>, 2>{1.0, 0.0}
                                                             : std::array<std::complex<double>, 2>{0.0, 1.0};
  rc.dtheta_urad = dtheta_urad;
  rc.reflectivity.reserve(dtheta_urad.size());
  for (double d : dtheta_urad) {
    // Only the incident vector changes from point to point; the susceptibilities and the plate
    // stay as set above.
    p.k0 = incident_at(g, chi.wavelength(), d / kMicro);
    const NBeamSolution s = solve_nbeam(p);
    if (!s.ok()) {
      rc.problem = "no solution of the plate at dtheta = " + std::to_string(d) + " microradians";
      // A partial curve is dropped, while the geometry and the analytic numbers stay filled in, so
      // callers must look at problem first.
      rc.reflectivity.clear();
      return rc;
    }
    rc.reflectivity.push_back(s.power[1]);
  }
  const CurveShape shape = curve_shape(rc.dtheta_urad, rc.reflectivity);
  rc.peak_reflectivity = shape.peak;
  rc.peak_urad = shape.peak_at;
  rc.fwhm_urad = shape.fwhm;
  rc.integrated_urad = shape.integral;
  return rc;
}

}  // namespace korva
