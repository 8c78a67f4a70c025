// Structure factors from per-table geometric sums and f0 + f' + i f'' against the calculator.
#include <gtest/gtest.h>

#include "crystal/structure_factor.h"
#include "engine/reflection_sums.h"
#include "engine_fixture.h"

namespace korva::testing {
namespace {

// Two tables (a constant scattering factor and a Gaussian one), anisotropic temperature
// factors and f'' on both, in an acentric (ic = 2) or centrosymmetric (ic = 1) setting with a
// second operator (-x, -y, z + 1/2).
RunState two_table_crystal(int ic) {
  RunState d = cubic_crystal(6.0f, {{0.1f, 0.2f, 0.3f}, {0.7f, 0.15f, 0.4f}, {0.33f, 0.61f, 0.05f}}, 1, 1, 1);
  d.symmetry.ic = ic;
  d.symmetry.ns = 2;
  d.symmetry.symr[1] = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
  d.symmetry.symt[1] = {0, 0, 0.5f};
  ScatteringTables& t = d.tables;
  t.resize(2);
  t.atn = {"X   ", "Y   "};
  t.formfa[0][8] = 10.0f;
  t.formfa[0][13] = 10.0f;
  t.formfa[1] = {11.77f, 4.76f, 7.36f, 0.31f, 3.52f, 15.35f, 2.30f, 76.88f, 1.04f, 4.0f, -2.11f, 3.98f, -2.72f, 2.0f};
  // Table numbers in fnr count from 1, so 2 selects formfa[1], the Gaussian table.
  d.atoms.fnr[2] = 2;
  d.atoms.bt[1] = {0.004f, 0.003f, 0.002f, 0.0005f, 0.0f, -0.0004f};
  d.atoms.afact[2] = 0.5f;
  return d;
}

TEST(ReflectionSums, EqualTheCalculatorWithEveryDispersion) {
  for (int ic : {1, 2}) {
    RunState d = two_table_crystal(ic);
    // Built once per setting, before any dispersion is set: the same stored sums must serve all
    // three dispersions, which enter only through the arguments of at().
    ReflectionSums sums(d.symmetry, d.atoms, d.tables);
    const std::vector<std::vector<float>> dispersions = {{0, 0, 0, 0}, {-4.9f, 0.3f, 2.9f, 0.04f}, {-12.0f, 0, 0.5f, 0}};
    const int hkl[][3] = {{1, 1, 1}, {2, -1, 3}, {0, 0, 1}, {0, 0, 2}, {-3, 5, 7}, {4, 0, 0}, {9, -9, 11}};
    for (const auto& disp : dispersions) {
      d.tables.fjs = {disp[0], disp[1]};
      d.tables.fj2s = {disp[2], disp[3]};
      // Constructed anew for each dispersion, after fjs and fj2s have been set, so the reference
      // values belong to the current f' and f''.
      StructureFactorCalculator calculator(d.symmetry, d.atoms, d.tables);
      for (const auto& r : hkl) {
        // sin(theta)/lambda is half the reciprocal vector's length, 1/(2d).
        const float stl = static_cast<float>(std::sqrt(reciprocal_length_sq(d.metric, r[0], r[1], r[2])) / 2);
        // From the second dispersion on, the reflection is already stored, and add must return its
        // existing index.
        const int i = sums.add(r[0], r[1], r[2], stl);
        const StructureFactor want = calculator.compute(r[0], r[1], r[2], stl);
        const StructureFactor got = sums.at(i, d.tables.fjs, d.tables.fj2s);
        SCOPED_TRACE(::testing::Message() << "ic " << ic << " f' " << disp[0] << " hkl " << r[0] << " " << r[1]
                                          << " " << r[2]);
        // The absolute term keeps a usable tolerance where the modulus vanishes, as a purely
        // relative bound would shrink to zero.
        EXPECT_NEAR(got.modulus, want.modulus, 1e-5f * want.modulus + 1e-5f);
        EXPECT_NEAR(got.imaginary, want.imaginary, 1e-5f * std::fabs(want.imaginary) + 1e-5f);
        // An extinct reflection has no meaningful phase. For 0 0 1 the operators' z and z + 1/2
        // differ by half a turn, so their terms cancel.
        if (want.modulus > 0.001f) {
          EXPECT_NEAR(got.phase, want.phase, 1e-5f);
        }
      }
    }
    // 21 calls of add, seven reflections under three dispersions, leave seven entries.
    EXPECT_EQ(sums.size(), 7u);  // each reflection once
  }
}

TEST(ReflectionSums, BeyondTheFitsIsAbsent) {
  RunState d = two_table_crystal(2);
  ReflectionSums sums(d.symmetry, d.atoms, d.tables);
  const std::vector<float> fp{0, 0}, fpp{1, 1};
  // The limit is inclusive: 6.01 gives exactly zero through a still usable index, while 6.0 is
  // summed. Here stl is passed by hand, not derived from hkl.
  EXPECT_EQ(sums.at(sums.add(80, 0, 0, 6.01f), fp, fpp).modulus, 0.0f);
  EXPECT_GT(sums.at(sums.add(1, 0, 0, 6.0f), fp, fpp).modulus, 0.0f);
}

}  // namespace
}  // namespace korva::testing
