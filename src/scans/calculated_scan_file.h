// The calculated-scan file: psi and calculated intensity of every scan step, one line each.
#pragma once
#include <string>
#include <vector>

#include "scans/scan_grid.h"
#include "textio/units.h"

namespace korva::scans {

// The lines of the file: F10.3 psi (degrees), F20.4 intensity (counts per second).
void write_calculated_scan(textio::OutputUnit& out, const ScanGrid& grid, const std::vector<float>& aint);

// Writes the lines whole (textio/atomic_file.h) for the path without its trailing blanks. False
// when the file cannot be written (or is one of `inputs`); an older file of that name then
// stays as it was, and no temporary file is left.
bool write_calculated_scan_file(const std::string& path, const ScanGrid& grid, const std::vector<float>& aint,
                                const std::vector<std::string>& inputs = {});

}  // namespace korva::scans
