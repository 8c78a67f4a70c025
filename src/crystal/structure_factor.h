// Structure factor |F| and phase of a reflection, and the atomic parameter block.
#pragma once
#include "run/intensity_data.h"
#include "textio/units.h"

namespace korva {

// |F| and phase (radians) of (h, k, l) with s = sin(theta)/lambda; sets d.fimag.
// Allocation-free per call (uses the work space of d, sized by prepare_structure_factor).
void fcalc1(intensity_data& d, int h, int k, int l, float s, float& fabs, float& phase);
// Sizes the work space of fcalc1 for the current na and nf (after the centring expansion).
// A failure sets d.ierr.
void prepare_structure_factor(intensity_data& d);
// The same, writing the allocation-failure message to out; false on failure.
bool prepare_structure_factor(intensity_data& d, textio::OutputUnit& out);
// Atomic position and temperature parameters of the expanded atom list.
void write_atom_block(const intensity_data& d, textio::OutputUnit& out);

}  // namespace korva
