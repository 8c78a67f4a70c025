// Incident-intensity estimate of a reference reflection: both formulas, the extinction cap, what counts.
#include <gtest/gtest.h>

#include <cmath>

#include "scan_fixture.h"
#include "scans/reference_estimate.h"

using namespace korva::scans;
using korva::testing::FakeCrystal;
using korva::testing::reference_constants;

namespace {

// The estimate worked out independently in double precision (extinction function 1,
// A* = 2), for comparison with the 32-bit computation.
struct Expected {
  // These are compared with i0q, contribution, ypsil, an and lext of the estimate. te is in cm,
  // lext in micrometres.
  double q, contribution, y, nb, te;
};

Expected expected(ReferenceFormula beam, double theta, double I, double F, double P, const ReferenceConstants& c) {
  // Theta comes in degrees. lor grows without bound as theta nears 0, so the angle must be above
  // 0.
  const double th = theta * M_PI / 180, c2 = std::cos(2 * th), lor = 1 / std::sin(2 * th);
  // For the synchrotron P = 1 gives p = 1 at any angle; a smaller P lets the squared cosine lower
  // it.
  const double p = beam == ReferenceFormula::Tube ? (c2 * c2 + c.cos2thm) / (1 + c.cos2thm) : ((1 - P) * c2 * c2 + (1 + P)) / 2;
  // t2 is longer than t by 1 / |cos 2 theta|. The absolute value keeps it positive when 2 theta
  // passes 90 degrees.
  const double L = c.tblock, t = 1 / (c.relam * F), t2 = 1 / std::fabs(c2) / (c.relam * F);
  // With F = 10 and the fixture's values, t is about 0.01012 cm and L is 0.0112 cm, so y1 = 0.9 *
  // 0.01012 / 0.0112, about 0.81. Long t leaves the factor at 1.
  const double y1 = std::min(1.0, 0.9 * t / L), y2 = std::min(1.0, 0.9 * t2 / L);
  // Y averages the two caps, each weighted by its share of the polarisation, so it lies between y1
  // and y2.
  const double Y = beam == ReferenceFormula::Tube ? (c.cos2thm * y1 + c2 * c2 * y2) / (c2 * c2 + c.cos2thm)
                                      : (0.5 * (1 + P) * y1 + 0.5 * (1 - P) * c2 * c2 * y2) / p;
  const double te = 1 / (c.relam * F * std::sqrt(p));
  const double RY = c.alam1 * 1e-8 * lor * c.relam * F * std::sqrt(p) * (L / te) * Y;
  // The factors 1e-8 and 1e-4 bring wavelength and radius to cm, the unit of L and rkugel.
  const double lc = c.alam1 * 1e-8, rb = c.radius * 1e-4;
  // At least one block is counted. With eta 0 the lc / L terms cancel and leave 2/3 * rkugel / rb,
  // which is 2/3 for the fixture, so the floor of 1 applies.
  const double nb = std::max(1.0, (lc / L) * (2.0 / 3.0 * c.rkugel / rb) / (c.eta * M_PI / 180 + lc / L));
  const double A = 2.0;
  if (beam == ReferenceFormula::Tube) {
    // Only the tube formula has the divisor 1.5. In both formulas the contribution is q divided by
    // xsect.
    const double q = A * I / (nb * 180 / M_PI * RY * 1.5);
    return {q, q / c.xsect, Y, nb, te};
  }
  return {A * I * M_PI / 180 / (nb * RY), A * I / (nb * 180 / M_PI * RY * c.xsect), Y, nb, te};
}

// The tolerance is relative, one part in 10000, because the compared quantities differ widely in
// size.
void expect_near_rel(double actual, double wanted) { EXPECT_NEAR(actual, wanted, 1e-4 * std::fabs(wanted)); }

}  // namespace

