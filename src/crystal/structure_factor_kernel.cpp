// Fast structure factors: geometric sums per scattering table over atoms held as arrays,
// vectorised, and reflections reduced to one representative of their symmetry orbit.
#include <cmath>
#include <complex>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "crystal/structure_factor_kernel.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "hwy/contrib/math/math-inl.h"

#include "crystal/structure_factor_kernel.h"

HWY_BEFORE_NAMESPACE();
namespace korva {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Sums w T cos(phi) and w T sin(phi) of each table's atoms over the stored operators; the
// transformed indices are the row vector (h, k, l) times the rotation, truncated toward zero.
void TableSums(const StructureFactorKernel::AtomArrays& a, const StructureFactorKernel::StoredOperator* ops,
               int nops, bool centric, int h, int k, int l, std::complex<double>* out) {
  const hn::ScalableTag<double> d;
  const std::size_t N = hn::Lanes(d);
  const auto two_pi = hn::Set(d, 6.283185307179586);
  const std::size_t ntables = a.begin.size() - 1;
  for (std::size_t j = 0; j < ntables; ++j) {
    const std::size_t b = static_cast<std::size_t>(a.begin[j]), e = static_cast<std::size_t>(a.begin[j + 1]);
    auto acc_c = hn::Zero(d), acc_s = hn::Zero(d);
    if (b == e) {
      out[j] = 0;
      continue;
    }
    for (int n = 0; n < nops; ++n) {
      const auto& s = ops[n].r;
      const auto& t = ops[n].t;
      auto transformed = [&](int i) {
        const float v = static_cast<float>(h) * s[0][i] + static_cast<float>(k) * s[1][i] +
                        static_cast<float>(l) * s[2][i];
        return static_cast<int>(v);
      };
      const int h1 = transformed(0), k1 = transformed(1), l1 = transformed(2);
      const double shift = static_cast<double>(h) * t[0] + static_cast<double>(k) * t[1] +
                           static_cast<double>(l) * t[2];
      const auto vh = hn::Set(d, h1), vk = hn::Set(d, k1), vl = hn::Set(d, l1), vs = hn::Set(d, shift);
      const auto hh = hn::Set(d, double(h1) * h1), kk = hn::Set(d, double(k1) * k1),
                 ll = hn::Set(d, double(l1) * l1);
      const auto hk = hn::Set(d, 2.0 * h1 * k1), hl = hn::Set(d, 2.0 * h1 * l1), kl = hn::Set(d, 2.0 * k1 * l1);
      for (std::size_t i = b; i < e; i += N) {
        auto cycles = hn::MulAdd(vh, hn::LoadU(d, &a.x[i]),
                                 hn::MulAdd(vk, hn::LoadU(d, &a.y[i]), hn::MulAdd(vl, hn::LoadU(d, &a.z[i]), vs)));
        cycles = hn::Sub(cycles, hn::Round(cycles));
        const auto phi = hn::Mul(two_pi, cycles);
        auto arg = hn::Mul(hn::LoadU(d, &a.b11[i]), hh);
        arg = hn::MulAdd(hn::LoadU(d, &a.b22[i]), kk, arg);
        arg = hn::MulAdd(hn::LoadU(d, &a.b33[i]), ll, arg);
        arg = hn::MulAdd(hn::LoadU(d, &a.b12[i]), hk, arg);
        arg = hn::MulAdd(hn::LoadU(d, &a.b13[i]), hl, arg);
        arg = hn::MulAdd(hn::LoadU(d, &a.b23[i]), kl, arg);
        const auto wt = hn::Mul(hn::LoadU(d, &a.w[i]), hn::Exp(d, hn::Neg(arg)));
        acc_c = hn::MulAdd(wt, hn::Cos(d, phi), acc_c);
        if (!centric) acc_s = hn::MulAdd(wt, hn::Sin(d, phi), acc_s);
      }
    }
    const double A = hn::GetLane(hn::SumOfLanes(d, acc_c)), B = hn::GetLane(hn::SumOfLanes(d, acc_s));
    out[j] = centric ? std::complex<double>(2.0 * A, 0.0) : std::complex<double>(A, B);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace korva
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <algorithm>
#include <tuple>

#include "crystal/angles.h"
#include "crystal/structure_factor.h"

namespace korva {
HWY_EXPORT(TableSums);

namespace {

constexpr float kSMax = 6.0f;          // 1/Angstrom, end of the scattering-factor fits
constexpr double kTranslationTol = 2e-3;  // translations equal modulo the lattice, cycles

bool whole(double v) { return std::fabs(v - std::round(v)) < kTranslationTol; }

// A translation as the fraction of twelfths it stands for (0.3333333f is 1/3), so that the
// phases of the operators and of the orbit shifts agree exactly; other values stay as read.
double exact_translation(float t) {
  const double twelfths = 12.0 * static_cast<double>(t);
  const double r = std::round(twelfths);
  return std::fabs(twelfths - r) < 1e-4 ? r / 12.0 : static_cast<double>(t);
}

// Centring translations of a lattice letter (the atom list holds their copies).
std::vector<std::array<double, 3>> centring_vectors(char letter) {
  switch (letter) {
    case 'I': return {{0.5, 0.5, 0.5}};
    case 'A': return {{0.0, 0.5, 0.5}};
    case 'B': return {{0.5, 0.0, 0.5}};
    case 'C': return {{0.5, 0.5, 0.0}};
    case 'F': return {{0.5, 0.5, 0.0}, {0.5, 0.0, 0.5}, {0.0, 0.5, 0.5}};
    default: return {};
  }
}

}  // namespace

std::complex<double> phase_turn(std::complex<double> z, double shift) {
  const double q = shift - std::floor(shift);
  const double quarters = 4 * q;
  if (std::fabs(quarters - std::round(quarters)) < 1e-9) {
    switch (static_cast<int>(std::round(quarters)) & 3) {
      case 0: return z;
      case 1: return {-z.imag(), z.real()};
      case 2: return {-z.real(), -z.imag()};
      default: return {z.imag(), -z.real()};
    }
  }
  return z * std::complex<double>(std::cos(kTwoPi * q), std::sin(kTwoPi * q));
}

StructureFactorKernel::StructureFactorKernel(const Symmetry& symmetry, const AtomSites& atoms,
                                             const ScatteringTables& tables)
    : centric_(symmetry.ic == 1), formfa_(tables.formfa) {
  const int nt = tables.count();
  fjs_.assign(tables.fjs.begin(), tables.fjs.end());
  fj2s_.assign(tables.fj2s.begin(), tables.fj2s.end());
  fjs_.resize(nt, 0.0);
  fj2s_.resize(nt, 0.0);
  formfa_.resize(nt);
  // Atoms sorted by table (in their order within a table), each run padded with empty atoms.
  atoms_.begin.assign(nt + 1, 0);
  auto push = [&](double x, double y, double z, double w, const std::array<float, 6>& b) {
    atoms_.x.push_back(x);
    atoms_.y.push_back(y);
    atoms_.z.push_back(z);
    atoms_.w.push_back(w);
    atoms_.b11.push_back(b[0]);
    atoms_.b22.push_back(b[1]);
    atoms_.b33.push_back(b[2]);
    atoms_.b12.push_back(b[3]);
    atoms_.b13.push_back(b[4]);
    atoms_.b23.push_back(b[5]);
  };
  for (int j = 0; j < nt; ++j) {
    atoms_.begin[j] = static_cast<int>(atoms_.x.size());
    for (std::size_t a = 0; a < atoms.fnr.size(); ++a)
      if (static_cast<int>(atoms.fnr[a]) - 1 == j)
        push(atoms.xa[a][0], atoms.xa[a][1], atoms.xa[a][2], atoms.afact[a], atoms.bt[a]);
    while ((atoms_.x.size() - atoms_.begin[j]) % kPad != 0) push(0, 0, 0, 0, {});
  }
  atoms_.begin[nt] = static_cast<int>(atoms_.x.size());
  for (int n = 0; n < symmetry.ns; ++n) {
    StoredOperator op;
    op.r = symmetry.symr[n];
    for (int i = 0; i < 3; ++i) op.t[i] = exact_translation(symmetry.symt[n][i]);
    ops_.push_back(op);
  }
  build_group(symmetry);
}

// The stored operators, their inverted copies when centric, as a group modulo the lattice and
// the centring translations; left empty when they are not one (then no reflection is reduced).
void StructureFactorKernel::build_group(const Symmetry& symmetry) {
  std::vector<GroupOperator> g;
  for (int n = 0; n < symmetry.ns; ++n) {
    GroupOperator op;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const float v = symmetry.symr[n][i][j];
        if (v != std::round(v) || std::fabs(v) > 1) return;
        op.r[3 * i + j] = static_cast<int>(v);
      }
    for (int i = 0; i < 3; ++i) op.t[i] = exact_translation(symmetry.symt[n][i]);
    g.push_back(op);
    if (centric_) {
      GroupOperator inv = op;
      for (int& v : inv.r) v = -v;
      for (double& v : inv.t) v = -v;
      g.push_back(inv);
    }
  }
  if (g.empty()) return;
  const auto centring = centring_vectors(symmetry.lattice_letter());
  auto same_translation = [&](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    if (whole(a[0] - b[0]) && whole(a[1] - b[1]) && whole(a[2] - b[2])) return true;
    for (const auto& c : centring)
      if (whole(a[0] - b[0] - c[0]) && whole(a[1] - b[1] - c[1]) && whole(a[2] - b[2] - c[2])) return true;
    return false;
  };
  auto find = [&](const std::array<int, 9>& r) {
    for (std::size_t c = 0; c < g.size(); ++c)
      if (g[c].r == r) return static_cast<int>(c);
    return -1;
  };
  for (std::size_t a = 0; a < g.size(); ++a)
    if (find(g[a].r) != static_cast<int>(a)) return;  // two operators with one rotation
  for (const auto& A : g)
    for (const auto& B : g) {
      std::array<int, 9> r{};
      std::array<double, 3> t{};
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
          for (int m = 0; m < 3; ++m) r[3 * i + j] += A.r[3 * i + m] * B.r[3 * m + j];
        t[i] = A.t[i];
        for (int m = 0; m < 3; ++m) t[i] += A.r[3 * i + m] * B.t[m];
      }
      const int c = find(r);
      if (c < 0 || !same_translation(t, g[c].t)) return;
    }
  group_ = std::move(g);
}

void StructureFactorKernel::table_sums(int h, int k, int l, std::complex<double>* out) const {
  HWY_DYNAMIC_DISPATCH(TableSums)(atoms_, ops_.data(), static_cast<int>(ops_.size()), centric_, h, k, l, out);
}

OrbitMember StructureFactorKernel::representative(int h, int k, int l) const {
  OrbitMember best{h, k, l, 0.0};
  for (const GroupOperator& g : group_) {
    const auto& r = g.r;
    const int h1 = h * r[0] + k * r[3] + l * r[6];
    const int k1 = h * r[1] + k * r[4] + l * r[7];
    const int l1 = h * r[2] + k * r[5] + l * r[8];
    if (std::tie(h1, k1, l1) > std::tie(best.h, best.k, best.l)) {
      best = {h1, k1, l1, static_cast<double>(h) * g.t[0] + static_cast<double>(k) * g.t[1] +
                              static_cast<double>(l) * g.t[2]};
    }
  }
  return best;
}

StructureFactor StructureFactorKernel::combine(const std::complex<double>* sums, double shift, float stl) const {
  StructureFactor F;
  if (stl > kSMax) return F;
  double re = 0, im = 0;
  for (int j = 0; j < table_count(); ++j) {
    const std::complex<double> G = shift == 0.0 ? sums[j] : phase_turn(sums[j], shift);
    const double f = table_factor(formfa_[j], fjs_[j], stl), f2 = fj2s_[j];
    re += f * G.real() - f2 * G.imag();
    im += f2 * G.real() + f * G.imag();
  }
  F.modulus = static_cast<float>(std::sqrt(re * re + im * im));
  F.imaginary = static_cast<float>(im);
  F.phase = structure_factor_phase(re, im);
  return F;
}

}  // namespace korva
#endif
