// The computing entry: one call is one complete run for one input deck.
#pragma once
#include <atomic>
#include <functional>
#include <string>

#include "run/clocks.h"
#include "run/polarisation_option.h"
#include "run/search_limit.h"
#include "scans/measured_scan_choice.h"
#include "textio/units.h"

namespace korva {

struct EngineStats;
struct EngineProgress;
struct PassReport;
struct DeckModel;
struct intensity_data;
struct ScanFigures;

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
  // (older files of their names stay as they were). The run status is then 1.
  const std::atomic<bool>* stop = nullptr;
  // Called after the report of every finished pass, with what the pass found.
  std::function<void(const PassReport&)> on_pass;
  // Called once when the run ends (however it ends) with its state, and the scan figures
  // when the run got as far as the scan statistics.
  std::function<void(const intensity_data&, const ScanFigures*)> on_end;
};

// Runs the deck open on unit 15, writing the report on unit 16. dname2, calname and
// dname1 are 72-character texts, written by the run. Returns the run status `ios`
// (above 0: finished with an error).
int korva(textio::UnitTable& units, std::string& dname2, std::string& calname,
          std::string& dname1, const Clocks& clocks = Clocks::system(),
          const RunOptions& options = {});

// The same run for a deck already read: the report (unit 16) gets the banner, then what the
// reading found, then the rest of the run. The model is not changed, so it can be run again.
int run_deck_model(const DeckModel& model, textio::UnitTable& units, std::string& dname2,
                   std::string& calname, std::string& dname1, const Clocks& clocks = Clocks::system(),
                   const RunOptions& options = {});

}  // namespace korva
