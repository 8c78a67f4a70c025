// The computing entry: one call is one complete run for one input deck.
#pragma once
#include <atomic>
#include <functional>
#include <string>

#include "run/clocks.h"
#include "run/polarisation_option.h"
#include "run/run_result.h"
#include "run/search_limit.h"
#include "scans/measured_scan_choice.h"
#include "textio/units.h"

namespace korva {

struct EngineStats;
struct EngineProgress;
struct PassReport;
struct DeckModel;

struct RunOptions {
  int threads = 0;               // threads of the scan accumulation; 0: hardware concurrency
  std::string deck_directory;    // relative file names of the deck are resolved against it
  EngineStats* engine_stats = nullptr;  // counts and stage times of the engine, when not null
  double max_search_triples = kDefaultMaxSearchTriples;  // index triples an event search may go through
  bool stop_after_scan_arrays = false;  // read the deck and size the scan arrays only (checks)
  std::string measured_scan;  // FILE[#SELECTOR] that replaces the deck's measured-scan name, when not empty
  scans::MeasuredScanChoice measured_columns;  // psi axis, counter, monitor, time of a SPEC or NeXus scan
  PolarisationRequest polarisation;  // incident polarisation, analyser or channel in place of the deck's
  // Called often while the passes run (from the calling thread); for a progress display.
  std::function<void(const EngineProgress&)> on_progress;
  // When set and it becomes true (from any thread), the passes end at their next check; the
  // report says the run was stopped, and neither the page nor the calculated scan is written
  // (older files of their names stay as they were). The run then ends Stopped.
  const std::atomic<bool>* stop = nullptr;
  // Called after the report of every finished pass, with what the pass found.
  std::function<void(const PassReport&)> on_pass;
};

// Runs the deck open on unit 15, writing the report on unit 16 and the page and calculated
// scan as the deck names them (through the table, on disk or in memory as it is set up).
// Without unit 16 the result's status is an error and it holds nothing else.
RunResult korva(textio::UnitTable& units, const Clocks& clocks = Clocks::system(), const RunOptions& options = {});

// The same run for a deck already read: the report (unit 16) gets the banner, then what the
// reading found, then the rest of the run. The model is not changed, so it can be run again.
RunResult run_deck_model(const DeckModel& model, textio::UnitTable& units, const Clocks& clocks = Clocks::system(),
                         const RunOptions& options = {});

// Where a run in memory may write: no file is touched; the result holds the report, the page
// and the calculated scan as texts.
struct MemoryOutputs {
  std::string deck_path;       // the deck's file, which no output may replace
  bool check_targets = false;  // open the page and the calculated scan only where they could be written
};

// The run of a deck already read, with every output kept in memory.
RunResult run_in_memory(const DeckModel& model, const MemoryOutputs& outputs, const Clocks& clocks = Clocks::system(),
                        const RunOptions& options = {});

}  // namespace korva
