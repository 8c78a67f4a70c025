// Filling the measured scan: steps inside the psi range, reference estimates, the missing-scan rule.
#pragma once
#include <array>
#include <optional>

#include "scans/scan_reading.h"

namespace korva::scans {

// A reading that has read nothing yet: every step without a value.
ScanReading start_reading(const ScanSetup& setup, ScanChoice choice);

// A SPEC or NeXus reading: its messages follow the tube (kind 0) or the synchrotron reader.
ScanReading start_file_reading(const ScanSetup& setup, ScanFormat format);
// A reading that names only why the file cannot be used.
ScanReading unusable_reading(const ScanSetup& setup, ScanFormat format, const std::string& error);

// Stores the value of a psi step when psi lies inside the range (a later value for the
// same step replaces the earlier one); false when the step is skipped.
bool store_step(ScanReading& r, const ScanGrid& grid, float psi, float value);
// The same, with the counts behind one unit of the value (ScanReading::exposure).
bool store_step(ScanReading& r, const ScanGrid& grid, float psi, float value, float exposure);

// The reflection most of the references are of (three records or more of one h k l other than
// the primary): the reflection the file scans when none of its steps is of the primary.
std::optional<std::array<std::int32_t, 3>> scanned_reflection(const ScanReading& r, const ScanSetup& setup);

// Notes a record or block that was skipped, after the references listed so far; beyond
// kMostWarnings it is only counted (false).
bool add_warning(ScanReading& r, std::int32_t line, ScanProblem problem, std::int32_t value = 0);

// After the file: without any stored step the scan is missing.
void finish_reading(ScanReading& r, bool any_step);

}  // namespace korva::scans
