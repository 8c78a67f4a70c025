// Report lines that say what a SPEC or NeXus reader took from its file.
#pragma once
#include <string>
#include <vector>

#include "scans/scan_reading.h"

namespace korva::report {

// The lines (without line ends) that describe a SPEC scan or NeXus plot as read: the scan or
// plot, the psi axis, counter, monitor and time, and the points read, usable and stored.
std::vector<std::string> scan_description_lines(scans::ScanFormat format, const scans::ScanDescription& d);

}  // namespace korva::report
