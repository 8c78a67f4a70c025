// The smallest temperature-factor exponent per |h*|^2 of a set of betas.
#include <gtest/gtest.h>

#include "crystal/lattice.h"
#include "crystal/temperature_factor.h"

namespace korva {
namespace {

CellMetric metric_of(float a, float b, float c, float alpha, float beta, float gamma) {
  return cell_metric(Cell{a, b, c, alpha, beta, gamma});
}

TEST(TemperatureFactor, IsotropicBetasInACubicCellGiveBetaTimesASquared) {
  // beta = B / (4 a^2) on the diagonal: exponent = B |h*|^2 / 4 in every direction.
  const float a = 5.4298f, B = 0.46f, beta = B / (4 * a * a);
  const double m = smallest_beta_exponent_per_s2({beta, beta, beta, 0, 0, 0}, metric_of(a, a, a, 90, 90, 90));
  EXPECT_NEAR(m, B / 4, 1e-6);
}

TEST(TemperatureFactor, SmallestDirectionOfAnAnisotropicSetInAnObliqueCell) {
  const CellMetric g = metric_of(7.1f, 9.3f, 11.2f, 81, 97, 104);
  const std::array<float, 6> bt{0.004f, 0.002f, 0.003f, -0.0015f, 0.0007f, -0.0009f};
  const double m = smallest_beta_exponent_per_s2(bt, g);
  // No index triple may give a smaller ratio, and some come close to it.
  double smallest_seen = 1e9;
  for (int h = -6; h <= 6; ++h)
    for (int k = -6; k <= 6; ++k)
      for (int l = -6; l <= 6; ++l) {
        if (h == 0 && k == 0 && l == 0) continue;
        const double q = bt[0] * h * h + bt[1] * k * k + bt[2] * l * l + 2.0 * bt[3] * h * k +
                         2.0 * bt[4] * h * l + 2.0 * bt[5] * k * l;
        const double ratio = q / reciprocal_length_sq(g, h, k, l);
        EXPECT_GE(ratio, m - 1e-9);
        smallest_seen = std::min(smallest_seen, ratio);
      }
  EXPECT_LT(smallest_seen, m * 1.05 + 1e-6);
}

TEST(TemperatureFactor, NegativeBetaGivesANegativeExponent) {
  const double m = smallest_beta_exponent_per_s2({-0.5f, 0.0039f, 0.0039f, 0, 0, 0},
                                                 metric_of(5.43f, 5.43f, 5.43f, 90, 90, 90));
  EXPECT_NEAR(m, -0.5 * 5.43 * 5.43, 1e-3);
}

}  // namespace
}  // namespace korva
