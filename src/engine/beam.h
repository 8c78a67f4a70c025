// The incident beam: radiation kind, wavelength components, monochromator, polarisation, intensity.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "crystal/polarisation_channels.h"

namespace korva {

struct Beam {
  std::string radtype = "  ";        // "Cu", "Mo", "Ag", or "dl" (synchrotron or explicit)
  std::int32_t radkind = 0;          // 0 tube or explicit wavelengths, 1 or 2 synchrotron
  float alam1 = 0, dlam1 = 0, flam1 = 0;  // first component: Angstrom, deltalambda/lambda, weight
  float alam2 = 0, dlam2 = 0, flam2 = 0;  // second component (tube and explicit only)
  float diverp = 0, divers = 0;      // divergences parallel / normal to the scattering plane, degrees
  float tubeconst = 0;               // constant of the CAD4 reader
  float cos2thm = 0;                 // cos 2 theta of the tube's monochromator
  float I0 = 0;                      // incident intensity, counts / (cm^2 s)
  bool I0_given = false;             // I0 given by the deck (incident=), not the radiation's default
  float pol = 0;                     // polarisation ratio of the beam (0 tube, +-1 synchrotron)
  // The incident polarisation and the detection asked for in place of the deck's (pol holds its
  // P1); none: the factors of the radiation kind and pol.
  std::optional<PolarisationSetup> polarisation;
  float amono = 0, fmono = 0;        // monochromator cell edge (Angstrom) and structure factor
  std::int32_t hmono = 0, kmono = 0, lmono = 0;
  float thmono = 0;                  // monochromator Bragg angle, radians
  float darwin = 0;                  // Darwin width of the monochromator, radians
  float lammin = 0, lammax = 0;      // wavelength band of the psi-lambda diagram, Angstrom
  float hw1 = 0, hw2 = 0;            // half-widths of the two components, Angstrom
  float relam = 0;                   // scattering constant: cm^-1 per unit of |F|

  // Tube and explicit wavelengths have two components; a second one of weight 0 adds nothing
  // and is not run.
  int passes() const { return radkind == 0 && flam2 != 0 ? 2 : 1; }
};

// One wavelength component of the beam, as a pass of the engine uses it.
struct WavelengthPass {
  int pass = 1;
  float lam = 0;   // Angstrom
  float dlam = 0;  // deltalambda/lambda
  float wgt = 0;   // weight
};

// The component of pass 1 (alam1) or 2 (alam2).
inline WavelengthPass wavelength_pass(const Beam& beam, int pass) {
  if (pass == 1) return {1, beam.alam1, beam.dlam1, beam.flam1};
  return {2, beam.alam2, beam.dlam2, beam.flam2};
}

}  // namespace korva
