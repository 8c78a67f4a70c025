// The run driver: one call is one complete run for one input deck.
#include "run/korva.h"

#include <algorithm>
#include <limits>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>

#include "crystal/absorption.h"
#include "crystal/scattering.h"
#include "crystal/structure_factor.h"
#include "engine/engine.h"
#include "report/azimuth_report.h"
#include "report/physics_report.h"
#include "report/crystal_report.h"
#include "report/pass_report.h"
#include "report/run_report.h"
#include "report/setup_report.h"
#include "engine/event_search.h"
#include "run/deck.h"
#include "run/deck_model.h"
#include "run/deck_values.h"
#include "run/run_state.h"
#include "run/measured_scan_step.h"
#include "run/run_result.h"
#include "run/plot_step.h"
#include "run/radiation.h"
#include "run/run_failure.h"
#include "run/xraylib_option.h"
#include "engine/psi_scan.h"
#include "run/time_lines.h"
#include "scans/scan_source.h"
#include "textio/read.h"
#include "textio/units.h"
#include "textio/write.h"

namespace korva {

namespace {

constexpr std::size_t kNameWidth = 72;
// Most scan steps the scan arrays are sized for; more are reported like a failed
// allocation.
constexpr double kMaxSteps = 1.0e8;

// A number as a message shows it.
std::string number_text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// "<deck>, line N (what)" for deck item `item`.
std::string item_place(const RunState& d, const DeckModel& m, int item, std::string_view what) {
  return deck_place(d, m.trail.item_end(item), what);
}

// A run stopped from outside: the report says so, the status is Stopped.
bool end_stopped_run(RunState& d, textio::OutputUnit& out) {
  write_run_stopped(out);
  d.status.fail({DiagnosticCode::Stopped, 0, 0, "the run was stopped"});
  return false;
}

// The longest wavelength of the passes (Angstrom).
float longest_wavelength(const Beam& beam) {
  return beam.passes() == 2 ? std::max(beam.alam1, beam.alam2) : beam.alam1;
}

// Where a wavelength that cannot reach the primary reflection comes from, and what it would take.
std::string unreachable_detail(const RunState& d, const DeckModel& m, float lam) {
  const PrimaryReflection& p = d.primary;
  const double two_d = 1.0 / std::max(double(p.stlprim), 1e-30);  // 2 d = 1 / (sin(theta)/lambda)
  return item_place(d, m, 4, "radiation") + ": the wavelength " + number_text(lam) + " Angstrom is longer than 2 d = " +
         number_text(two_d) + " Angstrom of the primary reflection " + std::to_string(p.h) + " " + std::to_string(p.k) +
         " " + std::to_string(p.l) + " (line " + std::to_string(m.trail.item_end(10)) +
         "); expected: a wavelength of at most " + number_text(two_d) + " Angstrom";
}

// aint (0) and aintm (1.0E20) over steps 0..nstep (the reading refuses a psi range that ends
// before it starts).
bool size_scan_arrays(RunState& d, const DeckModel& m, textio::OutputUnit& out) {
  PsiScan& scan = d.scan;
  const float steps = (scan.psie - scan.psia) * scan.zsw;
  bool sized = std::isfinite(steps) && std::round(steps) <= kMaxSteps;
  if (sized) {
    scan.nstep = nearest_int_saturated(steps);
    const std::size_t size = scan.nstep >= 0 ? static_cast<std::size_t>(scan.nstep) + 1 : 0;
    try {
      d.aint.assign(size, 0.0f);
      d.aintm.assign(size, kNoMeasurement);
    } catch (const std::bad_alloc&) {
      sized = false;
    }
  }
  if (sized) return true;
  return end_run_with(d, out, {DiagnosticCode::CrystalArrays, 6, m.trail.item_end(6)},
                      [](textio::OutputUnit& o) { write_scan_arrays_failed(o); },
                      item_place(d, m, 6, "scan") + ": (psie - psia) * zsw = " + number_text(steps) +
                          " steps; expected: at most " + number_text(kMaxSteps) + " steps");
}

// The name left-aligned in place (leading blanks removed, blanks appended).
void left_align(std::string& name) {
  const auto first = name.find_first_not_of(' ');
  const std::size_t width = name.size();
  name = first == std::string::npos ? std::string() : name.substr(first);
  name.resize(width, ' ');
}

// A selector as part of a file name: letters, digits, '-' and '.' kept, other runs of
// characters one '_'.
std::string selector_tag(std::string_view selector) {
  std::string tag;
  for (char c : selector) {
    const bool keep = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
    if (keep) tag += c;
    else if (!tag.empty() && tag.back() != '_') tag += '_';
  }
  while (!tag.empty() && tag.back() == '_') tag.pop_back();
  return tag;
}

// The calculated-scan name beside a SPEC or NeXus file (or a name with a selector): the file's
// extension replaced by "_<scan>.cal" (the scan or path the selector names); none for the older
// formats. `read` is the file's content as the run read it, if it did.
std::optional<std::string> selected_scan_cal_name(const RunState& d, const RunOptions& options,
                                                  std::optional<scans::ScanContent> read) {
  const scans::ScanName resolved = scans::split_scan_name(resolve_deck_name(d.measured_scan, options));
  const scans::ScanContent content = read ? *read : scans::sniff_scan_file(resolved.file);
  if (resolved.selector.empty() && content == scans::ScanContent::Other) return std::nullopt;
  std::string file(textio::trim_right(d.measured_scan));
  file = file.substr(file.find_first_not_of(' '));
  if (!resolved.selector.empty()) file.resize(file.size() - resolved.selector.size() - 1);
  const std::size_t slash = file.rfind('/');
  const std::size_t dot = file.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) file.resize(dot);
  const std::string tag = selector_tag(resolved.selector.substr(0, resolved.selector.find(',')));
  std::string name = file + (tag.empty() ? "" : "_" + tag) + ".cal";
  if (name.size() < kNameWidth) name.resize(kNameWidth, ' ');
  return name;
}

// The name blank-padded to the 72 characters of a name item; a longer name is kept whole (cut,
// it would name another file).
std::string padded(std::string name) {
  if (name.size() < kNameWidth) name.resize(kNameWidth, ' ');
  return name;
}

// Whether the measured scan lies in the deck's folder (where the run writes its files).
bool measured_scan_in_deck_folder(const RunState& d, const RunOptions& options) {
  namespace fs = std::filesystem;
  const fs::path scan(scans::split_scan_name(resolve_deck_name(d.measured_scan, options)).file);
  const fs::path deck_folder = options.deck_directory.empty() ? fs::path(".") : fs::path(options.deck_directory);
  const fs::path scan_folder = scan.has_parent_path() ? scan.parent_path() : fs::path(".");
  std::error_code ec;
  const bool same = fs::equivalent(scan_folder, deck_folder, ec);
  return ec ? scan_folder.lexically_normal() == deck_folder.lexically_normal() : same;
}

// The name in the page's folder: the calculated scan of a measured scan of another folder is
// written beside the page (no output lands in the measured scan's folder unasked).
std::string beside_page(const std::string& name, const std::string& page_name) {
  const std::string bare(textio::trim_right(name));
  std::string page(textio::trim_right(page_name));
  page.erase(0, std::min(page.size(), page.find_first_not_of(' ')));
  const std::size_t cut = page.rfind('/');
  const std::string file = bare.substr(bare.rfind('/') == std::string::npos ? 0 : bare.rfind('/') + 1);
  return padded((cut == std::string::npos ? "" : page.substr(0, cut + 1)) + file);
}

// The calculated-scan name: beside the PostScript page without a measured scan, otherwise the
// measured scan's name with its extension replaced by ".cal", in the page's folder when the
// measured scan lies in another folder than the deck.
std::string calculated_scan_name(RunState& d, const RunOptions& options,
                                 std::optional<scans::ScanContent> read) {
  const bool page_base = textio::trim_right(d.measured_scan).empty();
  const bool elsewhere = !page_base && !measured_scan_in_deck_folder(d, options);
  if (!page_base)
    if (auto name = selected_scan_cal_name(d, options, read)) return elsewhere ? beside_page(*name, d.page_name) : *name;
  std::string& base = page_base ? d.page_name : d.measured_scan;
  const std::size_t cut = page_base ? 3 : 4;  // "ps" or "dat" and its point
  left_align(base);
  const std::size_t n = textio::trim_right(base).size();
  const std::string name = padded(base.substr(0, n > cut ? n - cut : 0) + ".cal");
  return elsewhere ? beside_page(name, d.page_name) : name;
}

// Density, linear absorption coefficient, the sphere-absorption warning and, where every
// table has dispersion, the coefficient from Im F(000) (from xraylib when the deck asks).
// False (after the message) when the run must end.
bool absorption_step(RunState& d, StructureFactorCalculator& calculator, textio::OutputUnit& out) {
  const LinearAbsorption absorption = linear_absorption(d.tables, d.beam.alam1, d.metric.vol);
  write_absorption_gaps(absorption, out);
  Sample& sample = d.sample;
  sample.mu = absorption.mu;
  sample.density = absorption.density;
  sample.muer = sample.mu * sample.rkugel_cm;
  write_density_and_absorption(sample.density, sample.mu, out);
  if (sample.muer > 31.5f) write_absorption_warning(out);
  if (d.xraylib_dispersion) return apply_xraylib_absorption(d, out);
  if (dispersion_absent(d.tables)) return true;
  sample.mu = dispersion_absorption(d.beam.relam, calculator.compute(0, 0, 0, 0.0f).imaginary);
  sample.muer = sample.mu * sample.rkugel_cm;
  write_dispersion_absorption(sample.mu, out);
  return true;
}

// The measured intensity of the primary as a pass shows it: for a tube, the K-alpha1 share
// in the first pass and the K-alpha2 share of that in the second.
MeasuredPrimary measured_share(MeasuredPrimary m, int radkind, int pass) {
  if (radkind != 0) return m;
  const float share = pass == 1 ? 2.0f / 3.0f : 0.5f;
  m.pmeas *= share;
  m.pmeaserr *= share;
  return m;
}

// drumin of a deck with the word relative: its fraction of the strongest event within the psi
// range, found by a search of every pass that lists nothing and adds nothing to the scan.
// False when the search was stopped.
bool set_relative_threshold(RunState& d, StructureFactorCalculator& calculator, textio::OutputUnit& out,
                            const RunOptions& options) {
  PsiScan probe = d.scan;
  probe.drumin = std::numeric_limits<float>::min();  // every event in range gets its intensity
  probe.dru001 = 0;
  const EngineInputs in{d.cell, d.metric, d.beam, d.sample, d.primary, probe, d.ub, &d.azimuth};
  EngineOptions o;
  o.threads = options.threads;
  o.on_progress = options.on_progress;
  o.stop = options.stop;
  o.strongest_only = true;
  std::vector<float> no_scan;
  const EngineResults r = run_engine(in, calculator, no_scan, o);
  if (r.outcome == EngineOutcome::Stopped) {
    d.engine.outcome = EngineOutcome::Stopped;
    return end_stopped_run(d, out);
  }
  // Without an event in range nothing is listed; the scan still takes what reaches into it.
  // The list of a pass holds at most kMaxListed events: the threshold is raised above the rest.
  const float relative = *d.drumin_fraction * r.strongest;
  const float floor = r.listing_floor > 0 ? std::nextafter(r.listing_floor, std::numeric_limits<float>::max()) : 0.0f;
  d.scan.drumin = r.strongest > 0 ? std::max(relative, floor) : std::numeric_limits<float>::max();
  d.scan.dru001 = 0.01f * d.scan.drumin;
  write_relative_threshold(*d.drumin_fraction, r.strongest, r.strongest > 0 ? d.scan.drumin : 0.0f,
                           floor > relative, out);
  return true;
}

// The wavelength passes, each reported as it ends. False when the run must end.
bool run_passes(RunState& d, const DeckModel& m, StructureFactorCalculator& calculator,
                textio::OutputUnit& out, const Clocks& clocks, const RunOptions& options) {
  if (d.drumin_fraction && !set_relative_threshold(d, calculator, out, options)) return false;
  if (d.azimuth.given()) write_azimuth_frame(d.azimuth, d.ub.has_value(), out);
  const EngineInputs in{d.cell, d.metric, d.beam, d.sample, d.primary, d.scan, d.ub, &d.azimuth};
  EngineOptions engine_options;
  engine_options.threads = options.threads;
  engine_options.stats = options.engine_stats;
  engine_options.on_progress = options.on_progress;
  engine_options.stop = options.stop;
  engine_options.on_pass = [&](const PassReport& pass) {
    d.measured = measured_share(d.measured, d.beam.radkind, pass.summary.pass);
    write_pass_report(PassReportContext{d.beam, d.sample, d.primary, d.scan, d.measured}, pass, out);
    write_time_lines(d.time_lines, out, clocks);
    if (options.on_pass) options.on_pass(pass);
  };
  d.engine = run_engine(in, calculator, d.aint, engine_options);
  d.primary.phirad = d.engine.phirad;
  switch (d.engine.outcome) {
    case EngineOutcome::Complete: return true;
    case EngineOutcome::PrimaryUnreachable:
      return end_run_with(d, out, {DiagnosticCode::PrimaryUnreachable, 4, m.trail.item_end(4)},
                          [](textio::OutputUnit& o) { write_outside_ewald_sphere(o); },
                          unreachable_detail(d, m, longest_wavelength(d.beam)));
    case EngineOutcome::BroadeningUndefined:
      return end_run_with(d, out, {DiagnosticCode::BroadeningUndefined, 5, m.trail.item_end(5)},
                          [](textio::OutputUnit& o) { write_broadening_undefined(o); },
                          item_place(d, m, 5, "beam and mosaic") + ": eta = " + number_text(d.sample.eta) +
                              ", divers = " + number_text(d.beam.divers) + "; expected: smaller values");
    case EngineOutcome::TooManyEvents:
      return end_run_with(d, out, {DiagnosticCode::TooManyEvents, 6, m.trail.item_end(6)},
                          [](textio::OutputUnit& o) { write_too_many_events(o); },
                          item_place(d, m, 6, "scan") + ": drumin = " + number_text(d.scan.drumin) +
                              " counts/s lists more than 600 events in a pass; expected: a larger drumin");
    case EngineOutcome::Stopped:
      return end_stopped_run(d, out);
  }
  return false;
}

// False (after the message and the error) when the search at the shortest wavelength would go
// through more index triples than the run allows.
bool search_size_accepted(RunState& d, textio::OutputUnit& out, const RunOptions& options) {
  const float lam = shortest_wavelength(d.beam);
  const IndexBox box = index_box(d.cell, lam);
  if (box.triples() <= options.max_search_triples) return true;
  return end_run_with(d, out, {DiagnosticCode::SearchTooLarge, 3, 0}, [&](textio::OutputUnit& o) {
    write_search_too_large(box.triples(), box.hmax, box.kmax, box.lmax, lam, options.max_search_triples, o);
  });
}

// The structure-factor calculator of the crystal; none (after the message) when its work
// space cannot be had.
std::unique_ptr<StructureFactorCalculator> make_calculator(RunState& d, textio::OutputUnit& out) {
  try {
    return std::make_unique<StructureFactorCalculator>(d.symmetry, d.atoms, d.tables);
  } catch (const std::bad_alloc&) {
    end_run_with(d, out, {DiagnosticCode::CrystalArrays, 0, 0}, [](textio::OutputUnit& o) { write_atom_arrays_failed(o); });
    return nullptr;
  }
}

// A measured scan named outside the deck replaces the deck's: a relative name is taken from
// the current folder (made absolute, so that the deck's folder does not move it).
void use_measured_scan_option(RunState& d, const RunOptions& options) {
  if (options.measured_scan.empty()) return;
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(options.measured_scan, ec);
  d.measured_scan = ec ? options.measured_scan : p.string();
  if (d.measured_scan.size() < kNameWidth) d.measured_scan.resize(kNameWidth, ' ');
  d.havescan = 1;
}

// The page of a stopped run is not written: an older page of its name stays as it was.
void remove_page_of_stopped_run(textio::UnitTable& units) { units.discard(7); }

// A file name of the run without its trailing blanks.
std::string name_text(std::string_view name) { return std::string(textio::trim_right(name)); }

// What reading the deck found, written where the reading was; the page unit is opened after
// the page name as the reading met it. False when the run ends there.
bool write_deck_reading(const DeckModel& m, RunState& d, RunUnits& u, RunResult& r, const RunOptions& options) {
  u.out.put(m.trail.before_page());
  if (m.page_name_read) r.page_name = name_text(d.page_name);
  if (!m.trail.has_page_name()) return false;
  if (!open_postscript_unit(d, u.table, u.out, options)) return false;
  u.out.put(m.trail.after_page());
  if (!m.items_1_to_10) return false;
  if (m.items_11_12) use_measured_scan_option(d, options);
  r.measured_scan = name_text(d.measured_scan);
  return m.items_11_12;
}

// The primary reflection set up; the run ends (after the message) when the wavelength cannot
// reach it.
bool primary_step(RunState& d, const DeckModel& m, StructureFactorCalculator& calculator,
                  textio::OutputUnit& out) {
  textio::StringOutput setup;
  const bool reached = primary_setup(d, calculator, setup);
  if (!reached)
    return end_run(d, out, {DiagnosticCode::PrimaryUnreachable, 4, m.trail.item_end(4)}, setup.text(),
                   unreachable_detail(d, m, d.beam.alam1));
  out.put(setup.text());
  return true;
}

// One run of a deck read before; returns at the first early exit, true when the run is complete.
bool run_phases(const DeckModel& m, RunState& d, RunUnits& u, RunResult& r, const Clocks& clocks,
                const RunOptions& options) {
  write_banner(u.out);
  write_time_lines(d.time_lines, u.out, clocks);
  if (!write_deck_reading(m, d, u, r, options)) return false;
  if (!search_size_accepted(d, u.out, options)) return false;

  if (!size_scan_arrays(d, m, u.out)) return false;
  if (options.stop_after_scan_arrays) return true;
  const auto calculator = make_calculator(d, u.out);
  if (!calculator) return false;
  if (!primary_step(d, m, *calculator, u.out)) return false;

  write_lattice_block(d.cell, d.metric, u.out);
  d.f000 = fill_scattering_curves(d.tables);
  write_scattering_block(d.tables, d.f000, u.out);
  write_atom_block(d.atoms, d.tables, d.metric, u.out);
  if (!absorption_step(d, *calculator, u.out)) return false;
  const MeasuredScanResult measured = read_measured_scan_and_scale(d, *calculator, u, clocks, options);
  if (!measured.ok) return false;

  if (!run_passes(d, m, *calculator, u.out, clocks, options)) {
    if (d.engine.outcome == EngineOutcome::Stopped) remove_page_of_stopped_run(u.table);
    return false;
  }

  const ScanFigures figures = scan_statistics_after_passes(d, measured.statistics, u.out, clocks);
  r.figures = figures;
  const std::string calculated_name = calculated_scan_name(d, options, measured.content);
  r.calculated_scan = name_text(calculated_name);
  if (!write_calculated_scan(d, calculated_name, u.table, u.out, options)) return false;
  r.page_name = name_text(d.page_name);
  r.measured_scan = name_text(d.measured_scan);
  summary_and_page(d, figures, u.table, u.out, clocks, options.threads);

  write_time_lines(d.time_lines, u.out, clocks);
  return true;
}

// The files the run read: the deck and what it opened, and the measured scan (with and
// without its selector).
std::vector<std::string> run_inputs(const RunState& d, const textio::UnitTable& units, const RunOptions& options) {
  std::vector<std::string> inputs = units.inputs();
  if (d.havescan != 0) {
    const std::string path = resolve_deck_name(d.measured_scan, options);
    inputs.push_back(path);
    inputs.push_back(scans::split_scan_name(path).file);
  }
  return inputs;
}

// The report as text, for a run that keeps its outputs in memory.
class ReportText : public textio::OutputUnit {
public:
  explicit ReportText(std::string& text) : text_(text) {}
  void put(std::string_view text) override { text_ += text; }

private:
  std::string& text_;
};

}  // namespace

