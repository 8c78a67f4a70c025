// The built-in primary-extinction table y(x, theta) of a spherical block.
#pragma once
#include <array>

namespace korva::tables {

constexpr int kExtinctionRows = 301;  // x = 0.0..30.0 step 0.1
constexpr int kExtinctionCols = 19;   // theta = 0..90 step 5 degrees
extern const std::array<std::array<float, kExtinctionCols>, kExtinctionRows> kExtinction;

}  // namespace korva::tables
