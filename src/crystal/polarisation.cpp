// Polarisation factors of a multiple-diffraction event for one incident polarisation.
#include "crystal/polarisation.h"

#include <array>
#include <cmath>

#include "crystal/angles.h"

namespace korva {

namespace {

using Vec = std::array<double, 3>;

Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec scaled(const Vec& a, double f) { return {a[0] * f, a[1] * f, a[2] * f}; }

// Polarisation vector after scattering into direction k: k x (k x v).
Vec scattered(const Vec& k, const Vec& v) { return cross(k, cross(k, v)); }

// Direction of the secondary beam for the angle psi' between the two scattering planes;
// c2s, s2s: cosine and sine of two_ths.
Vec secondary_beam(double c2s, double s2s, double psi) {
  double alpha = std::asin(s2s * std::sin(psi));
  if (psi > 1.5707964) alpha = kPi - alpha;
  const double ca = std::cos(alpha);
  const double r = c2s / ca;
  const double beta = std::fabs(r) <= 1.0 ? std::acos(r) : std::acos(r >= 0 ? 1.0 : -1.0);
  return {c2s, std::sin(beta) * ca, std::sin(alpha)};
}

}  // namespace

BeamDirection primary_beam(float thP) {
  const double tp = 2.0 * thP;
  return {std::cos(tp), std::sin(tp), 0.0};
}

EventBeams event_beams(const BeamDirection& kp, float thS, float thC) {
  const double ts = 2.0 * thS, tc = 2.0 * thC;
  const double cts = std::cos(ts), sts = std::sin(ts);
  // Spherical cosine rule; near-coplanar events can leave [-1, 1] by rounding.
  double cospsi = (std::cos(tc) - kp[0] * cts) / (sts * kp[1]);
  if (cospsi > 1.0) cospsi = 1.0;
  if (cospsi < -1.0) cospsi = -1.0;
  const double psi = std::acos(cospsi);
  return {kp, secondary_beam(cts, sts, psi)};
}

PolarisationFactors polarisation_factors(const EventBeams& beams, float e1, float e2, float e3) {
  const Vec& kp = beams.kp;
  const Vec& ks = beams.ks;
  const Vec e = {e1, e2, e3};
  const Vec w = scattered(ks, e);
  const double sec = dot(w, w);
  const Vec uc = scattered(kp, scaled(w, 1.0 / std::sqrt(sec)));
  const double cs = dot(uc, uc);
  const Vec up = scattered(kp, e);
  const double prim = dot(up, up);
  const double cosang = -dot(uc, up) / std::sqrt(cs * prim);
  const Vec m = cross(ks, cross(ks, scaled(up, 1.0 / std::sqrt(prim))));

  PolarisationFactors f;
  f.polprim = static_cast<float>(prim);
  f.polsec = static_cast<float>(sec);
  f.polcs = static_cast<float>(cs);
  f.polcos = static_cast<float>(cosang);
  f.polcp = static_cast<float>(dot(m, m));
  return f;
}

PolarisationFactors polarisation_factors(float thP, float thS, float thC, float e1, float e2, float e3) {
  return polarisation_factors(event_beams(primary_beam(thP), thS, thC), e1, e2, e3);
}

}  // namespace korva