RunResult run_deck_model(const DeckModel& model, textio::UnitTable& units, const Clocks& clocks,
                         const RunOptions& options) {
  RunResult r;
  textio::OutputUnit* out = units.output(16);
  if (out == nullptr) {  // no print output to report to
    r.status.read = textio::kReadError;
    return r;
  }
  LineSource later_items(model.lines, model.lines_read);  // items the measured-scan reader takes
  RunUnits u{units, later_items, *out};

  // A copy of the model's state for this run: nothing is carried over from an earlier run,
  // and every array of the run is released with the result, however the run ends.
  auto d = model.state ? std::make_shared<RunState>(*model.state) : std::make_shared<RunState>();
  // The interface checks the request before the run; a caller that did not gets the message.
  std::string polarisation_problem;
  const bool polarisation_applied =
      !model.state || apply_polarisation(d->beam, options.polarisation, polarisation_problem);
  if (!polarisation_applied) {
    out->put("\n " + polarisation_problem + "\n");
    d->status.fail({DiagnosticCode::Polarisation, 0, 0, polarisation_problem});
  }
  RunOptions run_options = options;
  run_options.on_pass = [&](const PassReport& pass) {
    r.passes.push_back(pass_result(pass));
    r.timings.passes.push_back(clocks.monotonic() - d->time_lines.clock0);
    if (options.on_pass) options.on_pass(pass);
  };
  bool complete = false;
  try {
    if (polarisation_applied) complete = run_phases(model, *d, u, r, clocks, run_options);
  } catch (const std::system_error& e) {  // a worker thread that the system cannot start
    write_threads_failed(e.what(), *out);
    d->status.fail({DiagnosticCode::Threads, 0, 0, std::string("a thread of the run cannot be started (") + e.what() + ")"});
  }
  // Every early end is an error, whatever the last read status was.
  if (!complete && d->status.read <= 0) d->status.read = textio::kReadError;
  r.timings.total = d->time_lines.started ? clocks.monotonic() - d->time_lines.clock0 : 0.0;
  r.inputs = run_inputs(*d, units, options);
  r.status = d->status;
  r.state = std::move(d);
  return r;
}

