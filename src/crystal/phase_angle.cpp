// The phase of a structure factor as a float: from a close arc tangent wherever its rounding to a
// float is certain to be that of the library's arc tangent, from the library's otherwise.
#include <cmath>

#include "crystal/angles.h"
#include "crystal/structure_factor.h"

namespace korva {

namespace {

// Taylor coefficients of atan(u) = u + u^3 (c0 + c1 u^2 + ... + c8 u^16), |u| <= 0.2: the first
// term left out is below 0.2^21 / 21 = 1e-16.
constexpr double kAtanTerms[] = {-1.0 / 3,  1.0 / 5,  -1.0 / 7,  1.0 / 9, -1.0 / 11,
                                 1.0 / 13, -1.0 / 15, 1.0 / 17, -1.0 / 19};
// tan(pi/16) and tan(3 pi/16): the ends of the three pieces of 0..1 about 0, tan(pi/8) and 1.
constexpr double kFirstEnd = 0.19891236737965800691, kSecondEnd = 0.66817863791929891999;
constexpr double kTanEighth = 0.41421356237309504880;   // tan(pi/8)
constexpr double kEighth = 0.39269908169872415481;      // pi/8
constexpr double kQuarter = 0.78539816339744830962;     // pi/4
constexpr double kHalf = 1.5707963267948966192;         // pi/2
constexpr double kWhole = 3.1415926535897932385;        // pi

// atan(u) for |u| <= 0.2, the powers of u^2 paired (Estrin) for a short chain.
double atan_near_zero(double u) {
  const double z = u * u, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
  const double* c = kAtanTerms;
  const double q = (c[0] + c[1] * z) + (c[2] + c[3] * z) * z2 + ((c[4] + c[5] * z) + (c[6] + c[7] * z) * z2) * z4 +
                   c[8] * z8;
  return u + u * z * q;
}

// atan2(y, x) for finite x and y, not both 0, to within 2e-15 radians: t = min/max of |x|, |y|
// (one rounding), atan t from the piece about 0, tan(pi/8) or 1 (atan t = base + atan u,
// u = (t - c)/(1 + t c), |u| <= 0.2, the Taylor series), then the octant's turns (a rounding
// each). Its error is far below kCertain.
double close_atan2(double y, double x) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  const bool steep = ay > ax;
  const double t = steep ? ax / ay : ay / ax;
  double a;
  if (t <= kFirstEnd) a = atan_near_zero(t);
  else if (t <= kSecondEnd) a = kEighth + atan_near_zero((t - kTanEighth) / (1 + t * kTanEighth));
  else a = kQuarter + atan_near_zero((t - 1) / (1 + t));
  if (steep) a = kHalf - a;
  if (x < 0) a = kWhole - a;
  return y < 0 ? -a : a;
}

// A bound, far above the errors of close_atan2 and of the library (1e-15 radians and an ulp of
// the result), on how far the two values may lie apart after the same steps.
constexpr double kCertain = 1e-13;

// The phase as the reported float from an arc tangent p: shifted into 0..2 pi as F reports it.
double reported_phase(double p) { return p < -0.001 ? p + kTwoPiRounded : p; }

}  // namespace

float structure_factor_phase_by_library(double re, double im) {
  if (re != 0.0 && im != 0.0) return static_cast<float>(reported_phase(std::atan2(im, re)));
  if (im == 0.0) return re < 0.0 ? kPiF : 0.0f;
  return im > 0.0 ? kHalfPiF : -kHalfPiF;
}

// The close value decides when every value within kCertain of it (the library's among them, on
// the same side of -0.001) rounds to the same float; else the library's arc tangent is taken.
float structure_factor_phase(double re, double im) {
  if (re == 0.0 || im == 0.0 || !std::isfinite(re) || !std::isfinite(im))
    return structure_factor_phase_by_library(re, im);
  const double a = close_atan2(im, re);
  if (std::fabs(a + 0.001) > kCertain) {
    const double p = reported_phase(a);
    const float f = static_cast<float>(p);
    if (static_cast<float>(p - kCertain) == f && static_cast<float>(p + kCertain) == f) return f;
  }
  return structure_factor_phase_by_library(re, im);
}

}  // namespace korva
