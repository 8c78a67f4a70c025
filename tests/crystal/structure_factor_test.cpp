// Structure factors of known structures against an independent calculation, absences and
// the phase convention.
#include "crystal/structure_factor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/spacegroup.h"
#include "crystal/tables/atom_table.h"

namespace korva {
namespace {

// Dispersion columns of the atom table.
enum Radiation { kCu = 0, kMo = 2, kAg = 4 };

// The symbol must match exactly, charge included, so "Fe" and "Fe3+" are different entries. A miss
// records a non-fatal failure and still returns the first entry, because a reference has to be
// returned; the test then runs on with that entry's numbers.
const tables::AtomEntry& atom_entry(const char* symbol) {
  for (const auto& e : tables::kAtoms)
    if (std::strcmp(e.symbol, symbol) == 0) return e;
  ADD_FAILURE() << "no table entry " << symbol;
  return tables::kAtoms[0];
}

// A crystal assembled field by field, as the deck reader and the set-up would leave it.
struct Crystal {
  ScatteringTables tables;
  AtomSites atoms;
  Symmetry symmetry;

  // Scattering-factor table from the built-in atom table, with f' f'' given.
  void add_table(const char* symbol, float fp, float fpp) {
    const auto& e = atom_entry(symbol);
    // The flat row holds gauss in 0 to 8, high in 9 to 12 and s_lim in 13; the braces zero
    // anything kFormCoefficients leaves beyond that.
    std::array<float, kFormCoefficients> c{};
    for (int i = 0; i < 9; ++i) c[i] = e.gauss[i];
    for (int i = 0; i < 4; ++i) c[9 + i] = e.high[i];
    c[13] = e.s_lim;
    // These vectors are parallel, so one table must push to each of them. Atoms name a table by
    // its 1-based place in this order: the first add_table call makes number 1.
    tables.formfa.push_back(c);
    tables.atn.push_back(symbol4(symbol));
    tables.fjs.push_back(fp);
    tables.fj2s.push_back(fpp);
    tables.nor.push_back(e.z);
    tables.anz.push_back(0);
  }
  void add_table(const char* symbol, Radiation r) {
    const auto& e = atom_entry(symbol);
    // disp holds f' and f'' in pairs, and the enumerator is the index of the f'. For Fe with kMo =
    // 2 this takes disp[2] = 0.3463 and disp[3] = 0.8444.
    add_table(symbol, e.disp[r], e.disp[r + 1]);
  }
  void add_atom(int fnr, float afact, float x, float y, float z, std::array<float, 6> beta) {
    atoms.fnr.push_back(static_cast<float>(fnr));
    atoms.afact.push_back(afact);
    atoms.xa.push_back({x, y, z});
    atoms.bt.push_back(beta);
  }
  void add_atom_iso(int fnr, float afact, float x, float y, float z, float beta) {
    // Equal diagonal betas with zero cross terms mean an isotropic atom in a cubic cell, which is
    // the case for the YIG and silicon crystals built with this.
    add_atom(fnr, afact, x, y, z, {beta, beta, beta, 0, 0, 0});
  }
  // Operators of a table entry.
  void use_group(int nr) { symmetry = select_space_group(nr); }
  // Operators as a deck lists them: t1 s11 s12 s13 t2 s21 s22 s23 t3 s31 s32 s33 each.
  void use_operators(int ic, const std::string& text) {
    std::istringstream in(text);
    symmetry.ic = ic;
    // ns is the write index and in the end the operator count, so it restarts at zero and
    // overwrites the operators of a group chosen before.
    symmetry.ns = 0;
    float v[12];
    // Extraction skips line breaks as well as blanks, so the row layout is free, but the text must
    // hold whole sets of twelve numbers. The loop ends when no first number of a further operator
    // can be read.
    while (in >> v[0]) {
      for (int i = 1; i < 12; ++i) in >> v[i];
      for (int i = 0; i < 3; ++i) {
        // Number 4i is the translation and the next three are the matrix row. In "0.5 1 0 0 0.5 0
        // -1 0 0 0 0 -1", i = 1 takes v[4] = 0.5 and v[5] to v[7] = 0 -1 0, that is y' = -y + 1/2.
        symmetry.symt[symmetry.ns][i] = v[4 * i];
        for (int j = 0; j < 3; ++j) symmetry.symr[symmetry.ns][i][j] = v[4 * i + 1 + j];
      }
      ++symmetry.ns;
    }
  }
  // Centring copies appended in place, shifted in 32-bit arithmetic like the run does.
  void centre(std::initializer_list<std::array<float, 3>> shifts) {
    // The count is taken before anything is appended, so each shift copies only the original atoms
    // and not the copies of an earlier shift. Hence the atoms must be added before this call, and
    // the zero shift must not be listed, since the originals stay in place.
    const int c = atoms.count();
    for (const auto& t : shifts)
      for (int j = 0; j < c; ++j)
        add_atom(static_cast<int>(atoms.fnr[j]), atoms.afact[j], atoms.xa[j][0] + t[0],
                 atoms.xa[j][1] + t[1], atoms.xa[j][2] + t[2], atoms.bt[j]);
  }
  // Built once the crystal is complete.
  StructureFactorCalculator calculator() const { return {symmetry, atoms, tables}; }
};

// One reflection of the reference calculation (tools/reference_fcalc.py).
struct Ref {
  int h, k, l;
  // sin(theta)/lambda = 1/(2d) in 1/Angstrom. It is handed to compute() beside the indices,
  // because a Crystal holds no cell. Silicon 1 1 1 with a = 5.4298 gives sqrt(3) / (2 x 5.4298) =
  // 0.159495.
  float s;
  // The phase is in radians. A zero modulus marks an absent reflection, and its phase is then only
  // a filler.
  double fabs, phase;
};

void expect_matches(const Crystal& c, const std::vector<Ref>& refs) {
  // One calculator serves the whole list, so a result that leaned on an earlier compute() call
  // could show up as a mismatch.
  StructureFactorCalculator calculator = c.calculator();
  for (const auto& r : refs) {
    const auto [fabs, phase, imaginary] = calculator.compute(r.h, r.k, r.l, r.s);
    SCOPED_TRACE(testing::Message() << r.h << " " << r.k << " " << r.l);
    // A sum that cancels leaves rounding residue rather than an exact zero, and its phase is
    // arbitrary, so only the size is bounded.
    if (r.fabs < 1e-6) {
      EXPECT_LT(fabs, 0.001f);
      continue;
    }
    // The tolerance is relative, 0.1 %: about 2.65 for the YIG F(000) of 2653.66, but only 0.0005
    // for silicon 15 15 15.
    EXPECT_NEAR(fabs, r.fabs, 1e-3 * r.fabs);
    // Phases a full turn apart are equal. remainder() maps the difference into -pi to pi, so
    // 0.0005 against 6.2830 counts as 0.0007 and not as 6.2825.
    double dp = std::remainder(phase - r.phase, 6.283185307179586);
    EXPECT_NEAR(dp, 0.0, 2e-3);
  }
}

// YIG, Ag radiation (example deck a): Y3+ 24c, Fe3+ 16a and 24d, O1- 96h.
const std::vector<Ref> kYigRefs = {
    {0, 0, 0, 0.0000000f, 2653.66, 0.030142},  {4, 0, 0, 0.1615509f, 778.618, 0.041237},
    {2, 1, 1, 0.0989293f, 97.2872, 3.295140},  {4, 2, 0, 0.1806194f, 771.807, 3.202232},
    {6, 4, 2, 0.3022340f, 647.826, 0.048592},  {8, 4, 0, 0.3612388f, 542.776, 0.057219},
    {8, 8, 0, 0.4569349f, 924.054, 0.080763},  {14, 6, 2, 0.6204480f, 33.3908, 0.001906},
    {8, 8, 2, 0.4640196f, 0, 0},               {1, 0, 0, 0.0403877f, 0, 0},
    {2, 0, 0, 0.0807754f, 0, 0},               {0, 1, 1, 0.0571169f, 0, 0},
    {6, 6, 2, 0.3520920f, 0, 0},               {20, 20, 6, 1.1677571f, 0, 0},
    {0, 0, 38, 1.5347334f, 0, 0},
};

void yig_tables_and_atoms(Crystal& c) {
  c.add_table("Y3+", kAg);
  c.add_table("Fe3+", kAg);
  c.add_table("O1-", kAg);
  // afact is the site multiplicity over that of the general position. Here the general position
  // has 24 operators x 2 for the inversion x 2 for the centring = 96 points, so 24c gets 24/96 =
  // 0.25, 16a gets 16/96 = 0.16667 and 96h gets 1.
  c.add_atom_iso(1, 0.25f, 0.125f, 0.0f, 0.25f, 0.0004909f);
  c.add_atom_iso(2, 0.16667f, 0.0f, 0.0f, 0.0f, 0.0005728f);
  c.add_atom_iso(2, 0.25f, 0.375f, 0.0f, 0.25f, 0.0005564f);
  c.add_atom_iso(3, 1.0f, -0.0271f, 0.0568f, 0.1504f, 0.0006873f);
}

TEST(StructureFactor, YigFromSpaceGroupTableMatchesReference) {
  Crystal c;
  yig_tables_and_atoms(c);
  c.use_group(230);
  // The group's operators leave out the body centring, so it is supplied as atoms. A copy at 1/2
  // 1/2 1/2 adds a factor 1 + cos(pi (h + k + l)): 2 for even sums, 0 for odd ones.
  c.centre({{0.5f, 0.5f, 0.5f}});
  expect_matches(c, kYigRefs);
}

// Example deck b: the same crystal with its operators and centring copies written out.
TEST(StructureFactor, YigFromExplicitOperatorsGivesTheSameResult) {
  Crystal c;
  c.add_table("Y3+", kAg);
  c.add_table("Fe3+", kAg);
  c.add_table("O1-", kAg);
  // ic = 1 says that the inversion is implied, so the 24 operators listed stand for 48.
  c.use_operators(1, R"(
0    1  0  0     0    0  1  0     0    0  0  1
0.5  1  0  0     0.5  0 -1  0     0    0  0 -1
0   -1  0  0     0.5  0  1  0     0.5  0  0 -1
0.5 -1  0  0     0    0 -1  0     0.5  0  0  1
0    0  0  1     0    1  0  0     0    0  1  0
0.5  0  0  1     0.5 -1  0  0     0    0 -1  0
0    0  0 -1     0.5  1  0  0     0.5  0 -1  0
0.5  0  0 -1     0   -1  0  0     0.5  0  1  0
0    0  1  0     0    0  0  1     0    1  0  0
0.5  0  1  0     0.5  0  0 -1     0   -1  0  0
0    0 -1  0     0.5  0  0  1     0.5 -1  0  0
0.5  0 -1  0     0    0  0 -1     0.5  1  0  0
0.25  1  0  0     0.25  0  0  1     0.25  0  1  0
0.25  0  1  0     0.25  1  0  0     0.25  0  0  1
0.25  0  0  1     0.25  0  1  0     0.25  1  0  0
0.75  1  0  0     0.25  0  0 -1     0.75  0 -1  0
0.75  0  1  0     0.25 -1  0  0     0.75  0  0 -1
0.75  0  0  1     0.25  0 -1  0     0.75 -1  0  0
0.75 -1  0  0     0.75  0  0  1     0.25  0 -1  0
0.75  0 -1  0     0.75  1  0  0     0.25  0  0 -1
0.75  0  0 -1     0.75  0  1  0     0.25 -1  0  0
0.25 -1  0  0     0.75  0  0 -1     0.75  0  1  0
0.25  0 -1  0     0.75 -1  0  0     0.75  0  0  1
0.25  0  0 -1     0.75  0 -1  0     0.75  1  0  0
)");
  // A number lost or added in the text would shift the values after it; the count catches this
  // before any structure factor is compared.
  ASSERT_EQ(c.symmetry.ns, 24);
  c.add_atom_iso(1, 0.25f, 0.125f, 0.0f, 0.25f, 0.0004909f);
  // Each copy follows its original, whereas centre() appends the copies after all originals, so
  // the atoms are summed in a different order here. The coordinates are the shifted decimals, for
  // example -0.0271 + 0.5 = 0.4729.
  c.add_atom_iso(1, 0.25f, 0.625f, 0.5f, 0.75f, 0.0004909f);
  c.add_atom_iso(2, 0.16667f, 0.0f, 0.0f, 0.0f, 0.0005728f);
  c.add_atom_iso(2, 0.16667f, 0.5f, 0.5f, 0.5f, 0.0005728f);
  c.add_atom_iso(2, 0.25f, 0.375f, 0.0f, 0.25f, 0.0005564f);
  c.add_atom_iso(2, 0.25f, 0.875f, 0.5f, 0.75f, 0.0005564f);
  c.add_atom_iso(3, 1.0f, -0.0271f, 0.0568f, 0.1504f, 0.0006873f);
  c.add_atom_iso(3, 1.0f, 0.4729f, 0.5568f, 0.6504f, 0.0006873f);
  expect_matches(c, kYigRefs);
}

// Silicon as example deck c gives it: four valence-Si atoms in P -1, f' f'' as read.
void silicon(Crystal& c, float fp, float fpp) {
  c.add_table("Siva", fp, fpp);
  c.use_group(2);
  // The inversion at the origin turns these four atoms into the eight of the diamond cell, with
  // the centre midway between two bonded atoms.
  const float p[4][3] = {{-0.125f, -0.125f, -0.125f},
                         {-0.125f, 0.375f, 0.375f},
                         {0.375f, -0.125f, 0.375f},
                         {0.375f, 0.375f, -0.125f}};
  for (const auto& x : p) c.add_atom_iso(1, 1.0f, x[0], x[1], x[2], 0.0039f);
}

TEST(StructureFactor, SiliconMatchesReferenceAndTwoTwoTwoIsAbsent) {
  Crystal c;
  silicon(c, 0.0522f, 0.0431f);
  // Symmetry::ic is coded the other way round from the centric column of the space-group table: a
  // group with an inversion centre has ic = 1 but centric = 2.
  ASSERT_EQ(c.symmetry.ic, 1);
  // For 2 2 2 the first atom has hx + ky + lz = -0.75, whose cosine is 0, and the other three give
  // 1.25, also 0. For 1 1 1 the values are -0.375 and 0.625, both with cosine -0.7071, so F is
  // negative and the phase lies near pi, moved slightly by f''.
  expect_matches(c, {
                        {0, 0, 0, 0.0000000f, 112.411, 0.003067},
                        {1, 1, 1, 0.1594949f, 58.3288, 3.145724},
                        {2, 2, 0, 0.2604541f, 67.5947, 3.146537},
                        {3, 1, 1, 0.3054095f, 44.4851, 3.146843},
                        {4, 0, 0, 0.3683377f, 56.9527, 3.147281},
                        {15, 15, 15, 2.3924235f, 0.466758, 3.179158},  // high-angle form
                        {2, 2, 2, 0.3189898f, 0, 0},
                        {4, 4, 2, 0.5525065f, 0, 0},
                        {6, 0, 0, 0.5525065f, 0, 0},
                        {10, 10, 2, 1.3152286f, 0, 0},
                    });
}

TEST(StructureFactor, AcentricAnisotropicWithDispersionMatchesReference) {
  Crystal c;  // P 21 21 21, Cu radiation; Friedel mates differ through f''
  c.add_table("Fe3+", kCu);
  c.add_table("O1-", kCu);
  c.use_group(19);
  ASSERT_EQ(c.symmetry.ic, 2);
  c.add_atom(1, 1.0f, 0.12f, 0.23f, 0.34f, {0.004f, 0.003f, 0.002f, 0.0005f, -0.0003f, 0.0002f});
  c.add_atom(2, 1.0f, 0.41f, 0.07f, 0.29f, {0.006f, 0.004f, 0.003f, -0.001f, 0.0004f, 0.0006f});
  // The first two rows are a Friedel pair with the same s but moduli of 15.9267 and 18.4391.
  // Without an inversion centre f'' does not cancel from the difference, so a calculation that
  // dropped or misplaced it would fail here.
  expect_matches(c, {
                        {1, 2, 3, 0.2344357f, 15.9267, 3.169825},
                        {-1, -2, -3, 0.2344357f, 18.4391, 3.347355},
                        {2, 1, 1, 0.2146899f, 10.9011, 5.844563},
                        {3, 4, 5, 0.4851890f, 18.9126, 1.730513},
                        {0, 2, 0, 0.1369863f, 60.6697, 3.343376},
                        {3, 0, 0, 0.2941176f, 0, 0},  // screw axes
                        {0, 5, 0, 0.3424658f, 0, 0},
                        {0, 0, 7, 0.3804348f, 0, 0},
                    });
}

TEST(StructureFactor, MonoclinicScrewAxisAndGlideAbsences) {
  Crystal c;  // P 1 21/c 1, Cu radiation, beta = 104.5
  c.add_table("Cu", kCu);
  c.add_table("C", kCu);
  // The second operator, -x, y+1/2, -z+1/2, is the screw axis: for 0 3 0 it adds 3/2 turns and
  // cancels the first. The glide plane arises only when that operator is combined with the implied
  // inversion, so the h0l absences test both together.
  c.use_group(14);
  c.add_atom(1, 1.0f, 0.21f, 0.13f, 0.37f, {0.005f, 0.004f, 0.006f, 0.0007f, 0.001f, -0.0004f});
  c.add_atom(2, 1.0f, 0.05f, 0.42f, 0.18f, {0.008f, 0.006f, 0.007f, 0.0f, 0.0015f, 0.0f});
  expect_matches(c, {
                        {1, 1, 0, 0.1036775f, 73.0247, 3.164244},
                        {1, 2, -1, 0.1553698f, 66.2313, 0.028909},
                        {2, 3, 1, 0.2697055f, 13.793, 3.172792},
                        {-2, 0, 2, 0.1886606f, 37.0219, 3.167783},
                        {0, 3, 0, 0.1851852f, 0, 0},  // 0k0, k odd
                        {0, 5, 0, 0.3086420f, 0, 0},
                        {1, 0, 1, 0.1213280f, 0, 0},  // h0l, l odd
                        {-2, 0, 3, 0.2326460f, 0, 0},
                        {0, 0, 1, 0.0697906f, 0, 0},
                    });
}

TEST(StructureFactor, CCentringAbsencesFromExpandedAtoms) {
  Crystal c;  // C 1 2/c 1, Mo radiation
  c.add_table("Fe", kMo);
  c.use_group(15);
  c.add_atom(1, 1.0f, 0.11f, 0.27f, 0.39f, {0.003f, 0.005f, 0.004f, 0.0004f, 0.0006f, -0.0002f});
  // The copy adds (h + k)/2 turns: 1.5 for 2 1 1, which cancels the original, and 2 for 2 2 1,
  // which doubles it.
  c.centre({{0.5f, 0.5f, 0.0f}});
  expect_matches(c, {
                        {1, 1, 0, 0.0967520f, 18.4221, 3.176545},
                        {2, 2, 1, 0.2055419f, 24.9541, 3.183367},
                        {1, 0, 0, 0.0514036f, 0, 0},  // h + k odd
                        {2, 1, 1, 0.1486324f, 0, 0},
                        {3, 4, 2, 0.3860605f, 0, 0},
                        {12, 7, 5, 0.9149066f, 0, 0},
                    });
}

TEST(StructureFactor, F000WithoutDispersionIsRealAndCountsEveryAtom) {
  Crystal c;
  silicon(c, 0.25f, 0.0f);
  const auto [fabs, phase, imaginary] = c.calculator().compute(0, 0, 0, 0.0f);
  const auto& e = atom_entry("Siva");
  // At s = 0 each Gaussian equals its amplitude, so f0 is the sum of the even entries, the last
  // being the constant. For C this is 2.31 + 1.02 + 1.5886 + 0.865 + 0.2156 = 5.9992, close to its
  // 6 electrons.
  const double f0 = e.gauss[0] + e.gauss[2] + e.gauss[4] + e.gauss[6] + e.gauss[8];
  EXPECT_NEAR(fabs, 4 * 2 * 1 * (f0 + 0.25), 1e-3);  // atoms x 2 ns x afact x (f0 + f')
  // The comparison is exact: with f'' = 0 the phase must be zero itself, not a small rounding
  // angle.
  EXPECT_EQ(phase, 0.0f);
  EXPECT_EQ(imaginary, 0.0f);
}

TEST(StructureFactor, F000WithDispersionHasSmallPositivePhaseAndKeepsImaginaryPart) {
  Crystal c;
  silicon(c, 0.0522f, 0.0431f);
  const auto [fabs, phase, imaginary] = c.calculator().compute(0, 0, 0, 0.0f);
  // Eight atoms x 0.0431 = 0.3448. The imaginary part of F(000) is returned separately because the
  // absorption coefficient is derived from it when the tables carry dispersion.
  EXPECT_NEAR(imaginary, 8 * 0.0431f, 1e-5);
  EXPECT_GT(phase, 0.0f);
  EXPECT_NEAR(phase, std::atan2(8 * 0.0431, fabs), 1e-5);
}

TEST(StructureFactor, BeyondSixOverAngstromIsZeroButSixIsComputed) {
  Crystal c;
  silicon(c, 0.0522f, 0.0431f);
  StructureFactorCalculator calculator = c.calculator();
  // The indices stay the same in both calls, so the cut depends on the s passed in, and 6.0 itself
  // still belongs to the computed range.
  EXPECT_GT(calculator.compute(15, 15, 15, 6.0f).modulus, 0.0f);
  const StructureFactor beyond = calculator.compute(15, 15, 15, 6.01f);
  EXPECT_EQ(beyond.modulus, 0.0f);
  EXPECT_EQ(beyond.phase, 0.0f);
}

// An index no cell can bring within reach (a record of a measured-scan file, say) is an
// absent reflection, without overflowing the operators' index arithmetic.
TEST(StructureFactor, IndicesBeyondTheSearchBoundAreAbsent) {
  Crystal c;
  silicon(c, 0.0522f, 0.0431f);
  StructureFactorCalculator calculator = c.calculator();
  // The smallest int is written as a subtraction because 2147483648 does not fit an int. The last
  // value, 2^20 = 1048576, is the first index beyond the bound; s stays at 0.1, so the limit on s
  // cannot be what gives the zero.
  for (int big : {2147483647, -2147483647 - 1, 1 << 20}) {
    EXPECT_EQ(calculator.compute(2, 2, big, 0.1f).modulus, 0.0f) << big;
    EXPECT_EQ(calculator.compute(big, 1, -1, 0.1f).modulus, 0.0f) << big;
  }
  // Adding 1 lets a modulus of zero pass, while a NaN fails because its comparison is false.
  EXPECT_GT(calculator.compute((1 << 20) - 1, 1, 0, 0.1f).modulus + 1.0f, 0.0f);  // computed, finite
}

// One atom in P 1 or P -1 with chosen f' and f'': the cases of the phase convention.
struct PhaseCase {
  const char* name;
  int group;  // 1: P 1, 2: P -1
  float x, fp, fpp;
  int h;
  // A negative fabs means that the modulus is not checked.
  float fabs, phase;
};

TEST(StructureFactor, PhaseConvention) {
  const float kNoF0 = -100.0f;  // f' that drives f0 + f' below zero, so f = 0
  // The angle is not simply reduced to 0 to 2 pi. A phase of -0.1 turn (x = 0.9) is moved up to
  // 5.6549, but -0.0001 turn stays at -0.00063, and a purely negative imaginary F gives -pi/2
  // instead of 3 pi/2.
  const PhaseCase cases[] = {
      {"Im < 0 only: negative right angle", 1, 0.0f, kNoF0, -2.0f, 1, 2.0f, -1.5707963f},
      {"Im > 0 only", 1, 0.0f, kNoF0, 2.0f, 1, 2.0f, 1.5707963f},
      {"Re = Im = 0", 1, 0.0f, kNoF0, 0.0f, 1, 0.0f, 0.0f},
      {"Re < 0 only", 2, 0.5f, 0.0f, 0.0f, 1, -1.0f, 3.1415927f},
      {"Re > 0 only", 2, 0.5f, 0.0f, 0.0f, 2, -1.0f, 0.0f},
      {"general, negative angle moved up", 1, 0.9f, 0.0f, 0.0f, 1, -1.0f,
       static_cast<float>(6.283185307179586 * 0.9)},
      {"general, just below zero kept", 1, -0.0001f, 0.0f, 0.0f, 1, -1.0f,
       static_cast<float>(-6.283185307179586 * 0.0001)},
  };
  for (const auto& pc : cases) {
    SCOPED_TRACE(pc.name);
    Crystal c;
    c.add_table("C", pc.fp, pc.fpp);
    c.use_group(pc.group);
    // Zero betas make the temperature factor 1, so the modulus in the pure f'' cases is exactly
    // |f''| = 2.
    c.add_atom(1, 1.0f, pc.x, 0.0f, 0.0f, {0, 0, 0, 0, 0, 0});
    const auto [fabs, phase, imaginary] = c.calculator().compute(pc.h, 0, 0, 0.1f);
    if (pc.fabs >= 0) {
      EXPECT_NEAR(fabs, pc.fabs, 1e-6);
    }
    EXPECT_NEAR(phase, pc.phase, 2e-6);
  }
}

}  // namespace
}  // namespace korva
