// What one run gives back: its status, set-up, scans, passes, figures, files and timings.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "run/run_state.h"
#include "run/run_status.h"
#include "run/scan_figures.h"

namespace korva {

// One finished wavelength pass: its events and figures (what its report block shows).
struct PassResult {
  PassSummary summary;
  PassConstants constants;
  PrimaryPass primary_pass;
  EventList list;  // sorted by psi
  ReferenceDirection reference;
  float psid = 0;    // degrees
  float phirad = 0;  // primary phase at the report, radians
};

inline PassResult pass_result(const PassReport& r) {
  return {r.summary, r.constants, r.primary_pass, r.list, r.reference, r.psid, r.phirad};
}

// Monotonic seconds from the start of the run.
struct RunTimings {
  std::vector<double> passes;  // at the end of each pass
  double total = 0;            // at the end of the run
};

// The whole result of a run, however it ended: everything up to the end is in it.
struct RunResult {
  RunStatus status;  // finished, failed or stopped, with the diagnostics (warnings included)
  // The run's state at its end: the crystal set-up (cell, symmetry, atoms, tables, beam,
  // sample, scan, primary), the measured scan as read (measured_reading, with its raw
  // references) and on the grid (aintm), the calculated scan (aint), the passes' engine
  // results. Null only when the run had no print output to report to.
  std::shared_ptr<const RunState> state;
  std::vector<PassResult> passes;     // each finished pass: its events and figures
  std::optional<ScanFigures> figures;  // the scans' figures, once the scan statistics are made
  // Files as the deck (or the caller) names them, without trailing blanks: the page (empty
  // before item 2 was read), the measured scan and the calculated scan (none before the run
  // got to them; the measured scan empty when the deck names none).
  std::string page_name;
  std::optional<std::string> measured_scan;
  std::optional<std::string> calculated_scan;
  std::vector<std::string> inputs;  // the files the run read (no output may replace them)
  // With the outputs kept in memory: the report, and the page and calculated-scan texts at
  // their resolved paths (none when the run did not get to them).
  std::string report;
  std::optional<std::string> page_path, page_text;
  std::optional<std::string> calculated_path, calculated_text;
  RunTimings timings;

  RunEnd end() const { return status.end(); }
};

}  // namespace korva
