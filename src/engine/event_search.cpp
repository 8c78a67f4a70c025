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
double half_crossing_angle(double c, double rho, double rp2) {
  const double rp = std::sqrt(std::max(0.0, rp2));
  // (2 c rho sin beta)^2 and 2 c rho cos beta.
  const double squared_sine_term = (c + rho + rp) * (-c + rho + rp) * (c - rho + rp) * (c + rho - rp);
  return std::atan2(std::sqrt(std::max(0.0, squared_sine_term)), c * c + rho * rho - rp2);
}

float bragg_angle(double lam, double len_sq) {
  double sin_theta = std::min(1.0, lam * std::sqrt(len_sq) / 2);
  return static_cast<float>(std::asin(sin_theta));
}

EventPair make_event_pair(const PrimaryReflection& primary, const ReferenceDirection& ref,
                          const PsiFrame& frame, const ReciprocalMetric& g, const PassConstants& pc,
                          StructureFactorCache& sf, StructureFactorCalculator& calculator, int hs, int ks,
                          int ls, double p, double len_sq, double rho2, double rho, double dz2, double rp2,
                          double cos_beta) {
  EventPair ev = make_event_pair_geometry(primary, ref, frame, g, pc, sf, calculator, hs, ks, ls, p, len_sq, rho2,
                                          rho, dz2, rp2, cos_beta);
  set_bragg_angles(ev, pc);
  return ev;
}

EventPair make_event_pair_geometry(const PrimaryReflection& primary, const ReferenceDirection& ref,
                                   const PsiFrame& frame, const ReciprocalMetric& g, const PassConstants& pc,
                                   StructureFactorCache& sf, StructureFactorCalculator& calculator, int hs, int ks,
                                   int ls, double p, double len_sq, double rho2, double rho, double dz2, double rp2,
                                   double cos_beta) {
  EventPair ev;
  ev.hs = hs; ev.ks = ks; ev.ls = ls;
  ev.hc = primary.h - hs; ev.kc = primary.k - ks; ev.lc = primary.l - ls;
  ev.p = p;
  ev.hs_len_sq = len_sq;
  ev.rho2 = rho2;
  ev.rho = rho;
  ev.dz2 = dz2;
  ev.cos_beta = cos_beta;
  ev.beta = half_crossing_angle(pc.c, ev.rho, rp2);
  ev.BETA = static_cast<float>(ev.beta * kDegreesPerRadian);
  ev.az = azimuth(ref, g, hs, ks, ls);
  const EventPsi psi = event_psi(frame, ev.az, ev.beta);
  ev.psi_plus = psi.plus;
  ev.psi_minus = psi.minus;
  const double lenc_sq = g.length_sq(ev.hc, ev.kc, ev.lc);
  ev.hc_len_sq = lenc_sq;
  ev.theta_s = ev.theta_c = std::numeric_limits<float>::quiet_NaN();
  const StructureFactor Fs = sf.modulus_phase(calculator, hs, ks, ls, static_cast<float>(std::sqrt(len_sq) / 2));
  const StructureFactor Fc =
      sf.modulus_phase(calculator, ev.hc, ev.kc, ev.lc, static_cast<float>(std::sqrt(lenc_sq) / 2));
  ev.Fs = Fs.modulus;
  ev.phis = Fs.phase;
  ev.Fc = Fc.modulus;
  ev.phic = Fc.phase;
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
