// The structure-factor cache against the kernel it serves: the same values bit for bit, in
// any order of the calls, from two threads at once, whether it keeps an orbit's sums or not.
#include "engine/structure_factor_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "crystal/spacegroup.h"
#include "engine_fixture.h"

namespace korva::testing {
namespace {

struct Reflection {
  int h, k, l;
  float stl;
};

// Two atoms with anisotropic temperature factors and f'' in the group's setting of a cubic cell.
RunState cached_crystal(int nr) {
  RunState d = cubic_crystal(6.0f, {{0.1f, 0.2f, 0.3f}, {0.7f, 0.15f, 0.4f}}, 1, 1, 1);
  d.symmetry = select_space_group(nr);
  d.atoms.bt[0] = {0.004f, 0.003f, 0.002f, 0.0005f, 0.0f, -0.0004f};
  d.atoms.bt[1] = {0.002f, 0.002f, 0.002f, 0.0f, 0.0f, 0.0f};
  d.tables.fj2s = {0.7f};
  return d;
}

Reflection reflection(int h, int k, int l, double scale = 12.0) {
  return {h, k, l, static_cast<float>(std::sqrt(h * h + k * k + l * l) / scale)};
}

std::vector<Reflection> box_of(int n) {
  std::vector<Reflection> out;
  for (int h = -n; h <= n; ++h)
    for (int k = -n; k <= n; ++k)
      for (int l = -n; l <= n; ++l) out.push_back(reflection(h, k, l));
  return out;
}

bool same(const StructureFactor& a, const StructureFactor& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Two threads calling get() over a box, one forward and one backward, against the kernel.
void expect_kernel_values_on_two_threads(StructureFactorCalculator& calculator, const std::vector<Reflection>& refl,
                                         bool reduced) {
  std::vector<StructureFactor> expected;
  for (const Reflection& r : refl) expected.push_back(calculator.compute_fast(r.h, r.k, r.l, r.stl));
  StructureFactorCache cache;
  std::vector<StructureFactor> forward(refl.size()), backward(refl.size());
  std::thread other([&] {
    for (std::size_t i = 0; i < refl.size(); ++i)
      forward[i] = cache.get(calculator, refl[i].h, refl[i].k, refl[i].l, refl[i].stl);
  });
  for (std::size_t i = refl.size(); i-- > 0;)
    backward[i] = cache.get(calculator, refl[i].h, refl[i].k, refl[i].l, refl[i].stl);
  other.join();
  int differing = 0;
  for (std::size_t i = 0; i < refl.size(); ++i)
    if (!same(forward[i], expected[i]) || !same(backward[i], expected[i])) ++differing;
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(cache.size(), 2 * refl.size());
  if (reduced) {
    EXPECT_LT(2 * cache.representatives(), refl.size());
  }
}

TEST(StructureFactorCache, EqualsTheKernelInAnyOrderOnTwoThreads) {
  // P1 (each reflection its own orbit, sums not kept), P212121 and P4332 (orbits kept).
  for (int nr : {1, 19, 212}) {
    SCOPED_TRACE(::testing::Message() << "space group " << nr);
    const RunState d = cached_crystal(nr);
    StructureFactorCalculator calculator(d.symmetry, d.atoms, d.tables);
    std::vector<Reflection> refl = box_of(6);
    for (int h : {-31, 40}) refl.push_back(reflection(h, 5, -2, 100.0));  // beyond the kernel's bounds
    expect_kernel_values_on_two_threads(calculator, refl, nr != 1);
  }
}

// Bounds whose box of representatives is too large for a dense index: the sums are kept by
// their key instead, with the same values; reflections beyond the bounds too.
TEST(StructureFactorCache, KeysTheOrbitsOfALargeBox) {
  const RunState d = cached_crystal(212);
  StructureFactorCalculator calculator(d.symmetry, d.atoms, d.tables);
  calculator.refresh({400, 400, 400});
  std::vector<Reflection> refl = box_of(6);
  for (int h : {-399, 250, 401}) refl.push_back(reflection(h, 17, -3, 500.0));
  expect_kernel_values_on_two_threads(calculator, refl, true);
}

// The held table answers as get() does, first call or later, from either thread, also for
// reflections outside its bounds; bounds too large for its memory leave it out.
TEST(StructureFactorCache, HeldModulusAndPhaseEqualGet) {
  const RunState d = cached_crystal(212);
  StructureFactorCalculator calculator(d.symmetry, d.atoms, d.tables);
  const std::vector<Reflection> refl = box_of(6);
  for (IndexBounds bounds : {IndexBounds{4, 6, 5}, IndexBounds{1 << 20, 1 << 20, 1 << 20}}) {
    StructureFactorCache reference, cache;
    cache.hold(bounds);
    std::vector<StructureFactor> expected;
    for (const Reflection& r : refl) {
      const StructureFactor F = reference.get(calculator, r.h, r.k, r.l, r.stl);
      expected.push_back({F.modulus, F.phase, 0});
    }
    for (int round = 0; round < 2; ++round) {
      std::vector<StructureFactor> forward(refl.size()), backward(refl.size());
      std::thread other([&] {
        for (std::size_t i = 0; i < refl.size(); ++i)
          forward[i] = cache.modulus_phase(calculator, refl[i].h, refl[i].k, refl[i].l, refl[i].stl);
      });
      for (std::size_t i = refl.size(); i-- > 0;)
        backward[i] = cache.modulus_phase(calculator, refl[i].h, refl[i].k, refl[i].l, refl[i].stl);
      other.join();
      int differing = 0;
      for (std::size_t i = 0; i < refl.size(); ++i)
        if (!same(forward[i], expected[i]) || !same(backward[i], expected[i])) ++differing;
      EXPECT_EQ(differing, 0) << "round " << round;
    }
  }
}

// A run meets a shell within the limiting sphere, a small part of the box it holds: the held
// table takes memory for what is met, not for the box, and answers what it did not meet
// (the rest of the box, beyond it) as get() does.
TEST(StructureFactorCache, HeldTableTakesMemoryForTheReflectionsMet) {
  const RunState d = cached_crystal(212);
  StructureFactorCalculator calculator(d.symmetry, d.atoms, d.tables);
  constexpr int kBound = 60, kRadius = 12;
  calculator.refresh({kBound, kBound, kBound});
  StructureFactorCache reference, cache;
  cache.hold({kBound, kBound, kBound});
  std::size_t met = 0;
  for (const Reflection& r : box_of(kRadius))
    if (r.h * r.h + r.k * r.k + r.l * r.l <= kRadius * kRadius) {
      cache.modulus_phase(calculator, r.h, r.k, r.l, r.stl);
      ++met;
    }
  const double box_bytes = std::pow(2.0 * kBound + 1, 3) * sizeof(std::uint64_t);
  EXPECT_LT(static_cast<double>(cache.bytes_taken()), box_bytes / 4);  // with the indexes of the box
  EXPECT_GE(cache.bytes_taken(), met * sizeof(std::uint64_t));
  int differing = 0;
  for (const Reflection& r : {reflection(kBound, -kBound, kBound - 1), reflection(0, 0, kRadius + 1),
                              reflection(-kBound - 1, 3, 4), reflection(5, -7, 9)}) {
    const StructureFactor F = reference.get(calculator, r.h, r.k, r.l, r.stl);
    for (int round = 0; round < 2; ++round)
      if (!same(cache.modulus_phase(calculator, r.h, r.k, r.l, r.stl), {F.modulus, F.phase, 0})) ++differing;
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace korva::testing
