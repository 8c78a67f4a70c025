// The engine run as the run driver makes it: each finished pass reported, then how the passes ended.
#pragma once
#include "crystal/structure_factor.h"
#include "engine/engine.h"
#include "report/pass_report.h"
#include "report/setup_report.h"
#include "run/run_state.h"
#include "textio/units.h"

namespace korva::testing {

// Runs the passes of d into d.aint and d.engine; the pass reports and the message of a run
// that ends early go to out.
inline void run_reported(RunState& d, StructureFactorCalculator& calculator, textio::OutputUnit& out,
                         int threads, EngineStats* stats = nullptr) {
  EngineOptions options;
  options.threads = threads;
  options.stats = stats;
  options.on_pass = [&](const PassReport& pass) {
    write_pass_report(PassReportContext{d.beam, d.sample, d.primary, d.scan, d.measured}, pass, out);
  };
  const EngineInputs in{d.cell, d.metric, d.beam, d.sample, d.primary, d.scan, d.ub};
  d.engine = run_engine(in, calculator, d.aint, options);
  d.primary.phirad = d.engine.phirad;
  switch (d.engine.outcome) {
    case EngineOutcome::Complete: break;
    case EngineOutcome::PrimaryUnreachable: write_outside_ewald_sphere(out); break;
    case EngineOutcome::BroadeningUndefined: write_broadening_undefined(out); break;
    case EngineOutcome::TooManyEvents: write_too_many_events(out); break;
    case EngineOutcome::Stopped: write_run_stopped(out); break;
  }
}

}  // namespace korva::testing
