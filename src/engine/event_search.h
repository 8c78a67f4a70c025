// Event search: the constants of a wavelength pass and the enumeration of the reciprocal-lattice
// points whose circle about h* crosses the Ewald sphere.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "crystal/lattice.h"
#include "crystal/structure_factor.h"
#include "engine/beam.h"
#include "engine/primary.h"
#include "engine/psi_geometry.h"
#include "engine/row_crossings.h"
#include "engine/structure_factor_cache.h"

namespace korva {

// Constants of one wavelength pass (reciprocal lengths 1/Angstrom, wavelengths Angstrom).
struct PassConstants {
  int pass = 1;
  float lam = 0, dlam = 0, wgt = 0;
  double s = 0;                    // |h*| = 1/d of the primary
  double k = 0, k_lo = 0, k_hi = 0;  // Ewald-sphere radii: nominal, longest and shortest wavelength
  double c = 0, c_lo = 0, c_hi = 0;  // distance of the sphere centres from the rotation axis
  double p_lo = 0, p_hi = 0;       // slab of heights that the sphere reaches
  double limit = 0;                // 4 k^2, the limiting sphere
  int hmax = 0, kmax = 0, lmax = 0;  // index bounds
};

// theta: Bragg angle of the primary at the pass's wavelength (radians).
PassConstants pass_constants(const Cell& cell, const PrimaryReflection& primary, const ReciprocalMetric& g,
                             const WavelengthPass& wave, double theta);

// Index bounds of the search at wavelength lam (Angstrom): trunc(2 x edge / lam) each.
struct IndexBox {
  int hmax = 0, kmax = 0, lmax = 0;
  // (2 hmax + 1)(2 kmax + 1)(2 lmax + 1), the index triples the search goes through.
  double triples() const { return (2.0 * hmax + 1) * (2.0 * kmax + 1) * (2.0 * lmax + 1); }
};
IndexBox index_box(const Cell& cell, float lam);

// Geometry and structure factors of one event pair.
struct EventPair {
  int hs = 0, ks = 0, ls = 0;      // secondary h'
  int hc = 0, kc = 0, lc = 0;      // coupling h'' = h - h'
  double p = 0;                    // height of h'* along the unit primary vector
  double hs_len_sq = 0;            // |h'*|^2
  double rho2 = 0, rho = 0;        // squared distance / distance from the rotation axis
  double dz2 = 0;                  // (s/2 - p)^2
  double cos_beta = 0;
  double beta_rad = 0;             // half-angle between the two crossings, radians
  float beta_deg = 0;              // the same in degrees (the report's BETA)
  double az = 0;                   // azimuth of h' about h*, radians
  float psi_plus = 0, psi_minus = 0;  // degrees, folded
  double hc_len_sq = 0;            // |h''*|^2
  float theta_s = 0, theta_c = 0;  // Bragg angles of h' and h'', radians (not a number until set)
  float Fs = 0, phis = 0, Fc = 0, phic = 0;  // moduli and phases (radians)
  int extcode = 0;                 // 2: F' absent, 3: F'' absent, else 0
};

// Angle (radians) at the rotation axis between the Ewald sphere's centre (at distance c from
// the axis) and a crossing of the circle of radius rho with the sphere's circle of squared
// radius rp2: the half-angle beta of an event pair, exact near 0 and 180 degrees.
double half_crossing_angle(double c, double rho, double rp2);
// The sides of that angle: 2 c rho sin(beta) (never negative) and 2 c rho cos(beta).
AngleSides half_crossing_sides(double c, double rho, double rp2);
// Bragg angle (radians) at wavelength lam (Angstrom) of a reflection with |h*|^2 = len_sq,
// sin(theta) held at 1.
float bragg_angle(double lam, double len_sq);

// Enumerates h' = -hmax..hmax, k', l' (ascending, l' innermost), applies the rejection tests
// and hands every surviving pair to `take` in search order. `take` returns false to stop.
// `on_row`, when set, gets the share of the index box searched (0..1) before every row of k';
// when it returns false the search ends there.
// Returns the number of surviving pairs.
long search_events(const PrimaryReflection& primary, const ReferenceDirection& ref,
                   const PsiFrame& frame, const ReciprocalMetric& g, const PassConstants& pc,
                   StructureFactorCache& sf, StructureFactorCalculator& calculator,
                   const std::function<bool(const EventPair&)>& take,
                   const std::function<bool(double)>& on_row = {});

// Rows of k' in the index box: row r is h' = -hmax + r / (2 kmax + 1), k' = -kmax + r % (2 kmax + 1).
inline std::int64_t search_rows(const PassConstants& pc) {
  return (2 * static_cast<std::int64_t>(pc.hmax) + 1) * (2 * static_cast<std::int64_t>(pc.kmax) + 1);
}
// The search over rows [row_begin, row_end) only, in search order; `take` returns false to stop.
// Returns the number of surviving pairs handed to `take`. The engine takes the crossings
// themselves (search_crossings below) and completes only the pairs it needs.
long search_row_range(const PrimaryReflection& primary, const ReferenceDirection& ref,
                      const PsiFrame& frame, const ReciprocalMetric& g, const PassConstants& pc,
                      StructureFactorCache& sf, StructureFactorCalculator& calculator,
                      std::int64_t row_begin, std::int64_t row_end,
                      const std::function<bool(const EventPair&)>& take);

// A secondary h' = (hs, ks, ls) whose circle about h* is known to cross the Ewald sphere, before
// its angles: p, len_sq, rho2, rho, dz2 and cos_beta as in EventPair; rp2 the squared radius of
// the sphere's circle at the pair's height (1/Angstrom^2).
struct PairCrossing {
  int hs = 0, ks = 0, ls = 0;
  double p = 0, len_sq = 0, rho2 = 0, rho = 0, dz2 = 0, rp2 = 0, cos_beta = 0;
};

// The structure factors of a crossing pair: of h' and of the coupling h'' = h - h'.
struct PairFactors {
  int hc = 0, kc = 0, lc = 0;  // h''
  double hc_len_sq = 0;        // |h''*|^2
  float Fs = 0, phis = 0, Fc = 0, phic = 0;  // moduli and phases (radians)
};
PairFactors pair_structure_factors(const PrimaryReflection& primary, const ReciprocalMetric& g,
                                   StructureFactorCache& sf, StructureFactorCalculator& calculator,
                                   const PairCrossing& x);

// The pair's geometry and structure factors without its Bragg angles (left not a number), for
// receivers that need them only for some pairs; set_bragg_angles completes it.
EventPair make_event_pair_geometry(const ReferenceDirection& ref, const PsiFrame& frame, const ReciprocalMetric& g,
                                   const PassConstants& pc, const PairCrossing& x, const PairFactors& f);
// Bragg angles of h' and h'' at the pass's wavelength.
inline void set_bragg_angles(EventPair& ev, const PassConstants& pc) {
  ev.theta_s = bragg_angle(pc.lam, ev.hs_len_sq);
  ev.theta_c = bragg_angle(pc.lam, ev.hc_len_sq);
}

// The l' of row (h', k') that can pass the height and limiting-sphere tests of the search, widened
// by one index at each end and held within -lmax..lmax: the tests themselves still decide every
// triple, the range only spares the triples that certainly fail them. gp = G* h (covariant).
struct IndexRange {
  int lo = 0, hi = -1;
};
IndexRange row_reach(const ReciprocalMetric& g, const std::array<double, 3>& gp, const PassConstants& pc, int hs,
                     int ks);

// The crossing pairs of rows [row_begin, row_end) in search order, handed to `take` (a
// PairCrossing) before anything else of them is computed; `take` returns false to stop.
// Returns the number of crossing pairs handed over.
template <class Take>
long search_crossings(const PrimaryReflection& primary, const ReciprocalMetric& g, const PassConstants& pc,
                      std::int64_t row_begin, std::int64_t row_end, Take&& take) {
  RowConstants rc;
  const auto gp = g.lower(primary.h, primary.k, primary.l);
  for (int i = 0; i < 3; ++i) rc.gp[i] = gp[i];
  rc.g = g;
  rc.s = pc.s;
  rc.half_s = pc.s / 2;
  rc.k2 = pc.k * pc.k;
  rc.c = pc.c;
  rc.p_lo = pc.p_lo;
  rc.p_hi = pc.p_hi;
  rc.limit = pc.limit;
  const std::int64_t krow = 2 * static_cast<std::int64_t>(pc.kmax) + 1;
  RowCrossings found;
  long survivors = 0;
  for (std::int64_t row = row_begin; row < row_end; ++row) {
    const int hs = static_cast<int>(row / krow) - pc.hmax;
    const int ks = static_cast<int>(row % krow) - pc.kmax;
    const IndexRange lr = row_reach(g, gp, pc, hs, ks);
    for (int lo = lr.lo; lo <= lr.hi; lo += static_cast<int>(kRowChunk)) {
      row_crossings(rc, hs, ks, lo, std::min(lr.hi, lo + static_cast<int>(kRowChunk) - 1), found);
      for (std::size_t i = 0; i < found.count; ++i) {
        ++survivors;
        const PairCrossing x{hs, ks, static_cast<int>(found.ls[i]), found.p[i], found.len_sq[i], found.rho2[i],
                             found.rho[i], found.dz2[i], found.rp2[i], found.cos_beta[i]};
        if (!take(x)) return survivors;
      }
    }
  }
  return survivors;
}

// The pairs of rows [row_begin, row_end), complete, in search order, to a receiver called directly.
template <class Take>
long search_row_range_with(const PrimaryReflection& primary, const ReferenceDirection& ref,
                           const PsiFrame& frame, const ReciprocalMetric& g, const PassConstants& pc,
                           StructureFactorCache& sf, StructureFactorCalculator& calculator,
                           std::int64_t row_begin, std::int64_t row_end, Take&& take) {
  return search_crossings(primary, g, pc, row_begin, row_end, [&](const PairCrossing& x) {
    EventPair ev = make_event_pair_geometry(ref, frame, g, pc, x, pair_structure_factors(primary, g, sf, calculator, x));
    set_bragg_angles(ev, pc);
    return take(ev);
  });
}

}  // namespace korva
