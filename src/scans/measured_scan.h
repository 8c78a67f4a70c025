// The measured-scan file: opening unit 11, reading it with the reader the registry chooses, completing the reading.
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

// Reads the file `file` (its text on `scan`) with the reader its first bytes and the setup
// choose (scan_readers.h), then derives the reference estimates and the background
// (complete_reading). `file` is the file without the selector, which the setup carries.
ScanReading read_measured_scan_file(const ScanSetup& setup, const ReferenceConstants& c, const CrystalFunctions& fn,
                                    const std::string& file, textio::InputSource& scan, textio::InputSource& deck);

// The same for a text that comes without a file: cad4 for radiation kind 0, hasyl4 for the
// synchrotron kinds 1 and 2, each in the observed-scan layout when the name ends in "obs".
// Records and blocks that cannot be used are skipped and listed as warnings of the result.
ScanReading read_measured_scan(const ScanSetup& setup, const ReferenceConstants& c,
                               const CrystalFunctions& fn, textio::InputSource& scan,
                               textio::InputSource& deck);

}  // namespace korva::scans
