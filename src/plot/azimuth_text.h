// The azimuth frame in one line of text, as the pages and the files show it.
#pragma once
#include <array>
#include <string>

#include "engine/azimuth_frame.h"

namespace korva {

// "1 0 0", "1 0.5 -2": the indices of a reference as the report and the files show them.
std::string reference_text(const std::array<double, 3>& n);

// "psi: reference 1 0 0, sense +1, offset 0.000 deg" ("reference built-in" without one).
std::string azimuth_frame_summary(const AzimuthChoice& choice);

}  // namespace korva
