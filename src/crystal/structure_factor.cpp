// Structure factor (stub until built).
#include "crystal/structure_factor.h"

namespace korva {
void fcalc1(intensity_data&, int, int, int, float, float& fabs, float& phase) { fabs = 0; phase = 0; }
void prepare_structure_factor(intensity_data&) {}
void write_atom_block(const intensity_data&, textio::OutputUnit&) {}
}  // namespace korva
