// Scattering-factor tables: symbol lookup, atoms per table, printed curves and F000.
#include "crystal/scattering.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "crystal/tables/atom_table.h"
#include "textio/write.h"

namespace korva {

namespace {

// Slots of formfa: 9 Gaussian coefficients, 4 high-angle coefficients, Gaussian limit.
constexpr int kHighStart = 9;
constexpr int kLimitSlot = 13;
constexpr int kFilledPoints = 120;  // curve points s = 0, 0.05, ..., 5.95 (1/Angstrom)

// Message for a chemical symbol missing from the atom table.
static const textio::Layout kUnknownSymbol(
    R"(" The chemical symbol: ", A4, " does not correspond to an", " atom/ion name", /, )"
    R"(" given in the Table 6.1.1.4 of the Internatio", "nal Tables for Crystallography,", /, )"
    R"(" Vol. C, p. 500 - 502")");
// Heading of the scattering-factor block.
static const textio::Layout kBlockHeading(
    R"(/, /, " Scattering factor tables: Int.", )"
    R"(" Tables for Crystallography, Vol. C, 219 - 222, 500 - 503")");
// One table: symbol, atoms in the cell, Z, f' and f'', then every second curve value.
static const textio::Layout kTableBlock(
    R"(/, 1X, A4, ":", I3, " atoms with atomic number", I3, /, /, )"
    R"(" f':", F8.4, 5X, "f'':", F8.4, /, /, )"
    R"L(" f : (sin(theta)/lambda = 0., 0.1, 0.2, ... 5.9)", /, /, (10F7.3))L");
// F000 of the cell.
static const textio::Layout kF000(R"(/, " F000:", F8.2)");

// A symbol as 4 characters, blank-padded or cut.
std::string symbol4(const std::string& s) {
  std::string out = s.substr(0, 4);
  out.resize(4, ' ');
  return out;
}

const tables::AtomEntry* find_atom(const std::string& atn4) {
  for (const auto& entry : tables::kAtoms)
    if (symbol4(entry.symbol) == atn4) return &entry;
  return nullptr;
}

// Index of the f' column of a laboratory radiation in AtomEntry::disp, or -1.
int dispersion_column(const std::string& radtype) {
  if (radtype == "Cu") return 0;
  if (radtype == "Mo") return 2;
  if (radtype == "Ag") return 4;
  return -1;
}

template <class T>
void ensure_size(std::vector<T>& v, std::size_t n) {
  if (v.size() < n) v.resize(n);
}

}  // namespace

int upform(intensity_data& d, const std::string& atn, int jf, textio::OutputUnit& out) {
  const std::string atn4 = symbol4(atn);
  const tables::AtomEntry* entry = find_atom(atn4);
  if (!entry) {
    textio::write(out, kUnknownSymbol, {atn4});
    d.ierr = 1;
    return 0;
  }
  const auto n = static_cast<std::size_t>(jf) + 1;
  ensure_size(d.formfa, n);
  ensure_size(d.fjs, n);
  ensure_size(d.fj2s, n);
  auto& f = d.formfa[jf];
  std::copy(std::begin(entry->gauss), std::end(entry->gauss), f.begin());
  std::copy(std::begin(entry->high), std::end(entry->high), f.begin() + kHighStart);
  f[kLimitSlot] = entry->s_lim;
  const int col = dispersion_column(d.radtype);
  if (col >= 0) {
    d.fjs[jf] = entry->disp[col];
    d.fj2s[jf] = entry->disp[col + 1];
  }
  return entry->z;
}

void count_atom(intensity_data& d, int atom) {
  // The atom counts for the table whose 1-based number equals fnr; a table number
  // that is not a whole number in 1..nf matches no table.
  const float fnr = d.fnr[atom];
  const int table = static_cast<int>(fnr);
  if (static_cast<float>(table) != fnr || table < 1 || table > static_cast<int>(d.anz.size()))
    return;
  d.anz[table - 1] += static_cast<float>(d.latmult) * static_cast<float>(d.ns) * d.afact[atom] *
                      2.0f / static_cast<float>(d.ic);
}

double scattering_factor(const intensity_data& d, int jf, double s) {
  const auto& f = d.formfa[jf];
  if (s < f[kLimitSlot]) {
    const double s2 = s * s;
    return f[0] * std::exp(-f[1] * s2) + f[2] * std::exp(-f[3] * s2) +
           f[4] * std::exp(-f[5] * s2) + f[6] * std::exp(-f[7] * s2) + f[8];
  }
  return std::exp(f[kHighStart] + f[kHighStart + 1] * s + f[kHighStart + 2] * s * s / 10 +
                  f[kHighStart + 3] * s * s * s / 100);
}

void write_scattering_block(intensity_data& d, textio::OutputUnit& out) {
  textio::write(out, kBlockHeading, {});
  const int nf = std::max(d.nf, 0);
  ensure_size(d.ff, static_cast<std::size_t>(nf));
  double f000 = 0;
  for (int jf = 0; jf < nf; ++jf) {
    auto& curve = d.ff[jf];
    for (int i = 0; i < kFilledPoints; ++i)
      curve[i] = static_cast<float>(scattering_factor(d, jf, 0.05 * i));  // 0.05*30 is 1.5 exactly

    std::vector<textio::Value> values{symbol4(d.atn[jf]),
                                      static_cast<std::int32_t>(std::lround(d.anz[jf])),
                                      d.nor[jf], d.fjs[jf], d.fj2s[jf]};
    for (int i = 0; i < kFilledPoints; i += 2) values.emplace_back(curve[i]);
    textio::write(out, kTableBlock, values);
    f000 += static_cast<double>(d.anz[jf]) * curve[0];
  }
  d.f000 = static_cast<float>(f000);
  textio::write(out, kF000, {d.f000});
}

bool dispersion_absent(const intensity_data& d) {
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(std::max(d.nf, 0)), d.fj2s.size());
  return std::any_of(d.fj2s.begin(), d.fj2s.begin() + static_cast<std::ptrdiff_t>(n),
                     [](float v) { return v == 0.0f; });
}

}  // namespace korva
