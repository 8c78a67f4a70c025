// The report lines of a scan file's orientation: what was read and from where, and the warnings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/scan_orientation_report.h"

using namespace korva;

// Compares the text that scan_orientation_lines makes from a ScanOrientation, which holds what the
// file gave, and an OrientationMismatch, which holds what disagreed. The lines describing the file
// come first and the warnings last, so the later checks look at the end of the list. Numbers are
// shortened for printing, as in 1.540559126 to 1.540559.
TEST(ScanOrientationReport, SaysWhatWasReadAndWarnsOfDifferences) {
  scans::ScanOrientation o;
  o.place = "scan 12 (line 6), #G0 line 7, #G1 line 8";
  o.geometry = scans::SpecGeometry::Fourc;
  o.lattice = std::array<double, 6>{5.4309, 5.4309, 5.4309, 90, 90, 90};
  o.wavelength = 1.540559126;
  o.reference = std::array<double, 3>{1, 0, 0};
  o.sense = scans::PsiSense::Opposite;
  o.logged_azimuth = 80.0;
  scans::OrientationMismatch m;
  m.deck_wavelength = 1.5406;
  // The three values are the ratio of UB's column lengths to the reciprocal cell's, the largest
  // departure of U from a rotation, and whether the cell came from the file. The ratio 2 pi is
  // accepted, so only the 0.026 raises a warning.
  m.ub_check = scans::UbCheck{6.2831853, 0.026, true};
  const std::vector<std::string> lines = report::scan_orientation_lines("si.spec", o, m);
  const std::vector<std::string> expected = {
      " orientation from the file (SPEC geometry lines): scan 12 (line 6), #G0 line 7, #G1 line 8",
      " geometry : fourc (by the motor mnemonics #o)",
      " lattice  : a b c 5.4309 5.4309 5.4309 Angstrom, alpha beta gamma 90 90 90 degrees",
      " wavelength: 1.540559 Angstrom",
      " reference: 1 0 0 (H K L, the file's azimuthal reference)",
      " psi sense: -1 (SPEC: psi counted the other way, -psi of You 1999), offset 0 degrees",
      " psi at the scan start: 80 degrees (as logged)",
      " UB check : |UB columns| = 6.283185 x the reciprocal cell of the file (2 pi included); U = UB B^-1 is a "
      "rotation to 0.026",
      " warning: si.spec: U = UB B^-1 is not a rotation (|U U^T - I| up to 0.026): the UB was not built from this cell",
      " warning: si.spec: the file's wavelength 1.540559 Angstrom differs from the deck's 1.5406 Angstrom",
  };
  EXPECT_EQ(lines, expected);
  // UB columns that are neither 1 nor 2 pi times the cell's: the cell is not UB's.
  m = {};
  // With no departure from a rotation, the ratio 3 alone causes the warning, and false makes the
  // line speak of the deck's cell.
  m.ub_check = scans::UbCheck{3.0, 0.0, false};
  const auto other = report::scan_orientation_lines("si.spec", o, m);
  // Only the start of the check line is compared; the warning follows it as the last line.
  EXPECT_EQ(other[other.size() - 2].find(" UB check : |UB columns| = 3 x the reciprocal cell of the deck;"), 0u);
  EXPECT_EQ(other.back(), " warning: si.spec: UB's column lengths are neither 1 nor 2 pi times the reciprocal cell's: "
                          "the UB was not built from this cell");
}

TEST(ScanOrientationReport, StartPsiAgainstTheLoggedOne) {
  scans::ScanOrientation o;
  o.logged_azimuth = 80.0;
  scans::OrientationMismatch m;
  // The difference of 0.00002 degrees is within the tolerance and prints as 0.0000, so a plain
  // check line appears and no warning.
  m.start_psi = 80.00002;
  auto lines = report::scan_orientation_lines("f.spec", o, m);
  EXPECT_EQ(lines.back(), " psi check: 80.00002 degrees at the start from UB, the reference and #P, 0.0000 from the logged psi");
  m.start_psi = -80.0;  // the other sense
  lines = report::scan_orientation_lines("f.spec", o, m);
  EXPECT_EQ(lines.back(), " warning: f.spec: the psi computed at the start differs from the logged 80 degrees (it agrees "
                          "with the other sense: the file counts psi the other way)");
  // One degree off the logged 80 and far from -80, so the hint about the other sense must not
  // appear.
  m.start_psi = 81.0;
  lines = report::scan_orientation_lines("f.spec", o, m);
  EXPECT_EQ(lines.back(), " warning: f.spec: the psi computed at the start differs from the logged 80 degrees");
}
