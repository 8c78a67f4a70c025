// Scattering-factor tables: symbol lookup, atoms per table, printed curves and F000.
#include "crystal/scattering.h"

#include <algorithm>
#include <cmath>

#include "crystal/tables/atom_table.h"

namespace korva {

namespace {

// Slots of formfa: 9 Gaussian coefficients, 4 high-angle coefficients, Gaussian limit.
constexpr int kHighStart = 9;
constexpr int kLimitSlot = 13;
// One less than kCurvePoints, so the last slot of each curve keeps the zero that resize gave it.
constexpr int kFilledPoints = 120;  // curve points s = 0, 0.05, ..., 5.95 (1/Angstrom)

const tables::AtomEntry* find_atom(const std::string& atn4) {
  // Both sides go through symbol4, so padding cannot prevent a match; case still counts. The first
  // matching entry wins.
  for (const auto& entry : tables::kAtoms)
    if (symbol4(entry.symbol) == atn4) return &entry;
  return nullptr;
}

// Index of the f' column of a laboratory radiation in AtomEntry::disp, or -1.
int dispersion_column(const std::string& radtype) {
  // Columns advance by two because f'' sits right behind its f'.
  if (radtype == "Cu") return 0;
  if (radtype == "Mo") return 2;
  if (radtype == "Ag") return 4;
  return -1;
}

}  // namespace

// Uses assign throughout, so earlier contents are lost even when nf equals the present count.
void ScatteringTables::resize(std::size_t nf) {
  atn.assign(nf, std::string(4, ' '));
  formfa.assign(nf, {});
  fjs.assign(nf, 0.0f);
  fj2s.assign(nf, 0.0f);
  anz.assign(nf, 0.0f);
  nor.assign(nf, 0);
  ff.assign(nf, {});
}

std::string symbol4(const std::string& s) {
  // Starting at position 0 is valid for an empty string too, which ends up as four blanks.
  std::string out = s.substr(0, 4);
  out.resize(4, ' ');
  return out;
}

std::optional<ScatteringEntry> scattering_table_for(const std::string& symbol,
                                                    const std::string& radtype) {
  const tables::AtomEntry* entry = find_atom(symbol4(symbol));
  if (!entry) return std::nullopt;
  ScatteringEntry e;
  e.z = entry->z;
  std::copy(std::begin(entry->gauss), std::end(entry->gauss), e.coefficients.begin());
  // The high-angle coefficients follow the Gaussian ones at slot 9, the layout that
  // scattering_factor reads back.
  std::copy(std::begin(entry->high), std::end(entry->high), e.coefficients.begin() + kHighStart);
  e.coefficients[kLimitSlot] = entry->s_lim;
  const int col = dispersion_column(radtype);
  // For another radiation the pair stays empty, which tells set_scattering_table to leave f' and
  // f'' alone.
  if (col >= 0) e.dispersion = std::array<float, 2>{entry->disp[col], entry->disp[col + 1]};
  return e;
}

void set_scattering_table(ScatteringTables& tables, int jf, const ScatteringEntry& entry) {
  tables.nor[jf] = entry.z;
  tables.formfa[jf] = entry.coefficients;
  if (entry.dispersion) {
    tables.fjs[jf] = (*entry.dispersion)[0];
    tables.fj2s[jf] = (*entry.dispersion)[1];
  }
}

void count_atom(ScatteringTables& tables, const AtomSites& atoms, int atom, const Symmetry& symmetry) {
  const float fnr = atoms.fnr[atom];
  const int table = static_cast<int>(fnr);
  // The cast drops any fraction, so comparing back exposes it: 2.5 becomes 2 and is skipped. The
  // range test guards the index table - 1 below.
  if (static_cast<float>(table) != fnr || table < 1 || table > static_cast<int>(tables.anz.size()))
    return;
  // Adds to the present count, so anz must start at zero and each atom be counted once. With
  // latmult 1, ns 4, afact 1 and ic 2 an atom adds 4.
  tables.anz[table - 1] += static_cast<float>(symmetry.latmult) * static_cast<float>(symmetry.ns) *
                           atoms.afact[atom] * 2.0f / static_cast<float>(symmetry.ic);
}

double scattering_factor(const ScatteringTables& tables, int jf, double s) {
  const auto& f = tables.formfa[jf];
  // The limit itself belongs to the high-angle form, as the test is strict.
  if (s < f[kLimitSlot]) {
    const double s2 = s * s;
    return f[0] * std::exp(-f[1] * s2) + f[2] * std::exp(-f[3] * s2) +
           f[4] * std::exp(-f[5] * s2) + f[6] * std::exp(-f[7] * s2) + f[8];
  }
  // The exponent is a cubic in s whose last two coefficients are stored scaled by 10 and 100: at s
  // = 2 they are weighted 0.4 and 0.08.
  return std::exp(f[kHighStart] + f[kHighStart + 1] * s + f[kHighStart + 2] * s * s / 10 +
                  f[kHighStart + 3] * s * s * s / 100);
}

// F000 sums atoms per cell times the curve value at s = 0, so the coefficients and the counts from
// count_atom must be in place first. The f' values do not enter.
float fill_scattering_curves(ScatteringTables& tables) {
  double f000 = 0;
  for (int jf = 0; jf < tables.count(); ++jf) {
    auto& curve = tables.ff[jf];
    for (int i = 0; i < kFilledPoints; ++i)
      curve[i] = static_cast<float>(scattering_factor(tables, jf, 0.05 * i));  // 0.05*30 is 1.5 exactly
    f000 += static_cast<double>(tables.anz[jf]) * curve[0];
  }
  return static_cast<float>(f000);
}

bool dispersion_absent(const ScatteringTables& tables) {
  // A single zero among the tables is enough, and an empty set of tables gives false.
  return std::any_of(tables.fj2s.begin(), tables.fj2s.end(), [](float v) { return v == 0.0f; });
}

}  // namespace korva
