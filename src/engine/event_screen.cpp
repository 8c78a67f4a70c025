// Event screen: what can be told of crossing pairs before their exact angles are computed, namely
// which of their events lie in the scan's range and whether a pair is certainly only counted.
// Vectorised, compiled for every instruction set the machine may offer and chosen at run time.
#include <cmath>
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/event_screen.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "hwy/contrib/math/math-inl.h"

#include "crystal/angles.h"
#include "engine/event_screen.h"

HWY_BEFORE_NAMESPACE();
namespace korva {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;

// How far (degrees) an approximate psi must be from a fold or an end of the range to be placed:
// ten times what the arc tangents and the float rounding of psi can move it.
constexpr double kRangeMargin = 1e-3;

// 1 where m holds, else 0.
HWY_INLINE V ones(D d, M m) { return hn::IfThenElseZero(m, hn::Set(d, 1.0)); }

// atan2(y, x) to within 2e-7 radians for finite sides (not a number when both are 0): atan of
// small / big by its series in u, |u| <= tan(pi/8) < 0.4143, with u = small / big or, above
// tan(pi/8), u = (small - big) / (small + big) and pi/4 + atan(u). The series to u^13 errs by
// less than its next term, 0.4143^15 / 15 < 1.3e-7.
HWY_INLINE V close_atan2(D d, V y, V x) {
  const V ax = hn::Abs(x), ay = hn::Abs(y);
  const V big = hn::Max(ax, ay), small = hn::Min(ax, ay);
  const M upper = hn::Gt(small, hn::Mul(hn::Set(d, 0.41421356237309503), big));
  const V up = ones(d, upper);
  const V u = hn::Div(hn::Sub(small, hn::Mul(up, big)), hn::Add(big, hn::Mul(up, small)));
  const V u2 = hn::Mul(u, u);
  V p = hn::Set(d, 1.0 / 13);
  for (double c : {-1.0 / 11, 1.0 / 9, -1.0 / 7, 1.0 / 5, -1.0 / 3, 1.0}) p = hn::Add(hn::Mul(p, u2), hn::Set(d, c));
  V a = hn::Add(hn::Mul(u, p), hn::Mul(up, hn::Set(d, kPi / 4)));
  a = hn::IfThenElse(hn::Gt(ay, ax), hn::Sub(hn::Set(d, kPi / 2), a), a);
  a = hn::IfThenElse(hn::Lt(x, hn::Zero(d)), hn::Sub(hn::Set(d, kPi), a), a);
  a = hn::CopySign(a, y);
  return hn::IfThenElse(hn::Gt(big, hn::Zero(d)), a, hn::Set(d, std::nan("")));
}

// Whether events at psi (degrees, before folding, known to within 1e-4) lie in the scan's range as
// event_in_range finds it after fold_psi: `certain` where that can be told with the margin.
struct RangeTest {
  M certain, inside;
};
HWY_INLINE RangeTest range_test(D d, const ScreenConstants& k, V psi) {
  const V margin = hn::Set(d, kRangeMargin), full = hn::Set(d, 360.0), half = hn::Set(d, 180.0);
  M ok = hn::Gt(hn::Abs(hn::Sub(hn::Abs(psi), half)), margin);  // away from the fold at +-180
  psi = hn::IfThenElse(hn::Gt(psi, half), hn::Sub(psi, full), psi);
  psi = hn::IfThenElse(hn::Lt(psi, hn::Neg(half)), hn::Add(psi, full), psi);
  if (k.huber > 0) {
    ok = hn::And(ok, hn::Gt(hn::Abs(psi), margin));
    psi = hn::IfThenElse(hn::Lt(psi, hn::Zero(d)), hn::Add(psi, full), psi);
  }
  // psia < psi + 5 and psi - 5 < psie, each when certain either way.
  const V five = hn::Set(d, 5.0), psia = hn::Set(d, k.psia), psie = hn::Set(d, k.psie);
  const V top = hn::Add(psi, five), bottom = hn::Sub(psi, five);
  const M start_in = hn::Lt(psia, hn::Sub(top, margin)), start_out = hn::Gt(psia, hn::Add(top, margin));
  const M end_in = hn::Lt(bottom, hn::Sub(psie, margin)), end_out = hn::Gt(bottom, hn::Add(psie, margin));
  const M outside = hn::Or(start_out, end_out), inside = hn::And(start_in, end_in);
  return {hn::And(ok, hn::Or(outside, inside)), inside};
}

// Clamped cosine of the azimuth difference at which a circle of radius r about a centre at
// distance cx from the axis meets the circle of radius rho (as the widths compute it).
HWY_INLINE V ang_cos(D d, double cx, V rho, V r, V& raw) {
  const V c = hn::Set(d, cx);
  raw = hn::Div(hn::Sub(hn::Add(hn::Mul(c, c), hn::Mul(rho, rho)), hn::Mul(r, r)),
                hn::Mul(hn::Mul(hn::Set(d, 2.0), c), rho));
  return hn::Min(hn::Max(raw, hn::Set(d, -1.0)), hn::Set(d, 1.0));
}

// Radius of the sphere's circle of radius kk at height difference sqrt(dz2), 0 beyond it.
HWY_INLINE V circle_radius(V kk, V dz2) {
  const V k2 = hn::Mul(kk, kk);
  return hn::IfThenElseZero(hn::Ge(k2, dz2), hn::Sqrt(hn::Sub(k2, dz2)));
}

// Cosine of (acos(q) in degrees less w degrees) as the widths take it in radians, with the
// rounded degree constants' small turn eps = acos(q) (kappa - 1) by its series (see the bound).
HWY_INLINE V edge_cosine(D d, V q, V theta, double cos_w, double sin_w) {
  constexpr double kappa_less_1 = kDegreesPerRadian * kRadiansPerDegree - 1;
  const V s = hn::Sqrt(hn::Max(hn::Zero(d), hn::Sub(hn::Set(d, 1.0), hn::Mul(q, q))));
  const V eps = hn::Mul(theta, hn::Set(d, kappa_less_1));
  const V ce = hn::Sub(hn::Set(d, 1.0), hn::Mul(hn::Mul(eps, eps), hn::Set(d, 0.5)));
  const V c_turned = hn::Sub(hn::Mul(q, ce), hn::Mul(s, eps)), s_turned = hn::Add(hn::Mul(s, ce), hn::Mul(q, eps));
  return hn::Add(hn::Mul(c_turned, hn::Set(d, cos_w)), hn::Mul(s_turned, hn::Set(d, sin_w)));
}

// A lower bound of |dist(b1) - dist(b2)|, dist(b)^2 = A - B cos(b), from cosines within cos_err of
// those the library gives at the widths' rounded angles; 0 when it cannot be told from 0. Taken
// as (dist1^2 - dist2^2) / (dist1 + dist2), so that it loses nothing when they are close.
HWY_INLINE V distance_change_floor(D d, V A, V B, V cb1, V cb2, V cos_err) {
  const V zero = hn::Zero(d);
  const V D1 = hn::Sqrt(hn::Max(zero, hn::Sub(A, hn::Mul(B, cb1))));
  const V D2 = hn::Sqrt(hn::Max(zero, hn::Sub(A, hn::Mul(B, cb2))));
  const V eta = hn::Add(hn::Mul(B, cos_err), hn::Mul(hn::Set(d, 4.5e-16), hn::Add(hn::Abs(A), hn::Abs(B))));
  const V sum = hn::Add(D1, D2);
  const V change = hn::Mul(hn::Div(hn::Mul(B, hn::Abs(hn::Sub(cb1, cb2))), sum), hn::Set(d, 1 - 1e-13));
  const V err = hn::Add(hn::Add(hn::Div(eta, D1), hn::Div(eta, D2)), hn::Mul(hn::Set(d, 4.5e-16), sum));
  const M usable = hn::And(hn::And(hn::Gt(D1, zero), hn::Gt(D2, zero)), hn::Gt(change, err));
  return hn::IfThenElseZero(usable, hn::Sub(change, err));
}

// Where Isel is certainly at or below `floor` (see screen_pairs): an upper bound of Isel from the
// structure factors and the crossing, with a half-angle beta known to within 2e-7 radians. Isel
// grows as 1 / dD (Le / fwhm): with the least A*, the polarisation factors' bound and the least
// change of distance dD across the width it bounds the event's Isel from above.
HWY_INLINE M isel_certainly_at_most(D d, const ScreenConstants& k, V rho, V rho2, V dz2, V Fs, V Fc, V beta,
                                    V floor) {
  const V zero = hn::Zero(d), one = hn::Set(d, 1.0);
  if (!(k.bounded > 0)) return hn::Lt(one, zero);  // no bound: nothing is certain
  const V thousandth = hn::Set(d, static_cast<double>(0.001f));
  const M fs_present = hn::Gt(Fs, thousandth), fc_present = hn::Gt(Fc, thousandth);
  const V L = hn::Set(d, k.L), lam_cm = hn::Set(d, k.lam_cm);
  const V Qs = hn::Mul(hn::Set(d, k.relam), Fs), Qc = hn::Mul(hn::Set(d, k.relam), Fc);
  const V ts = hn::IfThenElseZero(fs_present, hn::Div(one, Qs)), tc = hn::IfThenElseZero(fc_present, hn::Div(one, Qc));

  // The edges of the width: the same cosines as the widths take, so that a width from 0 is told
  // alike (and left to the exact path where a cosine lies within 1e-12 of 1); their angles from
  // the vector arc cosine (a few ulp: the bound needs them for the width's sign and the small turn).
  const V wide = hn::Mul(hn::Add(hn::IfThenElse(hn::Gt(Qc, Qs), Qc, Qs), hn::Set(d, k.mu)), L);
  const V delta = hn::Div(hn::Mul(hn::Set(d, 0.5), hn::Sqrt(hn::Add(one, hn::Mul(wide, wide)))), hn::Set(d, k.L * 1e8));
  const M case1 = hn::Le(dz2, hn::Set(d, k.quarter_s2));
  const V k_lo = hn::Set(d, k.k_lo), k_hi = hn::Set(d, k.k_hi);
  V raw_a, raw_b, raw_cc, raw_dd;
  const V qa = ang_cos(d, k.c_lo, rho, circle_radius(hn::Sub(k_lo, delta), dz2), raw_a);
  const V qb = ang_cos(d, k.c_hi, rho, circle_radius(hn::Add(k_hi, delta), dz2), raw_b);
  const V qcc = ang_cos(d, k.c_lo, rho, circle_radius(hn::Add(k_lo, delta), dz2), raw_cc);
  const V qdd = ang_cos(d, k.c_hi, rho, circle_radius(hn::Sub(k_hi, delta), dz2), raw_dd);
  const V q_lo = hn::IfThenElse(case1, hn::IfThenElse(hn::Gt(qa, qdd), qa, qdd), qa);
  const V q_hi = hn::IfThenElse(case1, hn::IfThenElse(hn::Lt(qcc, qb), qcc, qb), qb);
  const V near = hn::Set(d, 1e-12);
  auto near_one = [&](V raw) { return hn::Lt(hn::Abs(hn::Sub(raw, one)), near); };
  // A cosine that is not a number (clamped to a number here, not by the widths) is left alike.
  const M not_numbers = hn::Or(hn::Or(hn::IsNaN(raw_a), hn::IsNaN(raw_b)), hn::Or(hn::IsNaN(raw_cc), hn::IsNaN(raw_dd)));
  const M edge_unclear = hn::Or(not_numbers, hn::Or(near_one(raw_a), hn::And(case1, near_one(raw_dd))));
  const M from_zero = hn::Eq(q_lo, one);  // beta_lo = acos(1) = 0
  const V theta_lo = hn::Acos(d, q_lo), theta_hi = hn::Acos(d, q_hi);
  const V deg = hn::Set(d, kDegreesPerRadian), rad = hn::Set(d, kRadiansPerDegree);
  const V beta_lo = hn::Mul(theta_lo, deg), beta_hi = hn::Mul(theta_hi, deg);
  const V W = hn::Set(d, k.W), absW = hn::Abs(W), two = hn::Set(d, 2.0);
  const V A = hn::Add(hn::Add(dz2, rho2), hn::Set(d, k.c * k.c)), B = hn::Mul(hn::Set(d, 2 * k.c), rho);

  // A width from 0: fwhm = 2 (W + beta_hi), dD = 2 |dist(beta_hi) - dist(0)|, halved when BETA
  // is 0 (unless the half-angle is certainly not).
  const V fwhm0 = hn::Mul(two, hn::Add(W, beta_hi));
  const M fwhm0_ok = hn::Gt(fwhm0, hn::Mul(hn::Set(d, 1e-9), hn::Add(hn::Add(one, absW), beta_hi)));
  const V cb_hi0 = edge_cosine(d, q_hi, theta_hi, 1, 0);
  V dD0 = hn::Mul(two, distance_change_floor(d, A, B, cb_hi0, one, hn::Set(d, 1e-14)));
  dD0 = hn::IfThenElse(hn::Gt(beta, hn::Set(d, 1e-6)), dD0, hn::Mul(dD0, hn::Set(d, 0.5)));

  // A width between two edges: fwhm = 2 W + beta_hi - beta_lo, dD = |dist(beta_lo - W) -
  // dist(beta_hi + W)|. Where the widths round the half-widths to floats, the angles of the
  // distances move by at most 2^-24 of a half-width (bounded with BETA's own rounding and the
  // half-angle's error), which the cosines' error takes in.
  const V fwhm1 = hn::Sub(hn::Add(hn::Mul(two, W), beta_hi), beta_lo);
  const V BETA = hn::Mul(beta, deg);
  const V beta_err = hn::Set(d, 4e-5 + 1e-10);  // degrees
  const V w_in = hn::Add(hn::Add(absW, hn::Abs(hn::Sub(BETA, beta_lo))), beta_err);
  const V w_out = hn::Add(hn::Add(absW, hn::Abs(hn::Sub(beta_hi, BETA))), beta_err);
  const V rounding = hn::Set(d, 6.0e-8), tiny = hn::Set(d, 1e-12);
  const V move_in = hn::Add(hn::Mul(rounding, w_in), tiny), move_out = hn::Add(hn::Mul(rounding, w_out), tiny);
  const M fwhm1_ok = hn::Gt(fwhm1, hn::Mul(two, hn::Add(move_in, move_out)));
  const V cb1 = edge_cosine(d, q_lo, theta_lo, k.cos_w, k.sin_w);
  const V cb2 = edge_cosine(d, q_hi, theta_hi, k.cos_w, -k.sin_w);
  const V cos_err = hn::Add(hn::Mul(hn::Max(move_in, move_out), rad), hn::Set(d, 1e-14));
  const V dD1 = distance_change_floor(d, A, B, cb1, cb2, cos_err);

  const V fwhm = hn::IfThenElse(from_zero, fwhm0, fwhm1);
  const V dD = hn::IfThenElse(from_zero, dD0, dD1);
  const M width_ok = hn::AndNot(edge_unclear, hn::IfThenElse(from_zero, ones(d, fwhm0_ok), ones(d, fwhm1_ok)) > zero);

  // Reflectivities and extinction path lengths as the intensities take them, with Le from dD.
  const V Le = hn::Mul(hn::Mul(hn::Div(rad, dD), hn::Set(d, 1 / k.lam)), fwhm);
  const V Rs = hn::IfThenElseZero(fs_present, hn::Div(hn::Mul(lam_cm, Le), hn::Mul(ts, ts)));
  const V tc2 = hn::Mul(tc, tc);
  const V Rc_p = hn::IfThenElseZero(fc_present, hn::Div(hn::Mul(lam_cm, hn::Set(d, k.Lp)), tc2));
  const V Rc_e = hn::IfThenElseZero(fc_present, hn::Div(hn::Mul(lam_cm, Le), tc2));
  const V point9L = hn::Set(d, 0.9 * k.L);
  auto path = [&](V x) { return hn::Div(point9L, hn::Sqrt(hn::Add(hn::Mul(x, x), one))); };  // 0.9 L / sqrt(x^2 + 1)
  const V yc2 = hn::IfThenElseZero(fc_present, path(hn::Div(L, tc)));
  const V tp = hn::Set(d, k.tp);
  const V y_both = path(hn::Div(hn::Mul(L, hn::Sqrt(hn::Add(hn::Mul(tp, tp), hn::Mul(ts, ts)))), hn::Mul(ts, tp)));
  const V y_fs = path(hn::Div(L, ts));
  V y_c, y_b;
  if (k.fp_present > 0) {
    y_c = hn::IfThenElseZero(fs_present, y_both);
    y_b = hn::IfThenElse(fs_present, y_both, hn::Set(d, k.Yp));
  } else {
    y_c = hn::IfThenElseZero(fs_present, y_fs);
    y_b = zero;
  }
  const V y_m = hn::Min(yc2, y_c), y_a = hn::Min(yc2, y_b);
  y_b = hn::Min(y_b, y_c);

  // Gain and loss with the least A* and the polarisation factors' bound (1.001).
  const V C = hn::Set(d, k.C), Bp = hn::Set(d, static_cast<double>(1.001f)), Rp = hn::Set(d, k.Rp);
  const double Al = k.A_least;
  const V Ikorva = hn::Mul(hn::Mul(hn::Mul(hn::Mul(hn::Mul(hn::Set(d, k.C / std::sqrt(Al * Al)), Rs), Rc_p), Bp), y_m), y_m);
  const V loss_c = hn::Div(hn::Mul(hn::Mul(hn::Mul(hn::Mul(y_a, y_a), Rc_e), Bp), Rp), hn::Set(d, std::sqrt(Al * k.Ap)));
  const V loss_s = hn::Div(hn::Mul(hn::Mul(hn::Mul(hn::Mul(hn::Mul(y_b, y_b), Bp), Rs), Bp), Rp), hn::Set(d, k.Ap));
  const V Iaufhe = hn::Mul(C, hn::Add(loss_c, loss_s));
  const V Isel = hn::Mul(hn::Div(hn::Max(Ikorva, Iaufhe), fwhm), hn::Set(d, k.nb2));
  const V upper = hn::Mul(Isel, hn::Set(d, 1 + 1e-4));  // the float terms' roundings
  const V big = hn::Set(d, 1e300);
  const M finite = hn::And(hn::And(hn::Lt(hn::Abs(Isel), big), hn::Lt(hn::Abs(Le), big)), hn::Gt(dD, zero));
  const M signs = hn::And(hn::Ge(Rs, zero), hn::And(hn::Ge(Rc_p, zero), hn::Ge(Rc_e, zero)));
  return hn::And(hn::And(width_ok, hn::And(finite, signs)), hn::Le(upper, floor));
}

// See screen_pairs.
void ScreenPairs(const ScreenConstants& k, ScreenBatch& b, std::size_t n, std::int8_t* out) {
  const D d;
  const std::size_t N = hn::Lanes(d);
  for (std::size_t i = n; i < (n + N - 1) / N * N && i < kScreenBatch; ++i) {  // harmless rows
    b.h[i] = b.k[i] = b.l[i] = b.rho[i] = b.rho2[i] = b.rp2[i] = b.dz2[i] = 1;
    b.Fs[i] = b.Fc[i] = 0;
  }
  const V c = hn::Set(d, k.c), deg = hn::Set(d, kDegreesPerRadian), psid = hn::Set(d, k.psid);
  const V zero = hn::Zero(d);
  const V along_h = hn::Set(d, k.along[0]), along_k = hn::Set(d, k.along[1]), along_l = hn::Set(d, k.along[2]);
  const V across_h = hn::Set(d, k.across[0]), across_k = hn::Set(d, k.across[1]), across_l = hn::Set(d, k.across[2]);
  alignas(64) double counts[64];  // at least the lanes of a vector
  for (std::size_t i = 0; i < n; i += N) {
    const V h = hn::Load(d, b.h + i), kk = hn::Load(d, b.k + i), l = hn::Load(d, b.l + i);
    const V along = hn::MulAdd(l, along_l, hn::MulAdd(kk, along_k, hn::Mul(h, along_h)));
    // No negative zero: a point opposite the reference direction lies at +180 degrees.
    const V across = hn::Add(hn::MulAdd(l, across_l, hn::MulAdd(kk, across_k, hn::Mul(h, across_h))), zero);
    const V rho = hn::Load(d, b.rho + i), rho2 = hn::Load(d, b.rho2 + i);
    const V rp2 = hn::Load(d, b.rp2 + i), dz2 = hn::Load(d, b.dz2 + i);
    const V Fs = hn::Load(d, b.Fs + i), Fc = hn::Load(d, b.Fc + i);
    // The half-angle's sides as half_crossing_sides gives them, and the two psi values.
    const V rp = hn::Sqrt(hn::Max(zero, rp2));
    const V sq = hn::Mul(hn::Mul(hn::Add(hn::Add(c, rho), rp), hn::Add(hn::Sub(rho, c), rp)),
                         hn::Mul(hn::Add(hn::Sub(c, rho), rp), hn::Sub(hn::Add(c, rho), rp)));
    const V beta = close_atan2(d, hn::Sqrt(hn::Max(zero, sq)), hn::Sub(hn::Add(hn::Mul(c, c), hn::Mul(rho, rho)), rp2));
    const V az = close_atan2(d, across, along);
    const RangeTest plus = range_test(d, k, hn::Add(hn::Mul(hn::Add(az, beta), deg), psid));
    const RangeTest minus = range_test(d, k, hn::Add(hn::Mul(hn::Sub(az, beta), deg), psid));
    const M certain = hn::And(plus.certain, minus.certain);
    const V floor = hn::IfThenElse(hn::Or(plus.inside, minus.inside), hn::Set(d, k.floor_in), hn::Set(d, k.floor_out));
    const V thousandth = hn::Set(d, static_cast<double>(0.001f));
    const M absent = hn::Not(hn::Or(hn::Gt(Fs, thousandth), hn::Gt(Fc, thousandth)));
    const M unused = hn::IfThenElse(absent, ones(d, hn::Ge(floor, zero)),
                                    ones(d, isel_certainly_at_most(d, k, rho, rho2, dz2, Fs, Fc, beta, floor))) > zero;
    const V count = hn::Add(ones(d, plus.inside), ones(d, minus.inside));
    hn::Store(hn::IfThenElse(hn::And(certain, unused), count, hn::Set(d, -1.0)), d, counts);
    for (std::size_t j = 0; j < N && i + j < n; ++j) out[i + j] = static_cast<std::int8_t>(counts[j]);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace korva
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "crystal/simd_dispatch.h"

namespace korva {
KORVA_SIMD_EXPORT(ScreenPairs);

void screen_pairs(const ScreenConstants& k, ScreenBatch& batch, std::size_t n, std::int8_t* out) {
  KORVA_SIMD_DISPATCH(ScreenPairs)(k, batch, n, out);
}

ScreenConstants screen_constants(const Beam& beam, const Sample& sample, const PrimaryReflection& primary,
                                 const PassConstants& pc, const PrimaryPass& pp, const PsiScan& scan,
                                 const PsiFrame& frame, const ReferenceDirection& ref, const ReciprocalMetric& g,
                                 float floor_in, float floor_out) {
  ScreenConstants k;
  // ref . G* h' = (G* ref) . h' (G* symmetric), and the side across, h' . qsign scaled.
  const auto along = g.lower(ref.refx, ref.refy, ref.refz);
  for (int i = 0; i < 3; ++i) {
    k.along[i] = along[i];
    k.across[i] = ref.qsign[i] * ref.side_scale * ref.rstar;
  }
  k.psid = frame.psid;
  k.psia = scan.psia;
  k.psie = scan.psie;
  k.huber = frame.radkind > 0 && frame.psia >= 0;
  k.c = pc.c;
  k.c_lo = pc.c_lo;
  k.c_hi = pc.c_hi;
  k.k_lo = pc.k_lo;
  k.k_hi = pc.k_hi;
  k.quarter_s2 = pc.s * pc.s / 4;
  k.W = pp.W;
  const WidthTurn turn = width_turn(pp.W);
  k.cos_w = turn.cos_w;
  k.sin_w = turn.sin_w;
  k.relam = beam.relam;
  k.mu = sample.mu;
  k.L = sample.tblock;
  k.lam = pc.lam;
  k.lam_cm = k.lam * 1e-8;
  k.fp_present = primary.f > 0.001f;
  k.Lp = pp.Lp;
  k.tp = k.fp_present > 0 ? 1.0 / pp.Qp : 0;
  k.Yp = pp.Yp;
  k.C = pp.C;
  k.Rp = pp.Rp;
  k.Ap = pp.Ap;
  k.A_least = pp.A_least;
  k.nb2 = static_cast<double>(pp.Nb) * pp.Nb;
  k.bounded = std::fabs(beam.pol) <= 1 && pp.C >= 0 && pp.Rp >= 0 && pp.Ap > 0 && pp.A_least > 0;
  // Without the bound only absent pairs are screened: a floor below every Isel.
  k.floor_in = floor_in;
  k.floor_out = floor_out;
  return k;
}
}  // namespace korva
#endif
