// The multiple-diffraction engine: all wavelength passes of a run.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "crystal/lattice.h"
#include "crystal/structure_factor.h"
#include "engine/azimuth_frame.h"
#include "engine/beam.h"
#include "engine/event_list.h"
#include "engine/primary.h"
#include "engine/psi_geometry.h"
#include "engine/psi_scan.h"
#include "engine/sample.h"
#include "engine/scan_profile.h"

namespace korva {

// Counts and wall times of the engine's stages (seconds), filled when asked for.
struct EngineStats {
  std::int64_t pairs = 0;        // event pairs found by the search, all passes
  std::int64_t events = 0;       // events in a 360 degree scan (nevents), all passes
  std::int64_t scan_events = 0;  // events added to the calculated scan
  std::int64_t steps = 0;        // steps of the calculated scan (nstep + 1)
  std::int64_t reflections = 0;  // structure factors computed
  std::int64_t representatives = 0;  // geometric sums computed (one per symmetry orbit met)
  // Stage times, summed over the threads (thread-seconds).
  double search_s = 0;           // enumeration and geometry (without structure factors)
  double structure_factor_s = 0;
  double intensity_s = 0;        // event intensities, event list and profile constants
  double scan_s = 0;             // profile accumulation
  double report_s = 0;           // time spent in the pass callback
};

// What the engine reads: the crystal and the experiment.
struct EngineInputs {
  const Cell& cell;
  const CellMetric& metric;
  const Beam& beam;
  const Sample& sample;
  const PrimaryReflection& primary;
  const PsiScan& scan;
  const std::optional<std::array<float, 9>>& ub;  // orientation matrix, when the deck has one
  const AzimuthChoice* azimuth = nullptr;  // reference, sense and offset of psi; null: the built-in rule
};

// Everything of one finished pass that its report shows.
struct PassReport {
  const PassSummary& summary;
  const PassConstants& constants;
  const PrimaryPass& primary_pass;
  const EventList& list;          // sorted by psi
  const ReferenceDirection& reference;
  float psid = 0;                 // degrees
  float phirad = 0;               // primary phase at the report, radians
};

// How far the engine is, for a progress display.
struct EngineProgress {
  int pass = 1, passes = 1;
  std::int64_t events = 0;  // events found so far in this pass (two per crossing pair)
  double search = 0;        // share of the index box searched, 0..1
  double scan = 0;          // share of the scan steps accumulated, 0..1
};

struct EngineOptions {
  int threads = 0;               // threads of every stage; 0: hardware concurrency
  EngineStats* stats = nullptr;  // counts and stage times of the run, when not null
  std::function<void(const PassReport&)> on_pass;  // called after every finished pass
  // Called often (after every row of the search, every slice of the scan) from the calling
  // thread; the receiver decides how often to show it.
  std::function<void(const EngineProgress&)> on_progress;
  // When set and it becomes true (from any thread), the pass under way ends at its next row of
  // the search or slice of the scan, and the engine returns Stopped with aint unchanged by it.
  const std::atomic<bool>* stop = nullptr;
  // Only find the strongest event within the scan's range (EngineResults::strongest): every
  // event in range gets its intensity, none is listed, added to a scan or reported.
  bool strongest_only = false;
  // When set, gets every event added to the calculated scan, in the order of the accumulation
  // (all passes), so that the scan can be summed again by another method.
  std::vector<ScanEvent>* scan_events = nullptr;
};

// How the passes ended.
enum class EngineOutcome {
  Complete,
  PrimaryUnreachable,   // no Bragg angle of the primary at a pass's wavelength
  BroadeningUndefined,  // sin((eta + divers)/2) above cos(theta) of the primary
  TooManyEvents,        // more than kMaxListed listed events in a pass
  Stopped               // stopped on request before the passes ended
};

// Results of the passes that later stages of the run use.
struct EngineResults {
  EngineOutcome outcome = EngineOutcome::Complete;
  std::int32_t npass = 0;            // passes begun
  float thetasum = 0;                // sum of the primary Bragg angles, degrees
  float icalcsum = 0;                // sum of the calculated primary intensities, counts/s
  ReferenceDirection reference;
  float psid = 0;                    // psi offset from the orientation matrix and the chosen offset, degrees
  float phirad = 0;                  // primary phase after the passes (folded to -pi..pi), radians
  std::int32_t ninrange1 = 0, nlisted1 = 0;  // counts of pass 1
  std::vector<PsiLambdaRow> psilam;  // psi-lambda table of pass 1
  std::int32_t nadded = 0;           // events added to the calculated scan
  float strongest = 0;               // strongest_only: the largest Isel in range, counts/s
  // strongest_only: the Isel a listing threshold must exceed for at most kMaxListed events in
  // range in every pass (0 when no pass has more), counts/s.
  float listing_floor = 0;
};

// Reference direction and PsiD, then every wavelength pass: search, intensities, event list,
// scan accumulation into aint (steps 0..nstep), the pass callback.
EngineResults run_engine(const EngineInputs& in, StructureFactorCalculator& calculator,
                         std::vector<float>& aint, const EngineOptions& options);

}  // namespace korva
