// Linear absorption coefficient and density from the Victoreen records, and the absorption block.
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
  intensity_data d;
  void add(int z, float count, float fpp = 0.0f) {
    d.nor.push_back(z);
    d.anz.push_back(count);
    d.fj2s.push_back(fpp);
    d.nf = static_cast<int>(d.nor.size());
  }
};

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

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
    textio::StringOutput out;
    float mu = 0, density = 0;
    mue(x.d, c.lambda, c.vol, mu, x.d.nf, density, out);
    EXPECT_NEAR(mu, c.mu, 2e-5 * c.mu);
    EXPECT_NEAR(density, c.density, 1e-5 * c.density);
    EXPECT_EQ(out.text(), "");
  }
}

TEST(Absorption, SiliconDensityIsTwoPointThreeThree) {
  Content x;
  x.add(14, 8);
  textio::StringOutput out;
  float mu = 0, density = 0;
  mue(x.d, kCuKa1, 5.4307f * 5.4307f * 5.4307f, mu, 1, density, out);
  EXPECT_EQ(textio::format_fixed(density, 10, 2), "      2.33");
}

TEST(Absorption, ElementsWithoutCoefficientGiveMessageAndMuOne) {
  struct Case {
    const char* name;
    int z;
    float lambda;
  };
  const Case cases[] = {
      {"beyond the 83 records", 92, kCuKa1},
      {"exactly on the K edge of Fe", 26, 1.743f},
      {"beyond the last limit of Fe", 26, 12.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Content x;
    x.add(1, 8);  // hydrogen has a region up to 100 Angstrom
    x.add(c.z, 1);
    textio::StringOutput out;
    float mu = 0, density = 0;
    mue(x.d, c.lambda, 160.0f, mu, x.d.nf, density, out);
    EXPECT_EQ(mu, 1.0f);
    EXPECT_EQ(out.text(), " The linear absorption coefficient cannot be calculated for the atomic number " +
                              textio::format_int(c.z, 3) + "\n");
  }
}

TEST(Absorption, ElementAbove83HasNoWeightInTheDensity) {
  Content x;
  x.add(14, 8);
  x.add(92, 4);
  textio::StringOutput out;
  float mu = 0, density = 0;
  const float vol = 5.4307f * 5.4307f * 5.4307f;
  mue(x.d, kCuKa1, vol, mu, x.d.nf, density, out);
  EXPECT_NEAR(density, 2.32929f, 1e-4);
}

// Silicon in P -1 (4 atoms + inversion partners) with Cu f' f'' for the dispersion line.
void silicon_cell(intensity_data& d, float fpp) {
  d.alam1 = kCuKa1;
  d.a = 5.4307f;
  d.vol = d.a * d.a * d.a;
  d.relam = d.alam1 * 2.817938f * 1000.0f / d.vol;
  d.rkugel = 0.01f;  // cm
  d.nf = 1;
  d.nor = {14};
  d.anz = {8};
  d.fjs = {0.2541f};
  d.fj2s = {fpp};
  d.formfa = {{6.2915f, 2.4386f, 3.0353f, 32.3337f, 1.9891f, 0.6785f, 1.541f, 81.6937f, 1.1407f,
               0.6594f, -0.0861f, -0.7493f, 0.48096f, 2.0f}};
  d.ns = 1;
  d.ic = 1;
  d.symr[0] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  for (float x : {0.125f, 0.375f}) {
    d.fnr.push_back(1);
    d.afact.push_back(1);
    d.xa.push_back({x, x, x});
    d.bt.push_back({});
    d.fnr.push_back(1);
    d.afact.push_back(1);
    d.xa.push_back({x, x + 0.5f, x + 0.5f});
    d.bt.push_back({});
  }
  d.na = 4;
  prepare_structure_factor(d);
}

TEST(Absorption, BlockWithDispersionReplacesMuByImaginaryF000) {
  intensity_data d;
  silicon_cell(d, 0.3302f);
  textio::StringOutput out;
  absorption_block(d, out);
  // Im F(000) = 8 x 0.3302; mu = 2 relam Im F(000), relam = lambda x 2.817938 x 1000 / V
  EXPECT_NEAR(d.mu, 143.202f, 0.01f);
  EXPECT_NEAR(d.muer, 1.43202f, 1e-4f);
  EXPECT_EQ(out.text(),
            "\n\n"
            " Density                                               :     2.329 g/cm -3\n"
            " Linear absorption coefficient (I.T., 1962, III, 157ff):   141.028 cm -1\n"
            " Linear absorption coefficient (dispersion correction) :   143.202 cm -1\n"
            "\n\n");
}

TEST(Absorption, BlockWithoutDispersionKeepsVictoreenMu) {
  intensity_data d;  // f'' = 0, as for hydrogen with Cu radiation
  silicon_cell(d, 0.0f);
  textio::StringOutput out;
  absorption_block(d, out);
  EXPECT_NEAR(d.mu, 141.028f, 0.01f);
  EXPECT_EQ(count_of(out.text(), "dispersion correction"), 0);
}

TEST(Absorption, HydrogenWithCuRadiationWritesNoDispersionLine) {
  intensity_data d;
  silicon_cell(d, 0.3302f);
  d.nf = 2;
  d.nor.push_back(1);
  d.anz.push_back(4);
  d.fjs.push_back(0.0f);
  d.fj2s.push_back(0.0f);  // f''(H) for Cu in the atom table
  d.formfa.push_back(d.formfa[0]);
  prepare_structure_factor(d);
  textio::StringOutput out;
  absorption_block(d, out);
  EXPECT_EQ(count_of(out.text(), "dispersion correction"), 0);
  EXPECT_GT(d.mu, 141.0f);
}

TEST(Absorption, UraniumGivesMuOneThenTheDispersionValue) {
  intensity_data d;
  silicon_cell(d, 0.3302f);
  d.nf = 2;
  d.nor.push_back(92);
  d.anz.push_back(0);  // table present, no atom of it
  d.fjs.push_back(-4.0f);
  d.fj2s.push_back(9.0f);
  d.formfa.push_back(d.formfa[0]);
  prepare_structure_factor(d);
  textio::StringOutput out;
  absorption_block(d, out);
  const std::string& t = out.text();
  EXPECT_NE(t.find(" The linear absorption coefficient cannot be calculated for the atomic number  92\n"),
            std::string::npos);
  EXPECT_NE(t.find(" Linear absorption coefficient (I.T., 1962, III, 157ff):     1.000 cm -1\n"),
            std::string::npos);
  EXPECT_NE(t.find(" Linear absorption coefficient (dispersion correction) :   143.202 cm -1\n"),
            std::string::npos);
  EXPECT_NEAR(d.mu, 143.202f, 0.01f);
}

TEST(Absorption, WarningAboveTableRangeIsWrittenOncePerRun) {
  intensity_data d;
  silicon_cell(d, 0.0f);
  d.rkugel = 0.3f;  // mue*radius = 42.3
  textio::StringOutput out;
  absorption_block(d, out);
  absorption_block(d, out);
  EXPECT_GT(d.muer, 31.5f);
  EXPECT_EQ(count_of(out.text(), " mue*radius is greater than 31.5,\n"
                                 " the absorption factor cannot be calculated\n"
                                 " the absorption factor is set to 1.\n"),
            1);
  EXPECT_TRUE(d.absorption_warned);
}

}  // namespace
}  // namespace korva
