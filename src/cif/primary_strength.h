// How strong the primary reflection is by the structure itself: |F(hkl)| against F(000).
#pragma once
#include <array>
#include <optional>

#include "cif/cif_crystal.h"

namespace korva::cif {

// A primary reflection whose |F| (spherical atoms, no dispersion, no displacement) is below this
// fraction of F(000) is almost forbidden: its scan shows mainly what multiple diffraction gives.
inline constexpr double kAlmostForbiddenFraction = 0.01;

struct PrimaryStrength {
  double f = 0;     // |F(hkl)|, electrons
  double f000 = 0;  // F(000), electrons
};

// |F(hkl)| and F(000) of the CIF's cell content (every site over its whole orbit); none when
// an element has no table.
std::optional<PrimaryStrength> primary_strength(const CifCrystal& crystal, const std::array<int, 3>& hkl);

}  // namespace korva::cif
