// Site factors and temperature-factor betas of the deck's atoms from the CIF's sites.
#pragma once
#include <array>

#include <gemmi/symmetry.hpp>
#include <gemmi/unitcell.hpp>

namespace korva::cif {

inline constexpr double kSpecialPositionTolerance = 0.05;  // Angstrom
inline constexpr double kNearImageDistance = 0.5;          // Angstrom, closer images are noted

// How many operators of the group (centring included) leave the site where it is: the
// order of its site-symmetry group. `nearest_other` receives the distance (Angstrom) of
// the nearest image that is not the site itself but closer than kNearImageDistance, or 0.
int site_symmetry_order(const gemmi::GroupOps& group, const gemmi::UnitCell& cell,
                        const std::array<double, 3>& fract, double* nearest_other = nullptr);

// The deck's site factor: occupancy times the site's multiplicity over the general
// multiplicity, that is occupancy over the order of the site-symmetry group.
double site_factor(double occupancy, int site_symmetry_order);

// Betas of the temperature factor exp(-(b11 h^2 + b22 k^2 + b33 l^2 + 2 b12 hk + 2 b13 hl
// + 2 b23 kl)), in the order b11 b22 b33 b12 b13 b23, from the CIF's anisotropic U
// (U11 U22 U33 U12 U13 U23, Angstrom^2): b_ij = 2 pi^2 a*_i a*_j U_ij.
std::array<double, 6> betas_from_u(const gemmi::UnitCell& cell, const std::array<double, 6>& u);

// The same for an isotropic U (Angstrom^2): b_ij = 2 pi^2 U g*_ij with the reciprocal metric.
std::array<double, 6> betas_from_u_iso(const gemmi::UnitCell& cell, double u_iso);

}  // namespace korva::cif
