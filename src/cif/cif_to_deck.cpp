// Turning a CIF's crystal and the user's choices into an input deck.
#include "cif/cif_to_deck.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "cif/cif_error.h"
#include "cif/scattering_names.h"
#include "cif/site_factors.h"

namespace korva::cif {

namespace {

// gemmi keeps translations as whole numbers of 24ths; dividing by this gives fractions of a cell
// edge.
constexpr double kDen = gemmi::Op::DEN;

// Writes a translation for the notes with each part reduced: {6, 0, 12} becomes "1/4,0,1/2".
std::string fraction_text(const gemmi::Op::Tran& t) {
  std::ostringstream s;
  for (int i = 0; i < 3; ++i) {
    const auto f = gemmi::impl::get_op_fraction(t[i]);
    s << (i ? "," : "") << f.first;
    if (f.second != 1 && f.first != 0) s << '/' << f.second;
  }
  return s.str();
}

// Moves a coordinate by whole cells: -0.25 becomes 0.75 and 1.25 becomes 0.25.
double wrapped_fraction(double x) { return x - std::floor(x); }

// The table number of a site's element and charge, adding the table when it is new.
int table_of(const CifSite& site, const CifCrystal& x, Conversion& c) {
  const std::optional<TableName> name = table_name_for(site.element, site.charge);
  if (!name)
    throw CifError(x.file, x.block, "_atom_site_type_symbol",
                   "no scattering-factor table for element " + site.element + " (site " + site.label + ")");
  // Tables are numbered from 1 in the order the sites first need them, and a site whose table is
  // already listed gets the existing number.
  auto& tables = c.deck.tables;
  for (std::size_t j = 0; j < tables.size(); ++j)
    if (tables[j] == name->name) return static_cast<int>(j) + 1;
  tables.push_back(name->name);
  // Made only when the table is added, so further sites of the same ion don't repeat the note.
  if (name->charge_dropped)
    c.notes.push_back("the table has no " + ion_symbol(site.element, site.charge) + "; site " + site.label +
                      " and those like it take the neutral " + name->name);
  return static_cast<int>(tables.size());
}

// Brings each kind of displacement to betas. The U kinds need the cell for this; values read as
// betas pass through unchanged.
std::array<double, 6> betas_of(const CifSite& site, const CifCrystal& x, Conversion& c) {
  switch (site.displacement) {
    case Displacement::Isotropic: return betas_from_u_iso(x.cell, site.u_iso);
    case Displacement::Anisotropic: return betas_from_u(x.cell, site.u);
    case Displacement::Beta: return site.u;
    case Displacement::None: break;
  }
  // Zero betas mean no thermal damping at all, so the user is told.
  c.notes.push_back("site " + site.label + " has no displacement parameters; its betas are 0");
  return {};
}

// Needs the deck's symmetry already chosen, because its origin and atom copies decide what is
// written for each site.
void add_atoms(const CifCrystal& x, Conversion& c) {
  const DeckSymmetry& s = c.deck.symmetry;
  for (const CifSite& site : x.sites) {
    double near = 0;
    // Uses the CIF's own coordinates and group, which share one origin; the shift to the deck's
    // origin comes later.
    const int order = site_symmetry_order(x.group, x.cell, site.fract, &near);
    if (near > 0) {
      std::ostringstream note;
      note.precision(2);
      note << "site " << site.label << " lies " << std::fixed << near
           << " A from a symmetry image of itself; it is taken as a position of its own";
      c.warnings.push_back(note.str());
    }
    DeckAtom a;
    a.label = site.label;
    a.table = table_of(site, x, c);
    a.site_factor = site_factor(site.occupancy, order);
    a.betas = betas_of(site, x, c);
    for (const gemmi::Op::Tran& copy : s.atom_copies) {
      const bool is_copy = copy != gemmi::Op::Tran{0, 0, 0};
      for (int i = 0; i < 3; ++i) {
        // With the origin at 3/24, a site at x = 0 is written as -0.125. Its copy by 12/24 becomes
        // -0.125 + 0.5 = 0.375, and a copy that doesn't move x wraps to 0.875.
        a.xyz[i] = site.fract[i] - s.origin[i] / kDen;
        // A centring copy is written inside the cell; the site itself as the CIF has it.
        if (is_copy) a.xyz[i] = wrapped_fraction(a.xyz[i] + copy[i] / kDen);
      }
      c.deck.atoms.push_back(a);
    }
  }
}

void check_primary(const CifCrystal& x, const DeckSettings& settings, Conversion& c) {
  const auto& [h, k, l] = settings.hkl;
  const std::string hkl = std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l);
  if (h == 0 && k == 0 && l == 0) throw CifError(x.file, x.block, "", "--hkl 0 0 0 is not a reflection");
  // This is sin(theta) / wavelength, or 1 / (2d). Times the wavelength it is sin(theta), which
  // can't exceed 1: d = 0.7 with 1.54 A gives 1.1 and is refused.
  const double stl = std::sqrt(x.cell.calculate_1_d2_double(h, k, l)) / 2;
  if (stl * settings.radiation.wavelength > 1)
    throw CifError(x.file, x.block, "_cell_length_a",
                   "reflection " + hkl + " cannot be reached with " + std::to_string(settings.radiation.wavelength) +
                       " A (its d-spacing is below half the wavelength)");
  // A warning and not an error, since multiple diffraction can still give intensity at a forbidden
  // reflection.
  if (x.group.is_systematically_absent({h, k, l}))
    c.warnings.push_back("reflection " + hkl + " is forbidden in the space group" +
                         (x.group_name.empty() ? "" : " " + x.group_name) +
                         "; the scan shows only what multiple diffraction gives it");
}

}  // namespace

