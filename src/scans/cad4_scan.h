// Reader of CAD4 theta-scan output: ten-line blocks of primary and intensity-control reflections.
#pragma once
#include "scans/reference_estimate.h"
#include "scans/scan_reading.h"
#include "textio/units.h"

namespace korva::scans {

constexpr int kCad4Profile = 96;  // counts of one scan profile

// Counts of a block are divided by 60 and turned into counts per second by
// 16.48 / n (n > 0) or 16.48 x tubeconst / |n| (n < 0, attenuated counts).
float cad4_speed_factor(std::int32_t n, float tubeconst);

// Reads the whole file: primary blocks in the psi range give the measured scan and the end
// points of their profiles, intensity-control blocks ("I") the reference reflections (tube formula).
ScanReading read_cad4_scan(const ScanSetup& setup, textio::InputSource& scan);

}  // namespace korva::scans
