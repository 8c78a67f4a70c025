// The crossings of one row of the event search's index box, a vector of l' at a time: the height,
// limiting-sphere, axis and crossing tests of the search, compiled for every instruction set the
// machine may offer and chosen at run time.
#include <algorithm>
#include <cstddef>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/row_crossings.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include "engine/row_crossings.h"

HWY_BEFORE_NAMESPACE();
namespace korva {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Each value as the scalar search computes it, left to right: p = (gp0 h + gp1 k + gp2 l) / s,
// |h'*|^2 = h (G* h')_0 + k (G* h')_1 + l (G* h')_2, then rho^2, rho, dz2, rp2 and cos beta.
void RowCrossingsOf(const RowConstants& c, int hs, int ks, int lo, int hi, RowCrossings& out) {
  const hn::ScalableTag<double> d;
  const std::size_t N = hn::Lanes(d);
  const double h = hs, k = ks;
  const ReciprocalMetric& g = c.g;
  // The parts of every sum that do not depend on l', in the order the sums take them.
  const auto base_p = hn::Set(d, c.gp[0] * h + c.gp[1] * k), gp2 = hn::Set(d, c.gp[2]);
  const auto base0 = hn::Set(d, g.g11 * h + g.g12 * k), g13 = hn::Set(d, g.g13);
  const auto base1 = hn::Set(d, g.g12 * h + g.g22 * k), g23 = hn::Set(d, g.g23);
  const auto base2 = hn::Set(d, g.g13 * h + g.g23 * k), g33 = hn::Set(d, g.g33);
  const auto vh = hn::Set(d, h), vk = hn::Set(d, k);
  const auto s = hn::Set(d, c.s), half_s = hn::Set(d, c.half_s), k2 = hn::Set(d, c.k2);
  const auto p_lo = hn::Set(d, c.p_lo), p_hi = hn::Set(d, c.p_hi), limit = hn::Set(d, c.limit);
  const auto axis = hn::Set(d, 1e-6), one = hn::Set(d, 1.0), zero = hn::Zero(d);
  const auto cc = hn::Set(d, c.c * c.c), two_c = hn::Set(d, 2 * c.c);
  const bool origin_row = hs == 0 && ks == 0;
  std::size_t n = 0;
  for (int l0 = lo; l0 <= hi; l0 += static_cast<int>(N)) {
    const std::size_t lanes = std::min<std::size_t>(N, static_cast<std::size_t>(hi - l0 + 1));
    const auto l = hn::Iota(d, static_cast<double>(l0));
    auto keep = hn::FirstN(d, lanes);
    if (origin_row) keep = hn::AndNot(hn::Eq(l, zero), keep);  // the origin is no secondary reflection
    const auto p = hn::Div(hn::Add(base_p, hn::Mul(gp2, l)), s);
    keep = hn::AndNot(hn::Or(hn::Lt(p, p_lo), hn::Gt(p, p_hi)), keep);
    const auto lower0 = hn::Add(base0, hn::Mul(g13, l));
    const auto lower1 = hn::Add(base1, hn::Mul(g23, l));
    const auto lower2 = hn::Add(base2, hn::Mul(g33, l));
    const auto len_sq = hn::Add(hn::Add(hn::Mul(vh, lower0), hn::Mul(vk, lower1)), hn::Mul(l, lower2));
    keep = hn::AndNot(hn::Gt(len_sq, limit), keep);
    const auto rho2 = hn::Sub(len_sq, hn::Mul(p, p));
    keep = hn::AndNot(hn::Lt(rho2, axis), keep);
    if (hn::AllFalse(d, keep)) continue;
    const auto rho = hn::Sqrt(rho2);
    const auto above = hn::Sub(half_s, p);
    const auto dz2 = hn::Mul(above, above);
    const auto rp2 = hn::Sub(k2, dz2);
    const auto cos_beta = hn::Div(hn::Sub(hn::Add(cc, rho2), rp2), hn::Mul(two_c, rho));
    keep = hn::AndNot(hn::Gt(hn::Abs(cos_beta), one), keep);
    hn::CompressStore(l, keep, d, out.ls + n);
    hn::CompressStore(p, keep, d, out.p + n);
    hn::CompressStore(len_sq, keep, d, out.len_sq + n);
    hn::CompressStore(rho2, keep, d, out.rho2 + n);
    hn::CompressStore(rho, keep, d, out.rho + n);
    hn::CompressStore(dz2, keep, d, out.dz2 + n);
    hn::CompressStore(rp2, keep, d, out.rp2 + n);
    n += hn::CompressStore(cos_beta, keep, d, out.cos_beta + n);
  }
  out.count = n;
}

}  // namespace HWY_NAMESPACE
}  // namespace korva
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "crystal/simd_dispatch.h"

namespace korva {
KORVA_SIMD_EXPORT(RowCrossingsOf);

void row_crossings(const RowConstants& k, int hs, int ks, int lo, int hi, RowCrossings& out) {
  KORVA_SIMD_DISPATCH(RowCrossingsOf)(k, hs, ks, lo, hi, out);
}
}  // namespace korva
#endif
