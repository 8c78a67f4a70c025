// The deck's symmetry for every setting: the program expands what the converter writes to
// exactly the CIF's group (the operators as sets, modulo lattice translations).
#include <gtest/gtest.h>

#include <set>

#include "cif/cif_to_deck.h"
#include "cif/group_ops.h"
#include "cif_fixture.h"
#include "crystal/spacegroup.h"

namespace korva::cif {
namespace {

using namespace testing;

// A crystal of one atom on a general position in the given group.
CifCrystal one_atom_crystal(const gemmi::GroupOps& group, const std::string& name) {
  CifCrystal x;
  x.file = name + ".cif";
  x.block = name;
  x.title = name;
  x.cell.set(10, 11, 12, 90, 90, 90);
  x.group = group;
  CifSite s;
  s.label = "C1";
  s.type_symbol = "C";
  s.element = "C";
  s.z = 6;
  s.fract = {0.1234, 0.2345, 0.3456};
  s.displacement = Displacement::Isotropic;
  s.u_iso = 0.01;
  x.sites.push_back(s);
  return x;
}

DeckSettings settings_for(const std::string& name) {
  DeckSettings s;
  s.hkl = {1, 0, 0};
  std::string file = name;
  for (char& ch : file)
    if (ch == '/' || ch == ' ' || ch == ':') ch = '_';
  s.page_name = file + ".ps";
  return s;
}

// Converts, reads the deck back with the program's reader, and compares the positions the
// program generates with the CIF group's images of the atom. Returns the deck's symmetry.
DeckSymmetry check_round_trip(const gemmi::GroupOps& group, const std::string& name, const fs::path& dir) {
  const CifCrystal x = one_atom_crystal(group, name);
  const Conversion c = convert_crystal(x, settings_for(name), table_groups());
  const auto d = read_deck(deck_text(c.deck), dir);
  if (!d) return c.deck.symmetry;
  std::vector<int> all(d->atoms.count());
  for (int j = 0; j < d->atoms.count(); ++j) all[j] = j;
  const auto program = program_positions(*d, all);
  const auto cif = cif_positions(group, x.sites[0].fract, c.deck.symmetry.origin);
  EXPECT_EQ(program.size(), std::size_t(group.order())) << name << ": every image exactly once";
  EXPECT_EQ(program, cif) << name;
  // The same through the operator sets.
  if (c.deck.symmetry.nr) {
    EXPECT_TRUE(same_group(table_group(c.deck.symmetry.nr), shifted_group(group, c.deck.symmetry.origin))) << name;
  }
  return c.deck.symmetry;
}

TEST(SymmetrySettings, EveryTableEntryIsWrittenAsItsOwnNumber) {
  const fs::path dir = korva::testing::test_dir();
  for (int nr = 1; nr <= 230; ++nr) {
    const gemmi::GroupOps g = table_group(nr);
    const DeckSymmetry s = check_round_trip(g, "table" + std::to_string(nr), dir);
    EXPECT_EQ(s.nr, nr);
    EXPECT_FALSE(s.origin_moved()) << nr;
  }
}

// All settings gemmi knows (the 230 reference settings, both origin choices, hexagonal and
// rhombohedral axes of R groups, the monoclinic and orthorhombic axis and cell choices).
TEST(SymmetrySettings, EverySettingExpandsToTheCifGroup) {
  const fs::path dir = korva::testing::test_dir();
  int explicit_forms = 0, moved = 0;
  std::set<int> numbers;
  for (const gemmi::SpaceGroup& sg : gemmi::spacegroup_tables::main) {
    if (sg.number < 1 || sg.number > 230) continue;
    numbers.insert(sg.number);
    const DeckSymmetry s = check_round_trip(sg.operations(), sg.xhm(), dir);
    if (!s.nr) ++explicit_forms;
    if (s.origin_moved()) ++moved;
    if (s.nr) {
      EXPECT_EQ(s.nr, sg.number) << sg.xhm();
    }
  }
  EXPECT_EQ(numbers.size(), 230u);
  EXPECT_GT(explicit_forms, 100);
  EXPECT_GT(moved, 20);
}

// Settings a user meets often, with what the deck should say.
TEST(SymmetrySettings, CommonOtherSettings) {
  const fs::path dir = korva::testing::test_dir();
  struct Case {
    const char* name;
    int nr;               // 0: explicit operators
    bool origin_moved;
    std::size_t copies;   // centring copies per atom in the explicit form, the atom included
  } cases[] = {
      {"F d -3 m:1", 227, true, 1},  {"P n -3 n:1", 222, true, 1}, {"P 4/n m m:1", 129, true, 1},
      {"C c c a:1", 68, true, 1},    {"R 3:H", 0, false, 3},       {"R -3 c:H", 0, false, 3},
      {"P 1 21/n 1", 0, false, 1},   {"C 1 2/m 1", 12, false, 1},  {"I 1 2/a 1", 0, false, 2},
      {"P 1 1 21/b", 0, false, 1},   {"A 1 2/m 1", 0, false, 2},   {"P b n m", 0, false, 1},
  };
  for (const Case& c : cases) {
    const gemmi::SpaceGroup* sg = gemmi::find_spacegroup_by_name(c.name);
    ASSERT_NE(sg, nullptr) << c.name;
    const DeckSymmetry s = check_round_trip(sg->operations(), c.name, dir);
    EXPECT_EQ(s.nr, c.nr) << c.name;
    EXPECT_EQ(s.origin_moved(), c.origin_moved) << c.name;
    if (!s.nr) {
      EXPECT_EQ(s.atom_copies.size(), c.copies) << c.name;
    }
  }
}

TEST(SymmetrySettings, OperatorLoopsThatAreNoGroupAreRefused) {
  const auto ops = [](std::initializer_list<const char*> t) {
    std::vector<gemmi::Op> v;
    for (const char* s : t) v.push_back(gemmi::parse_triplet(s));
    return v;
  };
  EXPECT_THROW(group_from_ops(ops({"-x,-y,-z"})), std::invalid_argument);              // no identity
  EXPECT_THROW(group_from_ops(ops({"x,y,z", "-x,y+1/4,-z"})), std::invalid_argument);  // its square is missing
  EXPECT_THROW(group_from_ops(ops({"x,y,z", "y,x,z", "-x,y,z"})), std::invalid_argument);
  EXPECT_EQ(group_from_ops(ops({"x,y,z", "-x,-y,-z", "x+1/2,y+1/2,z", "-x+1/2,-y+1/2,-z"})).order(), 4);
}

}  // namespace
}  // namespace korva::cif
