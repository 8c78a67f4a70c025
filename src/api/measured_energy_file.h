// A measured energy scan from a SPEC or NeXus file (FILE#SELECTOR) or from two columns: the
// energy column chosen by name, a counter, and the points within the calculated energies.
#pragma once
#include <string>

#include "api/energy_scan_fit.h"

namespace korva::api {

// The energy columns looked for when the selector names none (SPEC labels without regard to
// case, NeXus datasets of the plot).
inline constexpr const char* kEnergyColumns[] = {"energy", "Energy", "mono_energy"};

// Reads `name`: "FILE" or "FILE#SELECTOR" as a deck names a measured scan (SPEC: the scan
// number, then axis=, counter=, monitor=, time=; NeXus: the entry or plot, then the same keys
// naming datasets). From a SPEC or NeXus file: the points whose energy lies within kev_from ..
// kev_to widened by a tenth of the range on either side (the offset a fit may take), the
// column in keV, or in eV where no point lies in the keV range; the energies on a grid of 1 meV
// (coarser for ranges above 3 keV: at most 4,000,000 steps; of two points on one step the later
// is kept), the counts normalised to the mean monitor and divided by the counting time when
// those are named. Any other file is read as two columns (read_measured_energy_scan). The
// message (file, column, what was expected) in `error`.
MeasuredEnergyScan read_measured_energy_file(const std::string& name, double kev_from, double kev_to,
                                             std::string& error);

}  // namespace korva::api
