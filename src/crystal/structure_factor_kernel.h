// Fast structure factors: geometric sums per scattering table over atoms held as arrays,
// vectorised, from per-atom tables of the phase factors, and reflections reduced to one
// representative of their symmetry orbit.
#pragma once
#include <array>
#include <complex>
#include <cstdint>
#include <vector>

#include "crystal/atoms.h"
#include "crystal/scattering.h"
#include "crystal/structure_factor.h"
#include "crystal/symmetry.h"

namespace korva {

// F(h) = exp(2 pi i shift) F(h_rep): the representative of h's orbit and the phase shift (cycles).
struct OrbitMember {
  int h = 0, k = 0, l = 0;  // representative
  double shift = 0;         // h . t of the operator that takes h to the representative, cycles
  int quarter = -1;         // the shift in quarter turns (0..3) when it is a whole number of them, else -1
};

// Multiplication by exp(2 pi i Q / 4) for a whole number Q of quarters (0..3), exact.
template <int Q>
std::complex<double> quarter_turn(std::complex<double> z) {
  if constexpr (Q == 0) return z;
  else if constexpr (Q == 1) return {-z.imag(), z.real()};
  else if constexpr (Q == 2) return {-z.real(), -z.imag()};
  else return {z.imag(), -z.real()};
}

// Multiplication by exp(2 pi i shift) (shift in cycles), exact for quarter turns.
class PhaseTurn {
public:
  explicit PhaseTurn(double shift);
  // The turn by a whole number q of quarters (q taken modulo 4).
  static PhaseTurn quarters(int q) {
    PhaseTurn t;
    t.quarter_ = q & 3;
    return t;
  }
  std::complex<double> operator()(std::complex<double> z) const {
    switch (quarter_) {
      case 0: return quarter_turn<0>(z);
      case 1: return quarter_turn<1>(z);
      case 2: return quarter_turn<2>(z);
      case 3: return quarter_turn<3>(z);
      default: return z * turn_;
    }
  }

private:
  PhaseTurn() = default;
  int quarter_ = 0;  // quarter turns, -1: another angle
  std::complex<double> turn_;
};

// exp(2 pi i shift) z (shift in cycles), exact for quarter turns.
inline std::complex<double> phase_turn(std::complex<double> z, double shift) { return PhaseTurn(shift)(z); }

// An immutable copy of the crystal in the form the fast sums want; safe to share between threads.
class StructureFactorKernel {
public:
  // `bounds`: the largest |h|, |k|, |l| of the reflections to come; the phase tables cover the
  // indices these reach under the operators (as far as kTableBytes allows), the sums of other
  // reflections take the direct path.
  StructureFactorKernel(const Symmetry& symmetry, const AtomSites& atoms, const ScatteringTables& tables,
                        IndexBounds bounds = kDefaultIndexBounds);

  int table_count() const { return static_cast<int>(fjs_.size()); }
  // The geometric sum G_j of every table j (out[0..table_count)), site multipliers and
  // temperature factors included, so that F = sum_j (f0_j(s) + f'_j + i f''_j) G_j.
  void table_sums(int h, int k, int l, std::complex<double>* out) const {
    table_sums(h, k, l, reinterpret_cast<double*>(out));
  }
  // The same as (re, im) pairs, out[0..2 table_count).
  void table_sums(int h, int k, int l, double* out) const;
  // The orbit's representative (the largest equivalent index triple) and the phase shift;
  // h itself with shift 0 when the operators do not form a group.
  OrbitMember representative(int h, int k, int l) const;
  // f0_j(stl) + f'_j of every table (out[0..table_count)), stl in 1/Angstrom.
  void form_factors(float stl, double* out) const;
  // F from the sums of the representative, rotated by exp(2 pi i shift), at stl = sin(theta)/lambda
  // (1/Angstrom; beyond the fits F is 0).
  StructureFactor combine(const std::complex<double>* sums, double shift, float stl) const;
  // sum_j (f_j + i f''_j) exp(2 pi i shift) G_j with the sums G_j as (re, im) pairs and the
  // form factors f_j of form_factors(stl): F before its modulus and phase.
  std::complex<double> fold(const double* sums, double shift, const double* f) const;
  // The same for a member of the orbit (its quarter turns when it has them).
  std::complex<double> fold(const double* sums, const OrbitMember& m, const double* f) const;
  // |F|, Im F and the phase of F as reported.
  static StructureFactor finish(std::complex<double> F);
  // True when the operators (with the inversion of a centric crystal and the centring) form a group.
  bool uses_symmetry() const { return !group_.empty(); }
  // Operators of the orbit group (1 when symmetry is not used).
  int group_order() const { return uses_symmetry() ? static_cast<int>(group_.size()) : 1; }
  // Atom terms of one geometric sum: padded atoms times stored operators.
  std::size_t sum_terms() const { return atoms_.x.size() * ops_.size(); }
  // The largest |index| along each axis that the phase tables hold (-1: none).
  IndexBounds table_reach() const { return {phases_.reach[0], phases_.reach[1], phases_.reach[2]}; }
  // The bounds the kernel was built for (the reflections to come).
  IndexBounds bounds() const { return bounds_; }
  // The largest |index| along each axis of the representatives of reflections within `b`.
  IndexBounds representative_reach(IndexBounds b) const;
  // The least index along each axis of those representatives: 0 where the group turns the sign
  // of that index alone and keeps the ones before it (the representative, the largest image, is
  // then never below 0 there), else -representative_reach(b).
  IndexBounds representative_floor(IndexBounds b) const;

