// Cell metric, reciprocal lengths and the centring expansion of the atom list.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "crystal/lattice.h"

namespace {

using korva::AtomSites;
using korva::CellMetric;

CellMetric cell(float a, float b, float c, float alpha, float beta, float gamma) {
  return korva::cell_metric(korva::Cell{a, b, c, alpha, beta, gamma});
}

TEST(LatticeMetric, CubicCell) {
  const CellMetric d = cell(5, 5, 5, 90, 90, 90);
  EXPECT_NEAR(d.vol, 125.0, 1e-4);
  // The reciprocal volume is 1 / 125 = 0.008 and the reciprocal edges are 1 / 5, without a factor
  // of 2 pi.
  EXPECT_NEAR(d.rvol, 0.008, 1e-8);
  EXPECT_NEAR(d.astar, 0.2, 1e-7);
  EXPECT_NEAR(d.cstar, 0.2, 1e-7);
  EXPECT_NEAR(d.alstar, 90.0, 1e-3);
  EXPECT_NEAR(d.gastar, 90.0, 1e-3);
}

// With alpha and beta at 90 degrees the reciprocal gamma is the supplement of the direct one, 180
// - 120 = 60.
TEST(LatticeMetric, HexagonalReciprocalAngle) {
  const CellMetric d = cell(3, 3, 5, 90, 90, 120);
  EXPECT_NEAR(d.gastar, 60.0, 1e-3);
  EXPECT_NEAR(d.vol, 9 * 5 * std::sin(120 * 0.0174533), 1e-4);
  EXPECT_NEAR(d.alstar, 90.0, 1e-3);
}

// |d*|^2 must equal h G^-1 h with G the direct metric tensor, for any cell.
TEST(LatticeMetric, ReciprocalLengthMatchesTheInverseMetric) {
  // Three unequal edges and three oblique angles keep every off-diagonal term of the metric
  // nonzero, so a swapped angle or a lost cross term shows up here, though not in the cubic cell.
  const float a = 5.1f, b = 6.3f, c = 7.7f, al = 81, be = 97, ga = 104;
  const CellMetric d = cell(a, b, c, al, be, ga);
  const double r = 0.0174533;
  const double ca = std::cos(al * r), cb = std::cos(be * r), cg = std::cos(ga * r);
  const double g[3][3] = {{a * a, a * b * cg, a * c * cb},
                          {a * b * cg, b * b, b * c * ca},
                          {a * c * cb, b * c * ca, c * c}};
  const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                     g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                     g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  // The determinant of the metric tensor is the squared cell volume, hence the root.
  EXPECT_NEAR(std::sqrt(det), d.vol, 1e-3);
  double inv[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Taking the indices cyclically gives each cofactor its sign without a separate factor, and
      // deriving the rows from j and the columns from i gives the transpose that an inverse needs.
      // For i = 0, j = 1 the term is g[2][1] g[0][2] - g[2][2] g[0][1].
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      inv[i][j] = (g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1]) / det;
    }
  const int hkl[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, -2, 3}, {-4, 1, 2}};
  for (const auto& h : hkl) {
    double q = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) q += h[i] * inv[i][j] * h[j];
    // The tolerance is relative because q differs in size from one reflection to the next.
    EXPECT_NEAR(korva::reciprocal_length_sq(d, h[0], h[1], h[2]), q, 1e-6 * q)
        << h[0] << h[1] << h[2];
  }
}

// The 200 reflection of the 5 Angstrom cube: sin(theta)/lambda = |d*| / 2 = 0.2, d = 2.5.
TEST(LatticeMetric, PrimaryReflection) {
  const double dstar = std::sqrt(korva::reciprocal_length_sq(cell(5, 5, 5, 90, 90, 90), 2, 0, 0));
  EXPECT_NEAR(dstar / 2, 0.2, 1e-6);
  EXPECT_NEAR(1 / dstar, 2.5, 1e-5);
}

// Two atoms; with room for eight as the deck reader reserves it, or for exactly two.
AtomSites two_atoms(std::size_t room) {
  AtomSites d;
  // With room for two, the arrays have to grow while their first entries are still the source of
  // the copies, so a reference held across that growth would dangle. With room for eight, nothing
  // is reallocated.
  d.fnr.reserve(room), d.afact.reserve(room), d.xa.reserve(room), d.bt.reserve(room);
  d.fnr.assign(2, 0), d.afact.assign(2, 0), d.xa.assign(2, {}), d.bt.assign(2, {});
  d.fnr[0] = 1, d.fnr[1] = 2;
  d.afact[0] = 1, d.afact[1] = 0.5f;
  d.xa[0] = {0.1f, 0.2f, 0.8f};
  d.xa[1] = {0.0f, 0.0f, 0.0f};
  // The two atoms differ in every factor set here, so a copy that took its values from the wrong
  // atom would be noticed.
  d.bt[0] = {1, 2, 3, 4, 5, 6};
  d.bt[1] = {6, 5, 4, 3, 2, 1};
  return d;
}

TEST(LatticeCentring, FaceCentredExpandsTwoAtomsToEightInOrder) {
  for (std::size_t room : {8u, 2u}) {  // also when the arrays hold only the input atoms
    SCOPED_TRACE(room);
    AtomSites d = two_atoms(room);
    korva::expand_centring(d, 'F');
    ASSERT_EQ(d.count(), 8);
    const std::array<float, 3> shift[4] = {{0, 0, 0}, {0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}};
    for (int copy = 0; copy < 4; ++copy)
      for (int i = 0; i < 2; ++i) {
        // Copies are appended in whole blocks, not atom by atom: index 5 is the second atom moved
        // by the third shift, (0.5, 0, 0.5).
        const int n = 2 * copy + i;
        EXPECT_EQ(d.fnr[n], d.fnr[i]) << n;
        EXPECT_EQ(d.afact[n], d.afact[i]) << n;
        EXPECT_EQ(d.bt[n], d.bt[i]) << n;
        // Exact comparison works because the expected value is the same single float addition;
        // wrapping the coordinate into the cell would break it.
        for (int j = 0; j < 3; ++j) EXPECT_EQ(d.xa[n][j], d.xa[i][j] + shift[copy][j]) << n;
      }
    EXPECT_FLOAT_EQ(d.xa[4][2], 1.3f);  // not reduced into 0..1
  }
}

TEST(LatticeCentring, OtherLetters) {
  struct Case {
    const char* lattype;
    int na;
    std::array<float, 3> shift;
  };
  // Only the first character reaches the function, so the long R text counts as plain R, which
  // adds no atoms, just like P.
  const Case cases[] = {{"I", 4, {0.5f, 0.5f, 0.5f}}, {"A", 4, {0, 0.5f, 0.5f}},
                        {"B", 4, {0.5f, 0, 0.5f}},    {"C", 4, {0.5f, 0.5f, 0}},
                        {"P", 2, {}},                 {"R -3 m ; rhombohedral axes", 2, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lattype);
    AtomSites d = two_atoms(8);
    korva::expand_centring(d, c.lattype[0]);
    ASSERT_EQ(d.count(), c.na);
    EXPECT_EQ(d.xa[0], (std::array<float, 3>{0.1f, 0.2f, 0.8f}));
    // Entries 2 and 3 exist only when the letter doubled the list, so P and R must not get here.
    if (c.na == 4) {
      for (int j = 0; j < 3; ++j) EXPECT_EQ(d.xa[2][j], d.xa[0][j] + c.shift[j]);
      EXPECT_EQ(d.fnr[3], 2.f);
    }
  }
}

}  // namespace
