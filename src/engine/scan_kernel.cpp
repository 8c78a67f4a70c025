// Vectorised accumulation of event profiles into the calculated scan, compiled for every
// instruction set the machine may offer and chosen at run time.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/scan_kernel.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "hwy/contrib/math/math-inl.h"

#include "engine/scan_profile.h"

HWY_BEFORE_NAMESPACE();
namespace korva {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Gaussian flank widths (sigma) beyond which exp(-z^2/2) is below exp(-104), with room for the
// rounding of z = x / s: the vector exp gives exactly 0 there.
constexpr float kGaussReach = 15.0f;

// Adds the events, in their order, to the steps [k0, k1) of acc.
void AccumulateSteps(float* HWY_RESTRICT acc, const float* HWY_RESTRICT psi, std::int32_t k0,
                     std::int32_t k1, const ScanEvent* events, std::size_t nevents, int nnn) {
  const hn::ScalableTag<float> d;
  const hn::RebindToSigned<decltype(d)> di;
  const std::int32_t N = static_cast<std::int32_t>(hn::Lanes(d));
  const auto zero = hn::Zero(d);
  const auto one = hn::Set(d, 1.0f);
  const auto two = hn::Set(d, 2.0f);
  const auto minus_half = hn::Set(d, -0.5f);
  const auto half_pi = hn::Set(d, 1.5707964f);
  const auto lane = hn::Iota(di, 0);

  for (std::size_t i = 0; i < nevents; ++i) {
    const ScanEvent& e = events[i];
    std::int32_t kb = std::max(k0, e.k_begin);
    const std::int32_t ke = std::min(k1 - 1, e.k_end);
    if (ke < kb) continue;
    kb = kb / N * N;

    const auto epsi = hn::Set(d, e.psi);
    const auto centre = hn::Set(di, e.centre);
    const auto beta = hn::Set(d, e.beta);
    const auto pvn_i = hn::Set(d, e.inner.pvn), pvn_o = hn::Set(d, e.outer.pvn);
    const auto ml_i = hn::Set(d, e.inner.ml), ml_o = hn::Set(d, e.outer.ml);
    const auto mg_i = hn::Set(d, e.inner.mg), mg_o = hn::Set(d, e.outer.mg);
    const auto w_i = hn::Set(d, e.inner.w), w_o = hn::Set(d, e.outer.w);
    const auto s_i = hn::Set(d, e.inner.s), s_o = hn::Set(d, e.outer.s);
    const auto c_i = hn::Set(d, e.inner.c), c_o = hn::Set(d, e.outer.c);
    const auto peak = hn::Set(d, e.peak);
    const auto ik = hn::Set(d, e.ikorva), ia = hn::Set(d, e.iaufhe);
    const auto nb = hn::Set(d, e.nb), nb2 = hn::Set(d, e.nb2);
    const auto ip = hn::Set(d, e.ip), phase = hn::Set(d, e.phase), pint = hn::Set(d, e.pint);
    // |x| (degrees) beyond which -z^2/2 < -104 on both flanks, where the vector exp returns 0.
    const auto gauss_reach = hn::Set(d, kGaussReach * std::max(e.inner.s, e.outer.s));

    for (std::int32_t k = kb; k <= ke; k += N) {
      const auto kv = hn::Add(lane, hn::Set(di, k));
      const auto x = hn::Sub(hn::LoadU(d, psi + k), epsi);
      const auto inner = hn::RebindMask(d, e.first ? hn::Not(hn::Gt(kv, centre)) : hn::Gt(kv, centre));
      hn::Vec<decltype(d)> v;
      if (e.spike) {
        v = hn::IfThenElseZero(hn::RebindMask(d, hn::Eq(kv, centre)), peak);
      } else {
        const auto w = hn::IfThenElse(inner, w_i, w_o);
        const auto q = hn::Div(x, w);
        const auto lor = hn::Div(hn::IfThenElse(inner, ml_i, ml_o), hn::Add(one, hn::Mul(q, q)));
        if (hn::AllTrue(d, hn::Gt(hn::Abs(x), gauss_reach))) {
          // Far out in the tails the Gaussian's exp is exactly 0, so the sum is the Lorentzian.
          v = hn::Mul(hn::IfThenElse(inner, pvn_i, pvn_o), lor);
        } else {
          const auto s = hn::IfThenElse(inner, s_i, s_o);
          const auto z = hn::Div(x, s);
          const auto gau = hn::Mul(hn::IfThenElse(inner, mg_i, mg_o),
                                   hn::Exp(d, hn::Mul(hn::Mul(minus_half, z), z)));
          v = hn::Mul(hn::IfThenElse(inner, pvn_i, pvn_o), hn::Add(lor, gau));
        }
        if (e.plateau) v = hn::IfThenElse(inner, peak, v);
        v = hn::IfThenZeroElse(hn::And(inner, hn::Gt(hn::Abs(x), beta)), v);
      }
      const auto U = hn::Mul(ik, v);
      auto A = hn::Mul(ia, v);
      auto J = zero;
      if (nnn != 0) {
        const auto clamp = hn::Ge(A, ip);
        A = hn::IfThenElse(clamp, ip, A);
        const auto num = e.first ? x : hn::Neg(x);
        const auto c = hn::IfThenElse(inner, c_i, c_o);
        auto at = hn::Atan(d, hn::Div(num, c));
        const auto limit = hn::IfThenZeroElse(hn::Eq(num, zero), hn::CopySign(half_pi, num));
        at = hn::IfThenElse(hn::Eq(c, zero), limit, at);
        const auto root = hn::Sqrt(hn::Max(zero, hn::Mul(hn::Sub(ip, A), U)));
        const auto cosine = hn::Cos(d, hn::Add(phase, at));
        J = hn::IfThenZeroElse(clamp, hn::Mul(hn::Mul(hn::Mul(two, root), cosine), pint));
      }
      const auto add = hn::Add(hn::Mul(nb, J), hn::Mul(nb2, hn::Sub(U, A)));
      hn::StoreU(hn::Add(hn::LoadU(d, acc + k), add), d, acc + k);
    }
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace korva
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace korva {
HWY_EXPORT(AccumulateSteps);

void accumulate_steps(float* acc, const float* psi, std::int32_t k0, std::int32_t k1,
                      const ScanEvent* events, std::size_t nevents, int nnn) {
  HWY_DYNAMIC_DISPATCH(AccumulateSteps)(acc, psi, k0, k1, events, nevents, nnn);
}
}  // namespace korva
#endif