  // End of the scattering-factor fits (1/Angstrom): beyond it F is 0.
  static constexpr float kSMax = 6.0f;
  // Memory the phase tables may take (bytes); beyond it their reach is cut.
  static constexpr std::size_t kTableBytes = std::size_t{32} << 20;

  // The arrays of the sums: atoms sorted by table, each table's run padded with empty atoms
  // to a multiple of kPad.
  static constexpr int kPad = 8;
  struct AtomArrays {
    std::vector<double> x, y, z, w;                // fractional coordinates, multiplier
    std::vector<double> b11, b22, b33, b12, b13, b23;  // betas, cross terms doubled
    std::vector<int> begin;                        // first atom of table j; begin[nt] = end
    std::vector<std::uint8_t> cross;               // per table: some atom has cross terms
  };
  struct StoredOperator {
    std::array<std::array<float, 3>, 3> r;  // rotation as stored
    std::array<double, 3> t;                // translation
    std::array<int, 3> t4{};                // 4 t when every component is a whole number of quarters
    bool quarters = false;
  };

  // Per axis a and index m in -reach..reach a row of the padded atoms: first the real parts,
  // then the imaginary parts of exp(-beta_aa m^2) exp(2 pi i m x_a), times the multiplier on
  // the first axis.
  struct PhaseTables {
    std::array<int, 3> reach{-1, -1, -1};
    std::array<std::vector<double>, 3> rows;
    std::size_t stride = 0;  // doubles per row (twice the padded atoms)
    const double* row(int axis, int m) const {
      return rows[axis].data() + static_cast<std::size_t>(m + reach[axis]) * stride;
    }
    bool holds(int axis, int m) const { return m >= -reach[axis] && m <= reach[axis]; }
  };
  // The orbit group's rotations by columns, padded to whole vectors, for the search of the
  // representative: rows[3 i + j][n] = s_ij of operator n.
  struct GroupColumns {
    static constexpr int kMaxColumns = 2 * kMaxOps;  // inverted copies included, a multiple of kPad
    std::array<std::vector<double>, 9> r;
    int count = 0;
  };

private:
  struct GroupOperator {
    std::array<int, 9> r;  // integer rotation, r[3 i + j] = s_ij
    std::array<double, 3> t;
    std::array<int, 3> t4{};  // 4 t when every component is a whole number of quarters
    bool quarters = false;
  };
  void build_group(const Symmetry& symmetry);
  void build_pattern_operators();
  void build_tables(IndexBounds bounds);
  OrbitMember scalar_representative(int h, int k, int l) const;

  IndexBounds bounds_;
  AtomArrays atoms_;
  std::vector<StoredOperator> ops_;
  bool centric_ = false;
  std::vector<GroupOperator> group_;  // empty: no reduction
  GroupColumns columns_;
  // When every rotation of the group permutes the indices and turns their signs, which image is
  // the largest depends only on the signs of h, k, l and the order of their sizes: the operator
  // of each such pattern (-1: the reflection itself), by pattern_key; empty otherwise.
  std::vector<std::int16_t> pattern_ops_;
  PhaseTables phases_;
  std::vector<std::array<float, kFormCoefficients>> formfa_;
  std::vector<double> gauss_b_;  // b of the four Gaussian terms of each table, padded
  std::vector<double> fjs_, fj2s_;
};

}  // namespace korva