TEST(ReferenceEstimate, TubeFormulaWithExtinctionCap) {
  ReferenceConstants c = reference_constants();
  c.eta = 0.005f;  // a few blocks along the path
  const auto e = estimate_reference(ReferenceFormula::Tube, {4, 0, 0, 10.0f, 988.8f, 0.0f}, c, FakeCrystal{}.functions());
  const Expected x = expected(ReferenceFormula::Tube, 10.0, 988.8, 10.0, 0.0, c);
  ASSERT_LT(x.y, 1.0);  // the cap 0.9 t / L is what limits Y here
  expect_near_rel(e.i0q, x.q);
  expect_near_rel(e.contribution, x.contribution);
  expect_near_rel(e.ypsil, x.y);
  expect_near_rel(e.an, x.nb);
  // The factor 1e4 turns te from cm into micrometres.
  expect_near_rel(e.lext, x.te * 1e4);
  // abs_inv is 1 / A*, and the fake crystal returns A* = 2.
  EXPECT_FLOAT_EQ(e.abs_inv, 0.5f);
  EXPECT_NEAR(e.stl, std::sin(10.0 * M_PI / 180) / 0.5612, 1e-6);
  EXPECT_TRUE(e.counted);
}

TEST(ReferenceEstimate, SynchrotronFormula) {
  const ReferenceConstants c = reference_constants();
  const auto e =
      estimate_reference(ReferenceFormula::Synchrotron, {1, 1, 1, 5.137f, 5130.0f, 0.9f}, c, FakeCrystal{}.functions());
  const Expected x = expected(ReferenceFormula::Synchrotron, 5.137, 5130.0, 10.0, 0.9, c);
  expect_near_rel(e.i0q, x.q);
  expect_near_rel(e.contribution, x.contribution);
  expect_near_rel(e.ypsil, x.y);
  EXPECT_FLOAT_EQ(e.an, 1.0f);  // eta 0: one block along the path at least
  EXPECT_TRUE(e.counted);
}

TEST(ReferenceEstimate, WhichReflectionsCount) {
  const ReferenceConstants c = reference_constants();
  FakeCrystal crystal;
  crystal.f[{1, 1, 0}] = 1.99f;
  crystal.f[{2, 0, 0}] = 2.0f;
  crystal.f[{3, 0, 0}] = 0.0f;
  // functions() copies the table, so the entries of f must be set before this call.
  const auto fn = crystal.functions();
  // Tube: below F = 2 listed but not counted; from 2 on counted.
  EXPECT_FALSE(estimate_reference(ReferenceFormula::Tube, {1, 1, 0, 8.0f, 100.0f, 0}, c, fn).counted);
  EXPECT_TRUE(estimate_reference(ReferenceFormula::Tube, {2, 0, 0, 8.0f, 100.0f, 0}, c, fn).counted);
  // Synchrotron: every reference counts, except an absent one, which has no finite estimate.
  const auto weak = estimate_reference(ReferenceFormula::Synchrotron, {1, 1, 0, 8.0f, 100.0f, 1.0f}, c, fn);
  EXPECT_TRUE(weak.counted);
  EXPECT_GT(weak.contribution, 0.0f);
  // F = 0 would make the lengths 1 / (relam * F) infinite, so the contribution must be exactly 0
  // to keep a sum finite.
  const auto absent = estimate_reference(ReferenceFormula::Synchrotron, {3, 0, 0, 8.0f, 100.0f, 1.0f}, c, fn);
  EXPECT_FALSE(absent.counted);
  EXPECT_EQ(absent.contribution, 0.0f);
}

TEST(ReferenceEstimate, ThickCrystalSkipsTheAbsorptionTable) {
  ReferenceConstants c = reference_constants();
  c.muer = 31.5f;
  auto fn = FakeCrystal{}.functions();
  bool called = false;
  // The replacement returns the same 2 as the fake crystal and also records the call, so a skipped
  // lookup can be told from a used one.
  fn.sphere_absorption = [&called](float, float, float) {
    called = true;
    return 2.0f;
  };
  const auto e = estimate_reference(ReferenceFormula::Tube, {4, 0, 0, 10.0f, 988.8f, 0}, c, fn);
  EXPECT_FALSE(called);
  EXPECT_FLOAT_EQ(e.abs_inv, 1.0f);
  // The switch lies above 31.4 and not above 31.5. Just below it the table is asked again and
  // abs_inv returns to 1 / 2.
  c.muer = 31.4f;
  EXPECT_FLOAT_EQ(estimate_reference(ReferenceFormula::Tube, {4, 0, 0, 10.0f, 988.8f, 0}, c, fn).abs_inv, 0.5f);
  EXPECT_TRUE(called);
}
