// One simulated psi scan as data: the run driven with its files kept in memory unless asked.
#include "api/simulation.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include "engine/engine.h"
#include "run/clocks.h"
#include "run/deck.h"
#include "run/deck_model.h"
#include "run/intensity_data.h"
#include "run/korva.h"
#include "run/measured_scan_step.h"
#include "run/page_conversion.h"
#include "report/pass_report.h"
#include "report/run_report.h"
#include "textio/atomic_file.h"
#include "textio/read.h"
#include "textio/units.h"

namespace korva::api {

namespace {

constexpr std::size_t kNameWidth = 72;

// The report as text (written whole at the end of the run when it goes to a file).
class ReportSink : public textio::OutputUnit {
public:
  void put(std::string_view text) override { text_ += text; }
  std::string& text() { return text_; }

private:
  std::string text_;
};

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

// The message block that ends the report: its last lines after the last blank line.
std::string closing_message(const std::string& report) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    lines.emplace_back(textio::trim_right(std::string_view(report).substr(start, end - start)));
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::size_t first = lines.size();
  while (first > 0 && !lines[first - 1].empty()) --first;
  std::string message;
  for (std::size_t i = first; i < lines.size(); ++i) {
    const auto lead = lines[i].find_first_not_of(' ');
    if (!message.empty()) message += '\n';
    message += lines[i].substr(lead == std::string::npos ? lines[i].size() : lead);
  }
  return message;
}

// The scans and figures of the run's end state.
void take_end_state(Simulation& s, const intensity_data& d, const ScanFigures* f) {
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
  s.primary.psi_offset = d.engine.psid;
  s.primary.measured_primary = d.measured.pmeas;
  s.primary.measured_primary_error = d.measured.pmeaserr;
}

std::string resolved(const std::string& name72, const std::string& folder) {
  RunOptions o;
  o.deck_directory = folder;
  return resolve_deck_name(name72, o);
}

// The name as a message shows it: a NUL character as \0.
std::string printable(const std::string& name) {
  std::string shown;
  for (char c : name) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return shown;
}

// The file of a measured-scan name FILE[#SELECTOR].
std::string scans_file_of(const std::string& name) {
  const std::size_t hash = name.rfind('#');
  return hash == std::string::npos ? name : name.substr(0, hash);
}

// The files the run read: the deck, the measured scan (with and without what follows a '#').
std::vector<std::string> run_inputs(const Simulation& s, const textio::UnitTable& units) {
  std::vector<std::string> inputs = units.inputs();
  if (!s.measured_file.empty()) {
    inputs.push_back(s.measured_file);
    inputs.push_back(scans_file_of(s.measured_file));
  }
  return inputs;
}

// A late failure to write one of the run's files, at the end of its report.
void write_not_written(const std::string& path, const std::string& why, textio::OutputUnit& out) {
  out.put("\n\n     " + path + "\n cannot be written: " + why + "\n");
}

// The page and the calculated scan of a finished run written whole from memory, then the
// page's PDF and PNG (or, without a conversion, older ones of its name removed so that the
// files of a name never disagree). A file that cannot be written ends the run with an error.
void commit_run_files(Simulation& s, textio::UnitTable& units, const std::string& page, const std::string& calculated,
                      bool convert, const std::atomic<bool>* stop, textio::OutputUnit& report) {
  const std::vector<std::string> inputs = run_inputs(s, units);
  bool page_written = false;
  for (const std::string* path : {&page, &calculated}) {
    const std::string* text = path->empty() ? nullptr : units.memory_file(*path);
    if (text == nullptr) continue;
    if (path == &page && text->empty()) {
      // A run without graphical output (no event above the threshold) draws no page: the page
      // and pictures of an earlier run of that name go, so that no file disagrees with the
      // new calculated scan, and no empty page is left.
      textio::remove_plain_output(page);
      remove_page_conversions(page);
      continue;
    }
    const textio::FileWrite w = textio::write_file_whole(*path, *text, inputs);
    if (!w) {
      write_not_written(*path, w.why, report);
      s.status = Status::FinishedWithError;
      s.exit_code = 1;
      return;
    }
    if (path == &page) page_written = true;
  }
  s.page_file = page_written ? page : "";
  if (!calculated.empty() && units.memory_file(calculated) != nullptr) s.calculated_file = calculated;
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

  textio::UnitTable units;
  // The run's files are kept in memory and written whole once it has finished, so that a
  // failed, stopped or killed run leaves the older files as they were.
  units.keep_outputs_in_memory(o.write_files);
  if (!model.path().empty()) units.note_input(model.path());
  if (!o.report_path.empty()) {
    const textio::FileWrite can = textio::check_output_target(o.report_path, units.inputs());
    if (!can) throw Error("cannot open report '" + printable(o.report_path) + "': " + can.why);
  }
  auto sink = std::make_unique<ReportSink>();
  ReportSink& report = *sink;
  units.attach_output(16, std::move(sink));

  Simulation s;
  s.warnings = model.warnings();
  std::atomic<bool> stop_now{false};
  RunOptions run;
  run.threads = o.threads;
  run.deck_directory = model.folder();
  run.max_search_triples = o.max_search_triples;
  run.measured_scan = o.measured;
  if (o.progress || o.stop) {
    run.stop = &stop_now;
    run.on_progress = [&](const EngineProgress& p) {
      if (o.stop && o.stop->load()) stop_now = true;
      if (o.progress && !o.progress(Progress{p.pass, p.passes, p.events, p.search, p.scan})) stop_now = true;
    };
  }
  run.on_pass = [&](const PassReport& pass) {
    s.primary.bragg_angle.push_back(pass.primary_pass.theta_deg);
    s.primary.intensity.push_back(pass.primary_pass.Icalc);
    s.primary.events_in_turn.push_back(pass.summary.nevents);
    const PsiScan& scan = model.deck().state->scan;
    for (const EventRecord& r : pass.list.records)
      s.events.push_back(listed_event(r, pass.summary.pass, pass.constants.lam, event_in_scan(scan, r.psi_deg)));
  };
  std::string failure;  // the run's own account of an early end
  run.on_end = [&](const intensity_data& d, const ScanFigures* f) {
    take_end_state(s, d, f);
    failure = d.failure;
    if (d.engine.outcome == EngineOutcome::Stopped) s.status = Status::Stopped;
  };

  s.dname2 = textio::fixed_text("undefined", kNameWidth);
  s.calname = textio::fixed_text("undefined", kNameWidth);
  s.dname1.assign(kNameWidth, ' ');
  const int ios = run_deck_model(model.deck(), units, s.dname2, s.calname, s.dname1, clocks_of(o), run);

  s.exit_code = ios > 0 ? 1 : 0;
  if (s.status != Status::Stopped && ios > 0) s.status = Status::FinishedWithError;
  if (s.status == Status::Finished && o.stop != nullptr && o.stop->load()) {
    // Stopped after the last check of the run and before its files were written.
    write_run_stopped(report);
    s.status = Status::Stopped;
    s.exit_code = 1;
  }
  if (s.has_measured) s.measured_file = resolved(s.dname2, model.folder());
  const std::string page = resolved(s.dname1, model.folder());
  const std::string calculated = s.calname.substr(0, 9) != "undefined" ? resolved(s.calname, model.folder()) : "";
  if (s.status == Status::Finished && o.write_files)
    commit_run_files(s, units, page, calculated, o.convert_page, o.stop, report);
  if (!o.write_files) {
    if (const std::string* t = units.memory_file(page)) s.page_text = *t;
    if (const std::string* t = units.memory_file(calculated)) s.calculated_text = *t;
  }
  if (s.status != Status::Finished) s.message = failure.empty() ? closing_message(report.text()) : failure;
  if (!o.report_path.empty()) {
    const textio::FileWrite w = textio::write_file_whole(o.report_path, report.text(), run_inputs(s, units));
    if (!w) throw Error("cannot write report '" + printable(o.report_path) + "': " + w.why);
  }
  if (o.keep_report) s.report = std::move(report.text());
  return s;
}

}  // namespace korva::api
