// korva map: the psi-energy map of a deck or of a CIF's reflection (options, help and the
// printed answer here; the map is computed by the run layer).
#include "map_command.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "api/energy_map.h"
#include "api/model.h"
#include "polarisation_options.h"
#include "azimuth_options.h"
#include "energy_range.h"
#include "stop_signals.h"

namespace {

namespace fs = std::filesystem;

// Checks the options of the map subcommand, gets a model from a deck or from a CIF's reflection,
// has energy_map compute the map and write its files, and prints a summary. run_map is the path
// through all of this: the request is checked before a file is read, then the model and the page's
// base name are settled, and an existing page is refused before the computing starts.
// model_from_cif makes a deck as text, so both sources end in the same Model. Refused options and
// an existing page give status 2, an unreadable deck's content or a failed map 1.
constexpr double kPsiLimit = 3600;  // degrees: a psi window's ends beyond this are refused

const char* const kDescription =
    "Maps the multiple-diffraction events of the primary reflection over psi and energy:\n"
    "for every energy of FROM:TO:STEP (keV) the events of the deck's set-up with their\n"
    "gain and loss intensities and widths, f', f'' and absorption taken from xraylib.\n"
    "Writes the map page NAME.ps (PDF and PNG beside it when Ghostscript is installed): the\n"
    "intensity field as an image at the page's resolution, with the free psi intervals, the\n"
    "absorption edges and the legend. The threshold of a strong event is, unless given,\n"
    "5 % of the strongest event of the map. --csv writes every point of every event curve,\n"
    "gzip-compressed when the name ends in .gz.\n"
    "Examples:\n"
    "  korva map examples/si222ag2_obs.inp --energy 7:9:0.002 --free\n"
    "  korva map --cif examples/cif/yig.cif --hkl 8 8 2 --energy 6:9:0.003 --csv yig.csv\n";

// The options as typed. deck and cif exclude each other; hkl and psi stay empty unless given, and
// then hold three and two values. An empty threshold or name leaves the choice to the defaults
// applied later.
struct Options {
  std::string deck, cif, block, name, csv, energy;
  std::vector<int> hkl;
  std::vector<double> psi;
  std::string threshold;
  bool free = false, no_convert = false, force = false;
  int threads = 0;
  korva::PolarisationTexts polarisation;
  korva::AzimuthOptions azimuth;
};

// A failure of the options: one short line and where the options are told.
int option_error(const std::string& message) {
  std::cerr << "korva map: " << message << "\n(see korva map --help)\n";
  return 2;
}

// The threshold in counts/s ("20") or as a share of the strongest event ("10%"); the message
// when it is neither.
std::string set_threshold(const std::string& text, korva::api::MapOptions& rq) {
  // Without the option rq keeps the threshold settings it was made with; the empty return means no
  // complaint.
  if (text.empty()) return "";
  // The percent sign is cut off before the number is parsed: "10%" leaves "10" and becomes a share
  // of 0.1. A lone "%" leaves nothing, which stod refuses by throwing.
  const bool share = text.back() == '%';
  const std::string digits = share ? text.substr(0, text.size() - 1) : text;
  double v = 0;
  try {
    std::size_t used = 0;
    v = std::stod(digits, &used);
    // Thrown to share the message below with stod's own failures: of "20x" two of three characters
    // are used, and the text is refused just as "x" is.
    if (used != digits.size()) throw std::invalid_argument(text);
  } catch (const std::exception&) {
    return "--threshold '" + text + "': expected counts/s (e.g. 20) or a share of the strongest event (e.g. 10%)";
  }
  char range[160];
  if (share) {
    // The negated form also refuses NaN, which stod accepts from the text nan.
    if (!(v > 0 && v <= 100)) {
      std::snprintf(range, sizeof range, "--threshold %s: expected a share above 0 %% and at most 100 %%",
                    text.c_str());
      return range;
    }
    rq.threshold_share = static_cast<float>(v / 100);
    return "";
  }
  // Tested as a double before it is narrowed, so a number too large for a float, such as 1e300, is
  // refused and not converted.
  if (!(v >= korva::api::kMinThreshold && v <= korva::api::kMaxThreshold)) {
    std::snprintf(range, sizeof range, "--threshold %.6g: expected %.6g .. %.6g counts/s (or a share such as 10%%)",
                  v, double(korva::api::kMinThreshold), double(korva::api::kMaxThreshold));
    return range;
  }
  rq.threshold = static_cast<float>(v);
  return "";
}

// A deck for the CIF's reflection: synchrotron radiation from a silicon 1 1 1 monochromator at
// the range's first energy, the whole turn (the map sets its own threshold).
korva::api::Model model_from_cif(const Options& o, double first_kev) {
  // Indexes three values of o.hkl without a check; run_map makes sure of them before the call.
  korva::api::CifOptions c;
  c.hkl = {o.hkl[0], o.hkl[1], o.hkl[2]};
  char line[96];
  // The wavelength follows from the energy: 8 keV is 12.398 / 8, about 1.5498 Angstrom, so the
  // line starts with sync:1.5498.
  std::snprintf(line, sizeof line, "sync:%.6f:5.43:1,1,1:58.19", korva::api::kev_to_angstrom(first_kev));
  c.radiation = line;
  c.block = o.block;
  c.page_name = "map.ps";
  const korva::api::CifDeck deck = korva::api::deck_from_cif(o.cif, c);
  for (const std::string& n : deck.notes) std::cerr << "korva map: note: " << n << '\n';
  // The deck exists only as text here, so the CIF's folder is passed along where a deck file would
  // have its own.
  return korva::api::Model::from_text(deck.text, fs::path(o.cif).parent_path().string());
}

// Prints the free intervals and then the strong curves, both in the order the result holds them.
// It takes the first and last energy of the map, so the map must hold at least one.
void print_free(const korva::api::EnergyMap& r) {
  std::printf("\nFree psi intervals, %.3f - %.3f keV, no event above %.3g counts/s within half its FWHM "
              "(widest first):\n",
              r.map.kev.front(), r.map.kev.back(), r.threshold);
  if (r.free.empty()) std::printf("  none\n");
  for (const korva::api::FreeInterval& f : r.free)
    std::printf("  %9.3f .. %9.3f   width %8.3f deg%s%s\n", f.from, f.to, f.width(),
                f.from_border ? "   (from the window's start)" : "", f.to_border ? "   (to the window's end)" : "");
  std::printf("\nEvents above the threshold within psi %.2f .. %.2f (strongest first):\n", r.psi_from, r.psi_to);
  std::printf("     h'   k'   l'  dir   psi at %7.3f keV   psi at %7.3f keV   largest (counts/s)\n",
              r.map.kev.front(), r.map.kev.back());
  for (const korva::api::StrongCurve& s : r.strong) {
    // The curve's index into h, k, l and direction, which are parallel arrays of the map.
    const int c = s.curve;
    // Both texts start as a dash padded to nine characters, the width of %9.3f, so a curve without
    // a position at the first or last energy keeps the columns in line.
    char first[24] = "        -", last[24] = "        -";
    if (s.at_first) std::snprintf(first, sizeof first, "%9.3f", s.psi_first);
    if (s.at_last) std::snprintf(last, sizeof last, "%9.3f", s.psi_last);
    std::printf("  %4d %4d %4d   %c   %s           %s           %10.4g %s at %.3f keV\n", r.map.h[c], r.map.k[c],
                r.map.l[c], r.map.direction[c] == 1 ? '+' : '-', first, last, s.peak, s.peak_is_gain ? "gain" : "loss",
                s.peak_kev);
  }
}

}  // namespace

