// Polarisation factors of a multiple-diffraction event for the sigma and pi incident states.
#include "crystal/polarisation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korva {
namespace {

constexpr float kDeg = 0.0174533f;

struct Factors {
  float prim, sec, cp, cs, cos;
};

Factors sigma(float thP, float thS, float thC) {
  Factors f{};
  polfa(thP, thS, thC, 0, 0, 1, f.prim, f.sec, f.cp, f.cs, f.cos);
  return f;
}
Factors pi(float thP, float thS, float thC) {
  Factors f{};
  polfa(thP, thS, thC, 0, 1, 0, f.prim, f.sec, f.cp, f.cs, f.cos);
  return f;
}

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
    EXPECT_NEAR(sigma(thP, thS, thC).prim, 1.0f, 1e-6f);
    const float c2 = std::cos(2 * thP);
    EXPECT_NEAR(pi(thP, thS, thC).prim, c2 * c2, 1e-6f);
  }
}

TEST(Polarisation, PerpendicularPlanesGiveSecondaryFactorCosSquared) {
  const float thP = 25 * kDeg, thS = 33 * kDeg;
  const Factors f = sigma(thP, thS, coupling_theta(thP, thS, 1.5707963267948966));
  const float c2 = std::cos(2 * thS);
  EXPECT_NEAR(f.sec, c2 * c2, 1e-5f);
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
      EXPECT_NEAR(f.prim, 1.0f, 1e-6f);
      EXPECT_NEAR(f.sec, 1.0f, 1e-6f);
      EXPECT_NEAR(f.cs, 1.0f, 1e-6f);
      EXPECT_NEAR(f.cp, 1.0f, 1e-6f);
      EXPECT_NEAR(f.cos, 1.0f, 1e-6f);
      const Factors g = pi(thP, thS, thC);
      for (float v : {g.prim, g.sec, g.cp, g.cs, g.cos}) EXPECT_TRUE(std::isfinite(v));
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
    EXPECT_NEAR(f.sec, wl * wl, 2e-5);
    EXPECT_NEAR(f.cs, uc2, 2e-5);
    EXPECT_NEAR(f.cp, cp, 2e-5);
    EXPECT_NEAR(f.cos, uc[2] / std::sqrt(uc2), 2e-5);
  }
}

}  // namespace
}  // namespace korva
