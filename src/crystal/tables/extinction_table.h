// The built-in primary-extinction table y(x, theta) of a spherical block.
#pragma once
#include <array>

#include "crystal/tables/table_sizes.h"

namespace korva::tables {

// Grid of rows (x) and columns (theta): see kExtinctionRows and kExtinctionCols.
extern const std::array<std::array<float, kExtinctionCols>, kExtinctionRows> kExtinction;

}  // namespace korva::tables
