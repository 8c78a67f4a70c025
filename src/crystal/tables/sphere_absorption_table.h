// The built-in sphere absorption table A*(mu R, theta).
#pragma once
#include <array>

namespace korva::tables {

constexpr int kSphereRows = 144;  // mu R = 0.0..10.0 step 0.1, 10.5..31.5 step 0.5
constexpr int kSphereCols = 19;   // theta = 0..90 step 5 degrees
extern const std::array<std::array<float, kSphereCols>, kSphereRows> kSphereAbsorption;

}  // namespace korva::tables
