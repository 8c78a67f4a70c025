// The orientation of a SPEC scan from its geometry lines #G0..#G4 and the file's motor mnemonics.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "scans/scan_orientation.h"
#include "scans/spec_scan.h"

namespace korva::scans {

// The geometry the mnemonics start with ("tth th chi phi ..." fourc, "del th chi phi mu gam"
// sixc, "del eta chi phi nu mu" psic); Unknown for any other.
SpecGeometry spec_geometry(const std::string& mnemonics);

// What the scan's "#G" lines record, read by the index tables of the SPEC data format:
// #G0[3..5] the azimuthal reference H K L; #G1[0..5] the lattice, [12..17] the H K L of or0 and
// or1, [18..29] their angles, [30..31] their wavelengths; #G3 UB row-major; #G4[3] the wavelength,
// #G4[7] (fourc) or [8] (sixc, psic) the azimuth at the start. Parts that are all 0 (not set)
// are left out; a line that is not numbers is passed over and named in `problems` (line, text).
// None when the scan records no lattice, UB or reference.
struct SpecGeometryProblem {
  std::int32_t line = 0;
  std::string text;
};
std::optional<ScanOrientation> spec_orientation(const SpecScan& s, std::vector<SpecGeometryProblem>& problems);

}  // namespace korva::scans
