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
#include "textio/file_anew.h"
#include "textio/read.h"
#include "textio/units.h"

namespace korva::api {

namespace {

constexpr std::size_t kNameWidth = 72;

// The report, to a file and kept as text, or only kept.
class ReportSink : public textio::OutputUnit {
public:
  ReportSink(std::ofstream* file, bool keep) : file_(file), keep_(keep) {}
  void put(std::string_view text) override {
    if (file_) file_->write(text.data(), static_cast<std::streamsize>(text.size()));
    if (keep_) text_ += text;
  }
  std::string& text() { return text_; }

private:
  std::ofstream* file_;
  bool keep_;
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

Event event_of(const EventRecord& r, int pass, double wavelength) {
  Event e;
  e.pass = pass;
  e.wavelength = wavelength;
  e.secondary = {static_cast<int>(r[0]), static_cast<int>(r[1]), static_cast<int>(r[2])};
  constexpr double kDegrees = 57.29577951308232;
  e.F_secondary = r[3];
  e.theta_secondary = r[4] * kDegrees;
  e.coupling = {static_cast<int>(r[5]), static_cast<int>(r[6]), static_cast<int>(r[7])};
  e.F_coupling = r[8];
  e.theta_coupling = r[9] * kDegrees;
  e.gain_integrated = r[10];
  e.loss_integrated = r[11];
  const float fwhm = r[15] > 0 ? r[15] : 1.0f;  // an event without width shows its integral
  e.gain = r[10] / fwhm;  // the report's division, in single precision
  e.loss = r[11] / fwhm;
  e.polarisation = r[12];
  e.absorption = 1 / r[13];
  e.direction = static_cast<int>(r[14]);
  e.width = r[15];
  e.beta = r[16];
  e.psi = r[17];
  e.phase_secondary = r[18];
  e.phase_coupling = r[19];
  e.extinction_code = static_cast<int>(r[25]);
  return e;
}

// The scans and figures of the run's end state.
void take_end_state(Simulation& s, const intensity_data& d, const ScanFigures* f) {
  const PsiScan& scan = d.scan;
  if (f != nullptr && scan.nstep >= 0 && d.aint.size() == static_cast<std::size_t>(scan.nstep) + 1) {
    s.psi.resize(d.aint.size());
    s.calculated.assign(d.aint.begin(), d.aint.end());
    s.measured.resize(d.aint.size());
    for (std::size_t i = 0; i < d.aint.size(); ++i) {
      s.psi[i] = scan.psi_of_step(static_cast<std::int32_t>(i));
      const float m = i < d.aintm.size() ? d.aintm[i] : kNoMeasurement;
      s.measured[i] = m == kNoMeasurement ? std::numeric_limits<double>::quiet_NaN() : m;
    }
    s.has_measured = d.havescan != 0;
    PrimaryFigures& p = s.primary;
    p.primary_scan_level = f->Iprimscan;
    p.calculated_max = f->Imaxcalc;
    p.calculated_min = f->Imincalc;
    p.measured_max = f->Imaxobs;
    p.measured_min = f->Iminobs;
    p.shift_steps = f->psishift;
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

}  // namespace

Simulation simulate(const Model& model, const SimulateOptions& o) {
  if (!(o.max_search_triples >= 1)) throw ValueError("the search limit must be 1 index triple or more");
  if (o.threads < 0) throw ValueError("the number of threads must be 0 (all cores) or more");

  textio::UnitTable units;
  if (!o.write_files) units.keep_outputs_in_memory();
  std::ofstream report_file;
  if (!o.report_path.empty()) {
    errno = 0;
    report_file = textio::open_anew(o.report_path);
    if (!report_file)
      throw Error("cannot open report '" + o.report_path + "': " + std::strerror(errno != 0 ? errno : EACCES));
  }
  auto sink = std::make_unique<ReportSink>(report_file.is_open() ? &report_file : nullptr, o.keep_report);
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
    for (const EventRecord& r : pass.list.records) {
      s.events.push_back(event_of(r, pass.summary.pass, pass.constants.lam));
      s.events.back().in_scan = scan.psia <= r[17] && r[17] <= scan.psie;
    }
  };
  run.on_end = [&](const intensity_data& d, const ScanFigures* f) {
    take_end_state(s, d, f);
    if (d.engine.outcome == EngineOutcome::Stopped) s.status = Status::Stopped;
  };

  s.dname2 = textio::fixed_text("undefined", kNameWidth);
  s.calname = textio::fixed_text("undefined", kNameWidth);
  s.dname1.assign(kNameWidth, ' ');
  const int ios = run_deck_model(model.deck(), units, s.dname2, s.calname, s.dname1, clocks_of(o), run);
  s.report = std::move(report.text());
  units.close(16);  // the sink goes with it
  report_file.close();
  units.close(7);  // the page, complete on disk before anything reads it

  s.exit_code = ios > 0 ? 1 : 0;
  if (s.status != Status::Stopped && ios > 0) s.status = Status::FinishedWithError;
  if (s.status != Status::Finished) s.message = closing_message(s.report);
  if (s.status == Status::Finished && o.write_files) {
    s.page_file = resolved(s.dname1, model.folder());
    if (s.calname.substr(0, 9) != "undefined") s.calculated_file = resolved(s.calname, model.folder());
    if (o.convert_page && !s.page_file.empty()) {
      const PageConversion c = convert_page(s.page_file);
      s.page_conversions = c.written;
      s.conversion_note = c.note;
    }
  }
  if (!o.write_files) {
    if (const std::string* t = units.memory_file(resolved(s.dname1, model.folder()))) s.page_text = *t;
    if (const std::string* t = units.memory_file(resolved(s.calname, model.folder()))) s.calculated_text = *t;
  }
  if (s.has_measured) s.measured_file = resolved(s.dname2, model.folder());
  return s;
}

}  // namespace korva::api
