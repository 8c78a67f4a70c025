// Event screen: what can be told of crossing pairs before their exact angles are computed, namely
// which of their events lie in the scan's range and whether a pair is certainly only counted.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/beam.h"
#include "engine/event_intensity.h"
#include "engine/event_search.h"
#include "engine/psi_geometry.h"
#include "engine/psi_scan.h"
#include "engine/sample.h"

namespace korva {

// The constants of one pass that the screen needs (lengths 1/Angstrom, angles degrees, paths cm).
struct ScreenConstants {
  double psid = 0, psia = 0, psie = 0;  // psi offset and the scan's range
  double huber = 0;                     // 1: psi folded into 0..360
  double c = 0, c_lo = 0, c_hi = 0, k_lo = 0, k_hi = 0, quarter_s2 = 0;
  double W = 0, cos_w = 1, sin_w = 0;   // psi broadening, its cosine and sine
  double relam = 0, mu = 0, L = 0, lam = 0, lam_cm = 0;
  double Lp = 0, tp = 0, Yp = 0, C = 0, Rp = 0, Ap = 0, A_least = 0, nb2 = 0;
  double fp_present = 0;                // 1: F of the primary present
  double bounded = 0;                   // 1: Isel rises with the polarisation factors (see the bound)
  double floor_in = 0, floor_out = 0;   // the largest Isel of an unused pair with events in range, without
  // The sides of h'*'s azimuth about h* as linear forms in (h', k', l'): the side along the
  // reference direction and the side across it, both times |r*| (the azimuth is their arc tangent).
  double along[3] = {0, 0, 0}, across[3] = {0, 0, 0};
};

// Crossing pairs as arrays, kScreenBatch at a time: the secondary's indices, the crossing's rho,
// rho^2, rp2 and dz2 (PairCrossing) and the moduli |F'| and |F''|.
inline constexpr std::size_t kScreenBatch = 256;
struct ScreenBatch {
  alignas(64) double h[kScreenBatch], k[kScreenBatch], l[kScreenBatch];
  alignas(64) double rho[kScreenBatch], rho2[kScreenBatch], rp2[kScreenBatch], dz2[kScreenBatch];
  alignas(64) double Fs[kScreenBatch], Fc[kScreenBatch];
};

// Puts the crossing x with its structure factors f into row i of the batch.
inline void put_crossing(ScreenBatch& b, std::size_t i, const PairCrossing& x, const PairFactors& f) {
  b.h[i] = x.hs;
  b.k[i] = x.ks;
  b.l[i] = x.ls;
  b.rho[i] = x.rho;
  b.rho2[i] = x.rho2;
  b.rp2[i] = x.rp2;
  b.dz2[i] = x.dz2;
  b.Fs[i] = f.Fs;
  b.Fc[i] = f.Fc;
}

// For pairs [0, n) of the batch (n <= kScreenBatch): out[i] is the number of pair i's events in
// the scan's range (0, 1 or 2) when the pair is certainly neither added to the scan nor listed,
// else -1. Certain means: the psi values, from arc tangents within 2e-7 radians, lie 1e-3 degrees
// or more from every fold and end of the range, and Isel, bounded from above (the least A*, the
// polarisation factors' bound, the least change of distance across the event's width, and a
// margin of 1e-4 for the roundings of the float terms), is at or below the pair's floor; or F'
// and F'' are both absent and the floor is not negative. Vectorised for the machine's best
// instruction set. Rows n.. of the batch may be overwritten.
void screen_pairs(const ScreenConstants& k, ScreenBatch& batch, std::size_t n, std::int8_t* out);

// The screen's constants of a pass; floor_in and floor_out as in ScreenConstants.
ScreenConstants screen_constants(const Beam& beam, const Sample& sample, const PrimaryReflection& primary,
                                 const PassConstants& pc, const PrimaryPass& pp, const PsiScan& scan,
                                 const PsiFrame& frame, const ReferenceDirection& ref, const ReciprocalMetric& g,
                                 float floor_in, float floor_out);

}  // namespace korva
