// Psi geometry: reference direction, PsiD, azimuth sign and folding of event psi.
#include <gtest/gtest.h>

#include "engine/psi_geometry.h"
#include "engine_fixture.h"

namespace korva {
namespace {

struct RefCase {
  float a, b, c, alpha, beta, gamma;
  int h, k, l;
  float x, y, z;
};

TEST(EnginePsiGeometry, ReferenceDirectionRules) {
  const RefCase cases[] = {
      {4, 5, 6, 90, 90, 90, 0, 0, 2, 1, 0, 0},      // g1 = g2 = 0: third rule
      {4, 4, 4, 90, 90, 90, 1, 1, 0, -1, 1, 0},     // first rule
      {4, 4, 4, 90, 90, 90, 0, 1, 1, 1, 0, 0},      // second rule (y = -0/g2)
      {4, 4, 6, 90, 90, 120, 0, 1, 0, -2, 1, 0},    // hexagonal: g1 = a* b* cos(gamma*)
  };
  for (const auto& c : cases) {
    intensity_data d;
    d.a = c.a; d.b = c.b; d.c = c.c; d.alpha = c.alpha; d.beta = c.beta; d.gamma = c.gamma;
    d.h = c.h; d.k = c.k; d.l = c.l;
    cell_metric(d);
    auto g = reciprocal_metric(d);
    reference_direction(d, g);
    EXPECT_NEAR(d.refx, c.x, 1e-5) << c.h << c.k << c.l;
    EXPECT_NEAR(d.refy, c.y, 1e-5);
    EXPECT_NEAR(d.refz, c.z, 1e-5);
    // r* is perpendicular to h*
    auto gp = g.lower(d.h, d.k, d.l);
    EXPECT_NEAR(d.refx * gp[0] + d.refy * gp[1] + d.refz * gp[2], 0, 1e-7);
    EXPECT_NEAR(d.rstar, std::sqrt(g.length_sq(d.refx, d.refy, d.refz)), 1e-6);
  }
}

TEST(EnginePsiGeometry, FoldingConventions) {
  struct { float psi; int radkind; float psia; float folded; } cases[] = {
      {200, 0, -180, -160}, {200, 1, 0, 200},  {-190, 0, -180, 170}, {180, 0, -180, 180},
      {-180, 0, -180, -180}, {-180, 1, 10, 180}, {-20, 1, -30, -20},  {-20, 0, 0, -20},
      {-200, 2, 0, 160},    {359, 1, 0, -1 + 360.0f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(fold_psi(c.psi, c.radkind, c.psia), c.folded) << c.psi << " " << c.radkind;
}

TEST(EnginePsiGeometry, PsiDFromOrientationMatrix) {
  intensity_data d;
  d.h = 0; d.k = 0; d.l = 1;
  std::array<float, 9> ub = {0.25f, 0, 0, 0, 0.25f, 0, 0, 0, 0.25f};  // primary along z
  float x = 1, y = 0, z = 0;
  upsi(d, x, y, z, ub);  // phi0 = 0 exactly, chi0 = 90 degrees
  EXPECT_NEAR(d.psid, 0.0f, 1e-4);
  x = 1; y = 1;
  upsi(d, x, y, z, ub);  // u = (1, 1, 0)/sqrt 2: B = 0.707, D = -0.707
  EXPECT_NEAR(d.psid, -45.0f, 1e-3);
  x = 1; y = -1;
  upsi(d, x, y, z, ub);
  EXPECT_NEAR(d.psid, 45.0f, 1e-3);
}

}  // namespace
}  // namespace korva
