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

using DF = hn::ScalableTag<float>;
using VF = hn::Vec<DF>;

// Which flank the steps of one vector lie on.
enum Side { kOuter, kInner, kBoth };

// One flank's constants as vectors (either flank's, or lane by lane for a vector across the
// event's centre).
struct FlankV {
  VF pvn, ml, mg, rw, rs, rc;
};

HWY_INLINE FlankV flank_vectors(DF d, const Flank& f) {
  return {hn::Set(d, f.pvn), hn::Set(d, f.ml), hn::Set(d, f.mg),
          hn::Set(d, f.rw),  hn::Set(d, f.rs), hn::Set(d, f.rc)};
}

HWY_INLINE FlankV select(hn::Mask<DF> inner, const FlankV& i, const FlankV& o) {
  return {hn::IfThenElse(inner, i.pvn, o.pvn), hn::IfThenElse(inner, i.ml, o.ml),
          hn::IfThenElse(inner, i.mg, o.mg), hn::IfThenElse(inner, i.rw, o.rw),
          hn::IfThenElse(inner, i.rs, o.rs), hn::IfThenElse(inner, i.rc, o.rc)};
}

// 1 / a to within an ulp or two: the hardware estimate refined by one Newton step.
HWY_INLINE VF reciprocal(DF d, VF a) {
  const auto r = hn::ApproximateReciprocal(a);
  return hn::Mul(r, hn::NegMulAdd(a, r, hn::Set(d, 2.0f)));
}

// sqrt(a / b) for a >= 0, b >= 1, as a / sqrt(a b) with the hardware estimate of the inverse
// root refined by one Newton step (a = 0 gives 0: a b is kept positive and finite).
HWY_INLINE VF sqrt_ratio(DF d, VF a, VF b) {
  const auto p = hn::Min(hn::MulAdd(a, b, hn::Set(d, 1.0e-30f)), hn::Set(d, 3.0e38f));
  const auto y = hn::ApproximateReciprocalSqrt(p);
  const auto y2 = hn::Mul(y, y);
  return hn::Mul(a, hn::Mul(y, hn::NegMulAdd(hn::Mul(hn::Set(d, 0.5f), p), y2, hn::Set(d, 1.5f))));
}

// v itself, as a value the compiler must take as it is: a sum with it cannot take in the product
// that made v as a fused multiply-add (which rounds once where the product and sum round twice).
HWY_INLINE VF unfused(VF v) {
#if HWY_ARCH_X86 && HWY_TARGET != HWY_EMU128 && HWY_TARGET != HWY_SCALAR
  asm("" : "+v"(v.raw));
#endif
  return v;
}

// Event constants of the interference and intensity terms as vectors.
struct EventV {
  VF beta, peak, ik, ia, nb2, ip, cos_phase, sin_phase, gauss_reach;
  VF ik_ia, ik_ip;  // ik ia, ik ip
  VF two_pint_nb;   // 2 pint nb
};

// What the event adds to the N steps at x = psi - psi_event, with the interference term
// cos(phase + atan t) written as (cos phase - t sin phase) / sqrt(1 + t^2), t = +-x / c.
template <Side side, bool interference>
HWY_INLINE VF profile_steps(DF d, VF x, const FlankV& f, hn::Mask<DF> inner, const EventV& ev, bool plateau) {
  const auto one = hn::Set(d, 1.0f);
  const auto q = hn::Mul(x, f.rw);
  const auto lor = hn::Mul(f.ml, reciprocal(d, hn::MulAdd(q, q, one)));
  VF v;
  if (hn::AllTrue(d, hn::Gt(hn::Abs(x), ev.gauss_reach))) {
    // Far out in the tails the Gaussian's exp is exactly 0, so the sum is the Lorentzian.
    v = hn::Mul(f.pvn, lor);
  } else {
    const auto z = hn::Mul(x, f.rs);
    // lor + mg exp(...) with the product fused into the sum.
    v = hn::Mul(f.pvn, hn::MulAdd(f.mg, hn::Exp(d, hn::Mul(hn::Mul(hn::Set(d, -0.5f), z), z)), lor));
  }
  if constexpr (side != kOuter) {
    if (plateau) v = hn::IfThenElse(inner, ev.peak, v);
    v = hn::IfThenZeroElse(hn::And(inner, hn::Gt(hn::Abs(x), ev.beta)), v);
  }
  // ik v - ia v with the first product fused into the difference.
  if constexpr (!interference) return hn::Mul(ev.nb2, hn::MulSub(ev.ik, v, hn::Mul(ev.ia, v)));
  else {
    // Gain U = ik v and loss A = ia v, the loss held at the primary level I_p, and the
    // interference term 2 sqrt((I_p - A) U) cos(phase + atan t) pint N_b, with
    // (I_p - A) U = v (ik I_p - ik ia v), which is 0 or less where the loss is held, and
    // cos(atan t) = 1 / sqrt(1 + t^2).
    const auto held = hn::Min(hn::Mul(ev.ia, v), ev.ip);
    const auto base = hn::Mul(ev.nb2, hn::MulSub(ev.ik, v, held));
    const auto t = hn::Mul(x, f.rc);
    const auto root = sqrt_ratio(d, hn::Max(hn::Zero(d), hn::Mul(v, hn::NegMulAdd(ev.ik_ia, v, ev.ik_ip))),
                                 hn::MulAdd(t, t, one));
    const auto cosine = hn::NegMulAdd(t, ev.sin_phase, ev.cos_phase);
    return hn::MulAdd(ev.two_pint_nb, hn::Mul(root, cosine), base);
  }
}

