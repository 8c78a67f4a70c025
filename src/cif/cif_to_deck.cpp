// Turning a CIF's crystal and the user's choices into an input deck.
#include "cif/cif_to_deck.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "cif/cif_error.h"
#include "cif/primary_strength.h"
#include "cif/scattering_names.h"
#include "crystal/scattering.h"
#include "crystal/xray_dispersion.h"
#include "cif/site_factors.h"

namespace korva::cif {

namespace {

// A double, so that a translation of 12 divided by it gives 0.5; an integer denominator would cut
// the quotient to 0.
constexpr double kDen = gemmi::Op::DEN;

// Each translation in 24ths is reduced to lowest terms, so {6, 0, 12} becomes "1/4,0,1/2".
std::string fraction_text(const gemmi::Op::Tran& t) {
  std::ostringstream s;
  for (int i = 0; i < 3; ++i) {
    const auto f = gemmi::impl::get_op_fraction(t[i]);
    s << (i ? "," : "") << f.first;
    if (f.second != 1 && f.first != 0) s << '/' << f.second;
  }
  return s.str();
}

// Subtracting the floor wraps negative coordinates upwards too: -0.25 gives 0.75, where a
// truncating remainder would stay negative.
double wrapped_fraction(double x) { return x - std::floor(x); }

// The table number of a site's element and charge, adding the table when it is new.
int table_of(const CifSite& site, const CifCrystal& x, Conversion& c) {
  const std::optional<TableName> name = table_name_for(site.element, site.charge);
  if (!name)
    throw CifError(x.file, x.block, "_atom_site_type_symbol",
                   "no scattering-factor table for element " + site.element + " (site " + site.label + ")");
  auto& tables = c.deck.tables;
  // Tables are matched by name and numbered from 1 in the order sites first need them. With two
  // tables present, a third name gets number 3, and later sites with that name share it.
  for (std::size_t j = 0; j < tables.size(); ++j)
    if (tables[j] == name->name) return static_cast<int>(j) + 1;
  tables.push_back(name->name);
  // Reached only when the table is new, so the note names the first such site and is not repeated
  // for the next ones.
  if (name->charge_dropped)
    c.notes.push_back("the table has no " + ion_symbol(site.element, site.charge) + "; site " + site.label +
                      " and those like it take the neutral " + name->name);
  return static_cast<int>(tables.size());
}

// The deck holds betas, so U values are converted with the cell, while a site already given as
// betas passes its six numbers through unchanged. A site without any leaves the switch and gets
// zeros with a note.
std::array<double, 6> betas_of(const CifSite& site, const CifCrystal& x, Conversion& c) {
  switch (site.displacement) {
    case Displacement::Isotropic: return betas_from_u_iso(x.cell, site.u_iso);
    case Displacement::Anisotropic: return betas_from_u(x.cell, site.u);
    case Displacement::Beta: return site.u;
    case Displacement::None: break;
  }
  c.notes.push_back("site " + site.label + " has no displacement parameters; its betas are 0");
  return {};
}

// Reads the origin and the centring copies from the deck's symmetry, which must be chosen before
// this runs. A table entry has the zero translation as its only copy and gives one atom per site;
// an explicit C-centred group gives two.
void add_atoms(const CifCrystal& x, Conversion& c) {
  const DeckSymmetry& s = c.deck.symmetry;
  for (const CifSite& site : x.sites) {
    double near = 0;
    // Symmetry is judged on the CIF's own group and coordinates, before any shift of origin,
    // because both must refer to the same origin.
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
    // Copies differ only in position, so the atom is filled once and its xyz overwritten on each
    // pass.
    for (const gemmi::Op::Tran& copy : s.atom_copies) {
      const bool is_copy = copy != gemmi::Op::Tran{0, 0, 0};
      for (int i = 0; i < 3; ++i) {
        // The origin is subtracted because it is the new zero point in the CIF's coordinates: with
        // origin 6 (1/4), x = 0.30 becomes 0.05. A copy with translation 12 then lies at 0.55.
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
  // Half of 1/d is sin(theta)/lambda, so multiplying by the wavelength gives sin(theta), and above
  // 1 no Bragg angle exists. For Cu at 1.540598 A and d = 0.7 A it is 1.10, and the reflection is
  // refused.
  const double stl = std::sqrt(x.cell.calculate_1_d2_double(h, k, l)) / 2;
  if (stl * settings.radiation.wavelength > 1)
    throw CifError(x.file, x.block, "_cell_length_a",
                   "reflection " + hkl + " cannot be reached with " + std::to_string(settings.radiation.wavelength) +
                       " A (its d-spacing is below half the wavelength)");
  // An absence required by the group ends the check here, so the structure-based warning below is
  // not added for the same reflection.
  if (x.group.is_systematically_absent({h, k, l})) {
    c.warnings.push_back("reflection " + hkl + " is forbidden in the space group" +
                         (x.group_name.empty() ? "" : " " + x.group_name) +
                         "; the scan shows only what multiple diffraction gives it");
    return;
  }
  const std::optional<PrimaryStrength> p = primary_strength(x, settings.hkl);
  // The strength is relative to F(000), so the limit does not depend on the size of the cell. With
  // F(000) = 200, an |F| below 0.2 is worded as forbidden rather than almost forbidden.
  if (p && p->f000 > 0 && p->f < kAlmostForbiddenFraction * p->f000) {
    std::ostringstream w;
    w.precision(2);
    w << std::fixed << "reflection " << hkl << " is " << (p->f < 1e-3 * p->f000 ? "forbidden" : "almost forbidden")
      << " by the structure: |F| " << p->f << " of F(000) " << p->f000
      << " (spherical atoms without dispersion; below " << 100 * kAlmostForbiddenFraction
      << " % of F(000)); the scan shows mainly what multiple diffraction gives it";
    c.warnings.push_back(w.str());
  }
}

struct TubeLine {
  const char* name;
  double wavelength;  // Angstrom, K-alpha1
};
// The names are also the keys for the table lookup in choose_dispersion, and radiation_of in
// deck_settings.cpp holds the same wavelengths; keep the two in step.
constexpr TubeLine kTubeLines[] = {{"Cu", 1.540598}, {"Mo", 0.7093}, {"Ag", 0.55942}};

// Nearness is by ratio, not difference: 1.1 A goes to Cu (log distance 0.34 against 0.44 for Mo),
// although Mo is closer in Angstrom. The wavelength must be positive for the logarithm.
const TubeLine& nearest_tube_line(double lambda) {
  const TubeLine* best = &kTubeLines[0];
  for (const TubeLine& t : kTubeLines)
    if (std::fabs(std::log(t.wavelength / lambda)) < std::fabs(std::log(best->wavelength / lambda))) best = &t;
  return *best;
}

std::string angstrom_text(double v, int decimals) {
  std::ostringstream s;
  s.precision(decimals);
  s << std::fixed << v;
  return s.str();
}

// The source of f', f'' the user chose (or the default: a tube's table, else xraylib), written
// into the deck: the word xraylib, table values with the wavelength they belong to, or none.
void choose_dispersion(const CifCrystal& x, const DeckSettings& settings, Conversion& c) {
  DeckContent& d = c.deck;
  const RadiationChoice& r = settings.radiation;
  DispersionSource source = settings.dispersion;
  // Automatic is settled before the switch, so its case there only completes the enumeration.
  if (source == DispersionSource::Automatic) source = r.tube ? DispersionSource::Tables : DispersionSource::Xraylib;
  const std::string at = angstrom_text(r.wavelength, 4) + " A (" + angstrom_text(energy_of_wavelength(r.wavelength), 3) + " keV)";
  switch (source) {
    case DispersionSource::Xraylib:
      // The word is added to the deck's copy of the radiation; the user's settings keep the line
      // as parsed.
      d.radiation.line += " xraylib";
      c.notes.push_back("f', f'' and absorption are taken from xraylib at " + at +
                        " (the word xraylib on the radiation line)");
      break;
    case DispersionSource::Tables: {
      if (r.tube) break;  // the tube's own column of the built-in table
      const TubeLine& t = nearest_tube_line(r.wavelength);
      // deck_text pairs these values with tables by index, so an element without dispersion data
      // still gets a 0, 0 pair; skipping it would shift the values of later elements. All tables
      // must be present by now, hence the call after add_atoms.
      for (const std::string& name : d.tables) {
        const std::optional<ScatteringEntry> e = scattering_table_for(symbol4(name), t.name);
        d.dispersion.push_back(e && e->dispersion ? std::array<double, 2>{(*e->dispersion)[0], (*e->dispersion)[1]}
                                                  : std::array<double, 2>{0, 0});
      }
      d.radiation.line += " dispersion-at=" + angstrom_text(t.wavelength, 6);
      c.warnings.push_back(std::string("f', f'' are the built-in table's for ") + t.name + " K-alpha (" +
                           angstrom_text(t.wavelength, 4) + " A), not for " + at +
                           " (--dispersion tables); the run warns of it");
      break;
    }
    case DispersionSource::None:
      if (r.tube) {
        c.notes.push_back(std::string("a tube's f', f'' always come from the built-in table (") + r.line +
                          " K-alpha); --dispersion none leaves them as they are");
        break;
      }
      c.warnings.push_back("f' = f'' = 0 for every element at " + at +
                           " (--dispersion none): no anomalous dispersion, no absorption from it");
      break;
    case DispersionSource::Automatic: break;
  }
  // parse_radiation checked the length before anything was appended. The dispersion-at word adds
  // 23 characters, so a line of 50 ends at 73 and is refused here.
  if (d.radiation.line.size() > 72)
    throw CifError(x.file, x.block, "", "the radiation line '" + d.radiation.line + "' is longer than 72 characters");
}

}  // namespace

std::array<double, 5> default_beam(const RadiationChoice& radiation) {
  // Divergence (degrees) of a laboratory beam or of a synchrotron beam; crystal and mosaic
  // block radius 150 um; no mosaic spread.
  const double divergence = radiation.synchrotron ? 0.0024 : 0.14;
  return {divergence, divergence, 150.0, 150.0, 0.0};
}

// The order of steps matters: radiation is copied before choose_dispersion extends its line, and
// symmetry is chosen before add_atoms places atoms, which in turn collects the tables that
// dispersion needs.
Conversion convert_crystal(const CifCrystal& x, const DeckSettings& settings, const TableGroups& tables) {
  Conversion c;
  c.notes = x.notes;
  DeckContent& d = c.deck;
  d.title = x.title.substr(0, 80);
  d.page_name = settings.page_name;
  d.cell = {x.cell.a, x.cell.b, x.cell.c, x.cell.alpha, x.cell.beta, x.cell.gamma};
  d.radiation = settings.radiation;
  d.beam = default_beam(settings.radiation);
  d.psia = settings.psi_from;
  d.psie = settings.psi_to;
  d.steps_per_degree = settings.steps_per_degree;
  d.threshold = settings.threshold;
  d.relative_threshold = settings.relative_threshold;
  d.hkl = settings.hkl;
  check_primary(x, settings, c);
  try {
    d.symmetry = choose_deck_symmetry(x.group, tables);
  } catch (const std::invalid_argument& e) {
    // Too many explicit operators is reported by a plain exception; it is rethrown with the file,
    // block and the item the group came from, so that the user sees which CIF entry is to blame.
    throw CifError(x.file, x.block, x.group_item, e.what());
  }
  if (d.symmetry.origin_moved())
    c.notes.push_back("origin moved to the centre of symmetry at " + fraction_text(d.symmetry.origin) +
                      " of the CIF's cell; the atoms are shifted with it");
  // In the explicit form atom_copies includes the zero translation, so one less is reported: an
  // I-centred group has two entries and one centring copy.
  if (d.symmetry.nr)
    c.notes.push_back("space group written as entry " + std::to_string(d.symmetry.nr) + " of the built-in table");
  else
    c.notes.push_back("space group written as " + std::to_string(d.symmetry.ops.size()) + " explicit operators" +
                      (d.symmetry.atom_copies.size() > 1
                           ? " with " + std::to_string(d.symmetry.atom_copies.size() - 1) + " centring copies of every atom"
                           : std::string()));
  add_atoms(x, c);
  choose_dispersion(x, settings, c);
  return c;
}

}  // namespace korva::cif
