// Fast structure factors: geometric sums per scattering table over atoms held as arrays,
// vectorised, from per-atom tables of the phase factors, and reflections reduced to one
// representative of their symmetry orbit.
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

// One stored operator applied to the reflection: the transformed indices (the row vector
// (h, k, l) times the rotation, truncated toward zero), the phase shift h . t (cycles) and,
// when the tables hold the transformed indices, exp(2 pi i shift) and the tables' rows.
struct OperatorTerm {
  int h1, k1, l1;
  double shift;
  double c, s;                   // cos and sin of 2 pi shift
  const double *x, *y, *z;       // rows of the phase tables; null: the direct path
};

OperatorTerm operator_term(const StructureFactorKernel::StoredOperator& op,
                           const StructureFactorKernel::PhaseTables& tables, int h, int k, int l) {
  const auto& s = op.r;
  const auto& t = op.t;
  auto transformed = [&](int i) {
    const float v = static_cast<float>(h) * s[0][i] + static_cast<float>(k) * s[1][i] +
                    static_cast<float>(l) * s[2][i];
    return static_cast<int>(v);
  };
  OperatorTerm term{transformed(0), transformed(1), transformed(2), 0, 1, 0, nullptr, nullptr, nullptr};
  term.shift = static_cast<double>(h) * t[0] + static_cast<double>(k) * t[1] + static_cast<double>(l) * t[2];
  if (tables.holds(0, term.h1) && tables.holds(1, term.k1) && tables.holds(2, term.l1)) {
    const PhaseTurn turn =
        op.quarters ? PhaseTurn::quarters(h * op.t4[0] + k * op.t4[1] + l * op.t4[2]) : PhaseTurn(term.shift);
    const std::complex<double> e = turn({1.0, 0.0});
    term.c = e.real();
    term.s = e.imag();
    term.x = tables.row(0, term.h1);
    term.y = tables.row(1, term.k1);
    term.z = tables.row(2, term.l1);
  }
  return term;
}

// Atoms [b, e) under one operator from the tables: w T exp(2 pi i h1 . x) as the product of
// the three axes' factors, times exp(-(cross terms)) when the table has them, summed and
// turned by exp(2 pi i shift) into (acc_c, acc_s).
template <class D, class V>
HWY_INLINE void add_tabled(D d, const StructureFactorKernel::AtomArrays& a, const OperatorTerm& op,
                           std::size_t stride, std::size_t b, std::size_t e, bool cross, V& acc_c, V& acc_s) {
  const std::size_t N = hn::Lanes(d);
  const std::size_t half = stride / 2;  // the imaginary parts follow the real ones
  auto sum_r = hn::Zero(d), sum_i = hn::Zero(d);
  const auto hk = hn::Set(d, 2.0 * op.h1 * op.k1), hl = hn::Set(d, 2.0 * op.h1 * op.l1),
             kl = hn::Set(d, 2.0 * op.k1 * op.l1);
  for (std::size_t i = b; i < e; i += N) {
    const auto xr = hn::LoadU(d, op.x + i), xi = hn::LoadU(d, op.x + half + i);
    const auto yr = hn::LoadU(d, op.y + i), yi = hn::LoadU(d, op.y + half + i);
    const auto zr = hn::LoadU(d, op.z + i), zi = hn::LoadU(d, op.z + half + i);
    const auto pr = hn::NegMulAdd(xi, yi, hn::Mul(xr, yr)), pi = hn::MulAdd(xi, yr, hn::Mul(xr, yi));
    auto qr = hn::NegMulAdd(pi, zi, hn::Mul(pr, zr)), qi = hn::MulAdd(pi, zr, hn::Mul(pr, zi));
    if (cross) {
      auto arg = hn::Mul(hn::LoadU(d, &a.b12[i]), hk);
      arg = hn::MulAdd(hn::LoadU(d, &a.b13[i]), hl, arg);
      arg = hn::MulAdd(hn::LoadU(d, &a.b23[i]), kl, arg);
      const auto t = hn::Exp(d, hn::Neg(arg));
      qr = hn::Mul(qr, t);
      qi = hn::Mul(qi, t);
    }
    sum_r = hn::Add(sum_r, qr);
    sum_i = hn::Add(sum_i, qi);
  }
  const auto c = hn::Set(d, op.c), s = hn::Set(d, op.s);
  acc_c = hn::MulAdd(sum_r, c, hn::NegMulAdd(sum_i, s, acc_c));
  acc_s = hn::MulAdd(sum_r, s, hn::MulAdd(sum_i, c, acc_s));
}