std::array<double, 5> default_beam(const RadiationChoice& radiation) {
  // Divergence (degrees) of a laboratory beam or of a synchrotron beam; crystal and mosaic
  // block radius 150 um; no mosaic spread.
  const double divergence = radiation.synchrotron ? 0.0024 : 0.14;
  // The order is that of DeckContent::beam; both directions get the same divergence.
  return {divergence, divergence, 150.0, 150.0, 0.0};
}

// Fills the deck from settings and crystal, then checks the reflection, chooses the symmetry and
// adds the atoms. Notes from reading the space group come first, and each step appends its own.
Conversion convert_crystal(const CifCrystal& x, const DeckSettings& settings, const TableGroups& tables) {
  Conversion c;
  c.notes = x.notes;
  DeckContent& d = c.deck;
  // Keeps to the title's limit of 80 characters by cutting off the rest.
  d.title = x.title.substr(0, 80);
  d.page_name = settings.page_name;
  d.cell = {x.cell.a, x.cell.b, x.cell.c, x.cell.alpha, x.cell.beta, x.cell.gamma};
  d.radiation = settings.radiation;
  d.beam = default_beam(settings.radiation);
  d.psia = settings.psi_from;
  d.psie = settings.psi_to;
  d.steps_per_degree = settings.steps_per_degree;
  d.threshold = settings.threshold;
  d.hkl = settings.hkl;
  check_primary(x, settings, c);
  try {
    d.symmetry = choose_deck_symmetry(x.group, tables);
  } catch (const std::invalid_argument& e) {
    // The message is tied to the item the group was read from, which choose_deck_symmetry doesn't
    // know.
    throw CifError(x.file, x.block, x.group_item, e.what());
  }
  if (d.symmetry.origin_moved())
    c.notes.push_back("origin moved to the centre of symmetry at " + fraction_text(d.symmetry.origin) +
                      " of the CIF's cell; the atoms are shifted with it");
  // An `nr` of 0 means the group is written out as operators. The count of copies is one less than
  // atom_copies, which also holds the unmoved atom.
  if (d.symmetry.nr)
    c.notes.push_back("space group written as entry " + std::to_string(d.symmetry.nr) + " of the built-in table");
  else
    c.notes.push_back("space group written as " + std::to_string(d.symmetry.ops.size()) + " explicit operators" +
                      (d.symmetry.atom_copies.size() > 1
                           ? " with " + std::to_string(d.symmetry.atom_copies.size() - 1) + " centring copies of every atom"
                           : std::string()));
  // Comes after the symmetry is chosen; with an unset one the atoms would miss the origin shift
  // and their copies.
  add_atoms(x, c);
  return c;
}

}  // namespace korva::cif
