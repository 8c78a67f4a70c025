// The built-in table of atoms and ions: scattering-factor fits and dispersion.
#pragma once
#include <array>

#include "crystal/tables/table_sizes.h"

namespace korva::tables {

struct AtomEntry {
  char symbol[kAtomSymbolMax + 1];      // 1..kAtomSymbolMax characters, zero-terminated, no padding
  int z;                                // atomic number
  float gauss[kGaussCoefficients];      // a1 b1 a2 b2 a3 b3 a4 b4 c
  float high[kHighAngleCoefficients];   // a0' a1' a2' a3'
  float disp[kDispersionValues];        // f' f'' for Cu, Mo, Ag K-alpha
  float s_lim;                          // Gaussian limit, 1/Angstrom
};

extern const std::array<AtomEntry, kAtomCount> kAtoms;

}  // namespace korva::tables