int run_map(Options& o) {
  const auto range = korva::colon_range(o.energy);
  if (!range) return option_error("--energy needs FROM:TO:STEP in keV, not '" + o.energy + "'");
  korva::api::MapOptions rq;
  rq.kev_from = (*range)[0];
  rq.kev_to = (*range)[1];
  rq.kev_step = (*range)[2];
  // The two tests are equal when both sources are given and when neither is, so one comparison
  // demands exactly one of them.
  if (o.deck.empty() == o.cif.empty()) return option_error("give either a DECK or --cif FILE --hkl H K L");
  if (o.psi.size() == 2) {
    // Tested as doubles, before the narrowing to float, and negated so that NaN is refused. Just
    // the size of each end is looked at here, not their order or distance.
    if (!(std::fabs(o.psi[0]) <= kPsiLimit && std::fabs(o.psi[1]) <= kPsiLimit)) {
      char text[160];
      std::snprintf(text, sizeof text, "--psi %.6g %.6g: expected degrees within -%g .. %g, A < B, at most 360 wide",
                    o.psi[0], o.psi[1], kPsiLimit, kPsiLimit);
      return option_error(text);
    }
    rq.psi_from = static_cast<float>(o.psi[0]);
    rq.psi_to = static_cast<float>(o.psi[1]);
  }
  if (const std::string problem = set_threshold(o.threshold, rq); !problem.empty()) return option_error(problem);
  rq.threads = o.threads;
  rq.polarisation = o.polarisation.polarisation;
  rq.analyser = o.polarisation.analyser;
  rq.channel = o.polarisation.channel;
  // Stands after the last option that goes into the computing and before the deck or CIF is
  // opened, so a bad request is refused without reading a file.
  if (const std::string problem = korva::api::map_options_problem(rq); !problem.empty())
    return option_error("--" + problem);
  std::string base;
  // Empty until one of the two branches fills it. Every path that gets past the try has set it,
  // which is what allows *model further down.
  std::optional<korva::api::Model> model;
  try {
    if (!o.deck.empty()) {
      model = korva::api::Model::read_file(o.deck);  // throws only when it cannot be opened
      if (!model->ok()) {
        std::cerr << "korva map: " << o.deck << ": " << model->problem() << '\n';
        return 1;  // a deck that does not read finishes with an error, as a run of it does
      }
      // Keeps the folder and drops the extension: examples/si222.inp gives the base
      // examples/si222_map, so the page lands beside its input.
      base = (fs::path(o.deck).parent_path() / fs::path(o.deck).stem()).string() + "_map";
    } else {
      if (o.hkl.size() != 3) return option_error("--cif needs --hkl H K L");
      // An energy of 0 or below has no wavelength, so 1 keV is used for the set-up in that case.
      model = model_from_cif(o, rq.kev_from > 0 ? rq.kev_from : 1.0);
      base = (fs::path(o.cif).parent_path() / fs::path(o.cif).stem()).string() + "_map";
    }
    // Placed after the branches, so that a deck and a CIF take the azimuth options alike.
    model = korva::with_azimuth_options(*model, o.azimuth);
  } catch (const korva::api::Error& e) {
    std::cerr << "korva map: " << e.what() << '\n';
    return 2;
  }
  // -o replaces the whole proposed base, its folder included. The extension is dropped because .ps
  // is added below: -o yig.pdf gives yig.ps.
  if (!o.name.empty()) base = fs::path(o.name).replace_extension("").string();
  std::error_code ec;
  // The link itself is looked at and not its target, so a link to a missing file is also refused
  // without --force.
  if (!o.force && fs::exists(fs::symlink_status(base + ".ps", ec))) {
    std::cerr << "korva map: " << base << ".ps exists; use --force to replace it\n";
    return 2;
  }
  rq.page_path = base + ".ps";
  rq.convert_page = !o.no_convert;
  rq.csv_path = o.csv;
  rq.inputs = {o.deck.empty() ? o.cif : o.deck};

  const korva::api::EnergyMap r = korva::api::energy_map(*model, rq);
  if (!r.ok) {
    // The message may bring its own newline; one is added only when it is missing or the text is
    // empty, so the output ends with a line break either way.
    std::cerr << "korva map: " << r.error << (r.error.empty() || r.error.back() != '\n' ? "\n" : "");
    return 1;
  }
  std::printf("korva map: %d %d %d, %zu energies %.3f - %.3f keV, %zu event curves (%lld secondaries), %.2f s\n", r.h,
              r.k, r.l, r.map.kev.size(), r.map.kev.front(), r.map.kev.back(), r.map.curves(),
              static_cast<long long>(r.map.candidates), r.seconds);
  // --free is not part of the request, so it changes what is printed and neither the map nor its
  // files.
  if (o.free) print_free(r);
  for (const std::string& f : r.written) std::printf("written: %s\n", f.c_str());
  if (!r.note.empty()) std::cerr << "korva map: note: " << r.note << '\n';
  return 0;
}

