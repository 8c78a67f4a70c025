// Built-in tables: the published rows and the consistency of all 230 space groups.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "crystal/tables/atom_table.h"
#include "crystal/tables/extinction_table.h"
#include "crystal/tables/spacegroup_table.h"
#include "crystal/tables/sphere_absorption_table.h"
#include "crystal/tables/victoreen_table.h"

namespace {

using namespace korva::tables;

// The table stores symbols filled with blanks to 30 characters. s may not be longer than that,
// since 30 - s.size() is unsigned and would wrap to a huge count.
std::string padded30(const std::string& s) { return s + std::string(30 - s.size(), ' '); }

// An operator as a coordinate triplet, e.g. "-y+1/4,x+3/4,z+1/4".
std::string triplet(const SymOp& op) {
  static const char* const kVar = "xyz";
  // The values are the floats nearest to the fractions and are compared with ==. A translation
  // that is off in the last bit, or not in this list, adds no text, so the triplet differs from
  // the expected one.
  static const struct { float v; const char* text; } kFractions[] = {
      {1.f / 6, "1/6"}, {0.25f, "1/4"}, {1.f / 3, "1/3"}, {0.5f, "1/2"},
      {2.f / 3, "2/3"}, {0.75f, "3/4"}, {5.f / 6, "5/6"}};
  std::string out;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) out += ',';
    std::string row;
    for (int j = 0; j < 3; ++j) {
      if (op.s[i][j] == 0) continue;
      // A plus sign is written only between terms: the row -1 1 0 becomes "-x+y" and 0 1 0 becomes
      // "y". Only the sign of a coefficient shows in the text; AllEntriesConsistent checks that
      // the values are 0, 1 or -1.
      if (op.s[i][j] < 0) row += '-';
      else if (!row.empty()) row += '+';
      row += kVar[j];
    }
    for (const auto& f : kFractions)
      if (op.t[i] == f.v) row += std::string("+") + f.text;
    out += row;
  }
  return out;
}

std::vector<std::string> triplets(const SpaceGroupEntry& e) {
  std::vector<std::string> out;
  // Only the first count operators of an entry are in use.
  for (int n = 0; n < e.count; ++n) out.push_back(triplet(e.ops[n]));
  return out;
}

// Expansion along the first row. The result is 1 for a proper rotation, such as -x,-y,z, and -1
// for a mirror or another improper operation, such as x,-y,z. With entries of 0 and +-1 the float
// arithmetic is exact, so the cast loses nothing.
int determinant(const SymOp& op) {
  const auto& s = op.s;
  return static_cast<int>(s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) -
                          s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) +
                          s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]));
}

