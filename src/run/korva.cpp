// Run driver (stub until built).
#include "run/korva.h"

namespace korva {
int korva(textio::UnitTable&, std::string&, std::string&, std::string&, const Clocks&, const RunOptions&) { return 0; }
Clocks Clocks::system() { return {}; }
}  // namespace korva
