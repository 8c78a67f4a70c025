// xraylib's functions, from its shared library opened at their first use.
#pragma once
#include <xraylib.h>

namespace korva {

// The xraylib functions the program calls, with their signatures from xraylib.h.
struct XraylibFunctions {
  decltype(&::Fi) Fi = nullptr;
  decltype(&::Fii) Fii = nullptr;
  decltype(&::CS_Total) CS_Total = nullptr;
  decltype(&::AtomicWeight) AtomicWeight = nullptr;
  decltype(&::EdgeEnergy) EdgeEnergy = nullptr;
  decltype(&::xrl_error_free) xrl_error_free = nullptr;
};

// xraylib, opened at the first call and kept open: a run that does not ask for it never loads
// the library (relocating its 16 MB of tables costs more than a millisecond at every start).
// None when the library cannot be opened or lacks one of the functions.
const XraylibFunctions* xraylib();

}  // namespace korva