TEST(TablesSpaceGroup, PublishedRows) {
  struct Case {
    int nr;
    const char* symbol;
    // centric is 2 when the inversion is implied and 1 when it is not; count covers the listed
    // operators only. P 1 21/c 1 thus has 2 operators for its 4 general positions.
    int count, centric;
    std::vector<std::string> ops;
  };
  const Case cases[] = {
      {2, "P -1", 1, 2, {"x,y,z"}},
      {14, "P 1 21/c 1", 2, 2, {"x,y,z", "-x,y+1/2,-z+1/2"}},
      {19, "P 21 21 21", 4, 1, {"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"}},
      {141, "I 41/a m d ; origin at centre", 8, 2,
       {"x,y,z", "-x+1/2,-y,z+1/2", "-y+1/4,x+3/4,z+1/4", "y+1/4,-x+1/4,z+3/4",
        "-x+1/2,y,-z+1/2", "x,-y,-z", "y+1/4,x+3/4,-z+1/4", "-y+1/4,-x+1/4,-z+3/4"}},
      {166, "R -3 m ; rhombohedral axes", 6, 2,
       {"x,y,z", "z,x,y", "y,z,x", "-y,-x,-z", "-x,-z,-y", "-z,-y,-x"}},
      {169, "P 61", 6, 1,
       {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6", "x-y,x,z+1/6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nr);
    // Groups are numbered from 1 and the array from 0.
    const auto& e = kSpaceGroups[c.nr - 1];
    EXPECT_EQ(std::string(e.symbol), padded30(c.symbol));
    EXPECT_EQ(e.count, c.count);
    EXPECT_EQ(e.centric, c.centric);
    // The vectors are compared element by element, so the order of the operators counts as well as
    // their content.
    EXPECT_EQ(triplets(e), c.ops);
  }
}

TEST(TablesSpaceGroup, FmMinus3mHoldsTheProperRotationsWithoutTranslations) {
  // Index 224 is group 225. The face-centring shifts do not appear among its operators, which is
  // why the translations below must all be zero.
  const auto& e = kSpaceGroups[224];
  EXPECT_EQ(std::string(e.symbol), padded30("F m -3 m"));
  ASSERT_EQ(e.count, 24);
  EXPECT_EQ(e.centric, 2);
  std::set<std::string> distinct;
  for (int n = 0; n < 24; ++n) {
    EXPECT_EQ(determinant(e.ops[n]), 1) << n;
    for (float t : e.ops[n].t) EXPECT_EQ(t, 0.f);
    distinct.insert(triplet(e.ops[n]));
  }
  // A set drops repeats, so 24 distinct triplets show that no rotation is stored twice.
  EXPECT_EQ(distinct.size(), 24u);
  EXPECT_EQ(triplet(e.ops[0]), "x,y,z");
}

TEST(TablesSpaceGroup, AllEntriesConsistent) {
  // Operator counts without centring and without an implied inversion, which is why 24 is the
  // largest even for cubic groups of order 48.
  const std::set<int> orders = {1, 2, 3, 4, 6, 8, 12, 24};
  int centric = 0;
  for (int nr = 1; nr <= 230; ++nr) {
    SCOPED_TRACE(nr);
    const auto& e = kSpaceGroups[nr - 1];
    const std::string symbol(e.symbol);
    EXPECT_EQ(symbol.size(), 30u);
    EXPECT_NE(std::string("PABCIFR").find(symbol[0]), std::string::npos);
    EXPECT_TRUE(orders.count(e.count));
    // Fatal, because the tally of centric groups and the determinant check below both rely on one
    // of these two values.
    ASSERT_TRUE(e.centric == 1 || e.centric == 2);
    if (e.centric == 2) ++centric;
    EXPECT_EQ(triplet(e.ops[0]), "x,y,z");
    for (int n = 0; n < e.count; ++n) {
      // With the inversion implied, of each operator and its inverted partner the proper rotation
      // is the one stored. Entries without it may hold mirrors with determinant -1, so they are
      // left out of this check.
      if (e.centric == 2) {
        EXPECT_EQ(determinant(e.ops[n]), 1) << n;
      }
      // Translations are kept reduced to one cell: 0 is allowed, 1 is not.
      for (float t : e.ops[n].t) EXPECT_TRUE(t >= 0.f && t < 1.f);
      for (const auto& row : e.ops[n].s)
        for (float s : row) EXPECT_TRUE(s == 0.f || s == 1.f || s == -1.f);
    }
  }
  // Of the 230 space groups, 92 are centrosymmetric.
  EXPECT_EQ(centric, 92);
  // The irregular blanks are part of the stored symbols, so a lookup or comparison by text has to
  // reproduce them.
  EXPECT_EQ(std::string(kSpaceGroups[191].symbol), padded30("P6/m c c"));
  EXPECT_EQ(std::string(kSpaceGroups[166].symbol), padded30("R -3 c ;rhombohedral axes"));
  EXPECT_EQ(std::string(kSpaceGroups[84].symbol), padded30("P 4/n   ; origin at centre"));
}

TEST(TablesSpaceGroup, TranslationsAreTheNearestFloats) {
  // Group 169, P 61, has thirds and sixths, which have no exact binary form. A shortened decimal
  // such as 0.3333 would fail here and would also go unrecognised in triplet().
  const auto& p61 = kSpaceGroups[168];
  EXPECT_EQ(p61.ops[1].t[2], 1.f / 3);
  EXPECT_EQ(p61.ops[2].t[2], 2.f / 3);
  EXPECT_EQ(p61.ops[4].t[2], 5.f / 6);
  EXPECT_EQ(p61.ops[5].t[2], 1.f / 6);
}

TEST(TablesAtoms, PublishedRows) {
  struct Case {
    const char* symbol;
    int z;
    // gauss holds four amplitude and width pairs and then the constant; disp holds f' and f'' for
    // Cu, Mo and Ag in turn. The amplitudes and constant of Fe add up to 25.9904, near its Z of
    // 26.
    float gauss[9], high[4], disp[6];
  };
  const Case cases[] = {
      {"C", 6, {2.31f, 20.8439f, 1.02f, 10.2075f, 1.5886f, 0.5687f, 0.865f, 51.6512f, 0.2156f},
       {1.7056f, -1.5676f, 1.1893f, -0.42715f},
       {0.0181f, 0.0091f, 0.0033f, 0.0016f, 0.0015f, 0.0009f}},
      {"Fe", 26, {11.7695f, 4.7611f, 7.3573f, 0.3072f, 3.5222f, 15.3535f, 2.3045f, 76.8805f, 1.0369f},
       {3.9979f, -2.1108f, 3.9817f, -2.7199f},
       {-1.1336f, 3.1974f, 0.3463f, 0.8444f, 0.2886f, 0.5448f}},
      {"Cu", 29, {13.338f, 3.5828f, 7.1676f, 0.247f, 5.6158f, 11.3966f, 1.6735f, 64.8126f, 1.191f},
       {3.7251f, -1.655f, 2.6029f, -1.4976f},
       {-1.9646f, 0.5888f, 0.3201f, 1.2651f, 0.324f, 0.8257f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    const AtomEntry* e = nullptr;
    for (const auto& a : kAtoms)
      if (std::string(a.symbol) == c.symbol) e = &a;
    // Fatal, since the checks below dereference the pointer.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->z, c.z);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(e->gauss[i], c.gauss[i]) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(e->high[i], c.high[i]) << i;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(e->disp[i], c.disp[i]) << i;
    EXPECT_EQ(e->s_lim, 2.0f);
  }
}

TEST(TablesAtoms, OrderLimitsAndHydrogen) {
  EXPECT_EQ(std::string(kAtoms.front().symbol), "H");
  // A fixed place in the middle of the table, together with both ends, reveals a row inserted,
  // lost or moved.
  EXPECT_EQ(std::string(kAtoms[58].symbol), "Ni2+");
  EXPECT_EQ(std::string(kAtoms.back().symbol), "Cf");
  std::set<std::string> seen;
  for (const auto& a : kAtoms) {
    // insert() reports false for a repeated symbol. Symbols must be unique because a lookup that
    // stops at the first match would never reach the second row.
    EXPECT_TRUE(seen.insert(a.symbol).second) << a.symbol;
    const std::string s = a.symbol;
    const bool low = s == "O1-" || s == "F1-" || s == "Sc3+" || s == "Ti2+" || s == "Ti3+" ||
                     s == "Ti4+" || s == "V3+";
    EXPECT_EQ(a.s_lim, low ? 1.5f : 2.0f) << s;
  }
  // There is no plain "Si" row; the silicon tests of the structure factor use "Siva".
  EXPECT_EQ(seen.count("Si"), 0u);
  for (int i : {0, 1}) {
    EXPECT_EQ(kAtoms[i].high[0], -100.f);
    EXPECT_EQ(kAtoms[i].high[1], 0.f);
  }
}

TEST(TablesVictoreen, PublishedRows) {
  struct Case {
    int z;
    float v[16];  // C1 D1 e1 ... C5 D5 e5 A
  };
  // Rows differ in how many of the five triples they fill: Z = 6 uses one and Z = 56 all five. Z =
  // 82 has zeros in the first triple and values after it, so a zero triple does not mark the end
  // of a row.
  const Case cases[] = {
      {1, {0.0127f, 4.66e-06f, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.00794f}},
      {6, {1.22f, 0.0142f, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12.011f}},
      {14, {18.2f, 1.1f, 6.7446f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 28.0855f}},
      {26, {126, 27.2f, 1.743f, 9.95f, 0.433f, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 55.847f}},
      {56, {1310, 1460, 0.3314f, 147, 37.3f, 2.0677f, 123, 24, 2.2044f, 56.3f, 7.86f, 2.3628f,
            19.2f, 1.72f, 10, 137.327f}},
      {82, {0, 0, 0, 570, 333, 0.7815f, 484, 244, 0.81507f, 287, 104, 0.9503f, 94.1f, 20, 3.226f,
            207.2f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.z);
    const auto& r = kVictoreen[c.z - 1];
    // The case lists C, D and e interleaved while the table keeps three separate arrays. For Z =
    // 26, i = 1 compares v[3] = 9.95, v[4] = 0.433 and v[5] = 10.
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(r.c[i], c.v[3 * i]) << i;
      EXPECT_EQ(r.d[i], c.v[3 * i + 1]) << i;
      EXPECT_EQ(r.e[i], c.v[3 * i + 2]) << i;
    }
    EXPECT_EQ(r.weight, c.v[15]);
  }
}

// Columns theta = 0, 15, 30, 45, 60, 75, 90 are grid columns 0, 3, 6, ..., 18.
constexpr int kTellingCols[7] = {0, 3, 6, 9, 12, 15, 18};

TEST(TablesSphereAbsorption, PublishedRows) {
  struct Case {
    int row;  // 0-based: mu R = 0.1 row up to 10.0, then 100 + (mu R - 10)/0.5
    float v[7];
  };
  // The step in mu R changes from 0.1 to 0.5 at row 100, so rows 100 and 101 test the join: 10.0
  // and 10.5. Row 143 is 10 + 43 x 0.5 = 31.5.
  const Case cases[] = {
      {0, {1, 1, 1, 1, 1, 1, 1}},
      {1, {1.161f, 1.161f, 1.16f, 1.159f, 1.158f, 1.157f, 1.156f}},
      {5, {2.076f, 2.065f, 2.034f, 1.99f, 1.945f, 1.91f, 1.895f}},
      {10, {4.124f, 4.031f, 3.792f, 3.505f, 3.25f, 3.073f, 3.008f}},
      {20, {14, 12.6f, 10.03f, 7.961f, 6.587f, 5.785f, 5.505f}},
      {50, {167.1f, 89.15f, 43.55f, 26.36f, 18.55f, 14.72f, 13.4f}},
      {100, {1333, 308.2f, 112.8f, 60.44f, 39.66f, 30.07f, 26.7f}},
      {101, {1544, 332.9f, 120, 63.91f, 41.79f, 31.61f, 28.03f}},
      {120, {10670, 837, 260.2f, 130.4f, 82.46f, 61, 53.35f}},
      {143, {41670, 1480, 432.5f, 211.4f, 131.8f, 96.63f, 84.01f}},
  };
  for (const auto& c : cases)
    for (int j = 0; j < 7; ++j)
      EXPECT_EQ(kSphereAbsorption[c.row][kTellingCols[j]], c.v[j]) << c.row << " " << j;
}

TEST(TablesExtinction, PublishedRows) {
  struct Case {
    int row;  // x = 0.1 row
    float v[7];
  };
  // The step in x is 0.1 throughout, so row 15 is x = 1.5 and row 300 is x = 30. The trend along
  // theta reverses: row 5 falls from 0.820 to 0.706, row 20 rises from 0.183 to 0.253, and row 11
  // dips to 0.382 in between, so code using the table cannot assume that a row is monotonic.
  const Case cases[] = {
      {0, {1, 1, 1, 1, 1, 1, 1}},
      {1, {0.992f, 0.992f, 0.991f, 0.989f, 0.988f, 0.987f, 0.986f}},
      {2, {0.969f, 0.967f, 0.963f, 0.956f, 0.948f, 0.942f, 0.939f}},
      {5, {0.820f, 0.813f, 0.793f, 0.763f, 0.734f, 0.713f, 0.706f}},
      {10, {0.470f, 0.460f, 0.438f, 0.424f, 0.421f, 0.421f, 0.421f}},
      {11, {0.409f, 0.401f, 0.385f, 0.382f, 0.388f, 0.393f, 0.395f}},
      {15, {0.244f, 0.246f, 0.264f, 0.292f, 0.308f, 0.314f, 0.316f}},
      {20, {0.183f, 0.192f, 0.217f, 0.230f, 0.241f, 0.250f, 0.253f}},
      {30, {0.125f, 0.129f, 0.142f, 0.160f, 0.172f, 0.182f, 0.185f}},
      {50, {0.074f, 0.079f, 0.090f, 0.101f, 0.112f, 0.120f, 0.123f}},
      {100, {0.038f, 0.040f, 0.046f, 0.054f, 0.061f, 0.067f, 0.070f}},
      {200, {0.019f, 0.020f, 0.024f, 0.029f, 0.034f, 0.037f, 0.039f}},
      {300, {0.012f, 0.014f, 0.016f, 0.020f, 0.023f, 0.026f, 0.028f}},
  };
  for (const auto& c : cases)
    for (int j = 0; j < 7; ++j)
      EXPECT_EQ(kExtinction[c.row][kTellingCols[j]], c.v[j]) << c.row << " " << j;
  EXPECT_EQ(kExtinction[3][0], 0.931f);  // x = 0.3, theta = 0
}

}  // namespace
