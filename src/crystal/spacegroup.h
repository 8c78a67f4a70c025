// Space-group selection: operators, centrosymmetry, symbol and the report lines.
#pragma once
#include <string>

#include "run/intensity_data.h"
#include "textio/units.h"

namespace korva {

// Fills ns, ic, symr, symt from table entry nr (1..230), normalises the translations,
// sets lattype (30 characters) and writes the space-group lines.
void raumgr(intensity_data& d, int nr, std::string& lattype, textio::OutputUnit& out);

// Lattice multiplicity of a lattice letter: 2 for A, B, C, I; 4 for F; else 1.
int lattice_multiplicity(char letter);

}  // namespace korva
