// Reader of the observed-scan format: one free-format record per line, psi steps and references.
#pragma once
#include "scans/reference_estimate.h"
#include "scans/scan_reading.h"
#include "textio/units.h"

namespace korva::scans {

// Records h k l theta psi I (tube, reader cad4) or h k l theta psi I P (synchrotron,
// reader hasyl4), read until the end of the file.
ScanReading read_observed_scan(const ScanSetup& setup, ScanChoice choice, textio::InputSource& scan);

}  // namespace korva::scans
