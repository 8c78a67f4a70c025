// The fast structure factors (symmetry-reduced, vectorised table sums) against the plain
// summation: every space group of the table, explicit operators, and the table sums.
#include "crystal/structure_factor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <tuple>

#include "crystal/lattice.h"
#include "crystal/spacegroup.h"
#include "crystal/structure_factor_kernel.h"
#include "crystal/tables/atom_table.h"

namespace korva {
namespace {

struct Crystal {
  ScatteringTables tables;
  AtomSites atoms;
  Symmetry symmetry;

  void add_table(const char* symbol, float fp, float fpp) {
    for (const auto& e : tables::kAtoms) {
      if (std::strcmp(e.symbol, symbol) != 0) continue;
      std::array<float, kFormCoefficients> c{};
      for (int i = 0; i < 9; ++i) c[i] = e.gauss[i];
      for (int i = 0; i < 4; ++i) c[9 + i] = e.high[i];
      c[13] = e.s_lim;
      tables.formfa.push_back(c);
      tables.atn.push_back(symbol4(symbol));
      tables.fjs.push_back(fp);
      tables.fj2s.push_back(fpp);
      tables.nor.push_back(e.z);
      tables.anz.push_back(0);
      return;
    }
    ADD_FAILURE() << "no table entry " << symbol;
  }
  void add_atom(int fnr, float afact, std::array<float, 3> x, std::array<float, 6> beta) {
    atoms.fnr.push_back(static_cast<float>(fnr));
    atoms.afact.push_back(afact);
    atoms.xa.push_back(x);
    atoms.bt.push_back(beta);
  }
};

// Three atoms in general positions with anisotropic betas, two tables with f' and f'', the
// centring copies as the deck reader makes them.
Crystal general_crystal(const Symmetry& symmetry, unsigned seed) {
  Crystal c;
  c.symmetry = symmetry;
  c.add_table("Fe", -0.2f, 1.1f);
  c.add_table("O", 0.01f, 0.006f);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> pos(0.0f, 1.0f), beta(0.001f, 0.01f), cross(-0.002f, 0.002f);
  for (int a = 0; a < 3; ++a)
    c.add_atom(a == 0 ? 1 : 2, a == 2 ? 0.5f : 1.0f, {pos(rng), pos(rng), pos(rng)},
               {beta(rng), beta(rng), beta(rng), cross(rng), cross(rng), cross(rng)});
  expand_centring(c.atoms, c.symmetry.lattice_letter());
  return c;
}

// Sum of |site factor| * |f| * operators: the scale below which a modulus is rounding noise.
double noise_scale(const Crystal& c) {
  double s = 0;
  for (std::size_t a = 0; a < c.atoms.fnr.size(); ++a) s += std::fabs(c.atoms.afact[a]) * 30.0;
  return s * std::max(1, c.symmetry.ns) * 2;
}

std::complex<double> complex_of(const StructureFactor& F) {
  return std::polar(static_cast<double>(F.modulus), static_cast<double>(F.phase));
}

// Every reflection of the box: fast equals plain to 1e-6 relative; an absence (rounding noise
// in both) to 1e-6 of the largest modulus the atoms could give. `bounds` sets the reach of the
// kernel's phase tables (beyond it the sums take the direct path).
void expect_fast_equals_plain(const Crystal& c, int box, IndexBounds bounds = kDefaultIndexBounds) {
  StructureFactorCalculator calc(c.symmetry, c.atoms, c.tables);
  calc.refresh(bounds);
  int compared = 0;
  for (int h = -box; h <= box; ++h)
    for (int k = -box; k <= box; ++k)
      for (int l = -box; l <= box; ++l) {
        const float stl = 0.06f * std::sqrt(static_cast<float>(h * h + k * k + l * l));
        const StructureFactor plain = calc.compute(h, k, l, stl);
        const StructureFactor fast = calc.compute_fast(h, k, l, stl);
        const double tol = 1e-6 * std::max(static_cast<double>(plain.modulus), noise_scale(c));
        const double diff = std::abs(complex_of(plain) - complex_of(fast));
        // The float phase carries 1e-7 of the modulus in its own rounding.
        ASSERT_LE(diff, tol + 2e-7 * plain.modulus)
            << "group " << c.symmetry.nr << " reflection " << h << " " << k << " " << l << ": plain "
            << plain.modulus << " phase " << plain.phase << ", fast " << fast.modulus << " phase " << fast.phase;
        ++compared;
      }
  EXPECT_GT(compared, 0);
}

TEST(FastStructureFactor, EverySpaceGroupOfTheTableMatchesThePlainSum) {
  int reduced = 0;
  for (int nr = 1; nr <= 230; ++nr) {
    SCOPED_TRACE(testing::Message() << "space group " << nr);
    const Crystal c = general_crystal(select_space_group(nr), static_cast<unsigned>(nr));
    StructureFactorKernel kernel(c.symmetry, c.atoms, c.tables);
    if (kernel.uses_symmetry()) ++reduced;
    expect_fast_equals_plain(c, 5);
  }
  // Every entry's operators (with the inversion and the centring) form a group, so every
  // group's reflections are reduced to their orbits.
  EXPECT_EQ(reduced, 230);
}

// Phase tables reaching only part of the box: operators whose images the tables hold and
// operators computed directly meet in one sum, and all of it equals the plain sum.
TEST(FastStructureFactor, TablesAndDirectPathMeetInOneSum) {
  for (int nr : {2, 19, 62, 76, 148, 169, 191, 212, 227, 230}) {
    SCOPED_TRACE(testing::Message() << "space group " << nr);
    const Crystal c = general_crystal(select_space_group(nr), static_cast<unsigned>(100 + nr));
    expect_fast_equals_plain(c, 5, {2, 3, 1});
    expect_fast_equals_plain(c, 3, {0, 0, 0});
  }
}

// The tables reach what the operators make of the bounds: h - k of a hexagonal operator
// doubles the reach along a and b.
TEST(FastStructureFactor, TablesReachTheImagesOfTheBounds) {
  const Crystal hexagonal = general_crystal(select_space_group(191), 5);
  const IndexBounds r = StructureFactorKernel(hexagonal.symmetry, hexagonal.atoms, hexagonal.tables, {5, 5, 3}).table_reach();
  EXPECT_EQ(std::tie(r.h, r.k, r.l), std::make_tuple(10, 10, 3));
  const Crystal cubic = general_crystal(select_space_group(230), 5);
  const IndexBounds q = StructureFactorKernel(cubic.symmetry, cubic.atoms, cubic.tables, {5, 2, 1}).table_reach();
  EXPECT_EQ(std::tie(q.h, q.k, q.l), std::make_tuple(5, 5, 5));
}

// Indices beyond the tables and beyond the exact keys of the vectorised orbit search (10000):
// the direct path and the scalar search, still equal to the plain sum.
TEST(FastStructureFactor, LargeIndicesEqualThePlainSum) {
  for (int nr : {191, 230}) {
    SCOPED_TRACE(testing::Message() << "space group " << nr);
    Crystal c = general_crystal(select_space_group(nr), 17);
    for (auto& b : c.atoms.bt) b = {1e-10f, 2e-10f, 1e-10f, 0, 0, 0};  // T stays near 1 at h = 12000
    StructureFactorCalculator calc(c.symmetry, c.atoms, c.tables);
    const int hkl[][3] = {{12000, -5, 7}, {7, 12000, -5}, {-12001, 9999, 3}, {4, 11000, 10999}, {9998, 3, -2}};
    for (const auto& h : hkl) {
      const StructureFactor plain = calc.compute(h[0], h[1], h[2], 0.5f);
      const StructureFactor fast = calc.compute_fast(h[0], h[1], h[2], 0.5f);
      const double tol = 1e-6 * std::max(static_cast<double>(plain.modulus), noise_scale(c));
      EXPECT_LE(std::abs(complex_of(plain) - complex_of(fast)), tol + 2e-7 * plain.modulus)
          << h[0] << " " << h[1] << " " << h[2] << ": plain " << plain.modulus << ", fast " << fast.modulus;
    }
  }
}

TEST(FastStructureFactor, OrbitRepresentativeIsSharedByEquivalentsAndIsTheLargest) {
  const Crystal c = general_crystal(select_space_group(230), 7);
  StructureFactorKernel kernel(c.symmetry, c.atoms, c.tables);
  EXPECT_EQ(kernel.group_order(), 48);
  const OrbitMember a = kernel.representative(1, 2, 3), b = kernel.representative(-3, 1, -2);
  EXPECT_EQ(std::tie(a.h, a.k, a.l), std::tie(b.h, b.k, b.l));
  EXPECT_EQ(std::tie(a.h, a.k, a.l), std::make_tuple(3, 2, 1));
  // Beyond the exact keys the operators are tried one by one, with the same result.
  const OrbitMember x = kernel.representative(10001, 20002, 30003), y = kernel.representative(-30003, 10001, -20002);
  EXPECT_EQ(std::tie(x.h, x.k, x.l), std::tie(y.h, y.k, y.l));
  EXPECT_EQ(std::tie(x.h, x.k, x.l), std::make_tuple(30003, 20002, 10001));
}

// The representative is the largest image and its shift that of the first operator giving it
// (the stored operators in order, each followed by its inverted copy in a centric group), as a
// search over the operators finds them; in the groups whose rotations permute the indices the
// kernel takes the operator from the pattern of signs and sizes instead of searching. Shifts of
// whole quarter turns come with their quarters.
TEST(FastStructureFactor, RepresentativeIsTheFirstLargestImageInEveryGroup) {
  const auto exact = [](float t) {
    const double twelfths = 12.0 * static_cast<double>(t), r = std::round(twelfths);
    return std::fabs(twelfths - r) < 1e-4 ? r / 12.0 : static_cast<double>(t);
  };
  long quarters = 0;
  for (int nr = 1; nr <= 230; ++nr) {
    const Crystal c = general_crystal(select_space_group(nr), 5);
    const Symmetry& s = c.symmetry;
    const StructureFactorKernel kernel(s, c.atoms, c.tables, {6, 6, 6});
    if (!kernel.uses_symmetry()) continue;
    int wrong = 0;
    for (int h = -6; h <= 6; ++h)
      for (int k = -6; k <= 6; ++k)
        for (int l = -6; l <= 6; ++l) {
          OrbitMember best{h, k, l, 0.0};
          for (int n = 0; n < s.ns; ++n)
            for (int sign : {1, -1}) {
              if (sign < 0 && s.ic != 1) continue;
              const auto& r = s.symr[n];
              const auto image = [&](int j) {
                return sign * static_cast<int>(h * r[0][j] + k * r[1][j] + l * r[2][j]);
              };
              const int h1 = image(0), k1 = image(1), l1 = image(2);
              if (std::tie(h1, k1, l1) > std::tie(best.h, best.k, best.l))
                best = {h1, k1, l1, sign * (h * exact(s.symt[n][0]) + k * exact(s.symt[n][1]) + l * exact(s.symt[n][2]))};
            }
          const OrbitMember m = kernel.representative(h, k, l);
          wrong += std::tie(m.h, m.k, m.l, m.shift) != std::tie(best.h, best.k, best.l, best.shift);
          // Quarter turns, where given, turn F as the shift does, to the bit.
          const std::complex<double> z(0.3, -1.7), turns[] = {z, {-z.imag(), z.real()}, -z, {z.imag(), -z.real()}};
          if (m.quarter >= 0) {
            ++quarters;
            wrong += phase_turn(z, m.shift) != turns[m.quarter];
          }
        }
    EXPECT_EQ(wrong, 0) << "space group " << nr;
  }
  EXPECT_GT(quarters, 100000);
}

// Every representative of a box lies between the kernel's floor and reach; the floor is 0
// along an axis where the group turns that index's sign alone, keeping the ones before it.
TEST(FastStructureFactor, RepresentativesLieBetweenFloorAndReach) {
  constexpr int kAny = 1 << 30;  // a floor below 0, whatever its value
  const struct {
    int nr;
    std::array<int, 3> floor;
  } groups[] = {{1, {kAny, kAny, kAny}}, {2, {0, kAny, kAny}}, {14, {0, 0, kAny}}, {143, {kAny, kAny, kAny}},
                {191, {0, kAny, 0}}, {212, {0, 0, kAny}}, {230, {0, 0, 0}}};
  const IndexBounds bounds{5, 4, 3};
  for (const auto& g : groups) {
    SCOPED_TRACE(testing::Message() << "space group " << g.nr);
    const Crystal c = general_crystal(select_space_group(g.nr), 3);
    const StructureFactorKernel kernel(c.symmetry, c.atoms, c.tables, bounds);
    const IndexBounds lo = kernel.representative_floor(bounds), hi = kernel.representative_reach(bounds);
    const std::array<int, 3> floor{lo.h, lo.k, lo.l};
    for (int a = 0; a < 3; ++a) {
      if (g.floor[a] == kAny)
        EXPECT_LT(floor[a], 0) << "axis " << a;
      else
        EXPECT_EQ(floor[a], g.floor[a]) << "axis " << a;
    }
    int outside = 0;
    for (int h = -bounds.h; h <= bounds.h; ++h)
      for (int k = -bounds.k; k <= bounds.k; ++k)
        for (int l = -bounds.l; l <= bounds.l; ++l) {
          const OrbitMember m = kernel.representative(h, k, l);
          if (m.h < lo.h || m.h > hi.h || m.k < lo.k || m.k > hi.k || m.l < lo.l || m.l > hi.l) ++outside;
        }
    EXPECT_EQ(outside, 0);
  }
}

TEST(FastStructureFactor, IncompleteExplicitOperatorsAreNotReduced) {
  Symmetry s;
  s.nr = 231;
  s.ic = 2;
  s.ns = 2;
  s.symr[0] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  s.symr[1] = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};  // a fourfold without its square
  const Crystal c = general_crystal(s, 3);
  StructureFactorKernel kernel(c.symmetry, c.atoms, c.tables);
  EXPECT_FALSE(kernel.uses_symmetry());
  expect_fast_equals_plain(c, 4);
}

TEST(FastStructureFactor, TableSumsGiveFAtAnyDispersion) {
  Crystal c = general_crystal(select_space_group(62), 11);
  StructureFactorCalculator calc(c.symmetry, c.atoms, c.tables);
  const float stl = 0.31f;
  const auto sums = calc.table_sums(3, 1, 2, stl);
  ASSERT_EQ(sums.size(), 2u);
  // Another energy: new f' and f'' with the same sums.
  c.tables.fjs = {-3.5f, 0.02f};
  c.tables.fj2s = {0.5f, 0.01f};
  std::complex<double> F = 0;
  for (int j = 0; j < 2; ++j)
    F += std::complex<double>(table_factor(c.tables.formfa[j], c.tables.fjs[j], stl), c.tables.fj2s[j]) * sums[j];
  const StructureFactor plain = calc.compute(3, 1, 2, stl);
  EXPECT_NEAR(std::abs(F), plain.modulus, 1e-6 * plain.modulus);
  EXPECT_NEAR(std::abs(std::complex<double>(std::polar<double>(plain.modulus, plain.phase)) - F), 0.0,
              2e-6 * plain.modulus);
  EXPECT_EQ(calc.table_sums(3, 1, 2, 6.5f), std::vector<std::complex<double>>(2));
}

}  // namespace
}  // namespace korva
