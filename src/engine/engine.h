// The multiple-diffraction engine: all wavelength passes of a run.
#pragma once
#include "run/clocks.h"
#include "run/intensity_data.h"
#include "textio/units.h"

namespace korva {

struct EngineOptions {
  int threads = 0;  // threads of the scan accumulation; 0: hardware concurrency
};

// Phase 11: reference direction and PsiD, then every wavelength pass (search,
// intensities, event list, scan accumulation, pass report, elapsed-time line).
// Returns false when the run must end (too many listed events, or an undefined
// psi broadening / Bragg angle, whose message is written).
bool run_engine(intensity_data& d, textio::OutputUnit& out, const Clocks& clocks,
                const EngineOptions& options);

}  // namespace korva
