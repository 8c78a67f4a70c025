// The phase of F from the close arc tangent against the library's, to the bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "crystal/structure_factor.h"

namespace korva {
namespace {

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Random directions and sizes over every octant, points near the axes, the diagonals and the
// turn at -0.001, sizes from 1e-300 to 1e300, and the special values.
TEST(PhaseAngle, EqualsTheLibrarysPhaseToTheBit) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> angle(-3.2, 3.2), exponent(-300, 300), tiny(-1e-9, 1e-9);
  long wrong = 0;
  for (int n = 0; n < 2000000; ++n) {
    double a = angle(random);
    if (n % 8 == 1) a = std::round(a * 4 / 3.141592653589793) * 3.141592653589793 / 4 + tiny(random);  // axes, diagonals
    if (n % 8 == 2) a = -0.001 + tiny(random) * 1e-3;
    const double size = std::pow(10.0, n % 8 == 3 ? exponent(random) : 0.0) * (1 + angle(random) * angle(random));
    const double re = size * std::cos(a), im = size * std::sin(a);
    wrong += !same_bits(structure_factor_phase(re, im), structure_factor_phase_by_library(re, im));
  }
  EXPECT_EQ(wrong, 0);
  const double special[][2] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}, {0, 0}, {-0.0, -0.0}, {1e-320, 3e-321},
                               {INFINITY, 1}, {1, -INFINITY}, {NAN, 1}, {-1, NAN}, {1e308, -1e308}};
  for (const auto& s : special)
    EXPECT_TRUE(same_bits(structure_factor_phase(s[0], s[1]), structure_factor_phase_by_library(s[0], s[1])) ||
                (std::isnan(structure_factor_phase(s[0], s[1])) && std::isnan(structure_factor_phase_by_library(s[0], s[1]))))
        << s[0] << " " << s[1];
}

// Phases that lie on a float's rounding edge, where the close value cannot decide: the library's
// arc tangent decides, so the float is its float.
TEST(PhaseAngle, RoundingEdgesFollowTheLibrary) {
  long edges = 0;
  for (float f = 0.01f; f < 6.2f; f = std::nextafter(f, 7.0f) + 1e-3f) {
    const double edge = 0.5 * (static_cast<double>(f) + std::nextafter(f, 7.0f));  // between two floats
    const double p = edge > 3.141592653589793 ? edge - 6.2831855 : edge;
    const double re = std::cos(p), im = std::sin(p);
    edges += std::fabs(std::atan2(im, re) - p) < 1e-15;
    EXPECT_TRUE(same_bits(structure_factor_phase(re, im), structure_factor_phase_by_library(re, im))) << f;
  }
  EXPECT_GT(edges, 1000);
}

}  // namespace
}  // namespace korva
