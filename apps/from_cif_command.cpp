// korva from-cif: writes an input deck from a CIF file (options, help and messages here;
// the converting is done by the interface's CIF converter).
#include "from_cif_command.h"

#include <array>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "api/model.h"
#include "option_checks.h"

namespace {

namespace api = korva::api;

// Writes an input deck from a CIF file. add_from_cif_command binds the options to a shared
// FromCif, some of them directly to the converter's api::CifOptions, and returns an action that
// calls run_from_cif after parsing. That function copies the remaining values across, refuses to
// replace an existing deck without --force, and leaves the conversion to the library. Notes and
// warnings go to stderr, and the path of the deck to stdout.
const char* const kDescription =
    "Writes an input deck for the Renninger scan of reflection H K L of the crystal in\n"
    "FILE.cif: cell, space group, atoms with site factors and temperature factors, and\n"
    "every other value of the deck set to a default that you may edit afterwards.\n"
    "Then run it with: korva DECK";

const char* const kFooter =
    "The page of the run is named after the deck (DECK with the extension .ps).\n"
    "Notes on what was decided (space group as a table entry or as explicit operators,\n"
    "a moved origin, ions taken as neutral atoms, where f' and f'' come from) go to\n"
    "standard error. The listing threshold is by default 0.05 of the strongest event in\n"
    "the psi range (the run finds it: the word relative on the deck's sixth line).\n"
    "\n"
    "Exit status: 0 the deck was written; 2 it was not (the message names the CIF file,\n"
    "its data block and the item at fault, or the option, or the deck exists and --force\n"
    "was not given).";

// hkl, radiation and psi are kept apart from options because they are copied into it only when the
// command runs. The other settings are parsed straight into options.
struct FromCif {
  std::string cif, deck;
  std::vector<int> hkl;
  std::string radiation = "Cu";
  std::vector<double> psi{-180.0, 180.0};
  bool force = false;
  api::CifOptions options;
};

// For mistakes the help can explain; it adds the pointer to --help and returns the status for
// them.
int usage_error(const std::string& message) {
  std::cerr << "korva from-cif: " << message << "\n(see korva from-cif --help)\n";
  return 2;
}

// The range, steps and threshold are checked by the interface, as for Python's from_cif.
int run_from_cif(FromCif& f) {
  api::CifOptions& o = f.options;
  // Indexing is in range because the parser demands exactly three values for --hkl, and exactly
  // two for --psi when it is given. Without --psi the two defaults stand.
  o.hkl = {f.hkl[0], f.hkl[1], f.hkl[2]};
  o.radiation = f.radiation;
  o.psi_from = f.psi[0];
  o.psi_to = f.psi[1];
  // Without -o the deck lies beside the CIF file: cif/yig.cif gives cif/yig.inp.
  const std::string deck = f.deck.empty() ? korva::with_extension(f.cif, ".inp") : f.deck;
  std::error_code ec;
  // symlink_status does not follow a link, so one whose target is missing still counts as an
  // existing file and needs --force. The ec overload reports a failed lookup without throwing.
  if (!f.force && std::filesystem::exists(std::filesystem::symlink_status(deck, ec))) {
    std::cerr << "korva from-cif: " << deck << " exists; use --force to replace it\n";
    return 2;
  }
  try {
    const api::CifDeck made = api::write_deck_from_cif(f.cif, o, deck);
    for (const std::string& n : made.notes) std::cerr << "korva from-cif: note: " << n << '\n';
    for (const std::string& w : made.warnings) std::cerr << "korva from-cif: warning: " << w << '\n';
    std::cout << "deck written: " << deck << '\n';
    return 0;
  } catch (const api::ValueError& e) {
    return usage_error(e.what());
  } catch (const api::Error& e) {
    std::cerr << "korva from-cif: " << e.what() << '\n';
    return 2;
  }
}

// Whole-number indices within +-999.
std::string index_problem(const std::string& text) {
  try {
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    if (used == text.size() && v == static_cast<int>(v) && v >= -999 && v <= 999) return {};
  } catch (const std::exception&) {
  }
  return "--hkl needs three whole numbers, not '" + text + "'";
}

}  // namespace

// Registers the subcommand and its options. The parser writes into *f, and default_val also stores
// its value there, so the defaults given here are what run_from_cif sees when an option is left
// out.
korva::Subcommand add_from_cif_command(CLI::App& korva) {
  auto f = std::make_shared<FromCif>();
  CLI::App* app = korva.add_subcommand("from-cif", kDescription);
  app->footer(kFooter);
  app->add_option("FILE.cif", f->cif, "the CIF file")->required();
  // required and expected(3) together are what allow run_from_cif to index three entries. The
  // validator sees each of the three values on its own.
  app->add_option("--hkl", f->hkl, "the primary reflection H K L (required), in the CIF's cell; example: --hkl 2 2 2")
      ->required()
      ->expected(3)
      ->check(CLI::Validator(index_problem, "INDEX"));
  app->add_option("--radiation", f->radiation,
                  "Cu, Mo or Ag (tube, K-alpha1 and K-alpha2), a wavelength in Angstrom (one line, relative "
                  "width 0.0003), or synchrotron radiation sync:LAMBDA:AMONO:H,K,L:FMONO (wavelength, cell "
                  "edge, reflection and structure factor of the monochromator); example: "
                  "--radiation sync:0.5612:5.43:1,1,1:58.19")
      ->default_val("Cu");
  // default_str is only text for the help; the range itself comes from the initialiser of
  // FromCif::psi, and the two must be changed together.
  app->add_option("--psi", f->psi, "psi range FROM TO in degrees, within -180..180 (synchrotron: also 0..360)")
      ->expected(2)
      ->default_str("-180 180");
  app->add_option("--steps", f->options.steps_per_degree, "scan steps per degree")
      ->check(korva::finite_from(0.0, true))
      ->default_val(50);
  // Kept in a variable because --relative-threshold names it below, and so has to be registered
  // after it.
  auto* absolute = app->add_option("--threshold", f->options.threshold,
                                   "events stronger than X counts per second are listed (at most 600 per wavelength)")
                       ->check(korva::finite_from(0.0));
  app->add_option("--relative-threshold", f->options.relative_threshold,
                  "without --threshold: events stronger than F times the strongest event in the psi range are "
                  "listed (the run finds it; the deck word relative on the sixth line; raised when a pass would "
                  "list more than 600)")
      ->check(CLI::Range(1e-6, 1.0))
      ->default_val(0.05)
      ->excludes(absolute);
  app->add_option("--dispersion", f->options.dispersion,
                  "where f', f'' come from: xraylib (at the wavelength; the deck word xraylib), tables (the "
                  "built-in table of the tube line, or of the nearest tube line for another wavelength: the run "
                  "warns), none (0); default: tables for Cu, Mo, Ag, xraylib otherwise")
      ->check(CLI::IsMember({"xraylib", "tables", "none"}));
  app->add_option("--block", f->options.block, "the CIF's data block (default: the first block with atom sites)");
  app->add_option("-o,--output", f->deck, "the deck to write (default: FILE.inp beside the CIF)");
  app->add_flag("--force", f->force, "replace an existing deck of that name");
  // The action shares ownership of *f, which keeps it alive after this function returns, while the
  // parser still holds references into it.
  return {app, [f] { return run_from_cif(*f); }};
}
