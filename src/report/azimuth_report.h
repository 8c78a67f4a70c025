// Report lines of the azimuth frame: the reference, the sense and the offset of psi.
#pragma once
#include <string>

#include "engine/azimuth_frame.h"
#include "textio/units.h"

namespace korva {

// "1 0 0", "1 0.5 -2": the indices of a reference as the report and the files show them.
std::string reference_text(const std::array<double, 3>& n);

// The lines that say how psi is measured, written before the passes when a reference, a
// sense or an offset was given. has_matrix: the deck has an orientation matrix (item 11).
void write_azimuth_frame(const AzimuthChoice& choice, bool has_matrix, textio::OutputUnit& out);

// One line of the same for a file's comment or a page: "psi: reference 1 0 0, sense +1, offset 0 deg".
std::string azimuth_frame_summary(const AzimuthChoice& choice);

}  // namespace korva
