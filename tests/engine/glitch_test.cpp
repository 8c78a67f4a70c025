// The glitch energies of a silicon 1 1 1 monochromator: the worked list at the azimuth of the
// [1 0 -1] direction, other azimuths against a root search of the three-beam condition of
// our own, the two-crystal cases, widths, depths and the relative flux.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "crystal/xray_dispersion.h"
#include "engine/glitch_spectrum.h"

namespace korva {
namespace {

constexpr double kRockA = 5.43096;  // Angstrom, the lattice constant the worked list is for

MonoCrystal silicon(double a = kRockA) { return MonoCrystal(*mono_crystal_kind("Si"), a); }

std::vector<double> distinct_kev(const std::vector<Glitch>& g) {
  return glitch_lines(g, 0.1).kev;
}

// The worked list: 19 distinct energies from 5.3 to 10.2 keV, each within 0.02 eV.
TEST(Glitches, SiliconWorkedListAtTheReferenceAzimuth) {
  const std::vector<double> worked = {5732.60, 5985.85, 6240.43, 6752.95, 7139.81, 7528.43, 7788.35,
                                      7918.54, 8309.94, 8623.86, 8702.44, 8833.50, 8938.42, 9095.92,
                                      9253.55, 9358.71, 9490.24, 9885.31, 10149.06};
  const MonoCrystal si = silicon();
  const GlitchSetup st{si, {1, 1, 1}, {1, 0, -1}, {0.0}, false, 5.3, 10.2, 0};
  const std::vector<double> got = distinct_kev(find_glitches(st));
  ASSERT_EQ(got.size(), worked.size());
  for (std::size_t i = 0; i < worked.size(); ++i) EXPECT_NEAR(got[i] * 1000, worked[i], 0.02) << i;
}

// An independent solution of the three-beam condition: the beam turned about the normal from
// the reference by Rodrigues' formula, tilted by the Bragg angle of the energy, and the energy
// of |k0 + g| = K found by bisection over a fine energy grid.
struct Vec {
  double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec unit(Vec a) { return (1 / std::sqrt(dot(a, a))) * a; }

std::vector<std::pair<double, std::array<int, 3>>> searched(double phi_deg, double e0, double e1) {
  const double a = kRockA;
  const Vec n = unit({1, 1, 1});
  const Vec r = unit({1, 0, -1});  // already normal to [1 1 1]
  const double p = phi_deg * M_PI / 180;
  // Rodrigues: r turned by phi about n (r . n = 0).
  const Vec u = std::cos(p) * r + std::sin(p) * cross(n, r);
  const double d = a / std::sqrt(3.0);
  auto miss = [&](const Vec& g, double kev) {
    const double K = kev / kHcKeVAngstrom;
    const double sin_t = 1 / (2 * d * K), cos_t = std::sqrt(1 - sin_t * sin_t);
    const Vec k0 = K * ((-sin_t) * n + cos_t * u);
    const Vec kg = k0 + g;
    return dot(kg, kg) - K * K;
  };
  std::vector<std::pair<double, std::array<int, 3>>> out;
  const int N = 10;
  const double step = 0.0005;  // keV
  for (int h = -N; h <= N; ++h)
    for (int k = -N; k <= N; ++k)
      for (int l = -N; l <= N; ++l) {
        if ((h == 0 && k == 0 && l == 0) || (h == 1 && k == 1 && l == 1)) continue;
        const bool odd = (h & 1) && (k & 1) && (l & 1), even = !(h & 1) && !(k & 1) && !(l & 1);
        if (!(odd || (even && ((h + k + l) % 4 + 4) % 4 == 0))) continue;
        const Vec g = (1 / a) * Vec{double(h), double(k), double(l)};
        double lo = e0, flo = miss(g, lo);
        for (double hi = e0 + step; hi <= e1 + step / 2; hi += step) {
          const double fhi = miss(g, hi);
          if ((flo < 0) != (fhi < 0)) {
            double x0 = hi - step, x1 = hi, f0 = flo;
            for (int it = 0; it < 60; ++it) {
              const double m = 0.5 * (x0 + x1), fm = miss(g, m);
              if ((fm < 0) == (f0 < 0)) { x0 = m; f0 = fm; } else { x1 = m; }
            }
            out.push_back({0.5 * (x0 + x1), {h, k, l}});
          }
          flo = fhi;
        }
      }
  std::sort(out.begin(), out.end());
  return out;
}

class GlitchAzimuth : public ::testing::TestWithParam<double> {};

// Every glitch and its reflection as the root search finds them, within 0.01 eV.
TEST_P(GlitchAzimuth, EqualsAnIndependentRootSearch) {
  const double phi = GetParam();
  const MonoCrystal si = silicon();
  const GlitchSetup st{si, {1, 1, 1}, {1, 0, -1}, {phi}, false, 6.0, 9.0, 0};
  const std::vector<Glitch> got = find_glitches(st);
  const auto want = searched(phi, 6.0, 9.0);
  ASSERT_EQ(got.size(), want.size());
  ASSERT_GT(got.size(), 20u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Lines of equal energy may come in another order: match by reflection.
    bool found = false;
    for (const auto& w : want)
      if (w.second == got[i].g && std::fabs(w.first - got[i].kev) * 1000 < 0.01) found = true;
    EXPECT_TRUE(found) << got[i].g[0] << " " << got[i].g[1] << " " << got[i].g[2] << " at " << got[i].kev;
  }
}

INSTANTIATE_TEST_SUITE_P(Silicon111, GlitchAzimuth, ::testing::Values(17.3, -41.25));

// The pattern has the three-fold axis and the mirror about [1 1 -2] (30 degrees).
TEST(Glitches, SymmetryOfTheSiliconPattern) {
  const MonoCrystal si = silicon();
  auto at = [&](double phi) { return distinct_kev(find_glitches({si, {1, 1, 1}, {1, 0, -1}, {phi}, false, 5, 15, 0})); };
  for (double phi : {7.0, 21.5}) {
    const auto base = at(phi), turned = at(phi + 120), mirrored = at(60 - phi);
    ASSERT_EQ(base.size(), turned.size());
    ASSERT_EQ(base.size(), mirrored.size());
    for (std::size_t i = 0; i < base.size(); ++i) {
      EXPECT_NEAR(base[i], turned[i], 1e-9);
      EXPECT_NEAR(base[i], mirrored[i], 1e-9);
    }
  }
}

// A channel-cut's two crystals glitch at the same energies (crystal 2's reflection g - h); two
// crystals at different azimuths give the union of both patterns; the scale s moves every
// energy to E / (1 + s).
TEST(Glitches, TwoCrystalsAndScale) {
  const MonoCrystal si = silicon();
  const auto one = find_glitches({si, {1, 1, 1}, {1, 0, -1}, {12.0}, false, 6, 9, 0});
  const auto cut = find_glitches({si, {1, 1, 1}, {1, 0, -1}, {12.0}, true, 6, 9, 0});
  ASSERT_EQ(cut.size(), 2 * one.size());
  EXPECT_EQ(distinct_kev(cut), distinct_kev(one));
  for (const Glitch& x : cut)
    if (x.crystal == 2) {
      EXPECT_TRUE(MonoCrystal::diamond_allowed(x.g[0] + 1, x.g[1] + 1, x.g[2] + 1));
    }
  const auto other = find_glitches({si, {1, 1, 1}, {1, 0, -1}, {40.0}, false, 6, 9, 0});
  const auto both = find_glitches({si, {1, 1, 1}, {1, 0, -1}, {12.0, 40.0}, false, 6, 9, 0});
  EXPECT_EQ(both.size(), one.size() + other.size());
  const double s = 2e-4;
  const auto scaled = find_glitches({si, {1, 1, 1}, {1, 0, -1}, {12.0}, false, 6, 9, s});
  ASSERT_FALSE(scaled.empty());
  for (const Glitch& x : scaled) {
    bool found = false;
    for (const Glitch& y : one)
      if (y.g == x.g && std::fabs(y.kev / (1 + s) - x.kev) < 1e-9) found = true;
    // Lines near the range's ends may move out of it.
    if (x.kev * (1 + s) <= 9 && x.kev * (1 + s) >= 6) {
      EXPECT_TRUE(found) << x.kev;
    }
  }
}

// |chi| of Si 1 1 1 at Cu K-alpha1 (|F| about 59.9 with f', f'' and B = 0.46), and every
// built-in crystal has its form factors.
TEST(Glitches, SusceptibilityOfSilicon111) {
  EXPECT_NEAR(silicon().chi(1, 1, 1, 8.04778), 7.96e-6, 0.03 * 7.96e-6);
  EXPECT_EQ(silicon().chi(2, 0, 0, 8.0), 0.0);
  for (const char* name : {"Si", "Ge", "C", "diamond"}) {
    const auto kind = mono_crystal_kind(name);
    ASSERT_TRUE(kind) << name;
    EXPECT_GT(MonoCrystal(*kind, kind->a).chi(2, 2, 0, 10.0), 1e-7) << name;
  }
  EXPECT_FALSE(mono_crystal_kind("Cu"));
}

// Widths of a few eV at most and depths within 0..1; the relative flux dips to 1 - depth at a
// lone glitch and stays 1 far from every glitch; forbidden reflections and a reference along h
// give no glitch.
TEST(Glitches, WidthsDepthsAndFlux) {
  const MonoCrystal si = silicon();
  const auto g = find_glitches({si, {1, 1, 1}, {1, 0, -1}, {12.0}, false, 6, 9, 0});
  ASSERT_FALSE(g.empty());
  for (const Glitch& x : g) {
    EXPECT_GT(x.width_ev, 0);
    EXPECT_LT(x.width_ev, 50);
    EXPECT_GT(x.depth, 0);
    EXPECT_LT(x.depth, 1);
    EXPECT_TRUE(MonoCrystal::diamond_allowed(x.g[0], x.g[1], x.g[2]));
  }
  const Glitch& x = g[g.size() / 2];
  const auto flux = relative_flux({x}, {x.kev - 1, x.kev, x.kev + 1});
  EXPECT_NEAR(flux[1], 1 - x.depth, 1e-12);
  EXPECT_GT(flux[0], 1 - 1e-3 * x.depth);
  EXPECT_TRUE(find_glitches({si, {2, 0, 0}, {0, 1, 0}, {0.0}, false, 6, 9, 0}).empty());
  EXPECT_TRUE(find_glitches({si, {1, 1, 1}, {2, 2, 2}, {0.0}, false, 6, 9, 0}).empty());
}

}  // namespace
}  // namespace korva
