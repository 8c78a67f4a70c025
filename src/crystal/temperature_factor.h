// How far the anisotropic temperature factor of an atom can grow over the reflections in reach.
#pragma once
#include <array>

#include "crystal/lattice.h"

namespace korva {

// The smallest value of the exponent b11 h^2 + b22 k^2 + b33 l^2 + 2 b12 hk + 2 b13 hl
// + 2 b23 kl divided by |h*|^2 (Angstrom^2), over all directions of h*. Negative when the
// betas are not positive definite: the factor exp(-exponent) then grows with |h*|.
double smallest_beta_exponent_per_s2(const std::array<float, 6>& bt, const CellMetric& metric);

}  // namespace korva
