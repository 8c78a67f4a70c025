// Site factors and temperature-factor betas of the deck's atoms from the CIF's sites.
#include "cif/site_factors.h"

#include <cmath>

#include "cif/group_ops.h"

namespace korva::cif {

namespace {

// Derives the per-atom numbers of the deck from a site's position, occupancy and U values. The
// count from site_symmetry_order is the divisor that site_factor expects, and the two beta
// functions cover anisotropic and isotropic U. No state is shared between them.
constexpr double kTwoPiSq = 2.0 * M_PI * M_PI;

}  // namespace

int site_symmetry_order(const gemmi::GroupOps& group, const gemmi::UnitCell& cell,
                        const std::array<double, 3>& fract, double* nearest_other) {
  int order = 0;
  double nearest = 0;
  for (const gemmi::Op& op : operator_set(group)) {
    const std::array<double, 3> image = op.apply_to_xyz(fract);
    gemmi::Fractional d(image[0] - fract[0], image[1] - fract[1], image[2] - fract[2]);
    // Takes the nearest lattice equivalent, so an image at 0.98 of a site at 0 is -0.02 away and
    // not almost a whole cell.
    d = d.wrap_to_zero();
    const double dist = cell.orthogonalize_difference(d).length();
    if (dist < kSpecialPositionTolerance)
      ++order;
    else if (dist < kNearImageDistance && (nearest == 0 || dist < nearest))
      nearest = dist;
  }
  if (nearest_other) *nearest_other = nearest;
  return order;
}

double site_factor(double occupancy, int site_symmetry_order) {
  // The identity counts too, so the order is at least 1 for a group. Occupancy 0.5 on a site of
  // order 4 gives 0.125.
  return occupancy / site_symmetry_order;
}

std::array<double, 6> betas_from_u(const gemmi::UnitCell& cell, const std::array<double, 6>& u) {
  const double as = cell.ar, bs = cell.br, cs = cell.cr;
  return {kTwoPiSq * as * as * u[0], kTwoPiSq * bs * bs * u[1], kTwoPiSq * cs * cs * u[2],
          kTwoPiSq * as * bs * u[3], kTwoPiSq * as * cs * u[4], kTwoPiSq * bs * cs * u[5]};
}

std::array<double, 6> betas_from_u_iso(const gemmi::UnitCell& cell, double u_iso) {
  // With a hexagonal cell cos_gammar is 0.5, so b12 is half of b11 even for an isotropic atom.
  const double as = cell.ar, bs = cell.br, cs = cell.cr;
  return {kTwoPiSq * u_iso * as * as,
          kTwoPiSq * u_iso * bs * bs,
          kTwoPiSq * u_iso * cs * cs,
          kTwoPiSq * u_iso * as * bs * cell.cos_gammar,
          kTwoPiSq * u_iso * as * cs * cell.cos_betar,
          kTwoPiSq * u_iso * bs * cs * cell.cos_alphar};
}

}  // namespace korva::cif
