// The built-in Victoreen absorption records, Z = 1..83.
#pragma once
#include <array>

namespace korva::tables {

struct VictoreenRecord {
  float c[5], d[5], e[5];  // per region: C, D, upper wavelength limit (Angstrom); 0 = absent
  float weight;            // atomic weight, g/mol
};

// Record of atomic number Z is kVictoreen[Z - 1].
extern const std::array<VictoreenRecord, 83> kVictoreen;

}  // namespace korva::tables
