// Linear absorption coefficient and density from the Victoreen records, and from Im F(000).
#include "crystal/absorption.h"

#include <gtest/gtest.h>

#include <string>

#include "crystal/structure_factor.h"
#include "textio/write.h"

namespace korva {
namespace {

constexpr float kCuKa1 = 1.540598f, kMoKa1 = 0.7093f;

// Cell content only: one table per element with its atom count.
struct Content {
  ScatteringTables t;
  void add(int z, float count, float fpp = 0.0f) {
    t.atn.push_back("El" + std::to_string(z));
    t.nor.push_back(z);
    t.anz.push_back(count);
    t.fj2s.push_back(fpp);
  }
};

// Expected values worked by hand: mu/rho = C l^3 - D l^4 + sigma Z / A with the Klein-Nishina
// sigma of the wavelength, mu = mu/rho x density.
TEST(Absorption, VictoreenMuAndDensityOfElements) {
  struct Case {
    const char* name;
    int z;
    float count, lambda, vol, mu, density;
  };
  const float si = 5.4307f * 5.4307f * 5.4307f, fe = 2.8665f * 2.8665f * 2.8665f;
  const Case cases[] = {
      // sigma(Cu) = 0.388477: 18.2 l^3 - 1.1 l^4 + 0.388477 x 14 / 28.0855 = 60.5458 cm^2/g
      {"Si, Cu, region 1", 14, 8, kCuKa1, si, 141.028f, 2.32929f},
      // 126 l^3 - 27.2 l^4 + sigma 26 / 55.847 = 38.2536 cm^2/g
      {"Fe, Mo, region 1", 26, 2, kMoKa1, fe, 301.206f, 7.87394f},
      // 9.95 l^3 - 0.433 l^4 + sigma 26 / 55.847 = 62.7860 cm^2/g
      {"Fe, 1.9 Angstrom, region 2", 26, 2, 1.9f, fe, 494.374f, 7.87394f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Content x;
    x.add(c.z, c.count);
    const LinearAbsorption a = linear_absorption(x.t, c.lambda, c.vol);
    EXPECT_NEAR(a.mu, c.mu, 2e-5 * c.mu);
    EXPECT_NEAR(a.density, c.density, 1e-5 * c.density);
    EXPECT_TRUE(a.gaps.empty());
  }
}

TEST(Absorption, SiliconDensityIsTwoPointThreeThree) {
  Content x;
  x.add(14, 8);
  const LinearAbsorption a = linear_absorption(x.t, kCuKa1, 5.4307f * 5.4307f * 5.4307f);
  EXPECT_EQ(textio::format_fixed(a.density, 10, 2), "      2.33");
}

TEST(Absorption, ElementsWithoutCoefficientGiveAGapAndMuOne) {
  struct Case {
    const char* name;
    int z;
    float lambda;
    AbsorptionGap::Reason reason;
  };
  const Case cases[] = {
      {"beyond the 83 records", 92, kCuKa1, AbsorptionGap::Reason::NoRecord},
      {"exactly on the K edge of Fe", 26, 1.743f, AbsorptionGap::Reason::WavelengthOutside},
      {"beyond the last limit of Fe", 26, 12.0f, AbsorptionGap::Reason::WavelengthOutside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Content x;
    x.add(1, 8);  // hydrogen has a region up to 100 Angstrom
    x.add(c.z, 1);
    const LinearAbsorption a = linear_absorption(x.t, c.lambda, 160.0f);
    EXPECT_EQ(a.mu, 1.0f);
    ASSERT_EQ(a.gaps.size(), 1u);
    EXPECT_EQ(a.gaps[0].z, c.z);
    EXPECT_EQ(a.gaps[0].reason, c.reason);
    EXPECT_EQ(a.gaps[0].symbol, symbol4(x.t.atn[1]));
    EXPECT_EQ(a.gaps[0].lambda, c.lambda);
  }
}

TEST(Absorption, ElementAbove83HasNoWeightInTheDensity) {
  Content x;
  x.add(14, 8);
  x.add(92, 4);
  const LinearAbsorption a = linear_absorption(x.t, kCuKa1, 5.4307f * 5.4307f * 5.4307f);
  EXPECT_NEAR(a.density, 2.32929f, 1e-4);
}

// Silicon in P -1 (4 atoms + inversion partners) with Cu f' f'' for the dispersion value.
struct SiliconCell {
  float vol = 5.4307f * 5.4307f * 5.4307f;
  float relam = kCuKa1 * 2.817938f * 1000.0f / vol;  // cm^-1 per electron
  ScatteringTables tables;
  AtomSites atoms;
  Symmetry symmetry;

  explicit SiliconCell(float fpp) {
    add_table(14, 8, 0.2541f, fpp);
    symmetry.ns = 1;
    symmetry.ic = 1;
    symmetry.symr[0] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (float x : {0.125f, 0.375f}) {
      add_atom({x, x, x});
      add_atom({x, x + 0.5f, x + 0.5f});
    }
  }
  void add_table(int z, float anz, float fp, float fpp) {
    tables.atn.push_back("Si  ");
    tables.nor.push_back(z);
    tables.anz.push_back(anz);
    tables.fjs.push_back(fp);
    tables.fj2s.push_back(fpp);
    tables.formfa.push_back({6.2915f, 2.4386f, 3.0353f, 32.3337f, 1.9891f, 0.6785f, 1.541f, 81.6937f,
                             1.1407f, 0.6594f, -0.0861f, -0.7493f, 0.48096f, 2.0f});
  }
  void add_atom(std::array<float, 3> x) {
    atoms.fnr.push_back(1);
    atoms.afact.push_back(1);
    atoms.xa.push_back(x);
    atoms.bt.push_back({});
  }
  LinearAbsorption victoreen() const { return linear_absorption(tables, kCuKa1, vol); }
  // mu from Im F(000), as the run driver takes it when every table has f''.
  float from_dispersion() const {
    StructureFactorCalculator calculator(symmetry, atoms, tables);
    return dispersion_absorption(relam, calculator.compute(0, 0, 0, 0.0f).imaginary);
  }
};

TEST(Absorption, DispersionReplacesMuByImaginaryF000) {
  const SiliconCell si(0.3302f);
  const LinearAbsorption a = si.victoreen();
  EXPECT_NEAR(a.mu, 141.028f, 0.01f);
  EXPECT_NEAR(a.density, 2.329f, 5e-4f);
  EXPECT_FALSE(dispersion_absent(si.tables));
  // Im F(000) = 8 x 0.3302; mu = 2 relam Im F(000), relam = lambda x 2.817938 x 1000 / V
  EXPECT_NEAR(si.from_dispersion(), 143.202f, 0.01f);
}

TEST(Absorption, WithoutDispersionVictoreenMuIsKept) {
  const SiliconCell si(0.0f);  // f'' = 0, as for hydrogen with Cu radiation
  EXPECT_TRUE(dispersion_absent(si.tables));
  EXPECT_NEAR(si.victoreen().mu, 141.028f, 0.01f);
}

TEST(Absorption, HydrogenWithCuRadiationHasNoDispersionValue) {
  SiliconCell si(0.3302f);
  si.add_table(1, 4, 0.0f, 0.0f);  // f''(H) for Cu in the atom table
  EXPECT_TRUE(dispersion_absent(si.tables));
  EXPECT_GT(si.victoreen().mu, 141.0f);
}

TEST(Absorption, UraniumGivesMuOneThenTheDispersionValue) {
  SiliconCell si(0.3302f);
  si.add_table(92, 0, -4.0f, 9.0f);  // table present, no atom of it
  const LinearAbsorption a = si.victoreen();
  ASSERT_EQ(a.gaps.size(), 1u);
  EXPECT_EQ(a.gaps[0].z, 92);
  EXPECT_EQ(a.mu, 1.0f);
  EXPECT_FALSE(dispersion_absent(si.tables));
  EXPECT_NEAR(si.from_dispersion(), 143.202f, 0.01f);
}

}  // namespace
}  // namespace korva
