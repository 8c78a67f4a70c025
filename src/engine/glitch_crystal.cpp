// The crystals a double-crystal monochromator is built of: cubic diamond-structure silicon,
// germanium and diamond, or any crystal structure (a CIF's), their lattice, allowed
// reflections and susceptibilities.
#include "engine/glitch_crystal.h"

#include <cmath>
#include <complex>
#include <stdexcept>

#include "crystal/structure_factor.h"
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
constexpr double kAbsentModulus = 1e-3;  // electrons: |F| (f0 alone) of an absent reflection, as the crystal layer counts it

using Vec = std::array<double, 3>;

Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The rows of b are the basis vectors and i runs over Cartesian components; swapped subscripts
// would go unnoticed on a cubic cell, whose basis is diagonal, and fail on an oblique one.
Vec reciprocal_of(const Mat3& b, int h, int k, int l) {
  Vec g{};
  for (int i = 0; i < 3; ++i) g[i] = h * b[0][i] + k * b[1][i] + l * b[2][i];
  return g;
}

// Packs the indices into one 64-bit key, 20 bits each, after shifting them by 2^19 so that none is
// negative. Keys are unique while every index lies in -524288..524287; an index of -1 is stored as
// 524287.
std::int64_t key_of(int h, int k, int l) {
  constexpr std::int64_t span = 1 << 20;
  return ((std::int64_t(h) + span / 2) * span + (k + span / 2)) * span + (l + span / 2);
}

}  // namespace

// Filled once by the structure constructor, then shared read-only between copies of the crystal.
// With three scattering tables the first reflection owns sums 0..2 and the second starts at 3;
// structure_chi adds the table number to that start.
struct MonoCrystal::Table {
  std::unordered_map<std::int64_t, std::uint32_t> index;  // allowed h k l -> first of its sums
  std::vector<std::complex<double>> sums;                 // per reflection, one per scattering table
  ScatteringTables tables;
  std::array<int, 3> bounds{};                            // the index box tabled
  double kev_max = 0;
  std::string name;
};

std::optional<MonoCrystalKind> mono_crystal_kind(const std::string& name) {
  // The match is case-sensitive, and "diamond" is the one alias.
  const std::string n = name == "diamond" ? "C" : name;
  for (const MonoCrystalKind& k : kKinds)
    if (k.name == n) return k;
  return std::nullopt;
}

std::string mono_crystal_names() { return "Si, Ge, C (diamond)"; }

// The lattice constant comes from the argument a, not from kind.a. structure_ stays null here,
// which is what makes the other methods take the cubic branch.
MonoCrystal::MonoCrystal(const MonoCrystalKind& kind, double a) : kind_(kind), a_(a) {
  for (int i = 0; i < 3; ++i) {
    b_[i][i] = 1 / a;
    lengths_[i] = a;
  }
  volume_ = a * a * a;
  table_.resize(1);
  const auto entry = scattering_table_for(symbol4(kind.symbol), "");
  if (!entry) throw std::logic_error("no form factors of " + kind.symbol + " in the atom table");
  set_scattering_table(table_, 0, *entry);
}

MonoCrystal::MonoCrystal(const MonoStructure& s, double kev_max) {
  const auto [a, b, c, al, be, ga] = s.cell;
  const double ca = std::cos(al * kPi / 180), cb = std::cos(be * kPi / 180), cg = std::cos(ga * kPi / 180);
  const double sg = std::sin(ga * kPi / 180);
  // Squared z component of the unit vector along c, with a along x and b in the xy plane. It is
  // positive only if the three angles can close a cell: 90, 90, 90 gives 1, while 60, 60, 130
  // gives a negative value.
  const double cz = 1 - cb * cb - std::pow((ca - cb * cg) / sg, 2);
  // Written as a negated conjunction so that a NaN length or angle is rejected too.
  if (!(a > 0 && b > 0 && c > 0 && sg > 0 && cz > 0)) throw std::invalid_argument("the cell of " + s.name + " is no cell");
  const Vec av{a, 0, 0}, bv{b * cg, b * sg, 0}, cv{c * cb, c * (ca - cb * cg) / sg, c * std::sqrt(cz)};
  volume_ = dot(av, cross(bv, cv));
  const Vec as = cross(bv, cv), bs = cross(cv, av), cs = cross(av, bv);
  for (int i = 0; i < 3; ++i) {
    b_[0][i] = as[i] / volume_;
    b_[1][i] = bs[i] / volume_;
    b_[2][i] = cs[i] / volume_;
  }
  a_ = a;
  lengths_ = {a, b, c};
  kind_.name = s.name;
  auto t = std::make_shared<Table>();
  t->tables = s.tables;
  t->kev_max = kev_max;
  t->name = s.name;
  // Needs lengths_ set and structure_ still null: index_bounds would otherwise clamp to the bounds
  // being computed here.
  t->bounds = index_bounds(kev_max);
  const double reach = 2 * kev_max / kHcKeVAngstrom;  // |g| of a reflection on the sphere, 1/Angstrom
  StructureFactorCalculator calculator(s.symmetry, s.atoms, s.tables);
  calculator.refresh(IndexBounds{t->bounds[0], t->bounds[1], t->bounds[2]});
  const auto [nh, nk, nl] = t->bounds;
  for (int h = -nh; h <= nh; ++h)
    for (int k = -nk; k <= nk; ++k)
      for (int l = -nl; l <= nl; ++l) {
        const Vec g = reciprocal_of(b_, h, k, l);
        const double len = std::sqrt(dot(g, g));
        if (len > reach || (h == 0 && k == 0 && l == 0)) continue;
        const std::vector<std::complex<double>> sums = calculator.table_sums(h, k, l, static_cast<float>(len / 2));
        std::complex<double> f0_sum;
        // f' is passed as 0, so whether a reflection counts as present does not depend on the
        // energy.
        for (std::size_t j = 0; j < sums.size(); ++j) f0_sum += table_factor(s.tables.formfa[j], 0.0, len / 2) * sums[j];
        if (!(std::abs(f0_sum) > kAbsentModulus)) continue;
        if (t->index.size() >= kMostMonoReflections)
          throw std::length_error(s.name + " has more than " + std::to_string(kMostMonoReflections) +
                                  " reflections up to " + std::to_string(kev_max) + " keV");
        // The start must be taken before the sums are appended, or it would point past them.
        t->index.emplace(key_of(h, k, l), static_cast<std::uint32_t>(t->sums.size()));
        t->sums.insert(t->sums.end(), sums.begin(), sums.end());
      }
  // Published last, once the table is complete; from here on the object answers as a structure.
  structure_ = std::move(t);
}

