// Where another reflection of a monochromator crystal is excited along an energy scan at a fixed
// beam azimuth: the closed form of the three-beam condition, solved for the energy.
#include "engine/glitch_geometry.h"

#include <cmath>

#include "crystal/xray_dispersion.h"

namespace korva {

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 scaled(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

}  // namespace

Vec3 reciprocal_vector(const Mat3& b, const std::array<int, 3>& g) {
  Vec3 v{};
  for (int i = 0; i < 3; ++i) v[i] = g[0] * b[0][i] + g[1] * b[1][i] + g[2] * b[2][i];
  return v;
}

namespace {

// The frame of h with the reference vector rv (both Cartesian, 1/Angstrom or any common unit of rv).
std::optional<GlitchFrame> frame_of(const Vec3& hv, const Vec3& rv, double phi_deg) {
  const double H = std::sqrt(dot(hv, hv));
  if (!(H > 0)) return std::nullopt;
  const Vec3 hhat = scaled(hv, 1 / H);
  const Vec3 r0 = minus(rv, scaled(hhat, dot(rv, hhat)));
  const double rn = std::sqrt(dot(r0, r0));
  if (!(rn > 1e-9 * std::sqrt(dot(rv, rv))) || !(rn > 0)) return std::nullopt;
  const Vec3 r = scaled(r0, 1 / rn);
  const Vec3 s = cross(hhat, r);
  const double p = phi_deg * kRadiansPerDegree;
  GlitchFrame f;
  f.hhat = hhat;
  f.H = H;
  for (int i = 0; i < 3; ++i) f.u[i] = std::cos(p) * r[i] + std::sin(p) * s[i];
  return f;
}

Vec3 frame_vector(const GlitchFrame& f, const std::array<int, 3>& g) {
  if (f.a > 0) return {g[0] / f.a, g[1] / f.a, g[2] / f.a};
  return reciprocal_vector(f.b, g);
}

}  // namespace

std::optional<GlitchFrame> glitch_frame(double a, const std::array<int, 3>& h, const std::array<int, 3>& ref,
                                        double phi_deg) {
  if (!(a > 0)) return std::nullopt;
  // On a cubic lattice a direction [u v w] and the plane normal (u v w) are parallel.
  std::optional<GlitchFrame> f =
      frame_of({h[0] / a, h[1] / a, h[2] / a}, {double(ref[0]), double(ref[1]), double(ref[2])}, phi_deg);
  if (!f) return f;
  f->a = a;
  for (int i = 0; i < 3; ++i) f->b[i][i] = 1 / a;
  return f;
}

std::optional<GlitchFrame> glitch_frame(const Mat3& b, const std::array<int, 3>& h, const std::array<int, 3>& ref,
                                        double phi_deg) {
  std::optional<GlitchFrame> f = frame_of(reciprocal_vector(b, h), reciprocal_vector(b, ref), phi_deg);
  if (f) f->b = b;
  return f;
}

std::optional<GlitchPoint> glitch_point(const GlitchFrame& f, const std::array<int, 3>& g) {
  const Vec3 gv = frame_vector(f, g);
  const double ug = dot(f.u, gv);
  if (std::fabs(ug) < 1e-12) return std::nullopt;
  // 2 k0.g + |g|^2 = 0 with k0 = -(H/2) hhat + kc u:  kc (u.g) = (H/2)(hhat.g) - |g|^2 / 2.
  const double hg = dot(f.hhat, gv);
  const double kc = (f.H / 2 * hg - dot(gv, gv) / 2) / ug;
  if (!(kc > 0)) return std::nullopt;
  const double K = std::sqrt(kc * kc + f.H * f.H / 4);
  GlitchPoint p;
  p.kev = kHcKeVAngstrom * K;
  p.kc = kc;
  p.ug = ug;
  p.gamma_0 = f.H / 2 / K;
  p.gamma_g = (f.H / 2 - hg) / K;
  p.theta_b = std::asin(p.gamma_0);
  return p;
}

double alpha_rate(const GlitchFrame& /*f*/, const GlitchPoint& p) {
  // alpha = -(2 k0.g + |g|^2) / K^2 and only kc = sqrt(K^2 - H^2/4) moves k0.g with K; at the
  // point the bracket is 0, so d alpha / dK = -2 (u.g) (K / kc) / K^2.
  const double K = p.kev / kHcKeVAngstrom;
  return -2 * p.ug / (p.kc * K) / kHcKeVAngstrom;
}

}  // namespace korva