korva::Subcommand add_map_command(CLI::App& korva) {
  // Shared with the action returned below: parsing writes into these fields and run_map reads
  // them, both after this function has ended.
  auto o = std::make_shared<Options>();
  CLI::App* app = korva.add_subcommand("map", kDescription);
  // Not marked as required, because --cif can take its place; run_map asks for exactly one of
  // them.
  app->add_option("DECK", o->deck, "the input deck");
  app->add_option("--cif", o->cif, "a CIF file in place of the deck (with --hkl)");
  app->add_option("--block", o->block, "the CIF's data block (default: the first with atom sites)");
  app->add_option("--hkl", o->hkl, "the primary reflection of the CIF")->expected(3);
  app->add_option("--energy", o->energy, "FROM:TO:STEP in keV, e.g. 7:9:0.002 (0.1 .. 1000 keV, at most 100000 energies)")->required();
  // expected(2) lets run_map take a size of two as given and an empty vector as not given, in
  // which case the request keeps its own window.
  app->add_option("--psi", o->psi, "psi window A B in degrees, at most 360 wide (default: the deck's range)")->expected(2);
  app->add_option("--threshold", o->threshold,
                  "a strong event: counts/s (e.g. 20; 1e-6 .. 1e12) or a share of the strongest event "
                  "(e.g. 10%); default 5% of the strongest event of the map");
  app->add_option("-o", o->name, "the page NAME.ps (default: the deck's name with _map)");
  app->add_flag("--free", o->free, "print the psi intervals free of strong events (each end at least half an FWHM from every "
               "strong event) and the strong events");
  app->add_option("--csv", o->csv, "write every event curve to this CSV file (gzip-compressed when it ends in .gz)");
  korva::add_azimuth_options(*app, o->azimuth);
  app->add_option("--threads", o->threads, "energies computed side by side (default 0: one per core; at most 4 per core)");
  app->add_flag("--no-convert", o->no_convert, "no PDF and PNG of the page");
  app->add_flag("--force", o->force, "replace an existing page of that name");
  korva::add_polarisation_options(*app, o->polarisation);
  app->footer("Exit status: 0 the map was written, 1 it could not be made, 2 a wrong option or an existing page\n"
              "without --force, 130 ended by Ctrl-C (SIGINT), 143 by SIGTERM (no file is then left half-written).");
  return {app, [o] { return run_map(*o); }};
}
