// Structure factor |F| and phase of a reflection, with dispersion and anisotropic temperature factors.
#include "crystal/structure_factor.h"

#include <algorithm>
#include <cmath>

#include "crystal/angles.h"
#include "crystal/structure_factor_kernel.h"

namespace korva {

namespace {

constexpr float kSMax = 6.0f;  // 1/Angstrom, end of the scattering-factor fits
// Indices beyond kMaxReflectionIndex (a record of a measured-scan file, say) give an absent
// reflection, as beyond kSMax.
bool index_in_range(int v) { return v >= -kMaxReflectionIndex && v <= kMaxReflectionIndex; }

}  // namespace


// Coefficient layout: c[0] to c[7] are four amplitude and exponent pairs, c[8] the constant, c[9]
// to c[12] a cubic for the logarithm of f0, and c[13] the largest s for which the Gaussians are
// used.
double table_factor(const std::array<float, kFormCoefficients>& c, double fprime, double s) {
  double f;
  if (s <= c[13]) {
    const double s2 = s * s;
    f = c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) + c[4] * std::exp(-c[5] * s2) +
        c[6] * std::exp(-c[7] * s2) + c[8];
  } else {
    f = std::exp(c[9] + c[10] * s + 0.1 * c[11] * s * s + 0.01 * c[12] * s * s * s);
  }
  f += fprime;
  // A strongly negative f' can outweigh f0 at high angle: 0.5 with f' = -0.8 gives 0, not -0.3.
  return f < 0 ? 0.0 : f;
}

StructureFactorCalculator::StructureFactorCalculator(const Symmetry& symmetry, const AtomSites& atoms,
                                                     const ScatteringTables& tables)
    : symmetry_(symmetry),
      atoms_(atoms),
      tables_(tables),
      cos_sum_(atoms.fnr.size()),
      sin_sum_(atoms.fnr.size()),
      factor_(tables.atn.size()) {}

// f0(s) + f' of table jf: Gaussian fit up to s_lim, high-angle fit beyond; never negative.
double StructureFactorCalculator::table_factor(int jf, double s) const {
  // The qualifier is needed because the member of the same name hides the free function.
  return korva::table_factor(tables_.formfa[jf], tables_.fjs[jf], s);
}

// Defined here, where the kernel type is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
StructureFactorCalculator::~StructureFactorCalculator() = default;
StructureFactorCalculator::StructureFactorCalculator(StructureFactorCalculator&&) noexcept = default;

// The kernel is a snapshot: later changes to atoms or tables do not reach it until refresh(). A
// refresh also replaces the object, so a reference obtained earlier must not be kept across it.
const StructureFactorKernel& StructureFactorCalculator::kernel() {
  if (!kernel_) refresh();
  return *kernel_;
}

void StructureFactorCalculator::refresh() {
  kernel_ = std::make_unique<StructureFactorKernel>(symmetry_, atoms_, tables_, bounds_);
}

void StructureFactorCalculator::refresh(IndexBounds bounds) {
  // Stored first, because the plain refresh() reads bounds_ when it builds the kernel.
  bounds_ = bounds;
  refresh();
}

std::vector<std::complex<double>> StructureFactorCalculator::table_sums(int h, int k, int l, float stl) {
  const StructureFactorKernel& fast = kernel();
  std::vector<std::complex<double>> sums(static_cast<std::size_t>(fast.table_count()));
  if (stl > kSMax || !index_in_range(h) || !index_in_range(k) || !index_in_range(l)) return sums;
  const OrbitMember m = fast.representative(h, k, l);
  fast.table_sums(m.h, m.k, m.l, sums.data());
  // The sums belong to the representative. With h' = hR, G(h) = G(h') exp(2 pi i h . t), so a
  // shift of 0.5 cycles reverses the sign of every sum.
  if (m.shift != 0.0)
    for (auto& g : sums) g = phase_turn(g, m.shift);
  return sums;
}

StructureFactor StructureFactorCalculator::compute_fast(int h, int k, int l, float stl) {
  const StructureFactorKernel& fast = kernel();
  if (stl > kSMax || !index_in_range(h) || !index_in_range(k) || !index_in_range(l)) return {};
  std::vector<std::complex<double>> sums(static_cast<std::size_t>(fast.table_count()));
  const OrbitMember m = fast.representative(h, k, l);
  fast.table_sums(m.h, m.k, m.l, sums.data());
  // The shift is handed on rather than applied to the sums here; combine() turns them while
  // folding in the scattering factors.
  return fast.combine(sums.data(), m.shift, stl);
}

