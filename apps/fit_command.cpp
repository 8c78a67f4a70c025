// korva fit: options, help and the printed report block of a fit (the fit itself is the
// library interface's api::fit).
#include "fit_command.h"
#include "dynamical_fit_command.h"

#include <array>
#include <cstdio>
#include <optional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/fit.h"
#include "api/fit_parameters.h"
#include "api/fit_page.h"
#include "api/fit_report.h"
#include "api/model.h"
#include "azimuth_options.h"
#include "stop_signals.h"

namespace {

namespace api = korva::api;

// Fits a deck's calculated scan to its measured scan and prints the report. add_fit_command binds
// the options to a shared Options and returns an action that calls run_fit. That function either
// hands everything to the dynamical model's command or builds the model and the fit options
// itself, installs the signal handler and runs the fit. What follows depends on how the fit ended:
// a signal, wrong options, a failed fit or a good one. The fitted deck is written only after a
// good fit, and the page also after a failed one that has something to show.
const char* const kDescription =
    "Fits the calculated scan of DECK to its measured scan by weighted least squares\n"
    "(Levenberg-Marquardt with bounds):\n"
    "  measured(psi) = scale * calculated(psi - psi0) + background\n"
    "psi0, scale and background act on the scan; the others are deck items and rerun the\n"
    "model (the parameters are listed below). Weights from counting statistics (the\n"
    "Poisson likelihood, by reweighting); the counting time per step is --time, else the\n"
    "file's (a SPEC or NeXus scan read with time=; one read without gives counts), else it\n"
    "is estimated from the scatter of the residuals. The report says which.\n"
    "Writes the page of the fit (measured and fitted scans, residuals) as DECK_fit.ps beside\n"
    "the deck (PDF and PNG beside it when Ghostscript is installed).\n";

// The parameters as the help lists them: name, unit, what it is, deck item, starting values.
std::string parameter_help() {
  std::string text = "Parameters (--free NAME, --start NAME=VALUE; * free by default):\n";
  // The help is built from the library's own table, so a parameter added there shows up here
  // without a change to this file.
  for (const api::FitParameterInfo& p : api::kFitParameterTable) {
    char item[32] = "";
    // Parameters that act on the scan and not on the deck have no item number, and item stays
    // empty for them.
    if (p.deck_item > 0) std::snprintf(item, sizeof item, " (deck item %d)", p.deck_item);
    char line[200];
    // snprintf cuts a longer line at 199 characters, and the newline at its end would go with it,
    // so the table's texts have to stay short.
    std::snprintf(line, sizeof line, " %c%-11s %-9s %s%s; start %g to %g\n", p.free_by_default ? '*' : ' ', p.name,
                  p.unit, p.text, item, p.start_min, p.start_max);
    text += line;
  }
  return text;
}

// The parsed values, together with pointers to two of the parser's options. The pointers tell a
// value that was given from one that is merely the default, and are valid only as long as the
// CLI::App that owns the options.
struct Options {
  std::string deck, output, measured, page;
  bool no_page = false, no_convert = false;
  std::vector<std::string> free = api::default_free_parameters();
  std::vector<double> range;
  std::vector<std::string> starts;  // NAME=VALUE
  double counting_time = 0;
  const CLI::Option* time_option = nullptr;  // given: counting_time holds it
  int threads = 0;
  int max_iterations = 100;  korva::AzimuthOptions azimuth;
  std::string model = "mosaic";  // dynamical: the dynamical model's fit (dynamical_fit_command.cpp)
  std::optional<double> thickness;
  const CLI::Option* free_option = nullptr;
};

// Writes the page of a fit that has a fitted scan (unless --no-page); false when it cannot.
bool write_page(const api::FitResult& r, const Options& o) {
  // Nothing to draw counts as success, so a missing page does not change the exit status.
  if (o.no_page || r.psi.empty() || r.parameters.empty()) return true;
  // Without --page the path is derived from the deck's name.
  const std::string path = o.page.empty() ? api::default_fit_page_path(o.deck) : o.page;
  try {
    const api::PageFiles files = api::write_fit_page(r, path, !o.no_convert);
    for (const std::string& f : files.written) std::printf("page written: %s\n", f.c_str());
    if (!files.note.empty()) std::cerr << "korva fit: note: " << files.note << '\n';
  } catch (const api::Error& e) {
    std::cerr << "korva fit: " << e.what() << '\n';
    return false;
  }
  return true;
}

// The command line's option for an option of the fit ("--time: "), "" for none.
std::string option_name(const std::string& fit_option) {
  if (fit_option.empty()) return {};
  static const std::pair<const char*, const char*> kNames[] = {
      {"counting_time", "--time"}, {"range", "--range"},     {"free", "--free"},
      {"max_iterations", "--max-iterations"}, {"threads", "--threads"}, {"start", "--start"}};
  for (const auto& [name, option] : kNames)
    if (fit_option == name) return std::string(option) + ": ";
  return "--start: ";
}

// Runs the fit and returns the exit status: 0 for a good fit with its files written, 1 for a
// failed fit or file, 2 for wrong options or a deck that cannot be read, and the signal's status
// when stopped.
int run_fit(const Options& o) {
  // The mosaic model has no thickness to set, so the option is refused and not silently ignored.
  if (o.model != "dynamical" && o.thickness) {
    std::cerr << "korva fit: --thickness belongs to the dynamical model: give --model dynamical (see korva fit --help)\n";
    return 2;
  }
  // This branch comes before the deck is read, because run_dynamical_fit reads it itself. o.free
  // already holds the mosaic model's defaults, so it is passed on only when --free was given. An
  // empty list makes the dynamical model use its own.
  if (o.model == "dynamical")
    return korva::run_dynamical_fit({o.deck, o.measured, o.free_option->count() > 0 ? o.free : std::vector<std::string>{},
                                     o.range, o.starts, o.thickness, o.threads, o.max_iterations, o.azimuth});
  std::optional<api::Model> model;
  try {
    model = korva::with_azimuth_options(api::Model::from_deck(o.deck), o.azimuth);
  } catch (const api::Error& e) {
    std::cerr << "korva fit: " << e.what() << '\n';
    return 2;
  }
  api::FitOptions fo;
  fo.free = o.free;
  if (o.range.size() == 2) fo.range = std::array<double, 2>{o.range[0], o.range[1]};
  // A time goes into the fit only when --time was given. Otherwise the 0 in o.counting_time would
  // pass for a value, and the fit is left to find the time itself.
  if (o.time_option != nullptr && o.time_option->count() > 0) fo.counting_time = o.counting_time;
  fo.measured = o.measured;
  fo.threads = o.threads;
  fo.max_iterations = o.max_iterations;
  for (const std::string& s : o.starts) {
    const auto eq = s.find('=');
    try {
      // Refuses text without "=" and text that starts with it, such as "=0.01", which has no name.
      if (eq == std::string::npos || eq == 0) throw std::invalid_argument(s);
      std::size_t used = 0;
      const std::string number = s.substr(eq + 1);
      const double value = std::stod(number, &used);
      // Refuses trailing characters: "0.01x" is read as 0.01 with four characters used of five.
      if (used != number.size()) throw std::invalid_argument(s);
      // The name is not compared with the known parameters here. A name given twice keeps its last
      // value.
      fo.start[s.substr(0, eq)] = value;
    } catch (const std::exception&) {
      std::cerr << "korva fit: --start needs NAME=VALUE with NAME one of " << api::fit_parameter_names()
                << " and VALUE a number, not '" << s << "' (see korva fit --help)\n";
      return 2;
    }
  }
  // The fit gets the address of the stop flag, so that a signal can end it in an orderly way and
  // control comes back here. The handler is installed only now, after the options have been read.
  fo.stop = &korva::stop_requested();
  korva::handle_stop_signals(korva::OnSignal::Stop, "korva fit");
  const api::FitResult r = api::fit(*model, fo);
  // Asked before the fit's own status, so that a stopped run reports the signal (130 or 143) and
  // writes neither page nor deck. The report is still printed.
  if (const int signalled = korva::signal_exit_status(); signalled != 0) {
    std::fputs(api::fit_report_text(r).c_str(), stdout);
    std::cerr << "korva fit: stopped by " << (signalled == 130 ? "SIGINT" : "SIGTERM") << "; no file written\n";
    return signalled;
  }
  // Wrong options are found by the fit itself and leave no report to print, so this comes before
  // the report.
  if (r.status == api::FitStatus::BadOptions) {
    std::cerr << "korva fit: " << option_name(r.bad_option) << r.message << " (see korva fit --help)\n";
    return 2;
  }
  std::fputs(api::fit_report_text(r).c_str(), stdout);
  if (!r.ok()) {
    std::cerr << "korva fit: " << o.deck << ": " << r.message << '\n';
    // The result of write_page is not needed, since the status is 1 either way.
    write_page(r, o);  // the page of a fit that cannot be trusted shows it, marked so
    return 1;
  }
  // The deck is written before the page, and a failure here returns without writing a page.
  if (!o.output.empty()) {
    try {
      api::write_fitted_deck(r, o.output);
      std::printf("fitted deck written: %s\n", o.output.c_str());
    } catch (const api::Error& e) {
      std::cerr << "korva fit: " << e.what() << '\n';
      return 1;
    }
  }
  return write_page(r, o) ? 0 : 1;
}

}  // namespace

