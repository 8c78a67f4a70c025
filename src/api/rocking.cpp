// Two-beam rocking curves of the deck's primary reflection in a perfect crystal plate.
#include "api/rocking.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "engine/dynamical_susceptibility.h"
#include "engine/two_beam.h"
#include "run/deck_model.h"
#include "textio/atomic_file.h"

namespace korva::api {

namespace {

// Computes the two-beam rocking curve of a deck's primary reflection and turns it into a text
// summary or CSV. The options are checked and copied into the engine's setup, susceptibilities are
// built from the deck's cell, symmetry, atoms and tables, and the engine's result is copied into
// the interface's own struct with angles in degrees. An engine problem becomes a ValueError before
// any figure is copied. The text functions work from the finished curve alone and need no model.
constexpr double kLargestThicknessUm = 1e9;  // a metre: thicker is semi-infinite for any crystal

std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::string complex_text(std::complex<double> c) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "%.6e %+.6e i", c.real(), c.imag());
  return buf;
}

// The reference points into the model's read state, so the model or a copy of it must outlive its
// use.
const RunState& deck_state(const Model& model) {
  if (!model.ok() || !model.deck().state) throw DeckError(model.problem());
  return *model.deck().state;
}

}  // namespace

std::vector<double> range_values(const AngleRange& r) {
  const std::string text = number(r.from) + ":" + number(r.to) + ":" + number(r.step);
  if (!std::isfinite(r.from) || !std::isfinite(r.to) || !std::isfinite(r.step))
    throw ValueError("the range " + text + " must be of finite numbers");
  if (!(r.step > 0)) throw ValueError("the range " + text + " needs a step above 0");
  if (r.to < r.from) throw ValueError("the range " + text + " ends before it starts");
  // The tiny factor keeps an end point that rounding would lose: 0:0.3:0.1 divides to just under
  // 3, which would floor to 2 and give three points; scaled it floors to 3 and gives four.
  const double count = std::floor((r.to - r.from) / r.step * (1 + 1e-12)) + 1;
  // Checked before the cast to size_t, and written negated so that NaN fails as well. Ends of
  // -1e308 and 1e308 overflow to an infinite count and are refused here.
  if (!(count <= double(kMaxRockingPoints)))
    throw ValueError("the range " + text + " has more than " + std::to_string(kMaxRockingPoints) + " points");
  std::vector<double> v(static_cast<std::size_t>(count));
  // Each value is computed from its index, so rounding errors do not add up along the range.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = r.from + double(i) * r.step;
  return v;
}

AngleRange parse_range(const std::string& text) {
  AngleRange r;
  double* parts[3] = {&r.from, &r.to, &r.step};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    // The last part runs to the end of the text, so a fourth field, as in 0:1:2:3, leaves "2:3"
    // and is refused at its colon.
    const std::size_t end = i < 2 ? text.find(':', start) : text.size();
    if (end == std::string::npos)
      throw ValueError("the range '" + text + "' is not FROM:TO:STEP (microradians)");
    const std::string part = text.substr(start, end - start);
    char* stop = nullptr;
    *parts[i] = std::strtod(part.c_str(), &stop);
    // An empty part needs its own test: strtod gives 0 for it and stops at the terminator, as if a
    // number had been read.
    if (part.empty() || stop == nullptr || *stop != '\0' || !std::isfinite(*parts[i]))
      throw ValueError("the range '" + text + "' is not FROM:TO:STEP (microradians): '" + part +
                       "' is not a finite number");
    start = end + 1;
  }
  // Called only for its checks on order, step and point count; the values are dropped.
  range_values(r);
  return r;
}

