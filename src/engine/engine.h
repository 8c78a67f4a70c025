// The multiple-diffraction engine: all wavelength passes of a run.
#pragma once
#include <cstdint>

#include "run/clocks.h"
#include "run/intensity_data.h"
#include "textio/units.h"

namespace korva {

// Counts and wall times of the engine's phases (seconds), filled when asked for.
struct EngineStats {
  std::int64_t pairs = 0;        // event pairs found by the search, all passes
  std::int64_t events = 0;       // events in a 360 degree scan (nevents), all passes
  std::int64_t scan_events = 0;  // events added to the calculated scan
  std::int64_t steps = 0;        // steps of the calculated scan (nstep + 1)
  std::int64_t reflections = 0;  // structure factors computed
  double search_s = 0;           // enumeration and geometry (without structure factors)
  double structure_factor_s = 0;
  double intensity_s = 0;        // event intensities, event list and profile constants
  double scan_s = 0;             // profile accumulation
  double report_s = 0;
};

struct EngineOptions {
  int threads = 0;               // threads of the scan accumulation; 0: hardware concurrency
  EngineStats* stats = nullptr;  // counts and phase times of the run, when not null
};

// Phase 11: reference direction and PsiD, then every wavelength pass (search,
// intensities, event list, scan accumulation, pass report, elapsed-time line).
// Returns false when the run must end (too many listed events, or an undefined
// psi broadening / Bragg angle, whose message is written).
bool run_engine(intensity_data& d, textio::OutputUnit& out, const Clocks& clocks,
                const EngineOptions& options);

}  // namespace korva
