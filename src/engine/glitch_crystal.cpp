// The crystals a double-crystal monochromator is built of: cubic diamond-structure silicon,
// germanium and diamond, their lattice, allowed reflections and susceptibilities.
#include "engine/glitch_crystal.h"

#include <cmath>
#include <complex>
#include <stdexcept>

#include "crystal/xray_dispersion.h"

namespace korva {

namespace {

// Lattice constants: Si CODATA 2018 (22.5 C); Ge and diamond at room temperature.
// B: room-temperature Debye-Waller factors of the elements.
const MonoCrystalKind kKinds[] = {
    {"Si", "Siv", 14, 5.431020511, 0.4632},
    {"Ge", "Ge", 32, 5.6579060, 0.5650},
    {"C", "C", 6, 3.5671200, 0.1500},
};

constexpr double kPi = 3.14159265358979323846;
constexpr int kAtomsPerCell = 8;

}  // namespace

std::optional<MonoCrystalKind> mono_crystal_kind(const std::string& name) {
  const std::string n = name == "diamond" ? "C" : name;
  for (const MonoCrystalKind& k : kKinds)
    if (k.name == n) return k;
  return std::nullopt;
}

std::string mono_crystal_names() { return "Si, Ge, C (diamond)"; }

MonoCrystal::MonoCrystal(const MonoCrystalKind& kind, double a) : kind_(kind), a_(a) {
  table_.resize(1);
  const auto entry = scattering_table_for(symbol4(kind.symbol), "");
  if (!entry) throw std::logic_error("no form factors of " + kind.symbol + " in the atom table");
  set_scattering_table(table_, 0, *entry);
}

bool MonoCrystal::allowed(int h, int k, int l) {
  const bool odd = (h & 1) && (k & 1) && (l & 1);
  const bool even = !(h & 1) && !(k & 1) && !(l & 1);
  return odd || (even && ((h + k + l) % 4 + 4) % 4 == 0);
}

double MonoCrystal::chi(int h, int k, int l, double kev) const {
  if (!allowed(h, k, l) || (h == 0 && k == 0 && l == 0)) return 0;
  const double g2 = double(h * h + k * k + l * l) / (a_ * a_);  // 1/Angstrom^2
  const double s = std::sqrt(g2) / 2;                           // sin(theta)/lambda
  const double f0 = scattering_factor(table_, 0, s);
  const std::optional<Dispersion> d = element_dispersion(kind_.z, kev);
  const std::complex<double> f(f0 + (d ? d->fp : 0.0), d ? d->fpp : 0.0);
  // |sum of the eight phase factors|: 8 (even, h+k+l = 4n) or 4 sqrt 2 (all odd).
  const double geometric = (h & 1) ? 4 * std::sqrt(2.0) : double(kAtomsPerCell);
  const double F = std::abs(f) * geometric * std::exp(-kind_.b_iso * s * s);
  const double lam = wavelength_of_energy(kev);
  return kClassicalElectronRadius * lam * lam * F / (kPi * a_ * a_ * a_);
}

}  // namespace korva
