// Scattering-factor tables of the crystal: lookup by chemical symbol, atom counts, curves, F000.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "crystal/atoms.h"
#include "crystal/symmetry.h"

namespace korva {

inline constexpr int kFormCoefficients = 14;  // 9 Gaussian, 4 high-angle, Gaussian limit s_lim
inline constexpr int kCurvePoints = 121;      // slots of the printed scattering-factor curve

// One scattering-factor table per chemical symbol of the deck (parallel arrays).
struct ScatteringTables {
  std::vector<std::string> atn;                       // symbol, 4 characters
  std::vector<std::array<float, kFormCoefficients>> formfa;
  std::vector<float> fjs, fj2s;                       // f' and f''
  std::vector<float> anz;                             // atoms of the table in the cell
  std::vector<std::int32_t> nor;                      // atomic number
  std::vector<std::array<float, kCurvePoints>> ff;    // printed curve f0(s), s = 0, 0.05, ...

  int count() const { return static_cast<int>(atn.size()); }
  void resize(std::size_t nf);
};

// What the built-in atom table holds for a symbol.
struct ScatteringEntry {
  std::int32_t z = 0;
  std::array<float, kFormCoefficients> coefficients{};
  std::optional<std::array<float, 2>> dispersion;     // f', f'' of Cu, Mo or Ag K-alpha
};

// Exact, case-sensitive lookup of the 4-character symbol; radtype "Cu", "Mo" or "Ag" also
// gives the tabulated f', f''. Formerly `upform`.
std::optional<ScatteringEntry> scattering_table_for(const std::string& symbol,
                                                    const std::string& radtype);

// Takes the entry into table jf: atomic number, coefficients and, where the entry has them,
// f' and f'' (which replace the values of the deck).
void set_scattering_table(ScatteringTables& tables, int jf, const ScatteringEntry& entry);

// The symbol as 4 characters, blank-padded or cut.
std::string symbol4(const std::string& s);

// Adds the cell count of atom `atom` to the count of its table (a table number that is not
// a whole number in 1..nf matches no table).
void count_atom(ScatteringTables& tables, const AtomSites& atoms, int atom, const Symmetry& symmetry);

// f0(s) of table jf without f' (Gaussian below s_lim, high-angle form from s_lim on).
double scattering_factor(const ScatteringTables& tables, int jf, double s);

// Fills the printed curves of every table; returns F000 of the cell.
float fill_scattering_curves(ScatteringTables& tables);

// True when some table has f'' exactly 0 (no dispersion-based absorption).
bool dispersion_absent(const ScatteringTables& tables);

}  // namespace korva
