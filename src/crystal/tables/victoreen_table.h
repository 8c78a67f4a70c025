// The built-in Victoreen absorption records, Z = 1..kVictoreenCount.
#pragma once
#include <array>

#include "crystal/tables/table_sizes.h"

namespace korva::tables {

// Per region: C, D, upper wavelength limit (Angstrom); 0 = absent.
struct VictoreenRecord {
  float c[kVictoreenRegions], d[kVictoreenRegions], e[kVictoreenRegions];
  float weight;  // atomic weight, g/mol
};

// Record of atomic number Z is kVictoreen[Z - 1].
extern const std::array<VictoreenRecord, kVictoreenCount> kVictoreen;

}  // namespace korva::tables
