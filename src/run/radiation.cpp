// Radiation set-up (stub until built).
#include "run/radiation.h"

namespace korva {
int radiation_from_item4(intensity_data&, const std::string&) { return 1; }
void synchrotron_width(intensity_data&) {}
void write_orientation_lines(const intensity_data&, textio::OutputUnit&) {}
bool primary_setup(intensity_data&, textio::OutputUnit&) { return false; }
}  // namespace korva