// Atoms [b, e) under one operator computed directly: w T cos(phi) and w T sin(phi).
template <class D, class V>
HWY_INLINE void add_direct(D d, const StructureFactorKernel::AtomArrays& a, const OperatorTerm& op, bool centric,
                           std::size_t b, std::size_t e, V& acc_c, V& acc_s) {
  const std::size_t N = hn::Lanes(d);
  const auto two_pi = hn::Set(d, 6.283185307179586);
  const int h1 = op.h1, k1 = op.k1, l1 = op.l1;
  const auto vh = hn::Set(d, h1), vk = hn::Set(d, k1), vl = hn::Set(d, l1), vs = hn::Set(d, op.shift);
  const auto hh = hn::Set(d, double(h1) * h1), kk = hn::Set(d, double(k1) * k1), ll = hn::Set(d, double(l1) * l1);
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

// Sums w T cos(phi) and w T sin(phi) of each table's atoms over the stored operators.
void TableSums(const StructureFactorKernel::AtomArrays& a, const StructureFactorKernel::PhaseTables& tables,
               const StructureFactorKernel::StoredOperator* ops, int nops, bool centric, int h, int k, int l,
               double* out) {
  const hn::ScalableTag<double> d;
  OperatorTerm terms[kMaxOps];
  for (int n = 0; n < nops; ++n) terms[n] = operator_term(ops[n], tables, h, k, l);
  const std::size_t ntables = a.begin.size() - 1;
  for (std::size_t j = 0; j < ntables; ++j) {
    const std::size_t b = static_cast<std::size_t>(a.begin[j]), e = static_cast<std::size_t>(a.begin[j + 1]);
    if (b == e) {
      out[2 * j] = out[2 * j + 1] = 0;
      continue;
    }
    auto acc_c = hn::Zero(d), acc_s = hn::Zero(d);
    for (int n = 0; n < nops; ++n) {
      if (terms[n].x)
        add_tabled(d, a, terms[n], tables.stride, b, e, a.cross[j] != 0, acc_c, acc_s);
      else
        add_direct(d, a, terms[n], centric, b, e, acc_c, acc_s);
    }
    const double A = hn::GetLane(hn::SumOfLanes(d, acc_c)), B = hn::GetLane(hn::SumOfLanes(d, acc_s));
    out[2 * j] = centric ? 2.0 * A : A;
    out[2 * j + 1] = centric ? 0.0 : B;
  }
}

// Exact keys of the images of (h, k, l) under group operators n..n+lanes: (h1 + 2^15) 2^32 +
// (k1 + 2^15) 2^16 + (l1 + 2^15), so that every transformed index must lie within +-2^15.
template <class D, class V>
HWY_INLINE V image_keys(D d, const StructureFactorKernel::GroupColumns& g, std::size_t n, V vh, V vk, V vl) {
  const auto offset = hn::Set(d, 32768.0), base = hn::Set(d, 65536.0);
  const auto h1 = hn::MulAdd(vh, hn::LoadU(d, &g.r[0][n]),
                             hn::MulAdd(vk, hn::LoadU(d, &g.r[3][n]), hn::MulAdd(vl, hn::LoadU(d, &g.r[6][n]), offset)));
  const auto k1 = hn::MulAdd(vh, hn::LoadU(d, &g.r[1][n]),
                             hn::MulAdd(vk, hn::LoadU(d, &g.r[4][n]), hn::MulAdd(vl, hn::LoadU(d, &g.r[7][n]), offset)));
  const auto l1 = hn::MulAdd(vh, hn::LoadU(d, &g.r[2][n]),
                             hn::MulAdd(vk, hn::LoadU(d, &g.r[5][n]), hn::MulAdd(vl, hn::LoadU(d, &g.r[8][n]), offset)));
  return hn::MulAdd(hn::MulAdd(h1, base, k1), base, l1);
}

// The operator (group order) taking (h, k, l) to the largest triple, the first of them when
// several do; -1 when none beats (h, k, l) itself. Each lane keeps its largest key and the
// first operator that gave it.
int LargestImage(const StructureFactorKernel::GroupColumns& g, int h, int k, int l) {
  const hn::ScalableTag<double> d;
  const std::size_t N = hn::Lanes(d);
  const auto vh = hn::Set(d, h), vk = hn::Set(d, k), vl = hn::Set(d, l);
  const std::size_t size = g.r[0].size();
  auto best = hn::Set(d, -1.0), first = hn::Zero(d), n_lanes = hn::Iota(d, 0.0);
  const auto step = hn::Set(d, static_cast<double>(N));
  for (std::size_t n = 0; n < size; n += N) {
    const auto key = image_keys(d, g, n, vh, vk, vl);
    const auto larger = hn::Gt(key, best);
    best = hn::IfThenElse(larger, key, best);
    first = hn::IfThenElse(larger, n_lanes, first);
    n_lanes = hn::Add(n_lanes, step);
  }
  const auto top = hn::MaxOfLanes(d, best);
  const double own = ((h + 32768.0) * 65536.0 + (k + 32768.0)) * 65536.0 + (l + 32768.0);
  if (!(hn::GetLane(top) > own)) return -1;
  const auto candidates = hn::IfThenElse(hn::Eq(best, top), first, hn::Set(d, static_cast<double>(size)));
  return static_cast<int>(hn::GetLane(hn::MinOfLanes(d, candidates)));
}

// exp(-b_i s2) of every Gaussian term i (out[0..b.size)), b padded to whole vectors.
void GaussianTerms(const std::vector<double>& b, double s2, double* out) {
  const hn::ScalableTag<double> d;
  const std::size_t N = hn::Lanes(d);
  const auto minus_s2 = hn::Set(d, -s2);
  for (std::size_t i = 0; i < b.size(); i += N)
    hn::StoreU(hn::Exp(d, hn::Mul(hn::LoadU(d, &b[i]), minus_s2)), d, out + i);
}

}  // namespace HWY_NAMESPACE
}  // namespace korva
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <algorithm>
#include <tuple>

