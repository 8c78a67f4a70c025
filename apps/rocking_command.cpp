// korva rocking: the two-beam rocking curve of a deck's primary (options, help and the printed
// numbers here; the curve is computed below the interface).
#include "rocking_command.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/model.h"
#include "api/rocking.h"
#include "option_checks.h"

namespace {

const char* const kDescription =
    "The two-beam rocking curve of the deck's primary reflection in a perfect crystal plate\n"
    "(dynamical theory; f', f'' from xraylib at the deck's first wavelength, the deck's own\n"
    "values when xraylib has none): the reflectivity against the deviation from the Bragg\n"
    "angle in microradians, with the Darwin width, refraction shift, extinction depth, peak\n"
    "and integrated reflectivity. The surface is given by the indices of its outward normal\n"
    "(default: the primary's, symmetric Bragg); the beam comes in on the side of the smaller\n"
    "glancing angle on the surface. A Laue case needs --thickness.\n"
    "Example:\n"
    "  korva rocking examples/si222ag2_noscan.inp --range -20:40:0.05 --csv si222.csv\n";

struct Options {
  std::string deck, range, polarisation = "sigma", csv;
  std::optional<double> thickness;
  std::vector<double> surface;
  bool no_absorption = false, no_debye_waller = false;
};

int run_rocking(const Options& o) {
  namespace api = korva::api;
  try {
    const api::Model model = api::Model::from_deck(o.deck);
    api::RockingOptions ro;
    ro.range = api::parse_range(o.range);
    ro.polarisation = o.polarisation;
    ro.thickness_um = o.thickness;
    if (!o.surface.empty()) ro.surface = std::array<double, 3>{o.surface[0], o.surface[1], o.surface[2]};
    ro.absorption = !o.no_absorption;
    ro.debye_waller = !o.no_debye_waller;
    const api::RockingCurve curve = api::rocking_curve(model, ro);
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
  auto o = std::make_shared<Options>();
  CLI::App* app = korva.add_subcommand("rocking", kDescription);
  app->add_option("DECK", o->deck, "the input deck")->required();
  app->add_option("--range", o->range, "FROM:TO:STEP in microradians from the Bragg angle, e.g. -20:40:0.05")
      ->required();
  app->add_option("--polarisation", o->polarisation, "sigma or pi (default sigma)")
      ->check(CLI::IsMember({"sigma", "pi"}));
  app->add_option("--thickness", o->thickness, "plate thickness in micrometres (default: semi-infinite)")
      ->check(korva::finite_from(0, true));
  app->add_option("--surface", o->surface, "indices H K L of the surface's outward normal (default: the primary's)")
      ->expected(3);
  app->add_flag("--no-absorption", o->no_absorption, "f'' = 0: a non-absorbing crystal");
  app->add_flag("--no-debye-waller", o->no_debye_waller, "leave the deck's temperature factors out");
  app->add_option("--csv", o->csv, "write the curve (dtheta_urad, reflectivity) to this CSV file");
  app->footer("Exit status: 0 the curve was made, 1 it could not be made, 2 a wrong option.");
  return {app, [o] { return run_rocking(*o); }};
}
