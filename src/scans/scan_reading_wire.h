// A scan reading as bytes and back, to hand it from the process that read the file to the run.
#pragma once
#include <string>
#include <string_view>

#include "scans/scan_reading.h"

namespace korva::scans {

// The reading as bytes: the steps that hold a value (index and value), the figures, the
// references, the warnings, the description and the error.
std::string encode_reading(const ScanReading& r);

// The reading of `bytes` over `r` (a reading started for the same grid); false when the bytes
// are not a whole reading of that grid.
bool decode_reading(std::string_view bytes, ScanReading& r);

}  // namespace korva::scans
