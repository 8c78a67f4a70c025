// korva glitches: the glitch energies of a double-crystal monochromator (options, help and the
// printed answer; the glitches are computed through the interface).
#include "glitches_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "api/glitch_fit.h"
#include "api/glitches.h"
#include "energy_range.h"

namespace {

namespace fs = std::filesystem;

// Turns the command line of the glitches subcommand into one GlitchOptions, has the interface
// compute from it and prints the answer. add_glitches_command binds the options to a shared
// Options; run_glitches converts and checks them, then either hands the set-up to run_fit, which
// returns without a page or CSV, or calls glitches() and prints the list, the scan and the names
// of the files written. A text or range refused by the checks here ends with status 2 through
// option_error before any computing; failures reported by the interface end with 1. Results go to
// standard output, complaints and notes to standard error.
const char* const kDescription =
    "The glitches of a double-crystal monochromator: every energy of FROM:TO:STEP (keV) at which\n"
    "another reflection g of a crystal is excited together with its reflection HKL, for the\n"
    "crystal's beam azimuth PHI (degrees, right-handed about the outward normal, 0 with the\n"
    "beam's in-plane direction along the reference direction). One azimuth: one crystal, or a\n"
    "channel-cut with --channel-cut (crystal 2 glitches at the same energies); two azimuths\n"
    "PHI1,PHI2: two crystals, the union of their glitches. Each glitch with its reflection and\n"
    "estimates of its width and depth; the relative I0 (the product of both crystals' losses)\n"
    "on the page (-o NAME). --scan-azimuth counts the glitch lines against the azimuth.\n"
    "--fit FILE fits the azimuths and the energy scale to the dips of a measured I0 spectrum\n"
    "(or, with --dips, a list of dip energies), with uncertainties, assignments and residuals.\n"
    "Examples:\n"
    "  korva glitches --crystal Si --hkl 1 1 1 --reference 1 0 -1 --azimuth 0 --energy 5.3:10.2:0.0002\n"
    "  korva glitches --hkl 3 1 1 --azimuth 10,70 --energy 8:20:0.0005 --csv g.csv -o si311\n"
    "  korva glitches --azimuth 0 --energy 5:25:0.001 --scan-azimuth 0:120:0.5 --scan-csv phi.csv\n"
    "  korva glitches --azimuth 12 --energy 5.5:11:0.001 --fit dips.txt --dips\n";

// The options as typed, before any conversion. An empty string means the option was not given, and
// a lattice of 0 leaves the crystal's own constant. CLI11 writes to a field only when its option
// appears, so the values here are the real defaults; a default named in the help texts has to be
// changed together with its value here.
struct Options {
  std::string crystal = "Si", azimuth = "0", energy, scan, csv, scan_csv, name, fit;
  std::vector<int> hkl{1, 1, 1}, reference{1, 0, -1};
  double lattice = 0, scale = 0, divergence = 0, fit_window = 1, dip_sigma = 0.2;
  bool channel_cut = false, no_convert = false, force = false, quiet = false, dips = false;
  int threads = 0;
};

// Returns the status as well as printing, so a check can refuse an option in a single return
// statement.
int option_error(const std::string& message) {
  std::cerr << "korva glitches: " << message << "\n(see korva glitches --help)\n";
  return 2;
}

// "PHI" or "PHI1,PHI2" in degrees; empty when the text is neither.
std::vector<double> azimuths(const std::string& text) {
  std::vector<double> out;
  std::istringstream in(text);
  // getline gives no empty last part after a trailing comma: "10," yields just "10". That is why
  // the text's last character is looked at separately below.
  for (std::string part; std::getline(in, part, ',');) {
    try {
      std::size_t used = 0;
      out.push_back(std::stod(part, &used));
      // stod stops at the first character it cannot use and would take "10deg" as 10; comparing
      // the length used with the part's length refuses it. Leading blanks count as used, so "10,
      // 70" passes while "10 ,70" does not.
      if (used != part.size()) return {};
    } catch (const std::exception&) {
      // An empty part, as in ",70", or a number too large for a double makes stod throw; the whole
      // text is refused then, not just this part.
      return {};
    }
  }
  if (out.empty() || out.size() > 2 || (!text.empty() && text.back() == ',')) return {};
  return out;
}

// One row per glitch, in the order the result holds them. The energy is held in keV and multiplied
// by 1000 for the eV column: 8.0479 prints as 8047.900. Heading and row format are aligned by
// hand, so a new column width has to go into both.
void print_glitches(const korva::api::GlitchResult& r) {
  std::printf("   energy (eV)   crystal     h    k    l   width (eV)   depth   (secondary alone: width, share)\n");
  for (const korva::Glitch& g : r.glitches)
    std::printf("  %12.3f      %d     %4d %4d %4d   %9.3f   %7.4f   %8.4f %6.3f\n", g.kev * 1000, g.crystal, g.g[0],
                g.g[1], g.g[2], g.width_ev, g.depth, g.secondary_width_ev, g.share);
}

// phi, lines, deepest and lost_ev are parallel arrays: index i means the same azimuth in each, so
// all four need phi's length.
void print_scan(const korva::AzimuthScan& s) {
  std::printf("\nGlitch lines against the azimuth of crystal 1 (lines within 0.1 eV counted once):\n");
  std::printf("   azimuth (deg)   lines   deepest   lost (eV)\n");
  for (std::size_t i = 0; i < s.phi.size(); ++i)
    std::printf("  %12.3f   %6d   %7.4f   %9.3f\n", s.phi[i], s.lines[i], s.deepest[i], s.lost_ev[i]);
  // Without an azimuth the two minima below would index into empty arrays, so the summary line is
  // left out.
  if (s.phi.empty()) return;
  // min_element returns the first of equal minima: line counts 7, 5, 5 give index 1. The two
  // minima are sought separately and may belong to different azimuths.
  const auto fewest = std::min_element(s.lines.begin(), s.lines.end()) - s.lines.begin();
  const auto least = std::min_element(s.lost_ev.begin(), s.lost_ev.end()) - s.lost_ev.begin();
  std::printf("fewest lines: %d at %.3f deg; least flux lost: %.3f eV at %.3f deg\n", s.lines[fewest], s.phi[fewest],
              s.lost_ev[least], s.phi[least]);
}

// names, value and sigma run in parallel, one entry per fitted quantity, and correlation is
// indexed by the same positions. dips is the number handed to the fit, which can exceed the number
// assigned.
void print_fit(const korva::api::GlitchFit& f, std::size_t dips) {
  std::printf("korva glitches: fit of %zu dips, %d assigned, chi2 %.4g, reduced chi2 %.4g, %d rounds of assignment\n",
              dips, f.assigned, f.chi2, f.reduced_chi2, f.rounds);
  for (std::size_t i = 0; i < f.names.size(); ++i) {
    // The scale is a relative number and gets the exponent form. Any other name is printed as an
    // angle in degrees, so a fitted quantity of another unit would need a branch of its own.
    if (f.names[i] == "scale")
      std::printf("  %-9s %13.6e +- %.2e   (a = a0 (1 + s), or energies E / (1 + s))\n", f.names[i].c_str(), f.value[i],
                  f.sigma[i]);
    else
      std::printf("  %-9s %13.5f +- %.5f deg\n", f.names[i].c_str(), f.value[i], f.sigma[i]);
  }
  // Takes the part above the diagonal, so each pair appears once: three names give 0/1, 0/2 and
  // 1/2. A single quantity has no partner, hence the test.
  if (f.names.size() > 1) {
    std::printf("  correlation:");
    for (std::size_t i = 0; i < f.names.size(); ++i)
      for (std::size_t j = i + 1; j < f.names.size(); ++j)
        std::printf("  %s/%s %+.3f", f.names[i].c_str(), f.names[j].c_str(), f.correlation[i][j]);
    std::printf("\n");
  }
  std::printf("\n   measured (eV)  sigma   crystal     h    k    l   predicted (eV)   residual (eV)\n");
  for (const korva::api::DipAssignment& d : f.dips) {
    // A dip without a line has no reflection, prediction or residual to show, but it keeps its
    // row, so the table accounts for every entry of f.dips.
    if (!d.assigned) {
      std::printf("  %13.3f  %5.3f   no line within 5 sigma\n", d.dip.kev * 1000, d.dip.sigma_ev);
      continue;
    }
    std::printf("  %13.3f  %5.3f      %d     %4d %4d %4d   %13.3f   %+10.3f\n", d.dip.kev * 1000, d.dip.sigma_ev,
                d.crystal, d.g[0], d.g[1], d.g[2], d.predicted_kev * 1000, d.residual_ev);
  }
}

// --fit: the azimuths and the scale from the file's dips.
int run_fit(const Options& o, korva::api::GlitchOptions g) {
  // Either way of getting the dips reports failure through this string, which is tested once after
  // the branches; empty means that all went well.
  std::string error;
  std::vector<korva::api::Dip> dips;
  if (o.dips) {
    dips = korva::api::read_dip_list(o.fit, o.dip_sigma, error);
  } else {
    const korva::api::Spectrum s = korva::api::read_spectrum(o.fit, error);
    // Dips are sought only in a spectrum that was read. Finding none is made an error here, again
    // only after a good read, so that the reader's own message is not overwritten.
    if (error.empty()) dips = korva::api::find_dips(s);
    if (error.empty() && dips.empty()) error = o.fit + ": no dip found in the spectrum";
  }
  if (!error.empty()) {
    std::cerr << "korva glitches: " << error << '\n';
    return 1;
  }
  korva::api::GlitchFitOptions fo;
  // g is this function's own copy, so moving from it leaves the caller's options as they were.
  fo.setup = std::move(g);
  fo.window_deg = o.fit_window;
  // True for listed dips, whose uncertainty is read from the file or taken from --dip-sigma; false
  // for dips found in a spectrum.
  fo.sigma_given = o.dips;
  const korva::api::GlitchFit f = korva::api::fit_glitches(fo, dips);
  if (!f.ok) {
    std::cerr << "korva glitches: " << f.error << '\n';
    return 1;
  }
  print_fit(f, dips.size());
  return 0;
}

// Fills g in steps whose order matters: the crystal before the lattice that may override it, the
// check of the whole set-up after the fields it may look at, and the output paths only once the
// fit has branched off.
int run_glitches(const Options& o) {
  korva::api::GlitchOptions g;
  try {
    korva::api::choose_glitch_crystal(g, o.crystal);
  } catch (const korva::api::Error& e) {
    std::cerr << "korva glitches: " << e.what() << '\n';
    return 1;
  }
  // Comes after the crystal was chosen, so a lattice from the command line has the last word over
  // what the choice put into g.
  if (o.lattice != 0) g.lattice = o.lattice;
  g.hkl = {o.hkl[0], o.hkl[1], o.hkl[2]};
  g.reference = {o.reference[0], o.reference[1], o.reference[2]};
  g.azimuth = azimuths(o.azimuth);
  if (g.azimuth.empty()) return option_error("--azimuth needs PHI or PHI1,PHI2 in degrees, not '" + o.azimuth + "'");
  g.channel_cut = o.channel_cut;
  const auto range = korva::colon_range(o.energy);
  if (!range) return option_error("--energy needs FROM:TO:STEP in keV, not '" + o.energy + "'");
  g.kev_from = (*range)[0];
  g.kev_to = (*range)[1];
  g.kev_step = (*range)[2];
  if (!o.scan.empty()) {
    // A text that is no range also leaves scan_azimuth unset, just as a missing option does. The
    // test therefore stands inside this block, where a text is known to have been given.
    g.scan_azimuth = korva::colon_range(o.scan);
    if (!g.scan_azimuth) return option_error("--scan-azimuth needs FROM:TO:STEP in degrees, not '" + o.scan + "'");
  }
  g.scale = o.scale;
  g.divergence_urad = o.divergence;
  g.threads = o.threads;
  // Two dashes are put in front of the returned text, so it has to begin with the bare name of an
  // option.
  if (const std::string problem = korva::api::glitch_options_problem(g); !problem.empty())
    return option_error("--" + problem);
  if (!o.fit.empty()) {
    // Written as the negation of the accepted range, so that NaN, for which every comparison is
    // false, is refused too. 0 is refused, 30 is accepted.
    if (!(o.fit_window > 0 && o.fit_window <= 30))
      return option_error("--fit-window " + std::to_string(o.fit_window) + ": expected above 0 and at most 30 degrees");
    if (!(o.dip_sigma > 0 && o.dip_sigma <= 1000))
      return option_error("--dip-sigma " + std::to_string(o.dip_sigma) + ": expected above 0 and at most 1000 eV");
    return run_fit(o, g);
  }
  g.csv_path = o.csv;
  g.scan_csv_path = o.scan_csv;
  if (!o.name.empty()) {
    // The extension is dropped before .ps is added, so -o si311 and -o si311.pdf both give
    // si311.ps.
    g.page_path = fs::path(o.name).replace_extension("").string() + ".ps";
    std::error_code ec;
    // symlink_status looks at the link itself, so a link to a missing file also counts as an
    // existing page. Asking before the computing means a refusal costs no time.
    if (!o.force && fs::exists(fs::symlink_status(g.page_path, ec))) {
      std::cerr << "korva glitches: " << g.page_path << " exists; use --force to replace it\n";
      return 2;
    }
  }
  g.convert_page = !o.no_convert;
  const korva::api::GlitchResult r = korva::api::glitches(g);
  if (!r.ok) {
    std::cerr << "korva glitches: " << r.error << '\n';
    return 1;
  }
  std::printf("korva glitches: %s %d %d %d, a = %.6f A, %zu glitches %.4f - %.4f keV\n", r.crystal.c_str(), g.hkl[0],
              g.hkl[1], g.hkl[2], r.lattice, r.glitches.size(), g.kev_from, g.kev_to);
  // --quiet drops just this table; the heading above, the scan and the files written are still
  // printed.
  if (!o.quiet) print_glitches(r);
  if (r.scan) print_scan(*r.scan);
  for (const std::string& f : r.written) std::printf("written: %s\n", f.c_str());
  // A note is not a failure: it goes to standard error and the status stays 0.
  if (!r.note.empty()) std::cerr << "korva glitches: note: " << r.note << '\n';
  return 0;
}

}  // namespace

