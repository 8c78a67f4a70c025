// One simulated psi scan as data: the run driven with its files kept in memory unless asked.
#include "api/simulation.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include "crystal/polarisation_channels.h"
#include "engine/engine.h"
#include "run/clocks.h"
#include "run/deck.h"
#include "run/instrument_azimuth.h"
#include "run/deck_model.h"
#include "run/run_state.h"
#include "run/korva.h"
#include "run/run_result.h"
#include "run/measured_scan_step.h"
#include "run/page_conversion.h"
#include "run/polarisation_option.h"
#include "report/pass_report.h"
#include "report/run_report.h"
#include "textio/atomic_file.h"
#include "textio/read.h"
#include "textio/units.h"

namespace korva::api {

namespace {

// Starts from the system's clocks and replaces only those the options set, so one can be fixed
// while the other stays real.
Clocks clocks_of(const SimulateOptions& o) {
  Clocks c = Clocks::system();
  if (o.calendar)
    c.calendar = [f = o.calendar] {
      const DateTime t = f();
      return CalendarTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
    };
  if (o.seconds) c.monotonic = o.seconds;
  return c;
}

// The event's channels from its Bragg angles (radians) and the pass's primary angle: the
// detour path in the event frame of crystal/polarisation.h.
void add_channels(Event& e, const EventRecord& r, double theta_primary, const PolarisationSetup& setup) {
  const EventBeams beams = event_beams(primary_beam(static_cast<float>(theta_primary)), r.theta_secondary_rad, r.theta_coupling_rad);
  const TransferMatrix m = detour_matrix(beams);
  const ChannelGains g = channel_gains(m);
  e.gain_sigma_sigma = g[0];
  e.gain_sigma_pi = g[1];
  e.gain_pi_sigma = g[2];
  e.gain_pi_pi = g[3];
  e.channel_sum = detected_intensity_mirror_mean(m, setup);
}

// The channels of every listed event of the run's passes, in the order simulation_of lists them.
void add_pass_channels(Simulation& s, const RunResult& r, const PolarisationSetup& setup) {
  std::size_t at = 0;
  for (const PassResult& pass : r.passes)
    for (const EventRecord& e : pass.list.records)
      if (at < s.events.size()) add_channels(s.events[at++], e, pass.primary_pass.theta, setup);
}

// The report's closing block of the channels: the set-up, then one line per listed event in
// the scan's range.
std::string channels_block(const Simulation& s, const PolarisationSetup& setup, bool table) {
  std::string t = "\n\n Polarisation set-up: " + setup_text(setup) + "\n";
  if (!table) return t;
  t += "\n Polarisation channels of the listed events: factors of the gain path, incident -> outgoing\n\n";
  t += " pass   H   K   L      PSI dir  sigma-sigma'  sigma-pi'  pi-sigma'  pi-pi'  set-up     p12\n";
  char line[200];
  for (const Event& e : s.events) {
    if (!e.in_scan) continue;
    std::snprintf(line, sizeof line, "%5d%4d%4d%4d%9.3f %s%14.5f%11.5f%11.5f%8.5f%8.5f%8.2f\n", e.wavelength_pass,
                  e.secondary[0], e.secondary[1], e.secondary[2], e.psi, e.direction <= 1 ? "i-o" : "o-i",
                  e.gain_sigma_sigma, e.gain_sigma_pi, e.gain_pi_sigma, e.gain_pi_pi, e.channel_sum, e.polarisation);
    t += line;
  }
  return t;
}

// The polarisation request of the options, checked against the deck's beam; ValueError when it
// cannot be read or used.
// `changed`: the run's beam differs from the deck's (a request of the deck's own ratio leaves it).
PolarisationRequest polarisation_request(const Model& model, const SimulateOptions& o, PolarisationSetup& setup,
                                         bool& changed) {
  std::string problem;
  const PolarisationRequest r = read_polarisation_request(o.polarisation, o.analyser, o.channel, problem);
  if (!problem.empty()) throw ValueError(problem);
  if (model.ok()) {
    Beam beam = model.deck().state->beam;
    if (!apply_polarisation(beam, r, problem)) throw ValueError(problem);
    setup = effective_setup(beam);
    changed = beam.polarisation.has_value();
  }
  return r;
}

// The file's orientation with the azimuth frame of its instrument and how it compares with the deck.
MeasuredOrientation measured_orientation_of(const RunState& d) {
  const scans::ScanOrientation& o = *d.measured_orientation;
  MeasuredOrientation m;
  const bool spec = o.source == scans::OrientationSource::SpecGeometry;
  m.source = spec ? "SPEC" : "NeXus";
  m.place = o.place;
  m.geometry = spec ? scans::geometry_name(o.geometry) : "";
  m.lattice = o.lattice;
  m.wavelength = o.wavelength;
  m.ub = o.ub;
  m.u = o.u;
  for (const scans::OrientationReflection& r : o.reflections) m.reflections.push_back({r.hkl, r.angles, r.wavelength});
  const InstrumentAzimuth frame = instrument_azimuth(o);
  m.reference = frame.reference;
  m.logged_psi = o.logged_azimuth;
  m.psi_sense = frame.sense;
  m.psi_offset = frame.offset;
  const Cell& c = d.cell;
  const scans::OrientationMismatch mismatch =
      scans::compare_with_deck(o, {c.a, c.b, c.c, c.alpha, c.beta, c.gamma}, d.beam.alam1);
  m.lattice_differs = mismatch.deck_lattice.has_value();
  m.wavelength_differs = mismatch.deck_wavelength.has_value();
  return m;
}

// The scans and figures of the run's end state.
void take_end_state(Simulation& s, const RunState& d, const ScanFigures* f) {
  const PsiScan& scan = d.scan;
  if (f != nullptr && scan.nstep >= 0 && d.aint.size() == static_cast<std::size_t>(scan.nstep) + 1) {
    s.psi.resize(d.aint.size());
    s.steps_per_degree = scan.zsw;
    s.calculated.assign(d.aint.begin(), d.aint.end());
    s.measured.resize(d.aint.size());
    for (std::size_t i = 0; i < d.aint.size(); ++i) {
      s.psi[i] = scan.psi_of_step(static_cast<std::int32_t>(i));
      const float m = i < d.aintm.size() ? d.aintm[i] : kNoMeasurement;
      s.measured[i] = m == kNoMeasurement ? std::numeric_limits<double>::quiet_NaN() : m;
    }
    s.has_measured = d.havescan != 0;
    s.measured_background_subtracted = d.subtracted_background;
    if (!d.exposure.empty()) {
      s.measured_exposure.assign(d.aint.size(), 0.0);
      for (std::size_t i = 0; i < d.aint.size() && i < d.exposure.size(); ++i) s.measured_exposure[i] = d.exposure[i];
      s.measured_exposure_source = d.exposure_source;
    }
    PrimaryFigures& p = s.primary;
    p.primary_scan_level = f->Iprimscan;
    p.calculated_max = f->Imaxcalc;
    p.calculated_min = f->Imincalc;
    p.measured_max = f->Imaxobs;
    p.measured_min = f->Iminobs;
    p.shift_steps = f->psishift;
  }
  if (d.scanned_reflection) {
    const auto& h = *d.scanned_reflection;
    s.measured_reflection = std::array<int, 3>{h[0], h[1], h[2]};
  }
  if (d.measured_orientation) s.measured_orientation = measured_orientation_of(d);
  s.primary.psi_offset = d.engine.psid;
  s.reference = d.azimuth.reference;
  s.psi_sense = d.azimuth.sense;
  s.psi_offset = d.azimuth.offset;
  s.frame_source =
      frame_source_name(d.azimuth, d.azimuth_from_file && d.measured_orientation ? &*d.measured_orientation : nullptr);
  s.primary.measured_primary = d.measured.pmeas;
  s.primary.measured_primary_error = d.measured.pmeaserr;
}

// The name as a message shows it: a NUL character as \0.
std::string printable(const std::string& name) {
  std::string shown;
  for (char c : name) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return shown;
}

// A diagnostic found after the run: kept, and its text added to the message.
void add_diagnostic(Simulation& s, Diagnostic d) {
  if (!d.warning) s.message += (s.message.empty() ? "" : "\n") + d.text;
  s.diagnostics.push_back(std::move(d));
}

Status status_of(RunEnd end) {
  switch (end) {
    case RunEnd::Finished: return Status::Finished;
    case RunEnd::Failed: return Status::FinishedWithError;
    case RunEnd::Stopped: return Status::Stopped;
  }
  return Status::FinishedWithError;
}

// The events and figures of the passes: each pass's listed events, those within the psi range
// marked as the report's event lines.
void take_passes(Simulation& s, const RunResult& r) {
  const PsiScan& scan = r.state->scan;
  for (const PassResult& pass : r.passes) {
    s.primary.bragg_angle.push_back(pass.primary_pass.theta_deg);
    s.primary.intensity.push_back(pass.primary_pass.Icalc);
    s.primary.events_in_turn.push_back(pass.summary.nevents);
    for (const EventRecord& e : pass.list.records)
      s.events.push_back(listed_event(e, pass.summary.pass, pass.constants.lam, event_in_scan(scan, e.psi_deg)));
  }
}

// The simulation as the run's result shows it.
Simulation simulation_of(RunResult& r) {
  Simulation s;
  s.status = status_of(r.end());
  s.diagnostics = diagnostics_of(r.status);
  s.message = r.status.message();
  s.warnings = r.status.warnings();
  take_passes(s, r);
  take_end_state(s, *r.state, r.figures ? &*r.figures : nullptr);
  s.page_name = r.page_name;
  s.measured_scan = r.measured_scan.value_or("");
  s.calculated_scan = r.calculated_scan.value_or("");
  s.report = std::move(r.report);
  return s;
}

// A late failure to write one of the run's files, at the end of its report.
void write_not_written(const std::string& path, const std::string& why, textio::OutputUnit& out) {
  out.put("\n\n     " + path + "\n cannot be written: " + why + "\n");
}

// The page and the calculated scan of a finished run written whole from memory, then the
// page's PDF and PNG (or, without a conversion, older ones of its name removed so that the
// files of a name never disagree). A file that cannot be written ends the run with an error.
void commit_run_files(Simulation& s, const RunResult& r, bool convert, const std::atomic<bool>* stop) {
  struct Output {
    const std::optional<std::string>& path;
    const std::optional<std::string>& text;
  };
  const std::string page = r.page_path.value_or("");
  bool page_written = false;
  for (const Output& o : {Output{r.page_path, r.page_text}, Output{r.calculated_path, r.calculated_text}}) {
    if (!o.path || o.path->empty() || !o.text) continue;
    const bool is_page = &o.path == &r.page_path;
    if (is_page && o.text->empty()) {
      // A run without graphical output (no event above the threshold) draws no page: the page
      // and pictures of an earlier run of that name go, so that no file disagrees with the
      // new calculated scan, and no empty page is left.
      textio::remove_plain_output(page);
      remove_page_conversions(page);
      continue;
    }
    const textio::FileWrite w = textio::write_file_whole(*o.path, *o.text, r.inputs);
    if (!w) {
      textio::StringOutput lines;
      write_not_written(*o.path, w.why, lines);
      s.report += lines.text();
      s.status = Status::FinishedWithError;
      add_diagnostic(s, Diagnostic{std::string(code_name(DiagnosticCode::FileNotWritten)), 0, 0,
                                   *o.path + "\ncannot be written: " + w.why, false});
      return;
    }
    if (is_page) page_written = true;
  }
  s.page_file = page_written ? page : "";
  if (r.calculated_path && r.calculated_text) s.calculated_file = *r.calculated_path;
  if (!page_written) return;
  if (!convert) {
    remove_page_conversions(page);
    return;
  }
  const PageConversion c = convert_page(page, std::chrono::seconds(60), stop);
  s.page_conversions = c.written;
  s.conversion_note = c.note;
}

}  // namespace

Simulation simulate(const Model& model, const SimulateOptions& o) {
  if (!(o.max_search_triples >= 1) || !std::isfinite(o.max_search_triples))
    throw ValueError("the search limit must be a finite number of 1 index triple or more");
  if (o.threads < 0 || o.threads > kMaxThreads)
    throw ValueError("the number of threads must be 0 (all cores) to " + std::to_string(kMaxThreads) + ", not " +
                     std::to_string(o.threads));
  if (o.measured.find('\0') != std::string::npos)
    throw ValueError("the measured scan's name '" + printable(o.measured) + "' holds a NUL character");

  // The run's files are kept in memory and written whole once it has finished, so that a
  // failed, stopped or killed run leaves the older files as they were.
  if (!o.report_path.empty()) {
    std::vector<std::string> deck;
    if (!model.path().empty()) deck.push_back(model.path());
    const textio::FileWrite can = textio::check_output_target(o.report_path, deck);
    if (!can) throw Error("cannot open report '" + printable(o.report_path) + "': " + can.why);
  }

  std::atomic<bool> stop_now{false};
  RunOptions run;
  run.threads = o.threads;
  run.deck_directory = model.folder();
  run.max_search_triples = o.max_search_triples;
  run.measured_scan = o.measured;
  PolarisationSetup setup;
  bool setup_changed = false;
  run.polarisation = polarisation_request(model, o, setup, setup_changed);
  if (o.progress || o.stop) {
    run.stop = &stop_now;
    run.on_progress = [&](const EngineProgress& p) {
      if (o.stop && o.stop->load()) stop_now = true;
      if (o.progress && !o.progress(Progress{p.pass, p.passes, p.events, p.search, p.scan})) stop_now = true;
    };
  }
  RunResult r = run_in_memory(model.deck(), MemoryOutputs{model.path(), o.write_files}, clocks_of(o), run);
  Simulation s = simulation_of(r);
  add_pass_channels(s, r, setup);
  if (s.status == Status::Finished && o.stop != nullptr && o.stop->load()) {
    // Stopped after the last check of the run and before its files were written.
    textio::StringOutput lines;
    write_run_stopped(lines);
    s.report += lines.text();
    s.status = Status::Stopped;
    add_diagnostic(s, Diagnostic{std::string(code_name(DiagnosticCode::Stopped)), 0, 0, "the run was stopped", false});
  }
  if (s.status == Status::Finished && (o.channels || setup_changed)) s.report += channels_block(s, setup, o.channels);
  if (s.has_measured && r.measured_scan) s.measured_file = resolve_deck_name(*r.measured_scan, run);
  if (s.status == Status::Finished && o.write_files) commit_run_files(s, r, o.convert_page, o.stop);
  if (!o.write_files) {
    if (r.page_text) s.page_text = *r.page_text;
    if (r.calculated_text) s.calculated_text = *r.calculated_text;
  }
  if (!o.report_path.empty()) {
    const textio::FileWrite w = textio::write_file_whole(o.report_path, s.report, r.inputs);
    if (!w) throw Error("cannot write report '" + printable(o.report_path) + "': " + w.why);
  }
  if (!o.keep_report) s.report.clear();
  return s;
}

}  // namespace korva::api
