// The run's measured-scan steps: reading the scan and its scale before the passes, the scan
// statistics and the calculated-scan file after them.
#pragma once
#include <optional>
#include <string>

#include "crystal/structure_factor.h"
#include "run/clocks.h"
#include "run/run_state.h"
#include "run/scan_figures.h"
#include "run/korva.h"
#include "scans/reference_estimate.h"
#include "scans/scan_reading.h"
#include "scans/scan_source.h"
#include "scans/scan_statistics.h"
#include "textio/units.h"

namespace korva {

// Where a run reads and writes.
struct RunUnits {
  textio::UnitTable& table;
  textio::InputSource& deck;
  textio::OutputUnit& out;
};

// What the measured-scan readers take from the run: the run values, the constants of the
// reference estimate and the crystal routines (which use the calculator).
scans::ScanSetup scan_setup(const RunState& d);
scans::ReferenceConstants reference_constants(const RunState& d);
scans::CrystalFunctions crystal_functions(StructureFactorCalculator& calculator);

// With a measured-scan file: open it, read it with the reader of the radiation kind, its
// reference table and statistics, and take I0 from its references. Without references
// (or without a file): the scale from the incident intensity. Returns the statistics of the
// measured scan (none without a file) and what kind of file it is, or false in `ok` when the
// file cannot be opened.
struct MeasuredScanResult {
  bool ok = true;
  std::optional<scans::MeasuredStatistics> statistics;
  std::optional<scans::ScanContent> content;  // from the file's first bytes, when it was read
};
MeasuredScanResult read_measured_scan_and_scale(RunState& d, StructureFactorCalculator& calculator,
                                                RunUnits& u, const Clocks& clocks, const RunOptions& options);


// After the passes: the calculated scan completed with the primary intensity, with a measured
// scan the comparison, the calculated-scan statistics and the scan range.
ScanFigures scan_statistics_after_passes(RunState& d, const std::optional<scans::MeasuredStatistics>& measured,
                                  textio::OutputUnit& out, const Clocks& clocks);

// The calculated scan's text, one line per step, as the .cal file holds it.
std::string calculated_scan_text(const RunState& d);

// The calculated-scan file, one line per step (with the outputs in memory, only its place:
// the text is calculated_scan_text of the result). When it cannot be created or written: the
// file-not-opened message with the name, the error in d.status and false (the run ends).
bool write_calculated_scan(RunState& d, const std::string& calculated_name, textio::UnitTable& units,
                           textio::OutputUnit& out, const RunOptions& options);

}  // namespace korva
