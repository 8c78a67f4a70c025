// The deck's request for energy-dependent dispersion: the word "xraylib" on item 4.
#pragma once
#include <string_view>

#include "run/run_state.h"
#include "textio/units.h"

namespace korva {

// True when the radiation line (item 4) holds the word xraylib (any case) after its values.
bool asks_for_xraylib(std::string_view item4);

// f' and f'' of every table from xraylib at the first wavelength, with the report line.
// False (after the message, the error in d.status) when xraylib has no value for an element.
bool apply_xraylib_dispersion(RunState& d, textio::OutputUnit& out);

// The linear attenuation coefficient of the cell from xraylib at the first wavelength, with
// its report line; false (after the message, the error in d.status) when an element has none.
bool apply_xraylib_absorption(RunState& d, textio::OutputUnit& out);

}  // namespace korva
