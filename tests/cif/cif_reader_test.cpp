// Reading CIF data blocks: which space-group item is trusted, the spellings of items, the
// forms of displacement parameters and the choice of the data block.
#include <gtest/gtest.h>

#include <cmath>

#include "cif/cif_error.h"
#include "cif/cif_reader.h"
#include "cif/group_ops.h"

namespace korva::cif {
namespace {

// Feeds CIF text held in memory to read_cif_text and checks the resulting CifCrystal: group,
// sites, displacement values, notes and block name. Most inputs are joined from a data_ header,
// this cell, a space-group item and a site loop, so a test varies only the part it is about.
// Groups are compared as sets of operations with same_group, because two origin choices of one
// symbol differ only there. The name given beside the text stands in for a file name and appears
// in error lines.
const char* const kCell = R"(
_cell_length_a 5.43
_cell_length_b 5.43
_cell_length_c 5.43
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 90
)";

// Has neither a type symbol nor a displacement column, so the element must come from the label
// Si1.
const char* const kOneSite = R"(
loop_
_atom_site_label
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
Si1 0.125 0.125 0.125
)";

// The name must be one gemmi's table knows, as the lookup result is dereferenced directly. A
// suffix such as :2 selects the origin choice.
gemmi::GroupOps setting(const char* name) { return gemmi::find_spacegroup_by_name(name)->operations(); }

// Writes out every operation of origin choice 2, centring included, so the loop alone fixes both
// group and origin.
std::string origin2_loop() {
  std::string s = "loop_\n_symmetry_equiv_pos_as_xyz\n";
  for (const gemmi::Op& op : setting("F d -3 m:2")) s += "'" + op.triplet() + "'\n";
  return s;
}

TEST(CifReader, SpaceGroupItemsInTheirOrderOfTrust) {
  // Hall before H-M.
  CifCrystal x = read_cif_text(std::string("data_a\n") + kCell + "_space_group_name_Hall '-F 4vw 2vw 3'\n" +
                                   "_space_group_name_H-M_alt 'P 1'\n" + kOneSite,
                               "a.cif");
  // The Hall symbol spells out the setting with its origin; had the H-M item won, the group would
  // be P 1 with a single operation.
  EXPECT_TRUE(same_group(x.group, setting("F d -3 m:2")));
  EXPECT_EQ(x.group_item, "_space_group_name_Hall");
  // An H-M symbol without origin choice, in the setting of the operator loop.
  x = read_cif_text(std::string("data_b\n") + kCell + "_symmetry_space_group_name_H-M 'F d -3 m'\n" + origin2_loop() + kOneSite,
                    "b.cif");
  // The symbol alone fits both origin choices; the loop decides for the second, and the note names
  // the setting chosen.
  EXPECT_TRUE(same_group(x.group, setting("F d -3 m:2")));
  ASSERT_EQ(x.notes.size(), 1u);
  EXPECT_NE(x.notes[0].find("F d -3 m:2"), std::string::npos) << x.notes[0];
  // Without a loop the origin stays open: gemmi's first choice, with a note.
  x = read_cif_text(std::string("data_c\n") + kCell + "_space_group_name_H-M_alt 'F d -3 m'\n" + kOneSite, "c.cif");
  EXPECT_TRUE(same_group(x.group, setting("F d -3 m:1")));
  ASSERT_EQ(x.notes.size(), 1u);
  EXPECT_NE(x.notes[0].find("origin choice 1"), std::string::npos) << x.notes[0];
  // An unknown symbol is passed over for the loop.
  x = read_cif_text(std::string("data_d\n") + kCell + "_space_group_name_H-M_alt 'Q 9'\n" + origin2_loop() + kOneSite,
                    "d.cif");
  EXPECT_TRUE(same_group(x.group, setting("F d -3 m:2")));
  // The recorded item is the one that supplied the group, not the first one present.
  EXPECT_EQ(x.group_item, "_symmetry_equiv_pos_as_xyz");
}

TEST(CifReader, DdlmSpellingsAndLabelsAsSymbols) {
  // Dotted item names in place of underscores, and no type symbols, so elements are taken from the
  // labels.
  const CifCrystal x = read_cif_text(R"(data_dotted
_cell.length_a 4
_cell.length_b 5
_cell.length_c 6
_cell.angle_alpha 90
_cell.angle_beta 100
_cell.angle_gamma 90
_space_group.name_H-M_alt 'P 1 21/c 1'
loop_
_atom_site.label
_atom_site.fract_x
_atom_site.fract_y
_atom_site.fract_z
_atom_site.occupancy
Fe1 0.1 0.2 0.3 0.5
O12 0.4 0.5 0.6 .
)", "dotted.cif");
  EXPECT_DOUBLE_EQ(x.cell.beta, 100);
  ASSERT_EQ(x.sites.size(), 2u);
  EXPECT_EQ(x.sites[0].element, "Fe");
  // The 1 in Fe1 is a site number and must not be read as a charge.
  EXPECT_EQ(x.sites[0].charge, 0);
  EXPECT_DOUBLE_EQ(x.sites[0].occupancy, 0.5);
  // O12 loses its digits to give O, and its occupancy of "." falls back to full occupancy.
  EXPECT_EQ(x.sites[1].element, "O");
  EXPECT_DOUBLE_EQ(x.sites[1].occupancy, 1.0);
  EXPECT_EQ(x.group.order(), 4);
}

