// Polarisation factors of a multiple-diffraction event for the sigma and pi incident states.
#include "crystal/polarisation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korva {
namespace {

constexpr float kDeg = 0.0174533f;

using Factors = PolarisationFactors;

Factors sigma(float thP, float thS, float thC) { return polarisation_factors(thP, thS, thC, 0, 0, 1); }
Factors pi(float thP, float thS, float thC) { return polarisation_factors(thP, thS, thC, 0, 1, 0); }

// Coupling Bragg angle for a chosen psi' between the two scattering planes.
float coupling_theta(float thP, float thS, double psi) {
  const double c = std::cos(2.0 * thP) * std::cos(2.0 * thS) +
                   std::sin(2.0 * thP) * std::sin(2.0 * thS) * std::cos(psi);
  return static_cast<float>(0.5 * std::acos(c));
}

TEST(Polarisation, PrimaryFactorOfSigmaAndPi) {
  const float angles[][3] = {{20, 35, 0}, {40, 12, 0}, {65, 30, 0}};
  for (const auto& a : angles) {
    const float thP = a[0] * kDeg, thS = a[1] * kDeg;
    const float thC = coupling_theta(thP, thS, 1.1);
    EXPECT_NEAR(sigma(thP, thS, thC).polprim, 1.0f, 1e-6f);
    const float c2 = std::cos(2 * thP);
    EXPECT_NEAR(pi(thP, thS, thC).polprim, c2 * c2, 1e-6f);
  }
}

TEST(Polarisation, PerpendicularPlanesGiveSecondaryFactorCosSquared) {
  const float thP = 25 * kDeg, thS = 33 * kDeg;
  const Factors f = sigma(thP, thS, coupling_theta(thP, thS, 1.5707963267948966));
  const float c2 = std::cos(2 * thS);
  EXPECT_NEAR(f.polsec, c2 * c2, 1e-5f);
}

// Exactly coplanar events: cos psi' may leave [-1, 1] by rounding; all stays finite and the
// sigma polarisation stays along z.
TEST(Polarisation, CoplanarSigmaEventsKeepAllFactorsOne) {
  const float pairs[][2] = {{20, 35}, {40, 12}, {65, 30}, {10, 10}, {33.3f, 7.7f}, {44, 46}};
  for (const auto& p : pairs) {
    const float thP = p[0] * kDeg, thS = p[1] * kDeg;
    for (float thC : {std::fabs(thP - thS), thP + thS}) {  // psi' = 0 and psi' = pi
      if (thC > 1.5707963f) thC = 3.1415927f - thC;
      SCOPED_TRACE(testing::Message() << p[0] << " " << p[1] << " " << thC / kDeg);
      const Factors f = sigma(thP, thS, thC);
      EXPECT_NEAR(f.polprim, 1.0f, 1e-6f);
      EXPECT_NEAR(f.polsec, 1.0f, 1e-6f);
      EXPECT_NEAR(f.polcs, 1.0f, 1e-6f);
      EXPECT_NEAR(f.polcp, 1.0f, 1e-6f);
      EXPECT_NEAR(f.polcos, 1.0f, 1e-6f);
      const Factors g = pi(thP, thS, thC);
      for (float v : {g.polprim, g.polsec, g.polcp, g.polcs, g.polcos}) EXPECT_TRUE(std::isfinite(v));
    }
  }
}

// The factors of a general event against the vectors of the laboratory frame built directly.
TEST(Polarisation, GeneralEventMatchesVectorConstruction) {
  const float thP = 28 * kDeg, thS = 19 * kDeg;
  for (double psi : {0.4, 1.2, 2.0, 2.9}) {
    SCOPED_TRACE(psi);
    const float thC = coupling_theta(thP, thS, psi);
    const double tp = 2.0 * thP, ts = 2.0 * thS;
    const double kp[3] = {std::cos(tp), std::sin(tp), 0};
    const double ks[3] = {std::cos(ts), std::sin(ts) * std::cos(psi), std::sin(ts) * std::sin(psi)};
    // sigma: e = z. u = k x (k x e) = k (k.e) - e
    const double w[3] = {ks[0] * ks[2], ks[1] * ks[2], ks[2] * ks[2] - 1};
    const double wl = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    const double kw = (kp[0] * w[0] + kp[1] * w[1]) / wl;
    const double uc[3] = {kp[0] * kw - w[0] / wl, kp[1] * kw - w[1] / wl, -w[2] / wl};
    const double uc2 = uc[0] * uc[0] + uc[1] * uc[1] + uc[2] * uc[2];
    // uP = (0, 0, -1)
    const double cp = 1 - ks[2] * ks[2];
    const Factors f = sigma(thP, thS, thC);
    EXPECT_NEAR(f.polsec, wl * wl, 2e-5);
    EXPECT_NEAR(f.polcs, uc2, 2e-5);
    EXPECT_NEAR(f.polcp, cp, 2e-5);
    EXPECT_NEAR(f.polcos, uc[2] / std::sqrt(uc2), 2e-5);
  }
}

}  // namespace
}  // namespace korva
