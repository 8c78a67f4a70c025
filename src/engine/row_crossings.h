// The crossings of one row of the event search's index box, a vector of l' at a time.
#pragma once
#include <cstddef>

#include "engine/psi_geometry.h"

namespace korva {

// What the tests of a row need: the primary's covariant components G* h, the metric and the
// pass's sphere (lengths 1/Angstrom).
struct RowConstants {
  double gp[3] = {0, 0, 0};
  ReciprocalMetric g;
  double s = 0, half_s = 0, k2 = 0, c = 0, p_lo = 0, p_hi = 0, limit = 0;
};

// The crossings among l' = lo..hi (at most kRowChunk of them) of the row (h', k'), in ascending
// l', as arrays: l' and the PairCrossing values. Each value is computed by the same operations
// in the same order as one triple at a time (the file is compiled without contraction into
// fused multiply-adds), so that it equals the scalar search's to the bit. The arrays have room
// for a whole vector beyond the chunk (the vector stores may write past the crossings).
inline constexpr std::size_t kRowChunk = 256;
struct RowCrossings {
  static constexpr std::size_t kRoom = kRowChunk + 16;
  std::size_t count = 0;
  alignas(64) double ls[kRoom];
  alignas(64) double p[kRoom], len_sq[kRoom], rho2[kRoom], rho[kRoom];
  alignas(64) double dz2[kRoom], rp2[kRoom], cos_beta[kRoom];
};
void row_crossings(const RowConstants& k, int hs, int ks, int lo, int hi, RowCrossings& out);

}  // namespace korva
