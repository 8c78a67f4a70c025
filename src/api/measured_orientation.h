// The crystal orientation the measured-scan file records, as the interface shows it.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace korva::api {

// An orientation reflection (SPEC's or0, or1): H K L, the motor angles in the geometry's order
// (degrees; fourc tth th chi phi, psic del eta chi phi nu mu; unused slots 0), the wavelength (Angstrom).
struct OrientationReflection {
  std::array<double, 3> hkl{};
  std::array<double, 6> angles{};
  double wavelength = 0;
};

// What the file records, where, and the azimuth frame of its instrument. The psi of the file's
// instrument is psi_sense * psi_You + psi_offset about `reference` (You 1999: psi = 0 when the
// beams' part normal to h points along the reference's; right-handed rotation of the crystal).
struct MeasuredOrientation {
  std::string source;    // "SPEC" (#G lines) or "NeXus" (NXsample)
  std::string place;     // the scan and its #G lines, or the NXsample path
  std::string geometry;  // SPEC: "fourc", "sixc", "psic" or "unknown"; NeXus: empty
  std::optional<std::array<double, 6>> lattice;  // a, b, c (Angstrom), alpha, beta, gamma (degrees)
  std::optional<double> wavelength;              // Angstrom
  std::optional<std::array<double, 9>> ub;       // row-major, 1/Angstrom as the file holds it (SPEC: with 2 pi)
  std::optional<std::array<double, 9>> u;        // NeXus orientation_matrix, row-major
  std::vector<OrientationReflection> reflections;
  std::optional<std::array<double, 3>> reference;  // the file's azimuthal reference H K L
  std::optional<double> logged_psi;              // the file's psi at the scan start, degrees
  int psi_sense = 1;                             // +1 You (diffcalc, hkl), -1 SPEC
  double psi_offset = 0;                         // degrees
  bool lattice_differs = false;                  // from the deck's cell (the report warns)
  bool wavelength_differs = false;               // from the deck's wavelength (the report warns)
};

}  // namespace korva::api
