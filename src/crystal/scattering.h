// Scattering-factor tables: lookup, atom counts, printed curves and F000.
#pragma once
#include <string>

#include "run/intensity_data.h"
#include "textio/units.h"

namespace korva {

// Looks atn up (exact, case-sensitive); fills formfa[jf] and, for Cu/Mo/Ag radiation,
// fjs[jf]/fj2s[jf]. Returns Z; on a missing symbol writes the message, sets d.ierr
// and returns 0. jf is 0-based.
int upform(intensity_data& d, const std::string& atn, int jf, textio::OutputUnit& out);
// Adds the cell count of one atom (0-based index into the atom arrays) to anz.
void count_atom(intensity_data& d, int atom);
// f0(s) of table jf without f' (Gaussian below s_lim, high-angle form from s_lim on).
double scattering_factor(const intensity_data& d, int jf, double s);
// Fills ff, writes the per-table blocks and F000 (stored in d.f000).
void write_scattering_block(intensity_data& d, textio::OutputUnit& out);
// True when some table has f'' exactly 0 (no dispersion-based absorption).
bool dispersion_absent(const intensity_data& d);

}  // namespace korva
