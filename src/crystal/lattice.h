// Cell metric, reciprocal lengths, centring expansion and the lattice block.
#pragma once
#include <string>

#include "run/intensity_data.h"
#include "textio/units.h"

namespace korva {

// vol, rvol, reciprocal edges and angle cosines (and the angles for the report).
void cell_metric(intensity_data& d);
// |d*|^2 of (h, k, l), 1/Angstrom^2, from the reciprocal constants.
double reciprocal_length_sq(const intensity_data& d, int h, int k, int l);
// stlprim and dprim of the primary reflection (needs cell_metric).
void primary_metric(intensity_data& d);
// Appends the centring copies of the atoms by the first letter of lattype.
void bravai(intensity_data& d, const std::string& lattype);
// Lattice constants, volume and reciprocal constants.
void write_lattice_block(const intensity_data& d, textio::OutputUnit& out);

}  // namespace korva