// Adds T cos(phi) and T sin(phi) of every atom under operator n. The transformed indices are
// the row vector (h, k, l) times the rotation, truncated toward zero.
void StructureFactorCalculator::add_operator(int n, int h, int k, int l) {
  const auto& s = symmetry_.symr[n];
  const auto& t = symmetry_.symt[n];
  auto transformed = [&](int i) {
    const float v = static_cast<float>(h) * s[0][i] + static_cast<float>(k) * s[1][i] +
                    static_cast<float>(l) * s[2][i];
    return static_cast<int>(v);
  };
  // The shift uses the original indices: h . (Rx + t) = (hR) . x + h . t. For (1, 0, 0) and t =
  // (0.5, 0, 0) it is half a cycle, whatever the rotation.
  const double shift = static_cast<double>(h) * t[0] + static_cast<double>(k) * t[1] +
                       static_cast<double>(l) * t[2];
  const int h1 = transformed(0), k1 = transformed(1), l1 = transformed(2);
  const double hh = double(h1) * h1, kk = double(k1) * k1, ll = double(l1) * l1;
  // Each cross term occurs twice in the symmetric quadratic form, hence the factor 2. The order
  // must match b[3], b[4], b[5]: 12, 13, 23.
  const double hk = 2.0 * h1 * k1, hl = 2.0 * h1 * l1, kl = 2.0 * k1 * l1;
  for (std::size_t j = 0; j < cos_sum_.size(); ++j) {
    const auto& x = atoms_.xa[j];
    const auto& b = atoms_.bt[j];
    const double phi = kTwoPi * (h1 * double(x[0]) + k1 * double(x[1]) + l1 * double(x[2]) + shift);
    const double arg = b[0] * hh + b[1] * kk + b[2] * ll + b[3] * hk + b[4] * hl + b[5] * kl;
    const double temp = arg == 0.0 ? 1.0 : std::exp(-arg);
    cos_sum_[j] += temp * std::cos(phi);
    sin_sum_[j] += temp * std::sin(phi);
  }
}

StructureFactor StructureFactorCalculator::compute(int h, int k, int l, float stl) {
  StructureFactor F;
  if (stl > kSMax) return F;
  if (!index_in_range(h) || !index_in_range(k) || !index_in_range(l)) return F;
  // The work space follows the atom list and the tables should they change size.
  if (cos_sum_.size() != atoms_.fnr.size()) {
    cos_sum_.resize(atoms_.fnr.size());
    sin_sum_.resize(atoms_.fnr.size());
  }
  if (factor_.size() != tables_.atn.size()) factor_.resize(tables_.atn.size());
  // add_operator() accumulates, and resizing keeps old elements, so both sums must be cleared at
  // every call.
  std::fill(cos_sum_.begin(), cos_sum_.end(), 0.0);
  std::fill(sin_sum_.begin(), sin_sum_.end(), 0.0);
  for (int n = 0; n < symmetry_.ns; ++n) add_operator(n, h, k, l);
  // The stored operators leave out the inverted copies of a centric crystal. An atom and its
  // inverse together give 2 cos(phi) while their sines cancel, so the cosine sums are doubled and
  // the sine sums ignored.
  const bool centric = symmetry_.ic == 1;
  if (centric)
    for (double& a : cos_sum_) a *= 2.0;
  // The factors depend only on table and stl, so they are evaluated once per table, not per atom.
  for (std::size_t jf = 0; jf < factor_.size(); ++jf) factor_[jf] = table_factor(static_cast<int>(jf), stl);

  double re = 0, im = 0;
  for (std::size_t j = 0; j < cos_sum_.size(); ++j) {
    // Table numbers in fnr count from 1, and each must name an existing table.
    const int jf = static_cast<int>(atoms_.fnr[j]) - 1;
    const double w = atoms_.afact[j];
    const double f = factor_[jf], f2 = tables_.fj2s[jf];
    const double a = cos_sum_[j];
    if (centric) {
      re += f * a * w;
      im += f2 * a * w;
    } else {
      const double b = sin_sum_[j];
      // Real and imaginary parts of (f + i f'')(a + i b). With f = 10, f'' = 1, a = 2 and b = 1
      // they are 19 and 12 before weighting; the centric branch is the same product with b = 0.
      re += (f * a - f2 * b) * w;
      im += (f2 * a + f * b) * w;
    }
  }
  F.modulus = static_cast<float>(std::sqrt(re * re + im * im));
  F.imaginary = static_cast<float>(im);
  F.phase = structure_factor_phase(re, im);
  return F;
}

}  // namespace korva
