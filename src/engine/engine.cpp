// Multiple-diffraction engine (stub until built).
#include "engine/engine.h"

namespace korva {
bool run_engine(intensity_data&, textio::OutputUnit&, const Clocks&, const EngineOptions&) { return true; }
}  // namespace korva
