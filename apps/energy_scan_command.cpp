// korva energy-scan: the calculated intensity of a deck's primary against energy at one psi,
// with the multiple-diffraction events that cross it (options, help and the printed answer).
#include "energy_scan_command.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "api/energy_map.h"
#include "api/energy_scan.h"
#include "api/model.h"
#include "azimuth_options.h"
#include "energy_range.h"

namespace {

namespace fs = std::filesystem;

// Calculates the primary's intensity over a range of energies at one psi and prints the events
// that cross it. add_energy_scan_command binds the options to a shared Options and returns an
// action that calls run_energy_scan after parsing. That function checks the options, builds the
// model from a deck or a CIF file, applies the azimuth options and settles the output names, all
// before the calculation starts. print_scan then writes the result to stdout, followed by the
// comparison with a measured scan if there is one. Errors and notes go to stderr.
const char* const kDescription =
    "The calculated intensity of the primary reflection against energy at the azimuth psi P:\n"
    "at every energy of FROM:TO:STEP (keV) the primary with f', f'' and absorption from\n"
    "xraylib and the profile of every multiple-diffraction event at P, the value a single run\n"
    "of the deck at that energy writes at P into its calculated scan (.cal). Lists the events\n"
    "that cross P within the range (energy, indices, strength) and writes the page NAME.ps\n"
    "(intensity against energy, the events marked, the absorption edges drawn; PDF and PNG\n"
    "beside it when Ghostscript is installed). --csv writes one row per energy. --measured FILE\n"
    "reads a measured energy scan beside it (scaled; two columns, SPEC or NeXus); --fit also fits\n"
    "an energy offset.\n"
    "Psi is the deck's azimuth (its reference direction and sense as a run of the deck takes them,\n"
    "or as --reference, --psi-sense and --psi-offset set them, as for korva map).\n"
    "Examples:\n"
    "  korva energy-scan examples/yig_noscan.inp --psi -24 --energy 7.05:7.2:0.001 --csv yig_e.csv\n"
    "  korva energy-scan --cif examples/cif/yig.cif --hkl 8 8 2 --psi 10 --energy 6.9:7.3:0.002\n";

// The values as parsed. energy and threshold stay text because run_energy_scan takes them apart
// itself and words their errors.
struct Options {
  std::string deck, cif, block, name, csv, energy, threshold, measured;
  std::vector<int> hkl;
  double psi = 0;
  bool no_convert = false, force = false, fit = false;
  int threads = 0;
  korva::AzimuthOptions azimuth;
};

// Returns the status for a wrong option, so that callers can write return option_error(...).
int option_error(const std::string& message) {
  std::cerr << "korva energy-scan: " << message << "\n(see korva energy-scan --help)\n";
  return 2;
}

// The threshold in counts/s ("20") or as a share of the strongest event ("10%").
std::string set_threshold(const std::string& text, korva::api::EnergyScanOptions& o) {
  // No text leaves both threshold fields of o at their defaults. It also has to be handled before
  // text.back(), which needs at least one character.
  if (text.empty()) return "";
  const bool share = text.back() == '%';
  const std::string digits = share ? text.substr(0, text.size() - 1) : text;
  double v = 0;
  try {
    std::size_t used = 0;
    v = std::stod(digits, &used);
    // The whole text must be a number: "20cps" is read as 20 with two characters used of five, and
    // is refused.
    if (used != digits.size()) throw std::invalid_argument(text);
  } catch (const std::exception&) {
    return "--threshold '" + text + "': expected counts/s (e.g. 20) or a share of the strongest event (e.g. 10%)";
  }
  // "10%" arrives as digits "10" and v = 10, and sets threshold_share to 0.1. "150%" fails here,
  // and the next test does not take shares, so it ends at the message below. NaN fails every
  // comparison and ends there too.
  if (share && v > 0 && v <= 100) {
    o.threshold_share = static_cast<float>(v / 100);
    return "";
  }
  // The test is made on the double, before the value is narrowed to float.
  if (!share && v >= korva::kMinThreshold && v <= korva::kMaxThreshold) {
    o.threshold = static_cast<float>(v);
    return "";
  }
  return "--threshold " + text + ": expected 1e-06 .. 1e+12 counts/s or a share above 0 % and at most 100 %";
}

// Builds a model from the CIF file by way of deck text held in memory, so no deck file is written
// here. The caller must have checked that o.hkl has three entries and that first_kev lies in the
// allowed range, because it is converted to a wavelength.
korva::api::Model model_from_cif(const Options& o, double first_kev) {
  korva::api::CifOptions c;
  c.hkl = {o.hkl[0], o.hkl[1], o.hkl[2]};
  char line[96];
  // A synchrotron description, as from-cif's --radiation takes it: wavelength, then the
  // monochromator's cell edge, reflection and structure factor. The wavelength is that of the
  // first energy of the range.
  std::snprintf(line, sizeof line, "sync:%.6f:5.43:1,1,1:58.19", korva::api::kev_to_angstrom(first_kev));
  c.radiation = line;
  c.block = o.block;
  c.page_name = "energy_scan.ps";
  const korva::api::CifDeck deck = korva::api::deck_from_cif(o.cif, c);
  for (const std::string& n : deck.notes) std::cerr << "korva energy-scan: note: " << n << '\n';
  return korva::api::Model::from_text(deck.text, fs::path(o.cif).parent_path().string());
}

// Prints the summary, the edges and the table of crossings from a scan that succeeded. It needs at
// least one energy, since it reads the first and last entries of s.kev.
void print_scan(const korva::api::EnergyScan& s) {
  std::size_t best = 0, worst = 0;
  for (std::size_t i = 0; i < s.kev.size(); ++i) {
    // Energies at which the primary cannot be reached take no part in the search for the extremes.
    if (!s.reachable[i]) continue;
    if (s.intensity[i] > s.intensity[best]) best = i;
    if (s.intensity[i] < s.intensity[worst]) worst = i;
  }
  std::printf("korva energy-scan: %d %d %d at psi %.3f, %zu energies %.4f - %.4f keV\n", s.h, s.k, s.l, s.psi,
              s.kev.size(), s.kev.front(), s.kev.back());
  std::printf("  intensity %.4g .. %.4g counts/s (at %.4f and %.4f keV)\n", s.intensity[worst], s.intensity[best],
              s.kev[worst], s.kev[best]);
  for (const auto& e : s.edges) std::printf("  edge %s at %.4f keV\n", e.label.c_str(), e.kev);
  std::printf("\nEvents crossing psi %.3f above %.3g counts/s (by energy):\n", s.psi, s.threshold);
  if (s.crossings.empty()) std::printf("  none\n");
  else
    std::printf("   energy (keV)     h'   k'   l'    h''  k''  l''  dir   strength   gain/loss  fwhm (deg)  "
                "dpsi/dE (deg/keV)\n");
  // The column widths here must stay in step with the heading above. Each event gets one word, for
  // the larger of its gain and loss, with gain on a tie. A direction of 1 prints as + and any
  // other value as -.
  for (const korva::ScanCrossing& c : s.crossings)
    std::printf("  %12.5f   %4d %4d %4d   %4d %4d %4d   %c  %10.4g   %s  %10.4f  %12.3f\n", c.kev, c.h, c.k, c.l, c.hc,
                c.kc, c.lc, c.direction == 1 ? '+' : '-', c.strength, c.gain >= c.loss ? "gain" : "loss", c.fwhm,
                c.dpsi_dkev);
}

// Checks the options, calculates the scan and prints it. The cheap checks come first, so that a
// mistake is reported before files are read or the calculation starts. Returns 2 for a wrong
// option or an existing page, 1 for a deck or scan that failed, and 0 otherwise.
int run_energy_scan(const Options& o) {
  const auto range = korva::colon_range(o.energy);
  if (!range) return option_error("--energy needs FROM:TO:STEP in keV, not '" + o.energy + "'");
  korva::api::EnergyScanOptions so;
  so.kev_from = (*range)[0];
  so.kev_to = (*range)[1];
  so.kev_step = (*range)[2];
  // Written as a negated test so that NaN, for which the comparison is false, is refused as well.
  if (!(std::fabs(o.psi) <= 3600)) return option_error("--psi " + std::to_string(o.psi) + ": expected degrees within -3600 .. 3600");
  so.psi = static_cast<float>(o.psi);
  // The two are equal when both are missing or both are given, so exactly one source gets past
  // this line.
  if (o.deck.empty() == o.cif.empty()) return option_error("give either a DECK or --cif FILE --hkl H K L");
  if (const std::string problem = set_threshold(o.threshold, so); !problem.empty()) return option_error(problem);
  if (o.threads < 0 || o.threads > korva::max_map_threads())
    return option_error("--threads " + std::to_string(o.threads) + ": expected 0 (one per core) .. " +
                        std::to_string(korva::max_map_threads()));
  so.threads = o.threads;
  // Only the energy range is filled in, so that it is held to the same limits as the map's. The
  // problem text is expected to start with the option's name, as "--" is put in front of it.
  korva::MapRequest check;
  check.kev_from = so.kev_from;
  check.kev_to = so.kev_to;
  check.kev_step = so.kev_step;
  if (const std::string problem = korva::map_request_problem(check); !problem.empty())
    return option_error("--" + problem);
  std::string base;
  // An optional, so that the model can be made inside the try block and used after it.
  std::optional<korva::api::Model> model;
  try {
    if (!o.deck.empty()) {
      model = korva::api::Model::read_file(o.deck);
      // read_file reports a deck it cannot use through ok() and problem(), so this has to be asked
      // before the model is used. Such a deck exits with 1, while an api::Error from this block
      // exits with 2.
      if (!model->ok()) {
        std::cerr << "korva energy-scan: " << o.deck << ": " << model->problem() << '\n';
        return 1;
      }
      // The default name lies beside the input: examples/yig.inp gives examples/yig_escan, to
      // which .ps is added below.
      base = (fs::path(o.deck).parent_path() / fs::path(o.deck).stem()).string() + "_escan";
    } else {
      // The parser cannot require --hkl, since a deck does without it. The size is checked here
      // because model_from_cif indexes three entries.
      if (o.hkl.size() != 3) return option_error("--cif needs --hkl H K L");
      model = model_from_cif(o, so.kev_from);
      base = (fs::path(o.cif).parent_path() / fs::path(o.cif).stem()).string() + "_escan";
    }
    // Applied to either kind of model. A reference that is zero or parallel to h throws, and is
    // reported by the handler below.
    model = korva::with_azimuth_options(*model, o.azimuth);
  } catch (const korva::api::Error& e) {
    std::cerr << "korva energy-scan: " << e.what() << '\n';
    return 2;
  }
  // -o may be given with or without an extension: both out/e and out/e.ps give the base out/e.
  if (!o.name.empty()) base = fs::path(o.name).replace_extension("").string();
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is missing also counts as
  // existing and is not written through without --force. With ec given, a failed lookup does not
  // throw.
  if (!o.force && fs::exists(fs::symlink_status(base + ".ps", ec))) {
    std::cerr << "korva energy-scan: " << base << ".ps exists; use --force to replace it\n";
    return 2;
  }
  so.page_path = base + ".ps";
  so.convert_page = !o.no_convert;
  so.csv_path = o.csv;
  // The files the scan is made from: the deck or CIF file, and the measured scan when there is
  // one.
  so.inputs = {o.deck.empty() ? o.cif : o.deck};
  if (o.fit && o.measured.empty()) return option_error("--fit needs --measured FILE");
  so.measured_path = o.measured;
  so.fit_offset = o.fit;
  if (!o.measured.empty()) so.inputs.push_back(o.measured);
  const korva::api::EnergyScan s = korva::api::energy_scan(*model, so);
  if (!s.ok) {
    // Some error texts already end in a newline, so one is added only when it is missing.
    std::cerr << "korva energy-scan: " << s.error << (s.error.empty() || s.error.back() != '\n' ? "\n" : "");
    return 1;
  }
  print_scan(s);
  // Set only when there is a comparison with a measured scan to print.
  if (s.measured) {
    const korva::api::MeasuredComparison& m = *s.measured;
    std::printf("\nMeasured scan %s, %d points within the calculated energies: measured = scale * calculated(E - offset) "
                "+ background\n",
                o.measured.c_str(), m.points);
    std::printf("  scale       %12.6g +- %.3g\n  background  %12.6g +- %.3g counts/s\n", m.scale, m.scale_sigma,
                m.background, m.background_sigma);
    // Offsets are held in keV and printed in eV: 0.0012 keV shows as 1.200 eV. An uncertainty is
    // printed only for an offset that was fitted.
    if (m.offset_fitted)
      std::printf("  offset      %12.3f +- %.3f eV\n", 1000 * m.offset_kev, 1000 * m.offset_sigma_kev);
    else
      std::printf("  offset      %12.3f eV (not fitted; --fit fits it)\n", 1000 * m.offset_kev);
    std::printf("  sum of squares %.6g, per degree of freedom %.6g (the uncertainties are scaled by it)\n", m.chi2,
                m.reduced_chi2);
  }
  for (const std::string& f : s.written) std::printf("written: %s\n", f.c_str());
  if (!s.note.empty()) std::cerr << "korva energy-scan: note: " << s.note << '\n';
  return 0;
}

}  // namespace

