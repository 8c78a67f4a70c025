// Report lines of the azimuth frame: the reference, the sense and the offset of psi.
#pragma once
#include "engine/azimuth_frame.h"
#include "plot/azimuth_text.h"
#include "textio/units.h"

namespace korva {

// The lines that say how psi is measured, written before the passes when a reference, a
// sense or an offset was given. has_matrix: the deck has an orientation matrix (item 11).
void write_azimuth_frame(const AzimuthChoice& choice, bool has_matrix, textio::OutputUnit& out);

}  // namespace korva