korva::Subcommand add_glitches_command(CLI::App& korva) {
  // CLI11 keeps references to these fields and fills them while parsing, after this function has
  // returned. A local Options would be gone by then, so it lives on the heap.
  auto o = std::make_shared<Options>();
  CLI::App* app = korva.add_subcommand("glitches", kDescription);
  app->add_option("--crystal", o->crystal,
                  "Si, Ge or C (diamond), or a CIF file FILE.cif (any cell: its metric and the structure factors of "
                  "its reflections; the reference is then H K L of a reciprocal-lattice vector); default Si");
  app->add_option("--lattice", o->lattice, "the cubic lattice constant in Angstrom (default: the crystal's)");
  // expected(3) makes CLI11 refuse any other count, and the default has three values too;
  // run_glitches relies on this when it indexes hkl, and likewise reference, without a check.
  app->add_option("--hkl", o->hkl, "the monochromator reflection (default 1 1 1)")->expected(3);
  app->add_option("--reference", o->reference, "the direction of azimuth 0 (default 1 0 -1; its part in the surface)")
      ->expected(3);
  app->add_option("--azimuth", o->azimuth, "PHI or PHI1,PHI2: the beam azimuth of each crystal in degrees (default 0)");
  app->add_flag("--channel-cut", o->channel_cut, "both reflections in one lattice (one azimuth)");
  app->add_option("--energy", o->energy,
                  "FROM:TO:STEP in keV (1 .. 60 keV); the I0 curve at these energies (with --fit: only checked)")
      ->required();
  app->add_option("--fit", o->fit,
                  "fit the crystals' azimuths (near --azimuth) and the scale s to the dips of this file: an I0 "
                  "spectrum (energy, I0; eV or keV), or with --dips a list of dip energies (eV or keV, optional "
                  "uncertainty)");
  app->add_flag("--dips", o->dips, "the --fit file lists dip energies, one per line, optionally with an uncertainty");
  app->add_option("--dip-sigma", o->dip_sigma, "the uncertainty of a listed dip without one, eV (default 0.2)");
  app->add_option("--fit-window", o->fit_window, "each azimuth searched within +- this, degrees (default 1)");
  app->add_option("--scale", o->scale, "relative scale s of the energies: E / (1 + s) (lattice or energy-axis error)");
  app->add_option("--divergence", o->divergence,
                  "the beam's full angular spread in the scattering plane, microradians (widens the dips; default 0)");
  app->add_option("--scan-azimuth", o->scan, "FROM:TO:STEP in degrees: glitch lines against the azimuth of crystal 1");
  app->add_option("--csv", o->csv, "one row per glitch: energy_kev, crystal, h, k, l, width_ev, depth, secondary_width_ev, share, chi");
  app->add_option("--scan-csv", o->scan_csv, "with --scan-azimuth: azimuth_deg, lines, deepest, lost_ev per azimuth");
  app->add_option("-o", o->name, "the page NAME.ps (PDF and PNG beside it); default: no page");
  app->add_option("--threads", o->threads, "azimuths computed side by side (default 0: one per core)");
  app->add_flag("-q,--quiet", o->quiet, "no list of the glitches on the terminal");
  app->add_flag("--no-convert", o->no_convert, "no PDF and PNG of the page");
  app->add_flag("--force", o->force, "replace an existing page of that name");
  app->footer("Exit status: 0 done, 1 a file could not be written, 2 a wrong option or an existing page without --force.");
  // The action copies the shared pointer and so keeps the options alive for as long as the
  // Subcommand itself exists.
  return {app, [o] { return run_glitches(*o); }};
}
