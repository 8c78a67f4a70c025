// Energy-dependent anomalous dispersion and absorption of the elements, from xraylib.
#include "crystal/xray_dispersion.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "crystal/xraylib_library.h"

namespace korva {

namespace {

// Looks up, for the element of each scattering table, the dispersion terms, attenuation and
// absorption edges at given photon energies. Each public function first needs the function table
// that xraylib() returns and gives an empty or failed result when that is null. Library errors are
// freed where they arise and become an absent value, so none escapes to the caller. Dispersion and
// attenuation are all or nothing over the tables, while the edge list just leaves out what the
// library cannot supply.
constexpr double kAvogadroPerCubicAngstrom = 0.602214076;  // N_A x 1e-24: g/mol per Angstrom^3 -> g/cm^3

// One xraylib function of (z, e); none when it reports an error or returns no number.
template <class F>
std::optional<double> checked(const XraylibFunctions& x, F f, int z, double e) {
  xrl_error* error = nullptr;
  const double v = f(z, e, &error);
  // The error object belongs to the caller, so it must be freed before returning or each failed
  // lookup leaks it.
  if (error != nullptr) {
    x.xrl_error_free(error);
    return std::nullopt;
  }
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<double> atomic_weight(const XraylibFunctions& x, int z) {
  xrl_error* error = nullptr;
  const double w = x.AtomicWeight(z, &error);
  if (error != nullptr) {
    x.xrl_error_free(error);
    return std::nullopt;
  }
  return w;
}

struct EdgeName {
  int shell;
  const char* name;
};
constexpr EdgeName kEdges[] = {{K_SHELL, "K"}, {L1_SHELL, "L1"}, {L2_SHELL, "L2"}, {L3_SHELL, "L3"}};

const char* element_symbol(int z) {
  // The empty entry at 0 lets the atomic number index directly: 98 gives Cf, while 0 or 99 gives
  // \"?\".
  static const char* const kSymbols[] = {
      "",   "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",
      "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As",
      "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",
      "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho",
      "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po",
      "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf"};
  constexpr int n = sizeof kSymbols / sizeof kSymbols[0];
  return z > 0 && z < n ? kSymbols[z] : "?";
}

}  // namespace

std::optional<Dispersion> element_dispersion(int z, double kev) {
  const XraylibFunctions* x = xraylib();
  if (x == nullptr) return std::nullopt;
  const auto fp = checked(*x, x->Fi, z, kev);
  const auto fii = checked(*x, x->Fii, z, kev);
  if (!fp || !fii) return std::nullopt;
  return Dispersion{static_cast<float>(*fp), static_cast<float>(-*fii)};  // xraylib: f = f0 + f' - i f''
}

TableDispersion table_dispersion(const ScatteringTables& tables, double kev) {
  TableDispersion t;
  for (int jf = 0; jf < tables.count(); ++jf) {
    const auto d = element_dispersion(tables.nor[jf], kev);
    if (!d) {
      t.failed_table = jf;
      // Drops the values of earlier tables, so a failure never leaves a partial list; on success
      // entry j belongs to table j.
      t.fp.clear();
      t.fpp.clear();
      return t;
    }
    t.fp.push_back(d->fp);
    t.fpp.push_back(d->fpp);
  }
  return t;
}

std::optional<CellAttenuation> cell_attenuation(const ScatteringTables& tables, double kev, float vol) {
  const XraylibFunctions* x = xraylib();
  if (x == nullptr) return std::nullopt;
  double mass = 0, attenuation = 0;  // g/mol per cell; g/mol x cm^2/g per cell
  for (int jf = 0; jf < tables.count(); ++jf) {
    const int z = tables.nor[jf];
    const auto w = atomic_weight(*x, z);
    const auto cs = checked(*x, x->CS_Total, z, kev);  // cm^2/g
    if (!w || !cs) return std::nullopt;
    mass += *w * tables.anz[jf];
    // Each element's cross section is weighted by its mass in the cell, so dividing by the same
    // per_volume as the mass gives 1/cm.
    attenuation += *w * tables.anz[jf] * *cs;
  }
  // For example, 8 atoms of weight 28.09 in 160.2 Angstrom^3 give 224.7 / 96.5 = 2.33 g/cm^3.
  const double per_volume = kAvogadroPerCubicAngstrom * vol;
  return CellAttenuation{static_cast<float>(attenuation / per_volume), static_cast<float>(mass / per_volume)};
}

std::vector<AbsorptionEdge> absorption_edges(const ScatteringTables& tables, double from_kev, double to_kev) {
  std::vector<AbsorptionEdge> edges;
  const XraylibFunctions* x = xraylib();
  if (x == nullptr) return edges;
  std::set<int> seen;
  for (int jf = 0; jf < tables.count(); ++jf) {
    const int z = tables.nor[jf];
    // Several tables may share an element; its edges are listed once.
    if (!seen.insert(z).second) continue;
    for (const EdgeName& e : kEdges) {
      xrl_error* error = nullptr;
      const double kev = x->EdgeEnergy(z, e.shell, &error);
      // An error skips this edge only, as light elements lack some L edges.
      if (error != nullptr) {
        x->xrl_error_free(error);
        continue;
      }
      // Both ends of the energy range are included.
      if (kev >= from_kev && kev <= to_kev)
        edges.push_back({z, std::string(element_symbol(z)) + " " + e.name, kev});
    }
  }
  // Edges were gathered element by element, so ascending energy order needs this sort.
  std::sort(edges.begin(), edges.end(), [](const AbsorptionEdge& a, const AbsorptionEdge& b) { return a.kev < b.kev; });
  return edges;
}

}  // namespace korva
