// The primary reflection of the scan: indices, structure factor, phase and metric.
#pragma once
#include <cstdint>

namespace korva {

struct PrimaryReflection {
  std::int32_t h = 0, k = 0, l = 0;
  float f = 0;        // |F| (given in the deck, or computed when given as 0)
  float phi = 0;      // phase, degrees
  float phirad = 0;   // phase, radians
  float stlprim = 0;  // sin(theta)/lambda, 1/Angstrom
  float dprim = 0;    // interplanar spacing, Angstrom
};

}  // namespace korva