TEST(CifReader, DisplacementParametersInEveryForm) {
  // Four sites share one B column, and each test text adds its own anisotropic loop. A2 has "?"
  // there, so it ends with no displacement at all.
  const std::string head = std::string("data_t\n") + kCell + "_space_group_name_H-M_alt 'P 1'\n" +
                           "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                           "_atom_site_fract_z\n_atom_site_B_iso_or_equiv\n"
                           "A1 Fe3+ 0 0 0 0.8\nA2 O2- 0.5 0.5 0.5 ?\nA3 C 0.1 0.1 0.1 1.0\nA4 N 0.2 0.2 0.2 1.0\n";
  const CifCrystal x = read_cif_text(head + R"(
loop_
_atom_site_aniso_label
_atom_site_aniso_B_11
_atom_site_aniso_B_22
_atom_site_aniso_B_33
_atom_site_aniso_B_12
_atom_site_aniso_B_13
_atom_site_aniso_B_23
A3 0.8 0.9 1.0 0.1 0.2 0.3
)", "t.cif");
  // B = 8 pi^2 U, about 78.96 U, so a B of 0.8 is stored as a U of about 0.0101.
  const double u_to_b = 8 * M_PI * M_PI;
  EXPECT_EQ(x.sites[0].displacement, Displacement::Isotropic);
  EXPECT_NEAR(x.sites[0].u_iso, 0.8 / u_to_b, 1e-15);
  EXPECT_EQ(x.sites[0].charge, 3);
  EXPECT_EQ(x.sites[1].displacement, Displacement::None);
  EXPECT_EQ(x.sites[1].charge, -2);
  // A3 has both a B of 1.0 and a row in the anisotropic loop; the row wins. A4 has no row and
  // stays isotropic.
  EXPECT_EQ(x.sites[2].displacement, Displacement::Anisotropic);
  // The tensor is held in the order 11, 22, 33, 12, 13, 23, so index 5 is the 23 term, converted
  // to U like the isotropic values.
  EXPECT_NEAR(x.sites[2].u[5], 0.3 / u_to_b, 1e-15);
  EXPECT_EQ(x.sites[3].displacement, Displacement::Isotropic);

  const CifCrystal b = read_cif_text(head + R"(
loop_
_atom_site_aniso_label
_atom_site_aniso_beta_11
_atom_site_aniso_beta_22
_atom_site_aniso_beta_33
_atom_site_aniso_beta_12
_atom_site_aniso_beta_13
_atom_site_aniso_beta_23
A4 0.001 0.002 0.003 0.0001 0.0002 0.0003
)", "b.cif");
  // Beta values get a kind of their own and keep their numbers: u[1] is the 0.002 of the file,
  // without the B to U factor.
  EXPECT_EQ(b.sites[3].displacement, Displacement::Beta);
  EXPECT_DOUBLE_EQ(b.sites[3].u[1], 0.002);
}

TEST(CifReader, TheBlockWithAtomSitesOrTheNamedOne) {
  // The first block has no atoms and the other two differ in their group, so both the name and the
  // group order show which block was read.
  const std::string text = std::string("data_global\n_journal_year 1999\n") + "data_first\n" + kCell +
                           "_space_group_name_H-M_alt 'P 1'\n" + kOneSite + "data_second\n" + kCell +
                           "_space_group_name_H-M_alt 'P -1'\n" + kOneSite;
  EXPECT_EQ(read_cif_text(text, "m.cif").block, "first");
  // The name matches whatever its case, and the result carries the file's spelling.
  EXPECT_EQ(read_cif_text(text, "m.cif", "SECOND").block, "second");
  // The data_ prefix is accepted as well; order 2 is P -1, where the first block would give 1.
  EXPECT_EQ(read_cif_text(text, "m.cif", "data_second").group.order(), 2);
  try {
    // A block asked for by name is not swapped for another that has sites: the call throws, and
    // FAIL is reached only if it does not.
    read_cif_text(text, "m.cif", "global");
    FAIL();
  } catch (const CifError& e) {
    EXPECT_EQ(e.line(), "m.cif: data_global: _atom_site_fract_x: the block has no atom sites");
  }
}

}  // namespace
}  // namespace korva::cif
