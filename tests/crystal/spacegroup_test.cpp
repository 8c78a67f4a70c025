// Space-group selection: symmetry taken from the table, normalised translations, listing texts.
#include <gtest/gtest.h>

#include <string>

#include "crystal/spacegroup.h"

namespace {

using korva::Symmetry;
using korva::select_space_group;

// The count is unsigned, so a symbol longer than 30 characters would wrap to a huge length and
// make the string constructor throw; the longest one used here has 26 and gets 4 blanks.
std::string pad30(const std::string& s) { return s + std::string(30 - s.size(), ' '); }

TEST(SpaceGroupSelect, SymmetryFromTheTable) {
  struct Case {
    int nr, ns, ic, latmult;
    const char* symbol;
  };
  // ns leaves out both inversion and centring: ic is 1 where the group has the inversion and 2
  // where it has not. F m -3 m thus has 24 x 2 x 4 = 192 general positions.
  const Case cases[] = {{1, 1, 2, 1, "P 1"},         {2, 1, 1, 1, "P -1"},
                        {14, 2, 1, 1, "P 1 21/c 1"}, {166, 6, 1, 1, "R -3 m ; rhombohedral axes"},
                        {169, 6, 2, 1, "P 61"},      {225, 24, 1, 4, "F m -3 m"},
                        {230, 24, 1, 2, "I a -3 d"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nr);
    const Symmetry s = select_space_group(c.nr);
    EXPECT_EQ(s.nr, c.nr);
    EXPECT_EQ(s.ns, c.ns);
    EXPECT_EQ(s.ic, c.ic);
    EXPECT_EQ(s.latmult, c.latmult);
    EXPECT_EQ(s.lattype, pad30(c.symbol));
  }
  // Operator 1 is -x, 1/2+y, 1/2-z, with the signs on the diagonal and the halves in symt.
  const Symmetry p21c = select_space_group(14);
  EXPECT_EQ(p21c.symr[1][0][0], -1.f);
  EXPECT_EQ(p21c.symr[1][1][1], 1.f);
  EXPECT_EQ(p21c.symr[1][2][2], -1.f);
  EXPECT_EQ(p21c.symr[1][0][1], 0.f);
  EXPECT_EQ(p21c.symt[1][1], 0.5f);
  EXPECT_EQ(p21c.symt[1][2], 0.5f);
}

TEST(SpaceGroupSelect, TranslationsAreNormalised) {
  // The comparison is exact, so a rounded 0.333 would fail. The sixths follow the order of the
  // operators, not their size.
  const Symmetry p61 = select_space_group(169);
  EXPECT_EQ(p61.symt[1][2], 0.33333334f);
  EXPECT_EQ(p61.symt[2][2], 0.6666667f);
  EXPECT_EQ(p61.symt[3][2], 0.5f);
  EXPECT_EQ(p61.symt[4][2], 0.8333333f);
  EXPECT_EQ(p61.symt[5][2], 0.16666667f);
  const Symmetry i41amd = select_space_group(141);
  EXPECT_EQ(i41amd.symt[2][1], 0.75f);
  EXPECT_EQ(i41amd.symt[2][0], 0.25f);
}

// The windows of the listing are open intervals; below 0.1 in size a translation is blank.
TEST(SpaceGroupListing, TranslationTextAndValue) {
  struct Case {
    float t;
    const char* text;
    float value;
  };
  // Only a value inside a window is replaced: 0.85 becomes 5/6, while 0.49 and -0.5 print as stars
  // and keep their value, as the blank 0.05 does.
  const Case cases[] = {
      {0.5f, "1/2", 0.5f},          {0.333f, "1/3", 0.33333334f}, {0.85f, "5/6", 0.8333333f},
      {0.74f, "3/4", 0.75f},        {0.66f, "2/3", 0.6666667f},   {0.16f, "1/6", 0.16666667f},
      {0.25f, "1/4", 0.25f},        {0.0f, "   ", 0.0f},          {0.05f, "   ", 0.05f},
      {-0.05f, "   ", -0.05f},      {0.49f, "***", 0.49f},        {0.2f, "***", 0.2f},
      {-0.5f, "***", -0.5f},        {0.95f, "***", 0.95f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(korva::translation_text(c.t), c.text);
    EXPECT_EQ(korva::normalised_translation(c.t), c.value);
  }
}

TEST(SpaceGroupListing, MatrixTerm) {
  EXPECT_EQ(korva::matrix_term(1.0f, 'x'), "+x");
  EXPECT_EQ(korva::matrix_term(-1.0f, 'y'), "-y");
  EXPECT_EQ(korva::matrix_term(0.0f, 'z'), "  ");
  // A coefficient other than 1 or -1 prints as blanks, just as zero does.
  EXPECT_EQ(korva::matrix_term(0.5f, 'z'), "  ");
}

TEST(SpaceGroupLattice, Multiplicity) {
  // Looping over a std::string leaves out the terminating null that a bare literal would add as a
  // further letter.
  for (char c : std::string("ABCI")) EXPECT_EQ(korva::lattice_multiplicity(c), 2) << c;
  EXPECT_EQ(korva::lattice_multiplicity('F'), 4);
  for (char c : std::string("PR ")) EXPECT_EQ(korva::lattice_multiplicity(c), 1) << c;
}

}  // namespace
