// The run's last step before the final elapsed-time line: the event-count summary and the page.
#pragma once
#include "run/clocks.h"
#include "run/run_state.h"
#include "run/measured_scan_step.h"
#include "textio/units.h"

namespace korva {

// The summary (or the message that no page is drawn) on the print output, and the landscape
// page on unit 7 with the calculated and measured scans and the psi-lambda diagram, drawn with
// `threads` threads (0: hardware concurrency).
void summary_and_page(const RunState& d, const ScanFigures& figures, textio::UnitTable& units,
                      textio::OutputUnit& out, const Clocks& clocks, int threads);

}  // namespace korva
