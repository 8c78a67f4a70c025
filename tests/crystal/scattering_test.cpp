// Scattering-factor tables: lookup, atoms per table, curves and F000.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "crystal/scattering.h"
#include "crystal/spacegroup.h"

namespace {

using korva::ScatteringTables;

// nf empty tables, sized as the deck reader sizes them.
ScatteringTables with_tables(int nf) {
  ScatteringTables t;
  t.resize(nf);
  return t;
}

// Fills the tables from the symbols as the deck reader does: Z, coefficients and, when the
// radiation has them, the tabulated f' f''. False when a symbol is missing.
bool look_up(ScatteringTables& t, const std::vector<std::string>& symbols, const std::string& radtype) {
  for (int jf = 0; jf < static_cast<int>(symbols.size()); ++jf) {
    const auto entry = korva::scattering_table_for(symbols[jf], radtype);
    if (!entry) return false;
    t.atn[jf] = symbols[jf];
    korva::set_scattering_table(t, jf, *entry);
  }
  return true;
}

TEST(ScatteringLookup, MatchIsExactAndCaseSensitive) {
  struct Case {
    const char* symbol;
    int z;
  };
  const Case cases[] = {{"Ni2+", 28}, {"ni2+", 0}, {"NI2+", 0}, {"Si  ", 0}, {"Siv ", 14},
                        {"C   ", 6},  {"Cf  ", 98}, {"H1- ", 1}, {" C  ", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    const auto entry = korva::scattering_table_for(c.symbol, "Cu");
    EXPECT_EQ(entry.has_value(), c.z != 0);
    if (entry) {
      EXPECT_EQ(entry->z, c.z);
    }
  }
  EXPECT_FALSE(korva::scattering_table_for("Xx  ", "Mo"));
}

TEST(ScatteringLookup, CoefficientsAndDispersionByRadiation) {
  struct Case {
    const char* radtype;
    float fp, fpp;  // expected f', f'' of Fe
  };
  const Case cases[] = {{"Cu", -1.1336f, 3.1974f}, {"Mo", 0.3463f, 0.8444f},
                        {"Ag", 0.2886f, 0.5448f},  {"dl", 0.25f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radtype);
    ScatteringTables d = with_tables(1);
    d.fjs[0] = 0.25f;  // as read from the deck line
    d.fj2s[0] = 0.0f;  // blank field
    EXPECT_TRUE(look_up(d, {"Fe  "}, c.radtype));
    EXPECT_EQ(korva::scattering_table_for("Fe  ", c.radtype)->dispersion.has_value(),
              std::string(c.radtype) != "dl");
    EXPECT_EQ(d.nor[0], 26);
    EXPECT_EQ(d.fjs[0], c.fp);
    EXPECT_EQ(d.fj2s[0], c.fpp);
    EXPECT_EQ(korva::dispersion_absent(d), c.fpp == 0);
    const std::array<float, 14> fe = {11.7695f, 4.7611f, 7.3573f, 0.3072f, 3.5222f,
                                      15.3535f, 2.3045f, 76.8805f, 1.0369f, 3.9979f,
                                      -2.1108f, 3.9817f, -2.7199f, 2.0f};
    EXPECT_EQ(d.formfa[0], fe);
  }
}

TEST(ScatteringFactor, GaussianBelowTheLimitHighAngleFromIt) {
  ScatteringTables d = with_tables(2);
  ASSERT_TRUE(look_up(d, {"O1- ", "O   "}, "Cu"));
  auto gauss = [&](int jf, double s) {
    const auto& f = d.formfa[jf];
    double v = f[8];
    for (int i = 0; i < 4; ++i) v += f[2 * i] * std::exp(-f[2 * i + 1] * s * s);
    return v;
  };
  auto high = [&](int jf, double s) {
    const auto& f = d.formfa[jf];
    return std::exp(f[9] + f[10] * s + f[11] * s * s / 10 + f[12] * s * s * s / 100);
  };
  struct Case {
    int jf;
    double s;
    bool high_angle;
  };
  const Case cases[] = {{0, 1.45, false}, {0, 1.5, true}, {0, 3.0, true},
                        {1, 1.5, false},  {1, 1.95, false}, {1, 2.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jf * 100 + c.s);
    const double expect = c.high_angle ? high(c.jf, c.s) : gauss(c.jf, c.s);
    EXPECT_DOUBLE_EQ(korva::scattering_factor(d, c.jf, c.s), expect);
  }
}

TEST(ScatteringCurves, CarbonAndHydrogenCurvesAndF000) {
  ScatteringTables d = with_tables(2);
  ASSERT_TRUE(look_up(d, {"C   ", "H   "}, "Cu"));
  d.anz = {4, 8};
  const float f000 = korva::fill_scattering_curves(d);
  EXPECT_NEAR(d.ff[0][0], 5.9992, 1e-4);
  // Hydrogen: f0 from s = 2.0 on rounds to 0.000, below it does not.
  for (int i = 0; i < 120; i += 2) {
    if (i >= 40) EXPECT_LT(d.ff[1][i], 0.0005f) << i;
    else EXPECT_GE(d.ff[1][i], 0.0005f) << i;
  }
  // F000 = 4 x 5.9992 (C) + 8 x f0_H(0).
  const double f0_h = d.ff[1][0];
  EXPECT_NEAR(f0_h, 0.493002 + 0.322912 + 0.140191 + 0.04081 + 0.003038, 1e-5);
  EXPECT_NEAR(f000, 4 * 5.9992 + 8 * f0_h, 1e-4);
  // The curve keeps all 120 points, not only the printed ones.
  EXPECT_FLOAT_EQ(d.ff[0][1], static_cast<float>(korva::scattering_factor(d, 0, 0.05)));
  EXPECT_FLOAT_EQ(d.ff[0][119], static_cast<float>(korva::scattering_factor(d, 0, 5.95)));
}

TEST(ScatteringCount, AtomsPerTable) {
  ScatteringTables d = with_tables(2);
  const korva::Symmetry p21c = korva::select_space_group(14);  // P 1 21/c 1: ns = 2, ic = 1
  korva::AtomSites atoms;
  atoms.fnr = {1, 2, 1, 3, 0, 1.5f};
  atoms.afact = {0.5f, 1, 1, 1, 1, 1};
  for (int atom = 0; atom < 6; ++atom) korva::count_atom(d, atoms, atom, p21c);
  EXPECT_EQ(d.anz[0], 2.0f + 4.0f);  // afact 0.5 adds 2, a general position adds 4
  EXPECT_EQ(d.anz[1], 4.0f);
  // Table numbers 3, 0 and 1.5 name no table and count nowhere.

  ScatteringTables f = with_tables(1);
  const korva::Symmetry fm3m = korva::select_space_group(225);  // F m -3 m: 4 x 24 x 2 / 1
  korva::AtomSites one;
  one.fnr = {1};
  one.afact = {1.0f / 48};
  korva::count_atom(f, one, 0, fm3m);
  EXPECT_FLOAT_EQ(f.anz[0], 4.0f);
}

}  // namespace