RockingCurve rocking_curve(const Model& model, const RockingOptions& o) {
  const RunState& d = deck_state(model);
  const std::vector<double> dtheta = range_values(o.range);
  TwoBeamSetup setup;
  const std::array<int, 3> hkl = model.primary();
  setup.hkl = hkl;
  // The names are compared exactly, so "Sigma" is refused.
  if (o.polarisation == "sigma") setup.polarisation = WavePolarisation::sigma;
  else if (o.polarisation == "pi") setup.polarisation = WavePolarisation::pi;
  else throw ValueError("the polarisation must be sigma or pi, not '" + o.polarisation + "'");
  if (o.thickness_um) {
    const double t = *o.thickness_um;
    if (!std::isfinite(t) || !(t > 0) || t > kLargestThicknessUm)
      throw ValueError("the thickness must be above 0 and at most 1E+09 micrometres, not " + number(t));
    // Micrometres to Angstrom: 50 becomes 500000.
    setup.thickness = t * 1e4;
  }
  if (o.surface) {
    const auto& s = *o.surface;
    for (double v : s)
      if (!std::isfinite(v) || std::fabs(v) > 1000)
        throw ValueError("the surface indices must be finite numbers of at most 1000 in size, not " + number(v));
    if (s[0] == 0 && s[1] == 0 && s[2] == 0) throw ValueError("the surface 0 0 0 has no normal");
    setup.surface = s;
  }
  if (o.four_n) setup.form = NBeamForm::four_n;
  SusceptibilityOptions so;
  so.absorption = o.absorption;
  so.debye_waller = o.debye_waller;
  const double lambda = model.wavelength();
  Susceptibilities chi(d.cell, d.symmetry, d.atoms, d.tables, lambda, so);
  // The korva:: prefix picks the engine's function and result type over the ones of the same name
  // in this namespace.
  const korva::RockingCurve rc = korva::rocking_curve(chi, setup, dtheta);
  if (!rc.problem.empty())
    throw ValueError("no rocking curve of " + std::to_string(hkl[0]) + " " + std::to_string(hkl[1]) + " " +
                     std::to_string(hkl[2]) +
                     (o.surface ? " with the surface " + number((*o.surface)[0]) + " " + number((*o.surface)[1]) + " " +
                                      number((*o.surface)[2])
                                : std::string()) +
                     ": " + rc.problem);
  RockingCurve out;
  out.dtheta_urad = rc.dtheta_urad;
  out.reflectivity = rc.reflectivity;
  out.hkl = hkl;
  out.wavelength = lambda;
  out.theta_bragg_deg = rc.geometry.theta_bragg * 180 / std::numbers::pi;
  out.polarisation = o.polarisation;
  out.geometry = rc.geometry.laue ? "Laue" : "Bragg";
  // Zero stands for semi-infinite, which rocking_summary relies on when it tests for a value above
  // 0.
  out.thickness_um = o.thickness_um.value_or(0.0);
  // Without a surface option the normal's indices are those of the reflection itself.
  out.surface = o.surface.value_or(std::array<double, 3>{double(hkl[0]), double(hkl[1]), double(hkl[2])});
  out.asymmetry_deg = rc.geometry.asymmetry * 180 / std::numbers::pi;
  out.b = rc.b;
  out.gamma0 = rc.geometry.gamma0;
  out.gammah = rc.geometry.gammah;
  out.chi0 = rc.chi0;
  out.chih = rc.chih;
  out.chihbar = rc.chihbar;
  out.f0 = chi.structure_factor(0, 0, 0);
  out.fh = chi.structure_factor(hkl[0], hkl[1], hkl[2]);
  // Computed separately because with absorption, in a crystal without a centre of symmetry, it is
  // not simply the conjugate of fh.
  out.fhbar = chi.structure_factor(-hkl[0], -hkl[1], -hkl[2]);
  out.dispersion = chi.dispersion_source() == DispersionSource::xraylib ? "xraylib" : "deck";
  out.darwin_width_urad = rc.darwin_width_urad;
  out.refraction_shift_urad = rc.refraction_shift_urad;
  out.extinction_depth_um = rc.extinction_depth_um;
  out.peak_reflectivity = rc.peak_reflectivity;
  out.peak_urad = rc.peak_urad;
  out.fwhm_urad = rc.fwhm_urad;
  out.integrated_urad = rc.integrated_urad;
  return out;
}

std::string rocking_summary(const RockingCurve& c) {
  char buf[160];
  std::string s;
  // Values go through C varargs, so strings must be passed as c_str() and each type must match its
  // format. Text beyond the buffer is cut, not overrun.
  auto line = [&](const char* format, auto... v) {
    std::snprintf(buf, sizeof buf, format, v...);
    s += buf;
    s += '\n';
  };
  line("reflection            %d %d %d, %s polarisation, %s case", c.hkl[0], c.hkl[1], c.hkl[2],
       c.polarisation.c_str(), c.geometry.c_str());
  line("wavelength            %.6f Angstrom, Bragg angle %.5f deg", c.wavelength, c.theta_bragg_deg);
  line("surface               %g %g %g, planes at %.4f deg to it, b = %.6f", c.surface[0], c.surface[1],
       c.surface[2], c.asymmetry_deg, c.b);
  if (c.thickness_um > 0) line("thickness             %g micrometres", c.thickness_um);
  else line("thickness             semi-infinite");
  line("f', f''               from %s", c.dispersion.c_str());
  line("chi_0                 %s", complex_text(c.chi0).c_str());
  line("chi_h                 %s", complex_text(c.chih).c_str());
  line("chi_-h                %s", complex_text(c.chihbar).c_str());
  line("Darwin width          %.4f microradians (thick crystal without absorption)", c.darwin_width_urad);
  line("refraction shift      %.4f microradians", c.refraction_shift_urad);
  // Both labels are padded to nine characters to keep the number in its column.
  line("extinction %s  %.4f micrometres", c.geometry == "Laue" ? "length   " : "depth    ", c.extinction_depth_um);
  line("peak reflectivity     %.6f at %.4f microradians", c.peak_reflectivity, c.peak_urad);
  // A width of 0 is taken to mean that none was found within the range.
  if (c.fwhm_urad > 0) line("FWHM                  %.4f microradians", c.fwhm_urad);
  else line("FWHM                  not within the range");
  line("integrated            %.6f microradians (over the range)", c.integrated_urad);
  return s;
}

std::string rocking_csv(const RockingCurve& c) {
  std::string s;
  s += "dtheta_urad,reflectivity\n";
  char buf[64];
  // The angles set the count, so reflectivity must hold at least as many values.
  for (std::size_t i = 0; i < c.dtheta_urad.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%.6f,%.9e\n", c.dtheta_urad[i], c.reflectivity[i]);
    s += buf;
  }
  return s;
}

void write_rocking_csv(const RockingCurve& c, const std::string& path) {
  const textio::FileWrite w = textio::write_file_whole(path, rocking_csv(c));
  if (!w) throw Error("cannot write the rocking curve '" + path + "': " + w.why);
}

}  // namespace korva::api
