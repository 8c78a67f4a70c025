// Space-group selection (stub until built).
#include "crystal/spacegroup.h"

namespace korva {
void raumgr(intensity_data&, int, std::string&, textio::OutputUnit&) {}
int lattice_multiplicity(char) { return 1; }
}  // namespace korva
