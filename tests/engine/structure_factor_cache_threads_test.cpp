// The structure-factor cache on more threads than it has stripes of counters: every call
// counted once and every value that of the kernel, whether a thread has a stripe of its own or
// shares one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "crystal/spacegroup.h"
#include "engine/structure_factor_cache.h"
#include "engine_fixture.h"

namespace korva::testing {
namespace {

TEST(StructureFactorCacheThreads, CountsAndValuesOnManyThreads) {
  RunState d = cubic_crystal(6.0f, {{0.1f, 0.2f, 0.3f}, {0.7f, 0.15f, 0.4f}}, 1, 1, 1);
  d.symmetry = select_space_group(212);
  StructureFactorCalculator calculator(d.symmetry, d.atoms, d.tables);
  struct Reflection {
    int h, k, l;
    float stl;
  };
  std::vector<Reflection> refl;
  for (int h = -4; h <= 4; ++h)
    for (int k = -4; k <= 4; ++k)
      for (int l = -4; l <= 4; ++l) refl.push_back({h, k, l, static_cast<float>(std::sqrt(h * h + k * k + l * l) / 12.0)});
  std::vector<StructureFactor> expected;
  for (const Reflection& r : refl) expected.push_back(calculator.compute_fast(r.h, r.k, r.l, r.stl));
  for (int threads : {3, 80}) {  // fewer and more than the 64 stripes
    StructureFactorCache cache;
    cache.get(calculator, 0, 0, 1, 1.0f / 12);  // the kernel built before the threads start
    std::vector<int> differing(static_cast<std::size_t>(threads), 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&, t] {
        for (std::size_t i = 0; i < refl.size(); ++i) {
          const std::size_t j = (i * 7 + static_cast<std::size_t>(t) * 131) % refl.size();
          const StructureFactor f = cache.get(calculator, refl[j].h, refl[j].k, refl[j].l, refl[j].stl);
          if (std::memcmp(&f, &expected[j], sizeof f) != 0) ++differing[static_cast<std::size_t>(t)];
        }
      });
    for (auto& th : pool) th.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(differing[static_cast<std::size_t>(t)], 0) << threads << " threads, thread " << t;
    EXPECT_EQ(cache.size(), static_cast<std::size_t>(threads) * refl.size() + 1) << threads << " threads";
  }
}

}  // namespace
}  // namespace korva::testing
