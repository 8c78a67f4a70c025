// Reader of NeXus (HDF5) files: the default plot of an entry, or datasets named by the user.
#pragma once
#include <string>
#include <string_view>

#include "scans/isolated_call.h"
#include "scans/scan_reading.h"

namespace korva::scans {

// Whether this build reads NeXus files (it was built with HDF5).
bool nexus_supported();

// Reads the NeXus file at `path` onto the psi grid. setup.selector names an NXentry or NXdata
// group or the signal dataset ("/entry/data"), then key=value choices of datasets; without one
// the file's default plot is read (the "default" attributes of the root and the entry, else the
// first NXentry and its first NXdata). The signal and the axis come from the NXdata "signal"
// and "axes" attributes unless named (counter=, axis=, relative to the NXdata group or
// absolute); monitor= and time= name datasets of one value per point or a single value.
// The HDF5 library reads the file in a child process within `limits` (10 s; 1 GB of memory and
// 8 bytes per step of the psi grid more than the caller has): a file that
// crashes or hangs the library is refused with the reason.
ScanReading read_nexus_scan(const ScanSetup& setup, const std::string& path, const IsolationLimits& limits = {});

// The same for a file held in memory (the bytes of an HDF5 file).
ScanReading read_nexus_image(const ScanSetup& setup, std::string_view image, const IsolationLimits& limits = {});

}  // namespace korva::scans