// The general form, for zero-width events and flanks without an interference width.
void AccumulateGeneral(float* HWY_RESTRICT acc, const float* HWY_RESTRICT psi, std::int32_t kb,
                       std::int32_t ke, const ScanEvent& e, int nnn) {
  const DF d;
  const hn::RebindToSigned<DF> di;
  const std::int32_t N = static_cast<std::int32_t>(hn::Lanes(d));
  const auto zero = hn::Zero(d);
  const auto one = hn::Set(d, 1.0f);
  const auto two = hn::Set(d, 2.0f);
  const auto minus_half = hn::Set(d, -0.5f);
  const auto half_pi = hn::Set(d, 1.5707964f);
  const auto lane = hn::Iota(di, 0);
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

  for (std::int32_t k = kb; k <= ke; k += N) {
    const auto kv = hn::Add(lane, hn::Set(di, k));
    const auto x = hn::Sub(hn::LoadU(d, psi + k), epsi);
    const auto inner = hn::RebindMask(d, e.first ? hn::Not(hn::Gt(kv, centre)) : hn::Gt(kv, centre));
    VF v;
    if (e.spike) {
      v = hn::IfThenElseZero(hn::RebindMask(d, hn::Eq(kv, centre)), peak);
    } else {
      const auto q = hn::Div(x, hn::IfThenElse(inner, w_i, w_o));
      const auto lor = hn::Div(hn::IfThenElse(inner, ml_i, ml_o), hn::Add(one, hn::Mul(q, q)));
      const auto z = hn::Div(x, hn::IfThenElse(inner, s_i, s_o));
      const auto gau = hn::Mul(hn::IfThenElse(inner, mg_i, mg_o),
                               hn::Exp(d, hn::Mul(hn::Mul(minus_half, z), z)));
      v = hn::Mul(hn::IfThenElse(inner, pvn_i, pvn_o), hn::Add(lor, gau));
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

// Adds one event with finite, non-zero widths to the steps [kb, ke]: the steps wholly on one
// flank with that flank's constants, the vector across the centre lane by lane.
template <bool interference>
void AccumulateRegularOf(float* HWY_RESTRICT acc, const float* HWY_RESTRICT psi, std::int32_t kb,
                         std::int32_t ke, const ScanEvent& e) {
  const DF d;
  const hn::RebindToSigned<DF> di;
  const std::int32_t N = static_cast<std::int32_t>(hn::Lanes(d));
  const FlankV fi = flank_vectors(d, e.inner), fo = flank_vectors(d, e.outer);
  const EventV ev{hn::Set(d, e.beta),      hn::Set(d, e.peak),      hn::Set(d, e.ikorva),
                  hn::Set(d, e.iaufhe),    hn::Set(d, e.nb2),       hn::Set(d, e.ip),
                  hn::Set(d, e.cos_phase), hn::Set(d, e.sin_phase), hn::Set(d, e.gauss_reach),
                  hn::Set(d, e.ik_ia),     hn::Set(d, e.ik_ip),     hn::Set(d, e.two_pint_nb)};
  const auto epsi = hn::Set(d, e.psi);
  const auto all = hn::FirstN(d, N), none = hn::FirstN(d, 0);
  const bool plateau = e.plateau != 0;
  auto add_steps = [&](std::int32_t k, VF add) {
    hn::StoreU(hn::Add(hn::LoadU(d, acc + k), unfused(add)), d, acc + k);
  };
  auto x_at = [&](std::int32_t k) { return hn::Sub(hn::LoadU(d, psi + k), epsi); };
  std::int32_t k = kb;
  // Vectors wholly at or below the centre: the inner flank of the first event, the outer of the
  // second.
  if (e.first) {
    for (; k <= ke && k + N - 1 <= e.centre; k += N)
      add_steps(k, profile_steps<kInner, interference>(d, x_at(k), fi, all, ev, plateau));
  } else {
    for (; k <= ke && k + N - 1 <= e.centre; k += N)
      add_steps(k, profile_steps<kOuter, interference>(d, x_at(k), fo, none, ev, plateau));
  }
  // The vector across the centre, lane by lane.
  if (k <= ke && k <= e.centre) {
    const auto lane = hn::Iota(di, 0);
    const auto at_or_below = hn::RebindMask(d, hn::Not(hn::Gt(hn::Add(lane, hn::Set(di, k)), hn::Set(di, e.centre))));
    const auto inner = e.first ? at_or_below : hn::Not(at_or_below);
    add_steps(k, profile_steps<kBoth, interference>(d, x_at(k), select(inner, fi, fo), inner, ev, plateau));
    k += N;
  }
  // Vectors wholly above the centre.
  if (e.first) {
    for (; k <= ke; k += N) add_steps(k, profile_steps<kOuter, interference>(d, x_at(k), fo, none, ev, plateau));
  } else {
    for (; k <= ke; k += N) add_steps(k, profile_steps<kInner, interference>(d, x_at(k), fi, all, ev, plateau));
  }
}

void AccumulateRegular(float* HWY_RESTRICT acc, const float* HWY_RESTRICT psi, std::int32_t kb,
                       std::int32_t ke, const ScanEvent& e, int nnn) {
  if (nnn == 0)
    AccumulateRegularOf<false>(acc, psi, kb, ke, e);
  else
    AccumulateRegularOf<true>(acc, psi, kb, ke, e);
}

// Adds the events, in their order, to the steps [k0, k1) of acc.
void AccumulateSteps(float* HWY_RESTRICT acc, const float* HWY_RESTRICT psi, std::int32_t k0,
                     std::int32_t k1, const ScanEvent* events, std::size_t nevents, int nnn, bool expand) {
  const DF d;
  const std::int32_t N = static_cast<std::int32_t>(hn::Lanes(d));
  for (std::size_t i = 0; i < nevents; ++i) {
    const ScanEvent& e = events[i];
    const bool tail = expand && e.tail_level >= 0;
    const std::int32_t b = std::max(k0, tail ? e.d_begin : e.k_begin);
    const std::int32_t ke = std::min(k1 - 1, tail ? e.d_end : e.k_end);
    if (ke < b) continue;
    const bool regular = !e.spike && (nnn == 0 || (e.inner.c != 0 && e.outer.c != 0));
    auto sum = [&](std::int32_t from, std::int32_t to) {
      if (to < from) return;
      from = from / N * N;
      if (regular) {
        AccumulateRegular(acc, psi, from, to, e, nnn);
      } else {
        AccumulateGeneral(acc, psi, from, to, e, nnn);
      }
    };
    // The far part of the inner flank (whole blocks of 64 steps) is the expansion's.
    if (expand && e.x_begin <= e.x_end) {
      sum(b, std::min(ke, e.x_begin - 1));
      sum(std::max(b, e.x_end + 1), ke);
    } else {
      sum(b, ke);
    }
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace korva
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "crystal/simd_dispatch.h"

namespace korva {
KORVA_SIMD_EXPORT(AccumulateSteps);

void accumulate_steps(float* acc, const float* psi, std::int32_t k0, std::int32_t k1,
                      const ScanEvent* events, std::size_t nevents, int nnn, bool expand) {
  KORVA_SIMD_DISPATCH(AccumulateSteps)(acc, psi, k0, k1, events, nevents, nnn, expand);
}
}  // namespace korva
#endif
