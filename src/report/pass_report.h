// Report blocks of a wavelength pass: parameters, primary reflection, event lines, counts.
#pragma once
#include "engine/beam.h"
#include "engine/engine.h"
#include "engine/primary.h"
#include "engine/psi_scan.h"
#include "engine/sample.h"
#include "textio/units.h"

namespace korva {

// The measured primary intensity as the pass report shows it.
struct MeasuredPrimary {
  float pmeas = 0, pmeaserr = 0;  // counts per second
};

// Everything the report of one pass shows besides the pass itself.
struct PassReportContext {
  const Beam& beam;
  const Sample& sample;
  const PrimaryReflection& primary;
  const PsiScan& scan;
  MeasuredPrimary measured;
};

// Parameter block, primary block, the listed events within the psi range and the counts.
void write_pass_report(const PassReportContext& ctx, const PassReport& pass, textio::OutputUnit& out);
// The two empty lines that open a pass once its primary reflection is set up.
void write_pass_opening(textio::OutputUnit& out);
// A pass would list more than kMaxListed events.
void write_too_many_events(textio::OutputUnit& out);
// The run was stopped on request while the passes ran.
void write_run_stopped(textio::OutputUnit& out);
// The psi broadening of the primary cannot be formed.
void write_broadening_undefined(textio::OutputUnit& out);

}  // namespace korva
