// korva rocking: the two-beam rocking curve of a deck's primary (options, help and the printed
// numbers here; the curve is computed below the interface).
#include "rocking_command.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/dynamical_page.h"
#include "api/dynamical_run.h"
#include "api/model.h"
#include "api/model_words.h"
#include "api/rocking.h"
#include "option_checks.h"
#include "stop_signals.h"
#include "textio/atomic_file.h"

namespace {

// Turns command-line options into requests to the interface for two jobs: the rocking subcommand,
// and the dynamical model of the default command. Each fills an options structure while CLI11
// parses, and its run function copies that into the interface's options, computes, writes the
// files and returns an exit status. For the default command the order matters: options are added,
// the line is parsed, the deck's model word is taken, options that do not fit the model are looked
// for, and only then is the model run.
const char* const kDescription =
    "The two-beam rocking curve of the deck's primary reflection in a perfect crystal plate\n"
    "(dynamical theory; f', f'' from xraylib at the deck's first wavelength, the deck's own\n"
    "values when xraylib has none): the reflectivity against the deviation from the Bragg\n"
    "angle in microradians, with the Darwin width, refraction shift, extinction depth, peak\n"
    "and integrated reflectivity. The surface is given by the indices of its outward normal\n"
    "(default: the primary's, symmetric Bragg); the beam comes in on the side of the smaller\n"
    "glancing angle on the surface. A Laue case needs --thickness.\n"
    "Example:\n"
    "  korva rocking examples/si004_cu.inp --range -40:80:0.01 --csv si004.csv\n";

// Filled by CLI11 during the parse and read by run_rocking afterwards. An unset thickness means a
// semi-infinite plate, an empty surface the primary's own normal, and an empty csv no file.
struct Options {
  std::string deck, range, polarisation = "sigma", csv;
  std::optional<double> thickness;
  std::vector<double> surface;
  bool no_absorption = false, no_debye_waller = false, four_n = false;
};

// The work stays inside the try, so an api::Error from reading the deck, parsing the range,
// computing or writing ends as one message and status 1.
int run_rocking(const Options& o) {
  namespace api = korva::api;
  try {
    const api::Model model = api::Model::from_deck(o.deck);
    api::RockingOptions ro;
    ro.range = api::parse_range(o.range);
    ro.polarisation = o.polarisation;
    ro.thickness_um = o.thickness;
    // The option's expected(3) lets through no value or three, so elements 0 to 2 exist whenever
    // the vector is not empty.
    if (!o.surface.empty()) ro.surface = std::array<double, 3>{o.surface[0], o.surface[1], o.surface[2]};
    ro.absorption = !o.no_absorption;
    ro.debye_waller = !o.no_debye_waller;
    ro.four_n = o.four_n;
    const api::RockingCurve curve = api::rocking_curve(model, ro);
    // The file comes before any printing: if writing it throws, standard output stays empty and
    // the status is 1.
    if (!o.csv.empty()) api::write_rocking_csv(curve, o.csv);
    std::cout << api::rocking_summary(curve);
    if (!o.csv.empty()) std::cout << "curve written to " << o.csv << " (" << curve.dtheta_urad.size() << " points)\n";
    return 0;
  } catch (const api::Error& e) {
    std::cerr << "korva rocking: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace

korva::Subcommand add_rocking_command(CLI::App& korva) {
  // CLI11 holds references to these members after this function returns. The returned action's
  // copy of the pointer is then the only owner, so the Subcommand has to be kept until parsing and
  // running are over.
  auto o = std::make_shared<Options>();
  CLI::App* app = korva.add_subcommand("rocking", kDescription);
  app->add_option("DECK", o->deck, "the input deck")->required();
  app->add_option("--range", o->range, "FROM:TO:STEP in microradians from the Bragg angle, e.g. -20:40:0.05")
      ->required();
  app->add_option("--polarisation", o->polarisation, "sigma or pi (default sigma)")
      ->check(CLI::IsMember({"sigma", "pi"}));
  // The bound itself is excluded: 0 is refused with "must be above 0, not 0".
  app->add_option("--thickness", o->thickness, "plate thickness in micrometres (default: semi-infinite)")
      ->check(korva::finite_from(0, true));
  app->add_option("--surface", o->surface, "indices H K L of the surface's outward normal (default: the primary's)")
      ->expected(3);
  app->add_flag("--no-absorption", o->no_absorption, "f'' = 0: a non-absorbing crystal");
  app->add_flag("--no-debye-waller", o->no_debye_waller, "leave the deck's temperature factors out");
  app->add_flag("--four-n", o->four_n,
                "solve every angle in the 4N x 4N form with specular waves (default: only where a wave grazes)");
  app->add_option("--csv", o->csv, "write the curve (dtheta_urad, reflectivity) to this CSV file");
  app->footer("Exit status: 0 the curve was made, 1 it could not be made, 2 a wrong option.");
  return {app, [o] { return run_rocking(*o); }};
}

// Binds the options to c and keeps their CLI11 handles in it, so that later calls can ask which
// were given. The app owns the handles and refers to c's members, so both must stay in place from
// here until the run.
void add_dynamical_options(CLI::App& app, DynamicalCommand& c) {
  // Kept apart from c.options because --model is valid with either model; in that list, a plain
  // --model mosaic would be reported as an option that does not fit.
  c.model_option = app.add_option("--model", c.model,
                 "mosaic (default: the kinematic events of a mosaic crystal, report and page) or dynamical (a "
                 "perfect-crystal plate: the N-beam solution at every psi step, report, CSV and page); "
                 "default: the deck's word model= on item 10, else mosaic")
      ->check(CLI::IsMember({"mosaic", "dynamical"}));
  c.options.push_back(app.add_option("--thickness", c.thickness, "dynamical model: plate thickness in micrometres (default: semi-infinite)")
      ->check(korva::finite_from(0, true)));
  c.options.push_back(app.add_option("--surface", c.surface,
                 "dynamical model: indices H K L of the surface's outward normal (default: the primary's)")
      ->expected(3));
  c.options.push_back(app.add_option("--rocking", c.rocking,
                 "dynamical model: FROM:TO:STEP in microradians; the primary rocked at each psi step and its "
                 "integrated reflectivity given"));
  c.options.push_back(app.add_option("--wave-polarisation", c.polarisation, "dynamical model: the incident wave, sigma (default), pi or unpolarised (their mean, as from a tube)")
      ->check(CLI::IsMember({"sigma", "pi", "unpolarised"})));
  c.options.push_back(app.add_flag("--no-absorption", c.no_absorption, "dynamical model: f'' = 0 (a non-absorbing crystal)"));
  c.options.push_back(app.add_flag("--four-n", c.four_n,
                 "dynamical model: solve every step in the 4N x 4N form with specular waves (default: only where a wave grazes)"));
  c.options.push_back(app.add_option("--window", c.window,
                 "dynamical model: a wave takes part when |beta| <= WINDOW |chi_0| (default 30, at most 1000)")
      ->check(korva::finite_from(0, true)));
  c.options.push_back(app.add_option("--max-beams", c.max_beams, "dynamical model: N at most, 2 to 24 (default 12)")
      ->check(korva::whole_within(2, korva::api::kMaxBeams)));
  c.options.push_back(app.add_option("--csv", c.csv, "dynamical model: the steps' CSV (default: DECK with _dynamical.csv; the waves' one beside it, NAME_beams.csv)"));
}


// Call after parsing, since count() is 0 until then, and before dynamical_option_without_model,
// which goes by the model settled here. An explicit --model wins without the deck being opened.
void take_deck_model(DynamicalCommand& c, const std::string& deck) {
  if (c.model_option && c.model_option->count() > 0) return;
  korva::api::Model model = korva::api::Model::read_file(deck);
  if (model.ok()) c.model = korva::api::deck_model_words(model).model;
}

// Goes by whether an option was given, not by its value: --window 30 with the mosaic model returns
// "--window" although 30 is the default. With several given, the first in the order of
// registration is named, whatever their order on the command line.
std::string dynamical_option_without_model(const DynamicalCommand& c) {
  if (c.model == "dynamical") return "";
  for (const CLI::Option* o : c.options)
    if (o->count() > 0) return o->get_name();
  return "";
}

int run_dynamical(const DynamicalCommand& c, const std::string& deck, const std::string& report_path, int threads,
                  const korva::AzimuthOptions& azimuth, bool convert) {
  namespace api = korva::api;
  // With deck si.inp and no paths given, the report is si.out, the scan si_dynamical.csv and the
  // page si_dynamical.ps.
  const std::string report = report_path.empty() ? korva::with_extension(deck, ".out") : report_path;
  const std::string csv = c.csv.empty() ? korva::with_extension(deck, "").append("_dynamical.csv") : c.csv;
  try {
    api::Model model = api::Model::from_deck(deck);
    // Only a deck that read well gets the azimuth options; otherwise the model goes on unchanged
    // to dynamical_run.
    if (model.ok()) model = korva::with_azimuth_options(model, azimuth);
    api::DynamicalOptions o;
    o.polarisation = c.polarisation;
    o.thickness_um = c.thickness;
    if (!c.surface.empty()) o.surface = std::array<double, 3>{c.surface[0], c.surface[1], c.surface[2]};
    if (!c.rocking.empty()) o.rocking = api::parse_range(c.rocking);
    o.absorption = !c.no_absorption;
    o.four_n = c.four_n;
    o.window = c.window;
    o.max_beams = c.max_beams;
    o.threads = threads;
    // Stop mode must be in force before the long computation: the first signal then only sets the
    // flag that o.stop polls, and a second one ends the program.
    korva::handle_stop_signals(korva::OnSignal::Stop, "korva");
    o.stop = [] { return korva::stop_requested().load(); };
    const api::DynamicalResult r = api::dynamical_run(model, o);
    api::write_dynamical_csv(r, csv);
    // Named after the CSV, not the deck, so --csv out/a.csv puts the page at out/a.ps.
    const std::string page = korva::with_extension(csv, ".ps");
    const api::DynamicalPageFiles pages = api::write_dynamical_page(model, r, page, convert);
    std::string files = "Scan: " + csv + "\nWaves: " + api::beams_csv_path(csv) + "\nPage: " + page + "\n";
    // Starts at 1 because the Page line above already names the .ps file.
    for (std::size_t i = 1; i < pages.written.size(); ++i) files += "Page as " + pages.written[i] + "\n";
    // A failed conversion is only a warning: the PostScript page is still listed and the status
    // can still be 0.
    if (!pages.note.empty()) std::cerr << "korva: page not converted: " << pages.note << "\n";
    // Written last because it lists the other files. If it fails, the CSV and page already written
    // stay, and the throw leads to the handler below.
    const korva::textio::FileWrite w = korva::textio::write_file_whole(report, r.report + files);
    if (!w) throw api::Error("cannot write the report '" + report + "': " + w.why);
    std::cout << r.report << files << "Report: " << report << "\n";
    return 0;
  } catch (const api::Error& e) {
    // The signal is asked about first, so that an error raised by a requested stop is reported as
    // the stop: 128 + 2 = 130 for SIGINT, 128 + 15 = 143 for SIGTERM.
    if (const int signalled = korva::signal_exit_status(); signalled != 0) {
      std::cerr << "korva: stopped by " << (signalled == 130 ? "SIGINT" : "SIGTERM") << "\n";
      return signalled;
    }
    std::cerr << "korva: " << e.what() << "\n";
    return 1;
  }
}
