// The measured-scan file: opening unit 11 and reading it with the reader of the radiation kind.
#pragma once
#include <string>

#include "scans/reference_estimate.h"
#include "scans/scan_reading.h"
#include "scans/scan_source.h"
#include "textio/units.h"

namespace korva::scans {

constexpr int kMeasuredScanUnit = 11;

// Opens unit 11 on the path without its trailing blanks (mode Old); the read status (0, or positive when it cannot
// be opened). An empty path cannot be opened.
int open_measured_scan(textio::UnitTable& units, const std::string& path);

// Reads the open file: cad4 for radiation kind 0, hasyl4 for the synchrotron kinds 1 and 2,
// each in the observed-scan layout when the name ends in "obs". hasyl4 reads deck items 13a
// and 13b from `deck` (only for a HASYLAB file). Records and blocks that cannot be used are
// skipped and listed as warnings of the result.
ScanReading read_measured_scan(const ScanSetup& setup, const ReferenceConstants& c,
                               const CrystalFunctions& fn, textio::InputSource& scan,
                               textio::InputSource& deck);

}  // namespace korva::scans

namespace korva::scans {

// A measured scan read from its file by content: a SPEC file (the text on `scan`), a NeXus
// file (read from `file` itself) or one of the three older formats, chosen as above. `file`
// is the file without the selector, which the setup carries.
ScanReading read_measured_scan_by_content(const ScanSetup& setup, const ReferenceConstants& c,
                                          const CrystalFunctions& fn, ScanContent content, const std::string& file,
                                          textio::InputSource& scan, textio::InputSource& deck);

}  // namespace korva::scans
