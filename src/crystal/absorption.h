// Linear absorption coefficient and density of the cell content (Victoreen records).
#pragma once
#include <vector>

#include "crystal/scattering.h"

namespace korva {

// An element whose absorption cannot be computed, and why.
struct AbsorptionGap {
  enum class Reason {
    NoRecord,            // atomic number outside the records (1..83)
    WavelengthOutside    // the wavelength lies in no region of the element's record
  };
  Reason reason = Reason::NoRecord;
  int z = 0;
  std::string symbol;  // 4 characters
  float lambda = 0;    // Angstrom
};

struct LinearAbsorption {
  float mu = 0;       // cm^-1 (1 when some element has a gap)
  float density = 0;  // g/cm^3
  std::vector<AbsorptionGap> gaps;  // in table order
};

// mu and density at wavelength lambda (Angstrom) for a cell of volume vol (Angstrom^3).
// Formerly `mue`.
LinearAbsorption linear_absorption(const ScatteringTables& tables, float lambda, float vol);

// Linear absorption coefficient from the imaginary part of F(000), cm^-1; relam in cm^-1 per
// unit of |F|.
float dispersion_absorption(float relam, float imaginary_f000);

}  // namespace korva
