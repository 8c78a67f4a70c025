// Date, time and elapsed-time lines of the report.
#pragma once
#include "run/clocks.h"
#include "run/intensity_data.h"
#include "textio/units.h"

namespace korva {

// First call of a run: date and time lines; later calls: the elapsed-time line.
void zeit(intensity_data& d, textio::OutputUnit& out, const Clocks& clocks);

}  // namespace korva
