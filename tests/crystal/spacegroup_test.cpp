// Space-group selection: state taken from the table, normalised translations and the listing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "crystal/spacegroup.h"

#include "../text_lines.h"

namespace {

using korva::intensity_data;

std::vector<std::string> lines_of(const std::string& text) {
  return korva::testing::split_lines(text);
}

struct Selected {
  intensity_data d;
  std::string lattype;
  std::vector<std::string> lines;
};

Selected select(int nr) {
  Selected s;
  korva::textio::StringOutput out;
  korva::raumgr(s.d, nr, s.lattype, out);
  s.lines = lines_of(out.text());
  return s;
}

std::string pad30(const std::string& s) { return s + std::string(30 - s.size(), ' '); }

TEST(SpaceGroupRaumgr, ListingOfSmallGroups) {
  struct Case {
    int nr;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {1,
       {" Space-group-Nr.   :   1      Non-Centrosymmetric Space-group: " + pad30("P 1"),
        "  1 symmetry operators:", "   +x    ,     +y  ,       +z"}},
      {2,
       {" Space-group-Nr.   :   2      Centrosymmetric     Space-group: " + pad30("P -1"),
        "  1 symmetry operators:", "   +x    ,     +y  ,       +z"}},
      {14,
       {" Space-group-Nr.   :  14      Centrosymmetric     Space-group: " + pad30("P 1 21/c 1"),
        "  2 symmetry operators:",
        "   +x    ,     +y  ,       +z;     -x    ,1/2  +y  ,1/2    -z"}},
      // Exactly four operators: one full line, no ";" after the last.
      {19,
       {" Space-group-Nr.   :  19      Non-Centrosymmetric Space-group: " + pad30("P 21 21 21"),
        "  4 symmetry operators:",
        "   +x    ,     +y  ,       +z;  1/2-x    ,     -y  ,1/2    +z;  "
        "   -x    ,1/2  +y  ,1/2    -z;  1/2+x    ,1/2  -y  ,       -z"}},
      // Six operators: ";" ends the full line, the second line has none at its end.
      {169,
       {" Space-group-Nr.   : 169      Non-Centrosymmetric Space-group: " + pad30("P 61"),
        "  6 symmetry operators:",
        "   +x    ,     +y  ,       +z;       -y  ,   +x-y  ,1/3    +z;  "
        "   -x+y  ,   -x    ,2/3    +z;     -x    ,     -y  ,1/2    +z;",
        "     +y  ,   -x+y  ,5/6    +z;     +x-y  ,   +x    ,1/6    +z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nr);
    EXPECT_EQ(select(c.nr).lines, c.lines);
  }
}

TEST(SpaceGroupRaumgr, StateFromTheTable) {
  struct Case {
    int nr, ns, ic;
    const char* symbol;
  };
  const Case cases[] = {{1, 1, 2, "P 1"},       {2, 1, 1, "P -1"},
                        {14, 2, 1, "P 1 21/c 1"}, {166, 6, 1, "R -3 m ; rhombohedral axes"},
                        {169, 6, 2, "P 61"},    {225, 24, 1, "F m -3 m"},
                        {230, 24, 1, "I a -3 d"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nr);
    const Selected s = select(c.nr);
    EXPECT_EQ(s.d.ns, c.ns);
    EXPECT_EQ(s.d.ic, c.ic);
    EXPECT_EQ(s.lattype, pad30(c.symbol));
  }
  const Selected p21c = select(14);
  EXPECT_EQ(p21c.d.symr[1][0][0], -1.f);
  EXPECT_EQ(p21c.d.symr[1][1][1], 1.f);
  EXPECT_EQ(p21c.d.symr[1][2][2], -1.f);
  EXPECT_EQ(p21c.d.symr[1][0][1], 0.f);
  EXPECT_EQ(p21c.d.symt[1][1], 0.5f);
  EXPECT_EQ(p21c.d.symt[1][2], 0.5f);
}

TEST(SpaceGroupRaumgr, TranslationsAreNormalised) {
  const Selected p61 = select(169);
  EXPECT_EQ(p61.d.symt[1][2], 0.33333334f);
  EXPECT_EQ(p61.d.symt[2][2], 0.6666667f);
  EXPECT_EQ(p61.d.symt[3][2], 0.5f);
  EXPECT_EQ(p61.d.symt[4][2], 0.8333333f);
  EXPECT_EQ(p61.d.symt[5][2], 0.16666667f);
  const Selected i41amd = select(141);
  EXPECT_EQ(i41amd.d.symt[2][1], 0.75f);
  EXPECT_EQ(i41amd.d.symt[2][0], 0.25f);
}

TEST(SpaceGroupRaumgr, FmMinus3mListsSixLinesOfFourWithoutCentring) {
  const Selected s = select(225);
  ASSERT_EQ(s.lines.size(), 8u);
  EXPECT_EQ(s.lines[1], " 24 symmetry operators:");
  for (int i = 2; i < 8; ++i) {
    SCOPED_TRACE(i);
    const std::string& line = s.lines[i];
    EXPECT_EQ(line.find('/'), std::string::npos);  // no translation at all
    if (i < 7) {
      EXPECT_EQ(line.size(), 126u);
      EXPECT_EQ(line.back(), ';');
    } else {
      EXPECT_EQ(line.size(), 125u);
      EXPECT_NE(line.back(), ';');
    }
  }
  EXPECT_EQ(s.lines[2].substr(0, 29), "   +x    ,     +y  ,       +z");
}

TEST(SpaceGroupLattice, Multiplicity) {
  for (char c : std::string("ABCI")) EXPECT_EQ(korva::lattice_multiplicity(c), 2) << c;
  EXPECT_EQ(korva::lattice_multiplicity('F'), 4);
  for (char c : std::string("PR ")) EXPECT_EQ(korva::lattice_multiplicity(c), 1) << c;
}

}  // namespace
