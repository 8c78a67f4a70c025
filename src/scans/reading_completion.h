// What follows reading a measured-scan file: the reference estimates and the background.
#pragma once
#include "scans/reference_estimate.h"
#include "scans/scan_reading.h"

namespace korva::scans {

// The estimates of the reading's reference reflections (its formula), i0sum and nref of the
// counted ones, and the background from the end points of the primary blocks: the smallest of
// the mean left and right end point (times the points of a block) and the smallest stored
// value, never below 0. A reading with an error or without end points keeps background 0.
void complete_reading(ScanReading& r, const ReferenceConstants& c, const CrystalFunctions& fn);

// The background of a reading's end points (0 without any).
float end_point_background(const ScanReading& r);

}  // namespace korva::scans