// Registers the subcommand and its options. CLI11 keeps references to the fields of *o and fills
// them while parsing, so nothing here may read their values yet.
korva::Subcommand add_energy_scan_command(CLI::App& korva) {
  auto o = std::make_shared<Options>();
  CLI::App* app = korva.add_subcommand("energy-scan", kDescription);
  app->add_option("DECK", o->deck, "the input deck");
  app->add_option("--cif", o->cif, "a CIF file in place of the deck (with --hkl)");
  app->add_option("--block", o->block, "the CIF's data block (default: the first with atom sites)");
  app->add_option("--hkl", o->hkl, "the primary reflection of the CIF")->expected(3);
  app->add_option("--psi", o->psi, "the azimuth P in degrees (the deck's psi)")->required();
  app->add_option("--energy", o->energy, "FROM:TO:STEP in keV, e.g. 7.0:7.3:0.001 (0.1 .. 1000 keV, at most 100000 energies)")
      ->required();
  app->add_option("--threshold", o->threshold,
                  "events listed as crossing P: above counts/s (e.g. 20) or a share of the strongest event "
                  "(e.g. 10%); default 5% of the strongest (the intensity takes every event the deck's scan takes)");
  app->add_option("-o", o->name, "the page NAME.ps (default: the deck's name with _escan)");
  app->add_option("--csv", o->csv, "write energy_kev, intensity_cps, primary_cps, reachable, one row per energy");
  app->add_option("--measured", o->measured,
                  "a measured energy scan scaled onto the calculated one (scale and background by least squares) and "
                  "drawn on the page: two columns (energy in keV, or eV above 1000, and intensity), or a SPEC or "
                  "NeXus file as FILE#SELECTOR (the scan or entry, then axis=, counter=, monitor=, time=; the energy "
                  "column is energy, Energy or mono_energy unless axis= names it, in keV or eV)");
  app->add_flag("--fit", o->fit, "with --measured: fit scale, background and an energy offset (Levenberg-Marquardt)");
  app->add_option("--threads", o->threads, "energies computed side by side (default 0: one per core)");
  app->add_flag("--no-convert", o->no_convert, "no PDF and PNG of the page");
  app->add_flag("--force", o->force, "replace an existing page of that name");
  korva::add_azimuth_options(*app, o->azimuth);
  app->footer("Exit status: 0 the scan was written, 1 it could not be made, 2 a wrong option or an existing page\n"
              "without --force, 130 ended by Ctrl-C (SIGINT), 143 by SIGTERM.");
  // The action holds its own copy of the shared pointer. This keeps the Options alive after this
  // function returns, both for the parser that writes them and for the run that reads them.
  return {app, [o] { return run_energy_scan(*o); }};
}
