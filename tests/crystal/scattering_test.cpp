// Scattering-factor tables: lookup, atoms per table, curves, the printed block and F000.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/scattering.h"
#include "crystal/spacegroup.h"
#include "run/deck.h"

#include "../text_lines.h"

namespace {

using korva::intensity_data;

std::vector<std::string> lines_of(const std::string& text) {
  return korva::testing::split_lines(text);
}

// A run state with nf tables, sized as the deck reader sizes it.
intensity_data with_tables(int nf, const std::string& radtype) {
  intensity_data d;
  d.nf = nf;
  d.radtype = radtype;
  EXPECT_TRUE(korva::size_crystal_arrays(d));
  return d;
}

// Looks up the symbols as the deck reader does and returns the message text.
std::string look_up(intensity_data& d, const std::vector<std::string>& symbols) {
  korva::textio::StringOutput out;
  for (int jf = 0; jf < static_cast<int>(symbols.size()); ++jf) {
    d.atn[jf] = symbols[jf];
    d.nor[jf] = korva::upform(d, symbols[jf], jf, out);
  }
  return out.text();
}

TEST(ScatteringUpform, MatchIsExactAndCaseSensitive) {
  struct Case {
    const char* symbol;
    int z;
  };
  const Case cases[] = {{"Ni2+", 28}, {"ni2+", 0}, {"NI2+", 0}, {"Si  ", 0}, {"Siv ", 14},
                        {"C   ", 6},  {"Cf  ", 98}, {"H1- ", 1}, {" C  ", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    intensity_data d = with_tables(1, "Cu");
    korva::textio::StringOutput out;
    EXPECT_EQ(korva::upform(d, c.symbol, 0, out), c.z);
    EXPECT_EQ(d.ierr, c.z == 0 ? 1 : 0);
    EXPECT_EQ(out.text().empty(), c.z != 0);
  }
}

TEST(ScatteringUpform, MissingSymbolMessage) {
  intensity_data d = with_tables(1, "Mo");
  korva::textio::StringOutput out;
  EXPECT_EQ(korva::upform(d, "Xx  ", 0, out), 0);
  EXPECT_EQ(d.ierr, 1);
  EXPECT_EQ(out.text(),
            " The chemical symbol: Xx   does not correspond to an atom/ion name\n"
            " given in the Table 6.1.1.4 of the International Tables for Crystallography,\n"
            " Vol. C, p. 500 - 502\n");
}

TEST(ScatteringUpform, CoefficientsAndDispersionByRadiation) {
  struct Case {
    const char* radtype;
    float fp, fpp;  // expected f', f'' of Fe
  };
  const Case cases[] = {{"Cu", -1.1336f, 3.1974f}, {"Mo", 0.3463f, 0.8444f},
                        {"Ag", 0.2886f, 0.5448f},  {"dl", 0.25f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radtype);
    intensity_data d = with_tables(1, c.radtype);
    d.fjs[0] = 0.25f;  // as read from the deck line
    d.fj2s[0] = 0.0f;  // blank field
    EXPECT_EQ(look_up(d, {"Fe  "}), "");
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
  intensity_data d = with_tables(2, "Cu");
  look_up(d, {"O1- ", "O   "});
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

TEST(ScatteringBlock, CarbonAndHydrogenCurvesAndF000) {
  intensity_data d = with_tables(2, "Cu");
  EXPECT_EQ(look_up(d, {"C   ", "H   "}), "");
  d.anz = {4, 8};
  korva::textio::StringOutput out;
  korva::write_scattering_block(d, out);
  const std::vector<std::string> lines = lines_of(out.text());

  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2],
            " Scattering factor tables: Int. Tables for Crystallography, Vol. C, 219 - 222, 500 - 503");
  // Each table: blank, name line, blank, f' line, blank, heading, blank, six lines of values.
  ASSERT_EQ(lines.size(), 3u + 2 * 13 + 2);
  const std::vector<std::string> carbon_head = {
      "", " C   :  4 atoms with atomic number  6", "", " f':  0.0181     f'':  0.0091", "",
      " f : (sin(theta)/lambda = 0., 0.1, 0.2, ... 5.9)", ""};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 10), carbon_head);
  EXPECT_EQ(lines[10].substr(0, 7), "  5.999");
  for (int i = 10; i < 16; ++i) EXPECT_EQ(lines[i].size(), 70u) << i;
  EXPECT_EQ(lines[17], " H   :  8 atoms with atomic number  1");
  EXPECT_EQ(lines[19], " f':  0.0000     f'':  0.0000");
  // Hydrogen: the printed values from s = 2.0 on (value 21 onward) are 0.000.
  const std::string h_values = lines[23] + lines[24] + lines[25] + lines[26] + lines[27] + lines[28];
  for (int v = 0; v < 60; ++v) {
    const std::string field = h_values.substr(7 * v, 7);
    if (v >= 20) EXPECT_EQ(field, "  0.000") << v;
    else EXPECT_NE(field, "  0.000") << v;
  }
  // F000 = 4 x 5.9992 (C) + 8 x f0_H(0).
  const double f0_h = d.ff[1][0];
  EXPECT_NEAR(f0_h, 0.493002 + 0.322912 + 0.140191 + 0.04081 + 0.003038, 1e-5);
  EXPECT_NEAR(d.f000, 4 * 5.9992 + 8 * f0_h, 1e-4);
  EXPECT_EQ(lines[29], "");
  char f000[16];
  std::snprintf(f000, sizeof f000, "%8.2f", d.f000);
  EXPECT_EQ(lines[30], std::string(" F000:") + f000);
  // The curve keeps all 120 points, not only the printed ones.
  EXPECT_FLOAT_EQ(d.ff[0][1], static_cast<float>(korva::scattering_factor(d, 0, 0.05)));
  EXPECT_FLOAT_EQ(d.ff[0][119], static_cast<float>(korva::scattering_factor(d, 0, 5.95)));
}

TEST(ScatteringCount, AtomsPerTable) {
  intensity_data d = with_tables(2, "Cu");
  korva::textio::StringOutput out;
  std::string lattype;
  korva::raumgr(d, 14, lattype, out);  // P 1 21/c 1: ns = 2, ic = 1
  d.latmult = korva::lattice_multiplicity(lattype[0]);
  d.fnr = {1, 2, 1, 3, 0, 1.5f};
  d.afact = {0.5f, 1, 1, 1, 1, 1};
  for (int atom = 0; atom < 6; ++atom) korva::count_atom(d, atom);
  EXPECT_EQ(d.anz[0], 2.0f + 4.0f);  // afact 0.5 adds 2, a general position adds 4
  EXPECT_EQ(d.anz[1], 4.0f);
  // Table numbers 3, 0 and 1.5 name no table and count nowhere.

  intensity_data f = with_tables(1, "Cu");
  korva::raumgr(f, 225, lattype, out);  // F m -3 m: 4 x 24 x 2 / 1
  f.latmult = korva::lattice_multiplicity(lattype[0]);
  f.fnr = {1};
  f.afact = {1.0f / 48};
  korva::count_atom(f, 0);
  EXPECT_FLOAT_EQ(f.anz[0], 4.0f);
}

}  // namespace
