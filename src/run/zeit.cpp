// Elapsed time (stub until built).
#include "run/zeit.h"

namespace korva {
void zeit(intensity_data&, textio::OutputUnit&, const Clocks&) {}
}  // namespace korva
