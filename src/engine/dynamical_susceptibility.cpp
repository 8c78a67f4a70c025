// Susceptibilities chi_g of a perfect crystal from f0 + f' + i f'' and the temperature factors.
#include "engine/dynamical_susceptibility.h"

#include <cmath>
#include <numbers>

#include "crystal/structure_factor.h"
#include "crystal/xray_dispersion.h"

namespace korva {

namespace {

// Turns a unit cell, its atoms and the scattering tables into the complex susceptibility of a
// reciprocal-lattice vector. The constructor fixes what depends on the wavelength: the basis, the
// cell volume and one f', f'' pair per table. After that, chi calls structure_factor, which gets
// the vector's length from cartesian, weights the geometric sum of each table and adds them up.
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The atoms without their temperature factors.
AtomSites without_temperature(AtomSites atoms) {
  // A zero B makes exp(-B s^2) equal 1 at every s; the caller's atoms stay as they are, since this
  // is a copy.
  for (auto& b : atoms.bt) b = {};
  return atoms;
}

}  // namespace

std::array<Vec3, 3> reciprocal_basis(const Cell& cell) {
  const double rad = std::numbers::pi / 180.0;
  const double ca = std::cos(cell.alpha * rad), cb = std::cos(cell.beta * rad), cg = std::cos(cell.gamma * rad);
  const double sg = std::sin(cell.gamma * rad);
  // Direct axes: a along x, b in the x-y plane.
  const Vec3 a{cell.a, 0, 0};
  const Vec3 b{cell.b * cg, cell.b * sg, 0};
  const double cx = cell.c * cb, cy = cell.c * (ca - cb * cg) / sg;
  // The clamp keeps rounding in a nearly flat cell from giving the square root a negative
  // argument.
  const Vec3 c{cx, cy, std::sqrt(std::max(0.0, double(cell.c) * cell.c - cx * cx - cy * cy))};
  const double v = dot(a, cross(b, c));
  const Vec3 bc = cross(b, c), ca_ = cross(c, a), ab = cross(a, b);
  // Each axis is the cross product of the other two direct axes over the volume: a right-angled 2
  // x 4 x 5 cell has v = 40 and b x c = 20 along x, so a* = 0.5 = 1/a.
  return {Vec3{bc[0] / v, bc[1] / v, bc[2] / v}, Vec3{ca_[0] / v, ca_[1] / v, ca_[2] / v},
          Vec3{ab[0] / v, ab[1] / v, ab[2] / v}};
}

struct Susceptibilities::Calculator {
  // Must stay declared before sf, which is built from this member after the argument has been
  // moved into it.
  AtomSites atoms;
  StructureFactorCalculator sf;
  Calculator(const Symmetry& s, AtomSites a, const ScatteringTables& t)
      : atoms(std::move(a)), sf(s, atoms, t) {}
};

Susceptibilities::Susceptibilities(const Cell& cell, const Symmetry& symmetry, const AtomSites& atoms,
                                   const ScatteringTables& tables, double wavelength,
                                   const SusceptibilityOptions& options)
    : basis_(reciprocal_basis(cell)), wavelength_(wavelength) {
  calc_ = std::make_unique<Calculator>(symmetry, options.debye_waller ? atoms : without_temperature(atoms), tables);
  const Vec3 bc = cross(basis_[1], basis_[2]);
  // The reciprocal cell's volume is the inverse of the direct cell's.
  volume_ = 1.0 / dot(basis_[0], bc);
  const TableDispersion d = table_dispersion(tables, energy_of_wavelength(wavelength));
  if (d.ok()) {
    source_ = DispersionSource::xraylib;
    fp_ = d.fp;
    fpp_ = d.fpp;
  } else {
    source_ = DispersionSource::deck;
    fp_ = tables.fjs;
    fpp_ = tables.fj2s;
  }
  // Zeroed at full length, because structure_factor still reads an entry per table.
  if (!options.absorption) fpp_.assign(fpp_.size(), 0.0f);
  tables_ = &tables;
}

// Defined here, where Calculator is complete, as unique_ptr needs to delete it.
Susceptibilities::~Susceptibilities() = default;
Susceptibilities::Susceptibilities(Susceptibilities&&) noexcept = default;

Vec3 Susceptibilities::cartesian(double h, double k, double l) const {
  Vec3 g{};
  for (int i = 0; i < 3; ++i) g[i] = h * basis_[0][i] + k * basis_[1][i] + l * basis_[2][i];
  return g;
}
Vec3 Susceptibilities::cartesian(int h, int k, int l) const { return cartesian(double(h), double(k), double(l)); }

std::complex<double> Susceptibilities::structure_factor(int h, int k, int l) {
  const Vec3 g = cartesian(h, k, l);
  // Without 2 pi, |g| is 1/d = 2 sin(theta)/lambda, hence the half: |g| = 0.5 gives s = 0.25.
  const double s = 0.5 * std::sqrt(dot(g, g));  // sin(theta)/lambda, 1/Angstrom
  const std::vector<std::complex<double>> sums = calc_->sf.table_sums(h, k, l, static_cast<float>(s));
  std::complex<double> f = 0;
  for (std::size_t j = 0; j < sums.size(); ++j) {
    const double f0 = table_factor(tables_->formfa[j], fp_[j], s);
    f += std::complex<double>(f0, fpp_[j]) * sums[j];
  }
  return f;
}

std::complex<double> Susceptibilities::chi(int h, int k, int l) {
  const double scale = kElectronRadiusAngstrom * wavelength_ * wavelength_ / (std::numbers::pi * volume_);
  // Conjugate and minus sign together keep the sign of the absorption part: F = 100 + 5i becomes
  // -100 + 5i, times scale.
  return -scale * std::conj(structure_factor(h, k, l));
}

}  // namespace korva
