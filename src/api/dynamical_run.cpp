// The psi scan of a deck in the dynamical model, its report and its CSV.
#include "api/dynamical_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "api/model_words.h"
#include "engine/azimuth_frame.h"
#include "engine/dynamical_scan.h"
#include "plot/azimuth_text.h"
#include "run/deck_model.h"
#include "textio/atomic_file.h"
#include "textio/read.h"

namespace korva::api {

namespace {

// In micrometres; the check in dynamical_run accepts this value itself.
constexpr double kLargestThicknessUm = 1e9;
constexpr std::size_t kMostSolutions = 100'000'000;  // N-beam problems one scan may take

// Formats as printf does, so the arguments must match the conversions in f. Text beyond 255
// characters is cut off.
std::string format(const char* f, auto... v) {
  char buf[256];
  std::snprintf(buf, sizeof buf, f, v...);
  return buf;
}

std::string index_text(const std::array<int, 3>& i) { return format("%d %d %d", i[0], i[1], i[2]); }

// Psi values from the start of the deck's range, both ends included: 0 to 10 degrees at 20 steps
// per degree gives n = 200 and 201 values. Each is computed from its index, so rounding errors do
// not add up along the scan. A range that runs backwards still gives one step, at its start.
std::vector<double> psi_steps(const Model& model) {
  const auto [from, to] = model.psi_range();
  const double per = model.steps_per_degree();
  const long n = std::lround((to - from) * per);
  std::vector<double> psi(static_cast<std::size_t>(std::max(0L, n)) + 1);
  for (std::size_t i = 0; i < psi.size(); ++i) psi[i] = from + double(i) / per;
  return psi;
}

// Reads the fields of r, so they must be filled before the call. The options come separately
// because r.used is not set yet at that point.
std::string report_text(const Model& model, const DynamicalOptions& o, const DynamicalResult& r) {
  std::string s;
  auto line = [&](const std::string& t) { s += t + "\n"; };
  line(std::string(textio::trim_right(model.title())));
  line("Model: dynamical (perfect-crystal plate; plane-wave N-beam solution at every psi step)");
  const auto h = model.primary();
  line(format("Primary reflection %d %d %d, %s incident polarisation, wavelength %.6f Angstrom", h[0], h[1], h[2],
              o.polarisation.c_str(), model.wavelength()));
  // dynamical_run has already thrown for a model without a deck state, so this dereference holds.
  const RunState& d = *model.deck().state;
  if (d.azimuth.given()) line(azimuth_frame_summary(d.azimuth) + " (as in the mosaic model)");
  if (r.psi_shift != 0) line(format("Psi shifted by %+.4f degrees (the orientation matrix and the offset)", r.psi_shift));
  if (o.thickness_um) line(format("Plate thickness %g micrometres", *o.thickness_um));
  else line("Plate thickness: semi-infinite");
  if (o.surface) line(format("Surface (outward normal) %g %g %g", (*o.surface)[0], (*o.surface)[1], (*o.surface)[2]));
  else line("Surface: the primary's planes (symmetric Bragg case)");
  line(std::string("f', f'' from ") + (r.dispersion == "xraylib" ? "xraylib at the wavelength" : "the deck") +
       (o.absorption ? "" : "; absorption left out (f'' = 0)"));
  line(format("Excitation window |beta| <= %g |chi_0|, at most %d beams", o.window, o.max_beams));
  if (o.four_n) line("Every step solved in the 4N x 4N form (specular waves included)");
  line(format("The primary's angle: the Bragg angle %+.4f microradians (refraction shift)", r.theta_urad));
  if (o.rocking)
    line(format("Rocking at each step: %g to %g microradians in steps of %g (integrated reflectivity per step)",
                o.rocking->from, o.rocking->to, o.rocking->step));
  line(format("Two-beam reflectivity at that angle: %.6f", r.two_beam_reflectivity));
  // Counts of 3 or more mean at least one secondary was solved besides the transmitted and primary
  // waves. Beam counts 2, 3, 5, 2 give many = 2 and most = 5.
  int many = 0, most = 0;
  for (int n : r.beam_count) {
    many += n >= 3;
    most = std::max(most, n);
  }
  line(format("Psi steps %zu from %.4f to %.4f degrees; %d with three or more beams (at most %d)", r.psi.size(),
              r.psi.empty() ? 0.0 : r.psi.front(), r.psi.empty() ? 0.0 : r.psi.back(), many, most));
  line(format("Beams met: %zu; N-beam problems solved: %lld", r.beams.size(), static_cast<long long>(r.solutions)));
  if (r.grazing_steps > 0)
    line(format("Steps with a wave grazing the surface (solved in the 4N x 4N form): %d", r.grazing_steps));
  // min_element and max_element need a non-empty range to be dereferenced. The position found also
  // picks the psi, as both vectors run over the same steps; on a tie the first psi is reported.
  if (!r.reflectivity.empty()) {
    const auto lo = std::min_element(r.reflectivity.begin(), r.reflectivity.end());
    const auto hi = std::max_element(r.reflectivity.begin(), r.reflectivity.end());
    line(format("Primary reflectivity from %.6f (psi %.4f) to %.6f (psi %.4f)", *lo, r.psi[lo - r.reflectivity.begin()],
                *hi, r.psi[hi - r.reflectivity.begin()]));
  }
  return s;
}

}  // namespace

DynamicalResult dynamical_run(const Model& model, const DynamicalOptions& given) {
  // Everything below reads the deck state, so a model without one ends here with its own problem
  // text.
  if (!model.ok() || !model.deck().state) throw DeckError(model.problem());
  DynamicalOptions o = given;
  const DeckModelWords words = deck_model_words(model);
  // The caller's values win over the deck's. If neither gives a thickness the plate stays
  // semi-infinite, and without a surface the symmetric Bragg case applies.
  if (!o.thickness_um) o.thickness_um = words.thickness_um;
  if (!o.surface) o.surface = words.surface;
  const RunState& d = *model.deck().state;
  DynamicalScanSetup setup;
  const std::array<int, 3> hkl = model.primary();
  setup.plate.hkl = hkl;
  // An unpolarised run is solved as sigma first; the pi scan follows further down and the two are
  // averaged.
  const bool unpolarised = o.polarisation == "unpolarised";
  if (o.polarisation == "sigma" || unpolarised) setup.plate.polarisation = WavePolarisation::sigma;
  else if (o.polarisation == "pi") setup.plate.polarisation = WavePolarisation::pi;
  else throw ValueError("the polarisation must be sigma, pi or unpolarised, not '" + o.polarisation + "'");
  if (o.thickness_um) {
    const double t = *o.thickness_um;
    // Both the NaN and the infinite case are caught by isfinite; zero and negative values fail the
    // second test.
    if (!std::isfinite(t) || !(t > 0) || t > kLargestThicknessUm)
      throw ValueError(format("the thickness must be above 0 and at most 1E+09 micrometres, not %g", t));
    // Micrometres to Angstrom: 10 micrometres become 1E+05.
    setup.plate.thickness = t * 1e4;
  }
  if (o.surface) {
    for (double v : *o.surface)
      if (!std::isfinite(v) || std::fabs(v) > 1000)
        throw ValueError(format("the surface indices must be finite numbers of at most 1000 in size, not %g", v));
    // Finite indices can still all be zero, which gives no direction.
    if ((*o.surface)[0] == 0 && (*o.surface)[1] == 0 && (*o.surface)[2] == 0)
      throw ValueError("the surface 0 0 0 has no normal");
    setup.plate.surface = *o.surface;
  }
  // Checked before any scan starts, as are the other options, so a bad value costs no computing
  // time.
  if (!std::isfinite(o.window) || !(o.window > 0) || o.window > kMaxWindow)
    throw ValueError(format("the excitation window must be above 0 and at most %g (times |chi_0|), not %g", kMaxWindow,
                            o.window));
  // Two is the least: the transmitted wave and the primary.
  if (o.max_beams < 2 || o.max_beams > kMaxBeams)
    throw ValueError(format("the largest number of beams must be from 2 to %d, not %d", kMaxBeams, o.max_beams));
  // Without rocking the list of angles stays empty.
  if (o.rocking) setup.rocking_urad = range_values(*o.rocking);
  setup.window = o.window;
  setup.max_beams = o.max_beams;
  setup.threads = o.threads;
  if (o.four_n) setup.plate.form = NBeamForm::four_n;
  setup.psi_deg = psi_steps(model);
  // Each step counts its rocking points plus one more: 2001 steps with 100 rocking points make
  // 2001 * 101 = 202101 problems. The product is taken in double so that it cannot wrap around for
  // large inputs.
  if (double(setup.psi_deg.size()) * double(std::max<std::size_t>(1, setup.rocking_urad.size() + 1)) >
      double(kMostSolutions))
    throw ValueError("the psi steps times the rocking points exceed the " + std::to_string(kMostSolutions) +
                     " N-beam problems one scan may take");
  SusceptibilityOptions so;
  so.absorption = o.absorption;
  // Built at the model's wavelength; both polarisations use this one object, and it also tells the
  // report where f' and f'' came from.
  Susceptibilities chi(d.cell, d.symmetry, d.atoms, d.tables, model.wavelength(), so);
  PrimaryReflection primary;
  primary.h = hkl[0];
  primary.k = hkl[1];
  primary.l = hkl[2];
  // Psi means what it means for the mosaic model: its reference direction and sense, and its
  // shift PsiD (events at the crystal's azimuth plus PsiD).
  const AzimuthFrame azimuth = azimuth_frame(reciprocal_metric(cell_metric(d.cell)), primary, d.ub, d.azimuth);
  setup.frame = plate_azimuth_frame(chi, primary, azimuth.reference);
  // The user's psi values are kept for the result, while the scan gets the crystal's azimuths.
  // With a PsiD of 0.5, the step the user calls 10 is solved at 9.5.
  const std::vector<double> user_psi = setup.psi_deg;
  for (double& p : setup.psi_deg) p -= azimuth.psid;
  DynamicalScan scan = dynamical_scan(chi, setup, o.stop);
  // A sigma scan that failed or was stopped skips the pi scan, and its problem is reported below.
  if (unpolarised && scan.problem.empty()) {
    // The mean of the sigma and pi waves: the same waves are solved at every step for both.
    setup.plate.polarisation = WavePolarisation::pi;
    const DynamicalScan pi = dynamical_scan(chi, setup, o.stop);
    // The pi scan's problem replaces the empty one, so a failure or stop in either scan ends the
    // run the same way.
    if (!pi.problem.empty()) {
      scan.problem = pi.problem;
    } else {
      // Averages element by element, so it needs both scans to have the same steps and the same
      // order of power entries. Reflectivities of 0.4 and 0.2 give 0.3. Beams, beam counts and the
      // primary's angle are kept from the sigma scan.
      auto mean = [](std::vector<double>& a, const std::vector<double>& b) {
        for (std::size_t i = 0; i < a.size(); ++i) a[i] = 0.5 * (a[i] + b[i]);
      };
      mean(scan.powers.power, pi.powers.power);
      mean(scan.reflectivity, pi.reflectivity);
      mean(scan.integrated, pi.integrated);
      scan.two_beam_reflectivity = 0.5 * (scan.two_beam_reflectivity + pi.two_beam_reflectivity);
      // The work is added up, not averaged: both scans were really solved.
      scan.solutions += pi.solutions;
    }
  }
  // Tested before the general case, so that a stop comes out as a plain Error and not as a
  // ValueError about the input.
  if (scan.problem == "stopped") throw Error("stopped");
  if (!scan.problem.empty())
    throw ValueError("no dynamical scan of " + index_text(hkl) +
                     (o.surface ? format(" with the surface %g %g %g", (*o.surface)[0], (*o.surface)[1], (*o.surface)[2])
                                : std::string()) +
                     ": " + scan.problem);
  DynamicalResult r;
  // The unshifted values, so the result, its report and its CSV files all speak of psi as the deck
  // does.
  r.psi = user_psi;
  r.psi_shift = azimuth.psid;
  r.beams = scan.beams;
  r.power_first = scan.powers.first;
  r.power_beam = scan.powers.beam;
  r.power_value = scan.powers.power;
  r.reflectivity = scan.reflectivity;
  r.integrated = scan.integrated;
  r.beam_count = scan.beam_count;
  r.theta_urad = scan.theta_urad;
  r.two_beam_reflectivity = scan.two_beam_reflectivity;
  r.solutions = scan.solutions;
  r.grazing_steps = scan.grazing_steps;
  r.dispersion = chi.dispersion_source() == DispersionSource::xraylib ? "xraylib" : "deck";
  r.report = report_text(model, o, r);
  // The options as run, with the deck's thickness and surface filled in; the page takes its plate
  // line from them. The caller's stop is cleared so that the stored result does not keep it.
  r.used = o;
  r.used.stop = {};
  return r;
}

std::string dynamical_csv(const DynamicalResult& r) {
  std::string s = "psi_deg,n_beams,reflectivity";
  // The same flag decides the header and the rows, which keeps their columns in line.
  const bool rocking = !r.integrated.empty();
  if (rocking) s += ",integrated_urad";
  s += ",transmitted\n";
  char buf[64];
  for (std::size_t i = 0; i < r.psi.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%.6f,%d,%.9e", r.psi[i], r.beam_count[i], r.reflectivity[i]);
    s += buf;
    if (rocking) {
      std::snprintf(buf, sizeof buf, ",%.9e", r.integrated[i]);
      s += buf;
    }
    // The first power entry of a step is the transmitted wave, so every step needs at least one
    // entry.
    std::snprintf(buf, sizeof buf, ",%.9e\n", r.power_value[r.power_first[i]]);
    s += buf;
  }
  return s;
}

// One row per wave and step, so a psi value repeats for as many rows as the step has power
// entries. The indices are looked up through the beam number.
std::string dynamical_beams_csv(const DynamicalResult& r) {
  std::string s = "psi_deg,h,k,l,power\n";
  char buf[96];
  for (std::size_t i = 0; i < r.psi.size(); ++i)
    for (std::size_t e = r.power_first[i]; e < r.power_first[i + 1]; ++e) {
      const auto& b = r.beams[static_cast<std::size_t>(r.power_beam[e])];
      std::snprintf(buf, sizeof buf, "%.6f,%d,%d,%d,%.9e\n", r.psi[i], b[0], b[1], b[2], r.power_value[e]);
      s += buf;
    }
  return s;
}

// Puts _beams before the extension: out/scan.csv becomes out/scan_beams.csv. A dot before the last
// slash belongs to a directory, so run.1/scan becomes run.1/scan_beams.
std::string beams_csv_path(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "_beams";
  return path.substr(0, dot) + "_beams" + path.substr(dot);
}

void write_dynamical_csv(const DynamicalResult& r, const std::string& path) {
  const std::string beams = beams_csv_path(path);
  if (beams == path) throw Error("cannot write the dynamical scan '" + path + "' beside its waves' CSV of the same name");
  // The scan goes first and its waves second. When the second write fails, the first file is
  // already in place and stays there.
  textio::FileWrite w = textio::write_file_whole(path, dynamical_csv(r));
  if (!w) throw Error("cannot write the dynamical scan '" + path + "': " + w.why);
  w = textio::write_file_whole(beams, dynamical_beams_csv(r));
  if (!w) throw Error("cannot write the dynamical scan's waves '" + beams + "': " + w.why);
}

}  // namespace korva::api
