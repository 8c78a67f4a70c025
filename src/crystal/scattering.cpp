// Scattering-factor tables (stub until built).
#include "crystal/scattering.h"

namespace korva {
int upform(intensity_data&, const std::string&, int, textio::OutputUnit&) { return 0; }
void count_atom(intensity_data&, int) {}
double scattering_factor(const intensity_data&, int, double) { return 0; }
void write_scattering_block(intensity_data&, textio::OutputUnit&) {}
bool dispersion_absent(const intensity_data&) { return true; }
}  // namespace korva
