// The crystal orientation a measured-scan file records: lattice, wavelength, UB, the azimuthal reference.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korva::scans {

// Where an orientation was read: a SPEC scan's "#G" lines or a NeXus NXsample group.
enum class OrientationSource { SpecGeometry, NexusSample };

// The diffractometer of a SPEC file, told by its motor mnemonics ("#o"): fourc (tth th chi phi),
// sixc (del th chi phi mu gam), psic (del eta chi phi nu mu); Unknown when none of them fits.
enum class SpecGeometry { Unknown, Fourc, Sixc, Psic };

// An orientation reflection of SPEC's or0 / or1: H K L, the motor angles in the geometry's
// order (degrees, six slots, unused ones 0) and the wavelength it was taken at (Angstrom).
struct OrientationReflection {
  std::array<double, 3> hkl{};
  std::array<double, 6> angles{};
  double wavelength = 0;
};

// Sense of the azimuth psi a file's instrument counts: +1 as You (1999) (diffcalc, the hkl
// library: right-handed rotation of the crystal about h), -1 the other way (SPEC fourc, sixc, psic).
enum class PsiSense : std::int8_t { You = 1, Opposite = -1 };

// What the file records; every part is optional because files carry any subset.
struct ScanOrientation {
  OrientationSource source = OrientationSource::SpecGeometry;
  std::string place;            // "#S 12 (line 10): #G0 line 14, ..." or the NXsample path
  SpecGeometry geometry = SpecGeometry::Unknown;
  std::optional<std::array<double, 6>> lattice;  // a, b, c (Angstrom), alpha, beta, gamma (degrees)
  std::optional<double> wavelength;              // Angstrom
  // UB, row-major, acting on (H, K, L): 1/Angstrom as the file holds it (SPEC: with 2 pi).
  std::optional<std::array<double, 9>> ub;
  std::optional<std::array<double, 9>> u;        // NeXus orientation_matrix (U alone), row-major
  std::vector<OrientationReflection> reflections;  // or0, or1 (SPEC)
  std::optional<std::array<double, 3>> reference;  // azimuthal reference H K L (SPEC g_haz g_kaz g_laz)
  std::optional<double> logged_azimuth;            // the file's psi at the scan start (SPEC #G4), degrees
  std::optional<std::array<double, 4>> fourc_start;  // tth, th, chi, phi at the scan start (SPEC #P), degrees
  PsiSense sense = PsiSense::You;                  // the sense the file's psi is counted in
  double offset = 0;                               // the file's psi at You's psi = 0, degrees
};

// Largest difference in a lattice length (relative) and a lattice angle (degrees) and in the
// wavelength (relative) that count as agreeing with the deck: the digits files and decks carry.
constexpr double kLatticeLengthTolerance = 1.0e-4;
constexpr double kLatticeAngleTolerance = 1.0e-3;
constexpr double kWavelengthTolerance = 1.0e-4;

// Largest |U U^T - I| of U = UB B^-1 that counts as a rotation: UB refined with the cell.
constexpr double kLargestUDeviation = 1.0e-3;

// UB against a cell: the mean ratio of UB's column lengths to the reciprocal lengths of the
// cell without 2 pi (1: Busing and Levy's UB; 2 pi: SPEC's and diffcalc's), and how far
// U = UB (ratio B)^-1 is from a rotation (largest element of |U U^T - I|).
struct UbCheck {
  double ratio = 0;
  double u_deviation = 0;
  bool file_lattice = true;  // the cell is the file's (else the deck's)
};

// How an orientation compares with the deck's cell and wavelength; empty parts agree or are absent.
struct OrientationMismatch {
  std::optional<std::array<double, 6>> deck_lattice;  // set when the file's lattice differs
  std::optional<double> deck_wavelength;              // set when the file's wavelength differs
  std::optional<UbCheck> ub_check;                    // with a UB: against the file's cell, else the deck's
  // The file's psi at the start recomputed from UB, the reference and the start angles, in the
  // file's sense (the run fills it where it can: a fourc file), against the logged one.
  std::optional<double> start_psi;
};

// The check of a UB against a cell; none for a degenerate cell or UB.
std::optional<UbCheck> check_ub(const std::array<double, 9>& ub, const std::array<double, 6>& lattice);

OrientationMismatch compare_with_deck(const ScanOrientation& o, const std::array<double, 6>& deck_lattice,
                                      double deck_wavelength);

// Name of a SPEC geometry ("fourc", ...; "unknown").
const char* geometry_name(SpecGeometry g);

}  // namespace korva::scans