const std::string& MonoCrystal::name() const { return kind_.name; }

bool MonoCrystal::diamond_allowed(int h, int k, int l) {
  const bool odd = (h & 1) && (k & 1) && (l & 1);
  const bool even = !(h & 1) && !(k & 1) && !(l & 1);
  // h + k + l can be negative, and so can its C++ remainder; adding 4 brings it into 0..3. 2 2 2
  // sums to 6, leaves 2 and is forbidden; 4 0 0 leaves 0 and is allowed. 0 0 0 passes as well, so
  // chi excludes it itself.
  return odd || (even && ((h + k + l) % 4 + 4) % 4 == 0);
}

bool MonoCrystal::allowed(const std::array<int, 3>& g) const {
  if (!structure_) return diamond_allowed(g[0], g[1], g[2]);
  // False also for 0 0 0 and for reflections beyond the tabled energy, since neither is entered.
  return structure_->index.count(key_of(g[0], g[1], g[2])) > 0;
}

std::optional<GlitchFrame> MonoCrystal::frame(const std::array<int, 3>& h, const std::array<int, 3>& ref,
                                              double phi) const {
  // The scalar overload reads ref as a direction, which on a cubic lattice is parallel to the
  // plane normal; the basis overload reads ref as a reciprocal vector.
  return structure_ ? glitch_frame(b_, h, ref, phi) : glitch_frame(a_, h, ref, phi);
}

std::array<int, 3> MonoCrystal::index_bounds(double kev) const {
  std::array<int, 3> n{};
  for (int i = 0; i < 3; ++i) {
    // h = g.a, so |h| is at most |g| |a| with |g| <= 2K. Silicon at 10 keV: 20 / 12.398 x 5.431 =
    // 8.76, rounded up to 9, plus one spare gives 10.
    n[i] = static_cast<int>(std::ceil(2 * kev / kHcKeVAngstrom * lengths_[i])) + 1;
    if (structure_) n[i] = std::min(n[i], structure_->bounds[i]);
  }
  return n;
}

double MonoCrystal::chi(int h, int k, int l, double kev) const {
  if (structure_) return structure_chi(h, k, l, kev);
  if (!diamond_allowed(h, k, l) || (h == 0 && k == 0 && l == 0)) return 0;
  const double g2 = double(h * h + k * k + l * l) / (a_ * a_);  // 1/Angstrom^2
  const double s = std::sqrt(g2) / 2;                           // sin(theta)/lambda
  const double f0 = scattering_factor(table_, 0, s);
  const std::optional<Dispersion> d = element_dispersion(kind_.z, kev);
  const std::complex<double> f(f0 + (d ? d->fp : 0.0), d ? d->fpp : 0.0);
  // |sum of the eight phase factors|: 8 (even, h+k+l = 4n) or 4 sqrt 2 (all odd).
  const double geometric = (h & 1) ? 4 * std::sqrt(2.0) : double(kAtomsPerCell);
  // Debye-Waller damping of the amplitude: for silicon 1 1 1, s^2 is about 0.0254, so the factor
  // is exp(-0.0118) = 0.988.
  const double F = std::abs(f) * geometric * std::exp(-kind_.b_iso * s * s);
  const double lam = wavelength_of_energy(kev);
  return kClassicalElectronRadius * lam * lam * F / (kPi * a_ * a_ * a_);
}

// F = sum_j (f0_j(s) + f'_j + i f''_j) G_j over the scattering tables (the crystal layer's sums).
double MonoCrystal::structure_chi(int h, int k, int l, double kev) const {
  const Table& t = *structure_;
  const auto it = t.index.find(key_of(h, k, l));
  // A reflection without an entry is absent, 0 0 0, or outside the tabled sphere; all give 0.
  if (it == t.index.end()) return 0;
  const Vec g = reciprocal_of(b_, h, k, l);
  const double s = std::sqrt(dot(g, g)) / 2;
  std::complex<double> F;
  const int n = t.tables.count();
  for (int j = 0; j < n; ++j) {
    const std::optional<Dispersion> d = element_dispersion(t.tables.nor[j], kev);
    // f' goes into the real factor here and f'' enters as the imaginary part below, so the complex
    // sum is formed before its modulus is taken.
    const double f = table_factor(t.tables.formfa[j], d ? d->fp : 0.0, s);
    F += std::complex<double>(f, d ? d->fpp : 0.0) * t.sums[it->second + static_cast<std::size_t>(j)];
  }
  const double lam = wavelength_of_energy(kev);
  return kClassicalElectronRadius * lam * lam * std::abs(F) / (kPi * volume_);
}

}  // namespace korva