// Registers the subcommand, with the parameter table as part of its description. The parser fills
// *o later, when the command line is read.
korva::Subcommand add_fit_command(CLI::App& korva) {
  auto o = std::make_shared<Options>();
  CLI::App* app = korva.add_subcommand("fit", kDescription + parameter_help() +
                                                  "Example:\n  korva fit examples/si222ag2_obs.inp --free "
                                                  "psi0,scale,background,eta -o fitted.inp\n");
  app->footer("Exit status: 0 fitted, 1 the fit failed or a file could not be written, 2 a wrong option,\n"
              "130 stopped by Ctrl-C (SIGINT), 143 by SIGTERM (then no page and no fitted deck are written).");
  app->add_option("DECK", o->deck, "the input deck (with a measured scan)")->required();
  app->add_option("--model", o->model,
                  "mosaic (default) or dynamical: fit the dynamical model (free: thickness, psi0, scale, "
                  "background, divergence; default thickness,psi0,scale,background; docs/dynamical.md)")
      ->check(CLI::IsMember({"mosaic", "dynamical"}));
  app->add_option("--thickness", o->thickness, "dynamical model: the plate in micrometres (held, or the start)");
  // Joins the default names with commas, in the form --free takes them. default_str only sets what
  // the help shows; the values themselves come from the initialiser of Options::free.
  std::string defaults;
  for (const std::string& name : api::default_free_parameters()) defaults += (defaults.empty() ? "" : ",") + name;
  // Kept so that run_fit can ask whether --free was given.
  o->free_option = app->add_option("--free", o->free, "free parameters, any of " + api::fit_parameter_names())
      ->delimiter(',')
      ->default_str(defaults);
  app->add_option("--range", o->range, "psi range A B of the fit in degrees (default: the whole scan)")->expected(2);
  // The comma is the delimiter, so one --start can carry several NAME=VALUE pairs, which arrive as
  // separate strings.
  app->add_option("--start", o->starts,
                  "NAME=VALUE starting values, e.g. --start eta=0.003,psi0=0.01 (default: psi0 from a "
                  "search of +-0.2 deg, scale and background from a straight-line fit, the beam from the deck)")
      ->delimiter(',');
  // Kept for the same question about --time.
  o->time_option = app->add_option("--time", o->counting_time,
                                   "counting time per step in seconds, 0.001 to 1e6 (default: the file's, else "
                                   "estimated from the residuals)");
  app->add_option("--measured", o->measured, "FILE[#SELECTOR]: the measured scan, in place of the deck's own");
  app->add_option("-o", o->output, "write the deck with the fitted beam values to this file");
  app->add_option("--page", o->page, "the page of the fit (default: DECK's name with _fit.ps, beside it)");
  app->add_flag("--no-page", o->no_page, "no page of the fit");
  app->add_flag("--no-convert", o->no_convert, "no PDF and PNG of the page");
  korva::add_azimuth_options(*app, o->azimuth);
  app->add_option("--threads", o->threads, "threads of each run, 0 to 4096 (0: all cores; at most 4 per core are used)");
  app->add_option("--max-iterations", o->max_iterations,
                  "iterations of each round of the minimiser, 1 to 100000 (default 100)");
  // Copying the shared pointer into the action keeps the Options alive until the command has run.
  return {app, [o] { return run_fit(*o); }};
}
