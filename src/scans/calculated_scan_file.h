// The calculated-scan file: psi and calculated intensity of every scan step, one line each.
#pragma once
#include <string>
#include <vector>

#include "scans/scan_grid.h"
#include "textio/units.h"

namespace korva::scans {

constexpr int kCalculatedScanUnit = 12;

// The lines of the file: F10.3 psi (degrees), F20.4 intensity (counts per second).
void write_calculated_scan(textio::OutputUnit& out, const ScanGrid& grid, const std::vector<float>& aint);

// Opens unit 12 on the path without its trailing blanks (replacing an old file) and writes the lines; the open status
// (0, or positive when the file cannot be created, in which case nothing is written).
int write_calculated_scan_file(textio::UnitTable& units, const std::string& path, const ScanGrid& grid,
                               const std::vector<float>& aint);

}  // namespace korva::scans