#include "crystal/angles.h"
#include "crystal/simd_dispatch.h"

namespace korva {
KORVA_SIMD_EXPORT(TableSums);
KORVA_SIMD_EXPORT(LargestImage);
KORVA_SIMD_EXPORT(GaussianTerms);

namespace {

constexpr double kTranslationTol = 2e-3;  // translations equal modulo the lattice, cycles
// Largest |index| whose orbit is searched with the exact keys of LargestImage (the images of
// an operator with entries -1, 0, 1 stay within 3 times it, below 2^15).
constexpr int kKeyedIndex = 10000;

bool whole(double v) { return std::fabs(v - std::round(v)) < kTranslationTol; }

// -1, 0 or 1 as a < b, a = b or a > b, plus 1.
int order_trit(int a, int b) { return (a > b) - (a < b) + 1; }

// The pattern of a triple that decides its largest image under signed permutations: the signs
// of h, k and l and the order of |h|, |k| and |l| (3^6 patterns).
int pattern_key(int h, int k, int l) {
  const int ah = std::abs(h), ak = std::abs(k), al = std::abs(l);
  const int signs = (order_trit(h, 0) * 3 + order_trit(k, 0)) * 3 + order_trit(l, 0);
  return ((signs * 3 + order_trit(ah, ak)) * 3 + order_trit(ah, al)) * 3 + order_trit(ak, al);
}
constexpr int kPatterns = 729;

// True when the rotation (r[3 i + j] = s_ij) has one entry +-1 in every row and column.
bool signed_permutation(const std::array<int, 9>& r) {
  for (int i = 0; i < 3; ++i) {
    int in_row = 0, in_column = 0;
    for (int j = 0; j < 3; ++j) {
      in_row += std::abs(r[3 * i + j]);
      in_column += std::abs(r[3 * j + i]);
    }
    if (in_row != 1 || in_column != 1) return false;
  }
  return true;
}

// A translation as the fraction of twelfths it stands for (0.3333333f is 1/3), so that the
// phases of the operators and of the orbit shifts agree exactly; other values stay as read.
double exact_translation(float t) {
  const double twelfths = 12.0 * static_cast<double>(t);
  const double r = std::round(twelfths);
  return std::fabs(twelfths - r) < 1e-4 ? r / 12.0 : static_cast<double>(t);
}

// True (with t4 = 4 t) when every component of the translation t is a whole number of quarters:
// the shift h . t of an integer h is then a whole number of quarter turns exactly.
bool quarters_of(const std::array<double, 3>& t, std::array<int, 3>& t4) {
  for (int i = 0; i < 3; ++i) {
    const double q = 4 * t[i];
    if (q != std::round(q) || std::fabs(q) >= 64) return false;
    t4[i] = static_cast<int>(q);
  }
  return true;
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

// The largest |index| along axis a that a rotation r (r[3 i + j] = s_ij) makes of indices
// within the bounds.
int image_reach(const std::array<double, 9>& r, const IndexBounds& b, int a) {
  const double v = std::fabs(r[a]) * b.h + std::fabs(r[3 + a]) * b.k + std::fabs(r[6 + a]) * b.l;
  return static_cast<int>(std::min(std::ceil(v), static_cast<double>(kMaxReflectionIndex)));
}

}  // namespace

PhaseTurn::PhaseTurn(double shift) {
  const double q = shift - std::floor(shift);
  const double quarters = 4 * q;
  // The nearest whole number of quarters (as std::round gives it wherever the test below can
  // pass: quarters is never negative), without a library call.
  const double nearest = std::floor(quarters + 0.5);
  if (std::fabs(quarters - nearest) < 1e-9) {
    quarter_ = static_cast<int>(nearest) & 3;
  } else {
    quarter_ = -1;
    turn_ = {std::cos(kTwoPi * q), std::sin(kTwoPi * q)};
  }
}

StructureFactorKernel::StructureFactorKernel(const Symmetry& symmetry, const AtomSites& atoms,
                                             const ScatteringTables& tables, IndexBounds bounds)
    : bounds_{std::max(0, bounds.h), std::max(0, bounds.k), std::max(0, bounds.l)},
      centric_(symmetry.ic == 1),
      formfa_(tables.formfa) {
  const int nt = tables.count();
  fjs_.assign(tables.fjs.begin(), tables.fjs.end());
  fj2s_.assign(tables.fj2s.begin(), tables.fj2s.end());
  fjs_.resize(nt, 0.0);
  fj2s_.resize(nt, 0.0);
  formfa_.resize(nt);
  // Atoms sorted by table (in their order within a table), each run padded with empty atoms.
  atoms_.begin.assign(nt + 1, 0);
  atoms_.cross.assign(nt, 0);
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
      if (static_cast<int>(atoms.fnr[a]) - 1 == j) {
        push(atoms.xa[a][0], atoms.xa[a][1], atoms.xa[a][2], atoms.afact[a], atoms.bt[a]);
        if (atoms.bt[a][3] != 0 || atoms.bt[a][4] != 0 || atoms.bt[a][5] != 0) atoms_.cross[j] = 1;
      }
    while ((atoms_.x.size() - atoms_.begin[j]) % kPad != 0) push(0, 0, 0, 0, {});
  }
  atoms_.begin[nt] = static_cast<int>(atoms_.x.size());
  for (int n = 0; n < symmetry.ns; ++n) {
    StoredOperator op;
    op.r = symmetry.symr[n];
    for (int i = 0; i < 3; ++i) op.t[i] = exact_translation(symmetry.symt[n][i]);
    op.quarters = quarters_of(op.t, op.t4);
    ops_.push_back(op);
  }
  build_group(symmetry);
  build_tables(bounds);
  gauss_b_.assign((4 * static_cast<std::size_t>(nt) + kPad - 1) / kPad * kPad, 0.0);
  for (int j = 0; j < nt; ++j)
    for (int i = 0; i < 4; ++i) gauss_b_[4 * j + i] = formfa_[j][2 * i + 1];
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
  // Translations of whole quarters give shifts of whole quarter turns, known without rounding.
  for (GroupOperator& op : g) op.quarters = quarters_of(op.t, op.t4);
  group_ = std::move(g);
  // The rotations by columns, padded with copies of the first operator to whole vectors.
  const std::size_t padded = (group_.size() + kPad - 1) / kPad * kPad;
  for (int j = 0; j < 9; ++j) {
    columns_.r[j].resize(padded);
    for (std::size_t n = 0; n < padded; ++n) columns_.r[j][n] = group_[n < group_.size() ? n : 0].r[j];
  }
  columns_.count = static_cast<int>(group_.size());
  build_pattern_operators();
}

// The operator of every pattern, from one triple of that pattern: every comparison between
// two images (and the triple itself) is one between signed indices, which the pattern decides,
// so the search gives the same operator for every triple of the pattern. Triples with entries
// -3..3 show every pattern (three sizes and zero are enough).
void StructureFactorKernel::build_pattern_operators() {
  for (const GroupOperator& op : group_)
    if (!signed_permutation(op.r)) return;
  std::vector<std::int16_t> ops(kPatterns, -1);
  for (int h = -3; h <= 3; ++h)
    for (int k = -3; k <= 3; ++k)
      for (int l = -3; l <= 3; ++l)
        ops[static_cast<std::size_t>(pattern_key(h, k, l))] =
            static_cast<std::int16_t>(KORVA_SIMD_DISPATCH(LargestImage)(columns_, h, k, l));
  pattern_ops_ = std::move(ops);
}

// Phase tables for the indices that reflections within the bounds reach under the stored
// operators and the orbit group, cut to kTableBytes.
void StructureFactorKernel::build_tables(IndexBounds bounds) {
  bounds = {std::max(0, bounds.h), std::max(0, bounds.k), std::max(0, bounds.l)};
  std::array<int, 3> reach{0, 0, 0};
  auto widen = [&](const std::array<double, 9>& r) {
    for (int a = 0; a < 3; ++a) reach[a] = std::max(reach[a], image_reach(r, bounds, a));
  };
  for (const StoredOperator& op : ops_) {
    std::array<double, 9> r;
    for (int i = 0; i < 9; ++i) r[i] = op.r[i / 3][i % 3];
    widen(r);
  }
  for (const GroupOperator& op : group_) {
    std::array<double, 9> r;
    for (int i = 0; i < 9; ++i) r[i] = op.r[i];
    widen(r);
  }
  const std::size_t natoms = atoms_.x.size();
  if (natoms == 0) return;
  phases_.stride = 2 * natoms;
  auto bytes = [&] {
    std::size_t rows = 0;
    for (int a = 0; a < 3; ++a) rows += 2 * static_cast<std::size_t>(reach[a]) + 1;
    return rows * phases_.stride * sizeof(double);
  };
  while (bytes() > kTableBytes && (reach[0] > 0 || reach[1] > 0 || reach[2] > 0))
    for (int& r : reach) r = r / 2;
  if (bytes() > kTableBytes) return;
  const std::vector<double>* coordinate[3] = {&atoms_.x, &atoms_.y, &atoms_.z};
  const std::vector<double>* beta[3] = {&atoms_.b11, &atoms_.b22, &atoms_.b33};
  for (int a = 0; a < 3; ++a) {
    phases_.reach[a] = reach[a];
    std::vector<double>& rows = phases_.rows[a];
    rows.assign((2 * static_cast<std::size_t>(reach[a]) + 1) * phases_.stride, 0.0);
    for (int m = -reach[a]; m <= reach[a]; ++m) {
      double* row = rows.data() + static_cast<std::size_t>(m + reach[a]) * phases_.stride;
      for (std::size_t i = 0; i < natoms; ++i) {
        double cycles = m * (*coordinate[a])[i];
        cycles -= std::round(cycles);
        const double arg = (*beta[a])[i] * (static_cast<double>(m) * m);
        const double size = (a == 0 ? atoms_.w[i] : 1.0) * std::exp(-arg);
        row[i] = size * std::cos(kTwoPi * cycles);
        row[natoms + i] = size * std::sin(kTwoPi * cycles);
      }
    }
  }
}

IndexBounds StructureFactorKernel::representative_reach(IndexBounds b) const {
  b = {std::max(0, b.h), std::max(0, b.k), std::max(0, b.l)};
  IndexBounds reach = b;  // the reflection itself, when no image beats it
  for (const GroupOperator& op : group_) {
    std::array<double, 9> r;
    for (int i = 0; i < 9; ++i) r[i] = op.r[i];
    reach = {std::max(reach.h, image_reach(r, b, 0)), std::max(reach.k, image_reach(r, b, 1)),
             std::max(reach.l, image_reach(r, b, 2))};
  }
  return reach;
}

IndexBounds StructureFactorKernel::representative_floor(IndexBounds b) const {
  const IndexBounds reach = representative_reach(b);
  // Component a of an image is h r[a] + k r[3 + a] + l r[6 + a]: `sign` times index a alone?
  const auto image_is = [](const GroupOperator& op, int a, int sign) {
    for (int i = 0; i < 3; ++i)
      if (op.r[3 * i + a] != (i == a ? sign : 0)) return false;
    return true;
  };
  std::array<bool, 3> nonnegative{};
  for (const GroupOperator& op : group_)
    for (int a = 0; a < 3; ++a) {
      bool keeps_before = true;
      for (int j = 0; j < a; ++j) keeps_before = keeps_before && image_is(op, j, 1);
      if (keeps_before && image_is(op, a, -1)) nonnegative[a] = true;
    }
  return {nonnegative[0] ? 0 : -reach.h, nonnegative[1] ? 0 : -reach.k, nonnegative[2] ? 0 : -reach.l};
}

void StructureFactorKernel::table_sums(int h, int k, int l, double* out) const {
  KORVA_SIMD_DISPATCH(TableSums)(atoms_, phases_, ops_.data(), static_cast<int>(ops_.size()), centric_, h, k, l,
                                 out);
}

OrbitMember StructureFactorKernel::scalar_representative(int h, int k, int l) const {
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

OrbitMember StructureFactorKernel::representative(int h, int k, int l) const {
  if (group_.empty()) return {h, k, l, 0.0, 0};
  if (std::abs(h) > kKeyedIndex || std::abs(k) > kKeyedIndex || std::abs(l) > kKeyedIndex)
    return scalar_representative(h, k, l);
  const int n = pattern_ops_.empty() ? KORVA_SIMD_DISPATCH(LargestImage)(columns_, h, k, l)
                                     : pattern_ops_[static_cast<std::size_t>(pattern_key(h, k, l))];
  if (n < 0) return {h, k, l, 0.0, 0};
  const GroupOperator& g = group_[static_cast<std::size_t>(n)];
  const auto& r = g.r;
  // With whole quarters h . t is a whole number of quarters exactly, and so is its turn.
  const int quarter = g.quarters ? (h * g.t4[0] + k * g.t4[1] + l * g.t4[2]) & 3 : -1;
  return {h * r[0] + k * r[3] + l * r[6], h * r[1] + k * r[4] + l * r[7], h * r[2] + k * r[5] + l * r[8],
          static_cast<double>(h) * g.t[0] + static_cast<double>(k) * g.t[1] + static_cast<double>(l) * g.t[2],
          quarter};
}

void StructureFactorKernel::form_factors(float stl, double* out) const {
  const double s = stl, s2 = s * s;
  double local[64];
  std::vector<double> heap;
  double* e = local;
  if (gauss_b_.size() > 64) {
    heap.resize(gauss_b_.size());
    e = heap.data();
  }
  KORVA_SIMD_DISPATCH(GaussianTerms)(gauss_b_, s2, e);
  for (int j = 0; j < table_count(); ++j) {
    const auto& c = formfa_[j];
    double f;
    if (s <= c[13]) {
      const double* t = e + 4 * j;
      f = c[0] * t[0] + c[2] * t[1] + c[4] * t[2] + c[6] * t[3] + c[8];
    } else {
      f = std::exp(c[9] + c[10] * s + 0.1 * c[11] * s * s + 0.01 * c[12] * s * s * s);
    }
    f += fjs_[j];
    out[j] = f < 0 ? 0.0 : f;
  }
}

namespace {

// sum_j (f_j + i f''_j) turn(G_j) over the tables (sums as (re, im) pairs).
template <class Turn>
std::complex<double> fold_turned(const double* sums, const Turn& turn, const double* f, const std::vector<double>& f2s) {
  double re = 0, im = 0;
  for (std::size_t j = 0; j < f2s.size(); ++j) {
    const std::complex<double> G = turn(std::complex<double>(sums[2 * j], sums[2 * j + 1]));
    const double f2 = f2s[j];
    re += f[j] * G.real() - f2 * G.imag();
    im += f2 * G.real() + f[j] * G.imag();
  }
  return {re, im};
}

}  // namespace

std::complex<double> StructureFactorKernel::fold(const double* sums, double shift, const double* f) const {
  if (shift == 0.0) return fold_turned(sums, [](std::complex<double> g) { return g; }, f, fj2s_);
  return fold_turned(sums, PhaseTurn(shift), f, fj2s_);
}

std::complex<double> StructureFactorKernel::fold(const double* sums, const OrbitMember& m, const double* f) const {
  // The quarter chosen once, not at every table.
  switch (m.quarter) {
    case 0: return fold_turned(sums, [](std::complex<double> g) { return quarter_turn<0>(g); }, f, fj2s_);
    case 1: return fold_turned(sums, [](std::complex<double> g) { return quarter_turn<1>(g); }, f, fj2s_);
    case 2: return fold_turned(sums, [](std::complex<double> g) { return quarter_turn<2>(g); }, f, fj2s_);
    case 3: return fold_turned(sums, [](std::complex<double> g) { return quarter_turn<3>(g); }, f, fj2s_);
    default: return fold(sums, m.shift, f);
  }
}

StructureFactor StructureFactorKernel::finish(std::complex<double> F) {
  const double re = F.real(), im = F.imag();
  StructureFactor out;
  out.modulus = static_cast<float>(std::sqrt(re * re + im * im));
  out.imaginary = static_cast<float>(im);
  out.phase = structure_factor_phase(re, im);
  return out;
}

StructureFactor StructureFactorKernel::combine(const std::complex<double>* sums, double shift, float stl) const {
  if (stl > kSMax) return {};
  double local[16];
  std::vector<double> heap;
  double* f = local;
  if (table_count() > 16) {
    heap.resize(static_cast<std::size_t>(table_count()));
    f = heap.data();
  }
  form_factors(stl, f);
  return finish(fold(reinterpret_cast<const double*>(sums), shift, f));
}

}  // namespace korva
#endif