RunResult korva(textio::UnitTable& units, const Clocks& clocks, const RunOptions& options) {
  if (units.output(16) == nullptr) return run_deck_model(DeckModel{}, units, clocks, options);
  textio::InputSource* deck = units.input(15);
  std::istringstream nothing;
  textio::StreamSource empty_deck(nothing);
  const DeckModel model = read_deck_model(deck != nullptr ? *deck : empty_deck);
  return run_deck_model(model, units, clocks, options);
}

RunResult run_in_memory(const DeckModel& model, const MemoryOutputs& outputs, const Clocks& clocks,
                        const RunOptions& options) {
  textio::UnitTable units;
  units.keep_outputs_in_memory(outputs.check_targets);
  if (!outputs.deck_path.empty()) units.note_input(outputs.deck_path);
  std::string report;
  units.attach_output(16, std::make_unique<ReportText>(report));
  RunResult r = run_deck_model(model, units, clocks, options);
  r.report = std::move(report);
  if (!r.page_name.empty()) {
    const std::string path = resolve_deck_name(r.page_name, options);
    r.page_path = path;
    if (const std::string* text = units.memory_file(path)) r.page_text = *text;
  }
  if (r.calculated_scan) {
    const std::string path = resolve_deck_name(*r.calculated_scan, options);
    r.calculated_path = path;
    if (units.memory_file(path) != nullptr) r.calculated_text = calculated_scan_text(*r.state);
  }
  return r;
}

}  // namespace korva
