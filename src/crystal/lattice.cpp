// Cell metric and centring (stub until built).
#include "crystal/lattice.h"

namespace korva {
void cell_metric(intensity_data&) {}
double reciprocal_length_sq(const intensity_data&, int, int, int) { return 0; }
void primary_metric(intensity_data&) {}
void bravai(intensity_data&, const std::string&) {}
void write_lattice_block(const intensity_data&, textio::OutputUnit&) {}
}  // namespace korva
