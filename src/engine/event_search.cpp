// Event search: the constants of a wavelength pass and the enumeration of the reciprocal-lattice
// points whose circle about h* crosses the Ewald sphere.
#include "engine/event_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "crystal/angles.h"

namespace korva {

namespace {

// trunc(2 x edge / lambda), kept inside the range the enumeration can count through.
int index_bound(float edge, float lam) {
  const float bound = std::trunc(2.0f * edge / lam);
  if (!(bound < static_cast<float>(kMaxReflectionIndex))) return kMaxReflectionIndex;
  return bound < 0 ? 0 : static_cast<int>(bound);
}

}  // namespace

PassConstants pass_constants(const Cell& cell, const PrimaryReflection& primary, const ReciprocalMetric& g,
                             const WavelengthPass& wave, double theta) {
  const float lam = wave.lam, dlam = wave.dlam;
  PassConstants pc;
  pc.pass = wave.pass;
  pc.lam = lam;
  pc.dlam = dlam;
  pc.wgt = wave.wgt;
  pc.s = std::sqrt(g.length_sq(primary.h, primary.k, primary.l));
  double half_band = static_cast<double>(lam) * dlam * 0.5;
  pc.k = 1.0 / lam;
  pc.k_lo = 1.0 / (lam + half_band);
  pc.k_hi = 1.0 / (lam - half_band);
  double quarter_s2 = pc.s * pc.s / 4;
  pc.c = std::cos(theta) / lam;
  pc.c_lo = std::sqrt(std::max(0.0, pc.k_lo * pc.k_lo - quarter_s2));
  pc.c_hi = std::sqrt(std::max(0.0, pc.k_hi * pc.k_hi - quarter_s2));
  pc.p_lo = pc.s / 2 - pc.k;
  pc.p_hi = pc.s / 2 + pc.k;
  pc.limit = 4 * pc.k * pc.k;
  const IndexBox box = index_box(cell, lam);
  pc.hmax = box.hmax;
  pc.kmax = box.kmax;
  pc.lmax = box.lmax;
  return pc;
}

IndexBox index_box(const Cell& cell, float lam) {
  return {index_bound(cell.a, lam), index_bound(cell.b, lam), index_bound(cell.c, lam)};
}

// Angle (radians) at the rotation axis between the sphere's centre and a crossing of the
// circle of radius rho with the sphere's circle of radius sqrt(rp2) at distance c, from
// both its sine (Heron's formula) and its cosine, so that it is exact near 0 and 180 degrees.
AngleSides half_crossing_sides(double c, double rho, double rp2) {
  const double rp = std::sqrt(std::max(0.0, rp2));
  // (2 c rho sin beta)^2 and 2 c rho cos beta.
  const double squared_sine_term = (c + rho + rp) * (-c + rho + rp) * (c - rho + rp) * (c + rho - rp);
  return {std::sqrt(std::max(0.0, squared_sine_term)), c * c + rho * rho - rp2};
}

double half_crossing_angle(double c, double rho, double rp2) {
  const AngleSides a = half_crossing_sides(c, rho, rp2);
  return std::atan2(a.across, a.along);
}

float bragg_angle(double lam, double len_sq) {
  double sin_theta = std::min(1.0, lam * std::sqrt(len_sq) / 2);
  return static_cast<float>(std::asin(sin_theta));
}

namespace {

// The whole indices within [lo, hi] (reals), widened by one at each end and held within
// -bound..bound.
IndexRange widened_indices(double lo, double hi, int bound) {
  const double b = bound;
  lo = std::max(-b, std::floor(std::max(lo, -b - 2)) - 1);
  hi = std::min(b, std::ceil(std::min(hi, b + 2)) + 1);
  if (!(lo <= hi)) return {};  // empty, or not a number
  return {static_cast<int>(lo), static_cast<int>(hi)};
}

}  // namespace

IndexRange row_reach(const ReciprocalMetric& g, const std::array<double, 3>& gp, const PassConstants& pc, int hs,
                     int ks) {
  const IndexRange all{-pc.lmax, pc.lmax};
  // Limiting sphere: g33 l^2 + 2 b l + c0 <= limit.
  const double h = hs, k = ks;
  const double a2 = g.g33, b = g.g13 * h + g.g23 * k, c0 = g.g11 * h * h + 2 * g.g12 * h * k + g.g22 * k * k;
  if (!(a2 > 0)) return all;
  const double disc = b * b - a2 * (c0 - pc.limit);
  const double scale = b * b + a2 * (std::fabs(c0) + std::fabs(pc.limit));
  if (disc < -1e-12 * scale) return {};  // the row misses the limiting sphere by far more than the roundings
  const double root = std::sqrt(std::max(0.0, disc));
  IndexRange r = widened_indices((-b - root) / a2, (-b + root) / a2, pc.lmax);
  // Height within the sphere's slab: p_lo <= (gp0 h + gp1 k + gp2 l) / s <= p_hi.
  if (gp[2] != 0) {
    const double base = gp[0] * h + gp[1] * k;
    double lo = (pc.p_lo * pc.s - base) / gp[2], hi = (pc.p_hi * pc.s - base) / gp[2];
    if (gp[2] < 0) std::swap(lo, hi);
    const IndexRange slab = widened_indices(lo, hi, pc.lmax);
    r = {std::max(r.lo, slab.lo), std::min(r.hi, slab.hi)};
  }
  return r;
}

PairFactors pair_structure_factors(const PrimaryReflection& primary, const ReciprocalMetric& g,
                                   StructureFactorCache& sf, StructureFactorCalculator& calculator,
                                   const PairCrossing& x) {
  PairFactors f;
  f.hc = primary.h - x.hs;
  f.kc = primary.k - x.ks;
  f.lc = primary.l - x.ls;
  f.hc_len_sq = g.length_sq(f.hc, f.kc, f.lc);
  const StructureFactor Fs =
      sf.modulus_phase_at_length(calculator, x.hs, x.ks, x.ls, x.len_sq);
  const StructureFactor Fc =
      sf.modulus_phase_at_length(calculator, f.hc, f.kc, f.lc, f.hc_len_sq);
  f.Fs = Fs.modulus;
  f.phis = Fs.phase;
  f.Fc = Fc.modulus;
  f.phic = Fc.phase;
  return f;
}

EventPair make_event_pair_geometry(const ReferenceDirection& ref, const PsiFrame& frame, const ReciprocalMetric& g,
                                   const PassConstants& pc, const PairCrossing& x, const PairFactors& f) {
  EventPair ev;
  ev.hs = x.hs; ev.ks = x.ks; ev.ls = x.ls;
  ev.hc = f.hc; ev.kc = f.kc; ev.lc = f.lc;
  ev.p = x.p;
  ev.hs_len_sq = x.len_sq;
  ev.rho2 = x.rho2;
  ev.rho = x.rho;
  ev.dz2 = x.dz2;
  ev.cos_beta = x.cos_beta;
  ev.beta_rad = half_crossing_angle(pc.c, ev.rho, x.rp2);
  ev.beta_deg = static_cast<float>(ev.beta_rad * kDegreesPerRadian);
  ev.az = azimuth(ref, g, x.hs, x.ks, x.ls);
  const EventPsi psi = event_psi(frame, ev.az, ev.beta_rad);
  ev.psi_plus = psi.plus;
  ev.psi_minus = psi.minus;
  ev.hc_len_sq = f.hc_len_sq;
  ev.theta_s = ev.theta_c = std::numeric_limits<float>::quiet_NaN();
  ev.Fs = f.Fs;
  ev.phis = f.phis;
  ev.Fc = f.Fc;
  ev.phic = f.phic;
  ev.extcode = ev.Fs < 0.001f ? 2 : (ev.Fc < 0.001f ? 3 : 0);
  return ev;
}

long search_row_range(const PrimaryReflection& primary, const ReferenceDirection& ref,
                      const PsiFrame& frame, const ReciprocalMetric& g, const PassConstants& pc,
                      StructureFactorCache& sf, StructureFactorCalculator& calculator,
                      std::int64_t row_begin, std::int64_t row_end,
                      const std::function<bool(const EventPair&)>& take) {
  return search_row_range_with(primary, ref, frame, g, pc, sf, calculator, row_begin, row_end, take);
}

long search_events(const PrimaryReflection& primary, const ReferenceDirection& ref,
                   const PsiFrame& frame, const ReciprocalMetric& g, const PassConstants& pc,
                   StructureFactorCache& sf, StructureFactorCalculator& calculator,
                   const std::function<bool(const EventPair&)>& take,
                   const std::function<bool(double)>& on_row) {
  const std::int64_t rows = search_rows(pc);
  long survivors = 0;
  bool more = true;
  auto counted = [&](const EventPair& ev) {
    more = take(ev);
    return more;
  };
  for (std::int64_t row = 0; row < rows && more; ++row) {
    if (on_row && !on_row(static_cast<double>(row) / static_cast<double>(rows))) return survivors;
    survivors += search_row_range(primary, ref, frame, g, pc, sf, calculator, row, row + 1, counted);
  }
  return survivors;
}

}  // namespace korva
