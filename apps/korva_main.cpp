// korva: the command line. Runs one input deck (the default command) or a subcommand.
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>
#include <unistd.h>

#include "api/events_csv.h"
#include "api/model.h"
#include "api/simulation.h"
#include "azimuth_options.h"
#include "fit_command.h"
#include "from_cif_command.h"
#include "map_command.h"
#include "energy_scan_command.h"
#include "glitches_command.h"
#include "rocking_command.h"
#include "option_checks.h"
#include "polarisation_options.h"
#include "progress_line.h"
#include "run_heap.h"
#include "stop_signals.h"
#include "subcommand.h"
#include "survey_command.h"

namespace {

namespace api = korva::api;

// Sets up the whole command line, parses it once and passes control on: to the subcommand that was
// named, to the dynamical model, or to run_deck for an ordinary run. main owns the option structs
// that parsing fills by reference, so they are declared before it and outlive the run. run_deck
// reads the deck, applies what the command line overrides, simulates with progress and stop hooks,
// and turns the outcome into messages and an exit status. Signals end the program at once until
// run_deck changes them into a request to stop.
const char* const kDescription =
    "Simulates the Renninger (psi) scan described by the input deck DECK and writes the\n"
    "print output to REPORT (default: DECK with the extension .out, beside DECK).\n"
    "File names inside the deck are taken relative to the deck's folder.";

// Scripts can rely on these statuses. They are returned in several places of main and run_deck, so
// a change there has to be made in this text as well.
const char* const kFooter =
    "Exit status: 0 finished, 1 finished with an error (the run ended early: the\n"
    "message, with the deck line at fault and what was expected, is in the report and\n"
    "on standard error) or the events' CSV could not be written, 2 the deck or the\n"
    "report could not be opened or read, or the command line is wrong, 130 stopped by Ctrl-C (SIGINT), 143 stopped by SIGTERM.\n"
    "A first Ctrl-C stops the run as the window's Stop does (the report says so, earlier\n"
    "files stay as they were); a second one ends it at once.\n"
    "Every file is written whole: to a temporary file beside it, renamed when complete.\n"
    "Subcommands have their own help: korva from-cif --help.";

// What the default command was given: parsing fills it and run_deck reads it without changing it.
// An empty string means not given. incident is an optional, so a missing value can be told from
// any number typed.
struct RunCommand {
  std::string deck, report, measured;
  std::string events_csv;  // the listed events as CSV, written when the run finished
  int threads = 0;
  bool no_convert = false;  // the page also as PDF and PNG unless set
  bool quiet = false;       // no progress line
  double max_search = korva::kDefaultMaxSearchTriples;
  std::optional<double> incident;  // I0, counts per mm^2 and second, in place of the deck's
  korva::PolarisationTexts polarisation;
  bool channels = false;  // the report ends with the channels of the listed events
  korva::AzimuthOptions azimuth;
};

// Binds the options to c by reference, so c has to stay in place until parsing is over. DECK is
// not marked as required, because a call with a subcommand has none; main looks for an empty deck
// itself.
void add_run_options(CLI::App& app, RunCommand& c) {
  app.add_option("DECK", c.deck, "the input deck");
  app.add_option("REPORT", c.report, "the print output (default: DECK with the extension .out)");
  // The check runs during parsing, so a number out of range ends in main's ParseError branch with
  // status 2 before the deck is opened.
  app.add_option("--threads", c.threads, "threads of the run, 0 to 1024 (0: all cores; at most 4 per core are used)")
      ->check(korva::whole_within(0, api::kMaxThreads))
      ->default_val(0);
  app.add_flag("--no-convert", c.no_convert,
               "do not make the PDF and PNG of the PostScript page (made with Ghostscript, when it is "
               "installed, beside the page)");
  app.add_flag("--quiet", c.quiet, "no progress line (it is shown on standard error only when that is a terminal)");
  app.add_option("--max-search", c.max_search,
                 "stop before searching when the index box of the event search holds more than N triples "
                 "(a search of 1E9 triples takes about 300 CPU-seconds, shared by the threads; memory does "
                 "not grow with it)")
      ->check(korva::finite_from(1.0))
      ->default_val(korva::kDefaultMaxSearchTriples);
  app.add_option("--measured", c.measured,
                 "FILE[#SELECTOR]: the measured scan to compare with, in place of the deck's own");
  app.add_option("--events-csv", c.events_csv,
                 "FILE: also write the listed events of every pass as CSV (one column per field of the event "
                 "list; written only when the run finished)");
  app.add_option("--incident", c.incident,
                 "I0: the incident intensity in counts per mm^2 and second, used when no reference reflection "
                 "gives one (default: the deck's incident=, else 2.0E7 for a tube or explicit wavelengths, "
                 "1.0E8 for synchrotron radiation)");
  korva::add_polarisation_options(app, c.polarisation);
  app.add_flag("--channels", c.channels,
               "end the report with the polarisation channels of the listed events (the gain path's factor per "
               "channel and the sum the set-up sees)");
  korva::add_azimuth_options(app, c.azimuth);
}

// A file name as the run's summary shows it: "undefined" for none.
std::string shown_name(const std::string& name) { return name.empty() ? "undefined" : name; }

// What the command line exits with: 0 for a finished run, 1 for one that ended early.
int exit_status(const api::Simulation& s) { return s.status == api::Status::Finished ? 0 : 1; }

// The run's message on standard error, each line after "korva: ".
void print_message(std::string_view message) {
  // Each pass prints up to the next newline and drops that part from the view, without copying the
  // text. "a\nb\n" gives the lines a and b and no empty third one; a blank line in the middle is
  // kept.
  while (!message.empty()) {
    // find returns npos when no newline is left; min turns that into the length of the rest.
    const std::size_t end = std::min(message.find('\n'), message.size());
    std::cerr << "korva: " << message.substr(0, end) << '\n';
    // The + 1 takes the newline along. On a last line without one it would reach past the end,
    // which remove_prefix does not allow, hence the second min.
    message.remove_prefix(std::min(end + 1, message.size()));
  }
}

// What the window shows after a run.
void report_run(const api::Simulation& s, const std::string& report) {
  std::cout << "Observed-scan file: " << shown_name(s.measured_scan) << '\n';
  std::cout << "Calculated-scan file: " << shown_name(s.calculated_scan) << '\n';
  // A run that ended early names the report and repeats the message on standard error; the page is
  // not mentioned then.
  if (exit_status(s) != 0) {
    std::cout << "korva99 finished with an error\nfor more information -->\nsee output file: " << report << '\n';
    print_message(s.message);
    return;
  }
  // page_file decides whether there is a page at all; page_name is the name shown for it.
  const std::string page = s.page_file.empty() ? "none" : s.page_name;
  std::cout << "korva-99 finished:  graphical output file: " << page
            << ";  print output file: " << report << '\n';
}

// After the simulation the order counts: the progress line is erased, the summary printed, and a
// signal then outranks both the events' CSV and the status of the simulation.
int run_deck(const RunCommand& c) {
  korva::prepare_run_heap();
  const std::string report = c.report.empty() ? korva::with_extension(c.deck, ".out") : c.report;
  try {
    api::Model model = api::Model::read_file(c.deck);
    // Each override yields a new model, and ok() is asked again before the next one, so nothing is
    // applied on top of a problem. A model that is not ok still goes on to simulate.
    if (c.incident && model.ok()) model = model.with_incident(*c.incident);
    if (model.ok()) model = korva::with_azimuth_options(model, c.azimuth);
    api::SimulateOptions options;
    options.threads = c.threads;
    options.max_search_triples = c.max_search;
    options.measured = c.measured;
    options.polarisation = c.polarisation.polarisation;
    options.analyser = c.polarisation.analyser;
    options.channel = c.polarisation.channel;
    options.channels = c.channels;
    options.report_path = report;
    options.keep_report = false;
    options.write_files = true;
    options.convert_page = !c.no_convert;
    options.stop = &korva::stop_requested();
    // Replaces the immediate exit set up in main. From here a first signal asks the run to stop,
    // so simulate can return and the summary and the signal's status still follow.
    korva::handle_stop_signals(korva::OnSignal::Stop, "korva");
    // Drawn only on a terminal: in a file or pipe the constant updates would be left standing
    // among the messages.
    ProgressLine progress(stderr, !c.quiet && isatty(STDERR_FILENO));
    // Holds progress by reference, which is valid because progress outlives the simulate call
    // below. It returns true each time; a stop is asked for through options.stop instead.
    options.progress = [&progress](const api::Progress& p) {
      progress.update(p);
      return true;
    };
    const api::Simulation s = api::simulate(model, options);
    // Has to come before the summary, or the summary would start on the remains of the progress
    // line.
    progress.erase();
    report_run(s, report);
    // The statuses follow the shell's rule of 128 plus the signal's number: SIGINT is 2 and gives
    // 130, SIGTERM is 15 and gives 143.
    if (const int signalled = korva::signal_exit_status(); signalled != 0) {
      std::cerr << "korva: stopped by " << (signalled == 130 ? "SIGINT" : "SIGTERM") << "; see " << report << '\n';
      return signalled;
    }
    // Nothing is written in this case, so an earlier file of that name keeps its content.
    if (!c.events_csv.empty() && s.status != api::Status::Finished)
      std::cerr << "korva: " << c.events_csv << " not written: the run did not finish\n";
    if (!c.events_csv.empty() && s.status == api::Status::Finished) {
      // This inner try gives a failed CSV the status 1. Without it the outer catch would take the
      // error and answer 2, which stands for a deck or report that could not be opened.
      try {
        api::write_events_csv(s, c.events_csv, {c.deck, report});
        std::cout << "events written: " << c.events_csv << '\n';
      } catch (const api::Error& e) {
        std::cerr << "korva: " << e.what() << '\n';
        return 1;
      }
    }
    // The text after the last dot names the format: scan.pdf prints as "page as pdf". For a name
    // without a dot npos + 1 wraps to 0 and the whole name is shown.
    for (const std::string& file : s.page_conversions)
      std::cout << "page as " << file.substr(file.rfind('.') + 1) << ": " << file << '\n';
    // A failed conversion is just noted; the status remains that of the run.
    if (!s.conversion_note.empty()) std::cerr << "korva: page not converted: " << s.conversion_note << '\n';
    return exit_status(s);
  } catch (const api::Error& e) {
    std::cerr << "korva: " << e.what() << '\n';
    return 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Set before parsing, so it also covers the subcommands until other handling is installed.
  korva::handle_stop_signals(korva::OnSignal::Exit, "korva");
  CLI::App app(kDescription, "korva");
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("korva ") + KORVA_VERSION);
  // No subcommand is allowed as well as one, since a plain korva DECK has none.
  app.require_subcommand(0, 1);
  RunCommand run;
  add_run_options(app, run);
  DynamicalCommand dynamical;
  add_dynamical_options(app, dynamical);
  // The subcommands have to be added before parse, which would not know their names otherwise. The
  // returned objects are kept because main starts the chosen action from them afterwards.
  const korva::Subcommand from_cif = add_from_cif_command(app);
  const korva::Subcommand map = add_map_command(app);
  const korva::Subcommand fit = add_fit_command(app);
  const korva::Subcommand survey = add_survey_command(app);
  const korva::Subcommand energy_scan = add_energy_scan_command(app);
  const korva::Subcommand glitches = add_glitches_command(app);
  const korva::Subcommand rocking = add_rocking_command(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 throws for --help and --version too, with exit code 0, and app.exit prints their text.
    // Real errors get the status 2 of the footer instead of CLI11's own codes.
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    // The help to see is the subcommand's when one was named.
    std::string command = "korva";
    // Each pass overwrites the name, so the last subcommand parsed is shown; without one it stays
    // korva.
    for (const CLI::App* sub : app.get_subcommands()) command = "korva " + sub->get_name();
    std::cerr << command << ": " << e.what() << "\n(see " << command << " --help)\n";
    return 2;
  }
  // Work starts only now, when the whole command line has been accepted. A subcommand's status is
  // returned directly, so the deck handling below is not reached.
  if (from_cif.app->parsed()) return from_cif.run();
  if (map.app->parsed()) return map.run();
  if (fit.app->parsed()) return fit.run();
  if (survey.app->parsed()) return survey.run();
  if (energy_scan.app->parsed()) return energy_scan.run();
  if (glitches.app->parsed()) return glitches.run();
  if (rocking.app->parsed()) return rocking.run();
  // Neither a subcommand nor a deck was given: the help goes to standard error with status 2,
  // unlike --help, which ends with 0.
  if (run.deck.empty()) {
    std::cerr << app.help();
    return 2;
  }
  try {
    take_deck_model(dynamical, run.deck);
  } catch (const api::Error& e) {
    std::cerr << "korva: " << e.what() << '\n';
    return 2;
  }
  // The function returns the option at fault, or an empty string. Such an option is refused before
  // either kind of run starts, so it is not silently ignored.
  if (const std::string given = dynamical_option_without_model(dynamical); !given.empty()) {
    std::cerr << "korva: " << given << " belongs to the dynamical model: give --model dynamical\n(see korva --help)\n";
    return 2;
  }
  if (dynamical.model == "dynamical") return run_dynamical(dynamical, run.deck, run.report, run.threads, run.azimuth, !run.no_convert);
  return run_deck(run);
}
