// Round trip of the CIFs shipped in examples/cif: the program's expansion of the deck equals
// the CIF's group, the betas equal gemmi's own temperature factors, and the site factors
// add up to the formula units of the cell.
#include <gtest/gtest.h>

#include <map>

// gemmi's number printing through the C library (Debian's gemmi has no bundled stb_sprintf).
#define USE_STD_SNPRINTF 1
#include <gemmi/cif.hpp>
#include <gemmi/it92.hpp>
#include <gemmi/sfcalc.hpp>
#include <gemmi/smcif.hpp>

#include "cif/cif_reader.h"
#include "cif/cif_to_deck.h"
#include "cif_fixture.h"

namespace korva::cif {
namespace {

using namespace testing;

struct Shipped {
  const char* file;
  std::array<int, 3> hkl;
  int nr;                                   // expected table entry, 0: explicit operators
  std::map<std::string, double> per_cell;   // table name -> atoms in the cell
};

const Shipped kShipped[] = {
    {"yig.cif", {8, 8, 2}, 230, {{"Y3+", 24}, {"Fe3+", 40}, {"O1-", 96}}},
    {"si.cif", {2, 2, 2}, 227, {{"Siv", 8}}},
    {"kcl.cif", {2, 0, 0}, 225, {{"K1+", 4}, {"Cl1-", 4}}},
    {"zro2.cif", {1, 1, 1}, 14, {{"Zr4+", 4}, {"O", 8}}},
    {"corundum.cif", {0, 0, 6}, 0, {{"Al3+", 12}, {"O", 18}}},
};

fs::path shipped_path(const char* file) { return fs::path(KORVA_SOURCE_DIR) / "examples" / "cif" / file; }

struct ShippedDeck {
  CifCrystal crystal;
  Conversion conversion;
  std::unique_ptr<RunState> d;
};

ShippedDeck convert_shipped(const Shipped& s, const fs::path& dir) {
  ShippedDeck out;
  out.crystal = read_cif_crystal(shipped_path(s.file).string());
  DeckSettings settings;
  settings.hkl = s.hkl;
  settings.page_name = "page.ps";
  out.conversion = convert_crystal(out.crystal, settings, table_groups());
  out.d = read_deck(deck_text(out.conversion.deck), dir);
  return out;
}

TEST(ShippedCifs, ProgramExpandsEverySiteToItsCifOrbit) {
  const fs::path dir = korva::testing::test_dir();
  for (const Shipped& s : kShipped) {
    const ShippedDeck x = convert_shipped(s, dir);
    ASSERT_TRUE(x.d) << s.file;
    const DeckSymmetry& sym = x.conversion.deck.symmetry;
    EXPECT_EQ(sym.nr, s.nr) << s.file;
    const int per_site = static_cast<int>(sym.atom_copies.size());
    const int deck_atoms = static_cast<int>(x.conversion.deck.atoms.size());
    for (std::size_t i = 0; i < x.crystal.sites.size(); ++i) {
      auto program = program_positions(*x.d, atoms_of_site(*x.d, static_cast<int>(i), per_site, deck_atoms));
      auto cif = cif_positions(x.crystal.group, x.crystal.sites[i].fract, sym.origin);
      // Special positions come out several times, as often in both.
      EXPECT_EQ(program, cif) << s.file << " site " << x.crystal.sites[i].label;
    }
  }
}

TEST(ShippedCifs, SiteFactorsAddUpToTheFormulaUnits) {
  const fs::path dir = korva::testing::test_dir();
  for (const Shipped& s : kShipped) {
    const ShippedDeck x = convert_shipped(s, dir);
    ASSERT_TRUE(x.d) << s.file;
    const ScatteringTables& t = x.d->tables;
    ASSERT_EQ(std::size_t(t.count()), s.per_cell.size()) << s.file;
    for (int j = 0; j < t.count(); ++j) {
      const std::string name = x.conversion.deck.tables[j];
      ASSERT_TRUE(s.per_cell.count(name)) << s.file << " " << name;
      EXPECT_NEAR(t.anz[j], s.per_cell.at(name), 1e-4) << s.file << " " << name;
    }
  }
}

// gemmi's temperature factor of a site of its own small-structure reading (U forms; the
// anisotropic B of corundum, which gemmi's reader leaves out, put in as U = B / 8 pi^2).
double gemmi_dwf(const gemmi::SmallStructure& st, const gemmi::SmallStructure::Site& site,
                 const std::array<int, 3>& hkl) {
  gemmi::StructureFactorCalculator<gemmi::IT92<double>> calc(st.cell);
  calc.set_stol2_and_scattering_factors({hkl[0], hkl[1], hkl[2]});
  if (site.aniso.nonzero()) return calc.dwf_aniso(site, gemmi::Vec3(hkl[0], hkl[1], hkl[2]));
  return calc.dwf_iso(site);
}

TEST(ShippedCifs, BetasGiveGemmisTemperatureFactors) {
  const std::array<int, 3> reflections[] = {{1, 0, 0}, {0, 2, 3}, {4, -1, 2}, {-3, 5, 7}, {6, 6, 1}};
  for (const Shipped& s : kShipped) {
    const CifCrystal crystal = read_cif_crystal(shipped_path(s.file).string());
    DeckSettings settings;
    settings.hkl = s.hkl;
    const Conversion c = convert_crystal(crystal, settings, table_groups());
    gemmi::SmallStructure st = gemmi::make_small_structure_from_block(gemmi::cif::read_file(shipped_path(s.file).string()).sole_block());
    const int per_site = static_cast<int>(c.deck.symmetry.atom_copies.size());
    for (std::size_t i = 0; i < st.sites.size(); ++i) {
      gemmi::SmallStructure::Site site = st.sites[i];
      if (crystal.sites[i].displacement == Displacement::Anisotropic && !site.aniso.nonzero()) {
        const auto& u = crystal.sites[i].u;
        site.aniso = {u[0], u[1], u[2], u[3], u[4], u[5]};
      }
      const auto& b = c.deck.atoms[i * per_site].betas;
      for (const auto& h : reflections) {
        const double arg = b[0] * h[0] * h[0] + b[1] * h[1] * h[1] + b[2] * h[2] * h[2] +
                           2 * (b[3] * h[0] * h[1] + b[4] * h[0] * h[2] + b[5] * h[1] * h[2]);
        EXPECT_NEAR(std::exp(-arg), gemmi_dwf(st, site, h), 1e-12) << s.file << " " << site.label;
      }
    }
  }
}

}  // namespace
}  // namespace korva::cif
