// The built-in sphere absorption table A*(mu R, theta).
#pragma once
#include <array>

#include "crystal/tables/table_sizes.h"

namespace korva::tables {

// Grid of rows (mu R) and columns (theta): see kSphereRows, kSphereFineRows and
// kSphereCols.
extern const std::array<std::array<float, kSphereCols>, kSphereRows> kSphereAbsorption;

}  // namespace korva::tables
