// Psi geometry: reference direction, PsiD, azimuth sign and folding of event psi.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/psi_geometry.h"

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
    PrimaryReflection p;
    p.h = c.h; p.k = c.k; p.l = c.l;
    auto g = reciprocal_metric(cell_metric({c.a, c.b, c.c, c.alpha, c.beta, c.gamma}));
    const ReferenceDirection r = reference_direction(g, p);
    EXPECT_NEAR(r.refx, c.x, 1e-5) << c.h << c.k << c.l;
    EXPECT_NEAR(r.refy, c.y, 1e-5);
    EXPECT_NEAR(r.refz, c.z, 1e-5);
    // r* is perpendicular to h*
    auto gp = g.lower(p.h, p.k, p.l);
    EXPECT_NEAR(r.refx * gp[0] + r.refy * gp[1] + r.refz * gp[2], 0, 1e-7);
    EXPECT_NEAR(r.rstar, std::sqrt(g.length_sq(r.refx, r.refy, r.refz)), 1e-6);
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
  PrimaryReflection p;
  p.h = 0; p.k = 0; p.l = 1;
  std::array<float, 9> ub = {0.25f, 0, 0, 0, 0.25f, 0, 0, 0, 0.25f};  // primary along z
  ReferenceDirection r;
  r.refx = 1;  // phi0 = 0 exactly, chi0 = 90 degrees
  EXPECT_NEAR(diffractometer_psi_offset(ub, p, r), 0.0f, 1e-4);
  r.refy = 1;  // u = (1, 1, 0)/sqrt 2: B = 0.707, D = -0.707
  EXPECT_NEAR(diffractometer_psi_offset(ub, p, r), -45.0f, 1e-3);
  r.refy = -1;
  EXPECT_NEAR(diffractometer_psi_offset(ub, p, r), 45.0f, 1e-3);
}

}  // namespace
}  // namespace korva
