// The built-in table of 211 atoms and ions: scattering-factor fits and dispersion.
#pragma once
#include <array>

namespace korva::tables {

struct AtomEntry {
  const char* symbol;   // 1..4 characters, no padding
  int z;                // atomic number
  float gauss[9];       // a1 b1 a2 b2 a3 b3 a4 b4 c
  float high[4];        // a0' a1' a2' a3'
  float disp[6];        // f' f'' for Cu, Mo, Ag K-alpha
  float s_lim;          // Gaussian limit, 1/Angstrom
};

extern const std::array<AtomEntry, 211> kAtoms;

}  // namespace korva::tables
