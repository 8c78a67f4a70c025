// Radiation of deck item 4, the synchrotron width and the primary-reflection set-up.
#include "run/radiation.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "crystal/angles.h"
#include "crystal/lattice.h"
#include "crystal/xray_dispersion.h"
#include "report/physics_report.h"
#include "report/setup_report.h"
#include "run/tube_table.h"
#include "textio/read.h"
#include "textio/write.h"

namespace korva {

namespace {

// The classical electron radius in 1.0E-5 Angstrom, the unit the beam's relam is formed in.
constexpr float kElectron = static_cast<float>(kClassicalElectronRadius * 1e5);

// Tube row for the first two characters of item 4, or nullptr.
const TubeData* find_tube(std::string_view first2) {
  for (const TubeData& t : kTubes)
    if (t.radtype == first2) return &t;
  return nullptr;
}

void set_tube(Beam& d, const TubeData& t) {
  d.radtype = std::string(t.radtype);
  d.radkind = 0;
  d.alam1 = t.alam1;
  d.dlam1 = t.dlam1;
  d.flam1 = kTubeWeight1;
  d.alam2 = t.alam2;
  d.dlam2 = t.dlam2;
  d.flam2 = kTubeWeight2;
  d.tubeconst = t.tubeconst;
  d.cos2thm = t.cos2thm;
  d.I0 = kTubeIncident;
  d.pol = 0;
}

// Synchrotron line: radkind, wavelength, monochromator cell, indices and structure factor.
// A monochromator reflection that cannot be formed or reached (cell 0, indices 0 0 0,
// sin(theta) outside (0, 1]) is a bad fourth line.
int read_synchrotron(Beam& d, const std::string& text72) {
  textio::TextSource src(text72);
  const int st = textio::read_free(src, {&d.radkind, &d.alam1, &d.amono, &d.hmono, &d.kmono,
                                         &d.lmono, &d.fmono});
  if (st != textio::kReadOk) return st;
  const double hkl2 = double(d.hmono) * d.hmono + double(d.kmono) * d.kmono +
                      double(d.lmono) * d.lmono;
  if (d.amono == 0 || hkl2 == 0) return textio::kReadError;
  const double s = std::sqrt(hkl2) / d.amono;  // 1/d of the monochromator reflection
  const double sin_theta = s * d.alam1 * 0.5;
  if (!(sin_theta > 0 && sin_theta <= 1)) return textio::kReadError;
  d.flam1 = 1.0f;
  d.tubeconst = d.cos2thm = 1.0f;
  d.I0 = d.alam1 == 1.275f ? 1.1e10f : 1.0e10f;
  d.thmono = static_cast<float>(std::asin(sin_theta));
  // 2 * 1000 * fmono * lambda * r_e / (amono^3 s^2 lambda 1.0E8): the wavelength cancels.
  d.darwin = static_cast<float>(2 * kClassicalElectronRadius * d.fmono /
                                (double(d.amono) * d.amono * d.amono * s * s));
  d.pol = d.radkind == 1 ? 1.0f : -1.0f;
  d.radtype = "dl";
  return textio::kReadOk;
}

// The values of a free-format line without "/": the runs of characters between blanks and commas.
int value_count(std::string_view text) {
  if (text.find('/') != std::string_view::npos) return -1;
  int n = 0;
  bool in_value = false;
  for (char c : text) {
    const bool sep = c == ' ' || c == ',' || c == '\t';
    if (!sep && !in_value) ++n;
    in_value = !sep;
  }
  return n;
}

// Explicit wavelengths: two triples (wavelength, width, weight), the shorter one first, or
// one triple alone (the line ends after it): one wavelength, run in one pass. A wavelength
// that is not a positive number (left empty by "/" or commas, or zero) is a bad fourth line.
int read_explicit_wavelengths(Beam& d, const std::string& text72) {
  textio::TextSource src(text72);
  int st = textio::read_free(src, {&d.alam1, &d.dlam1, &d.flam1, &d.alam2, &d.dlam2, &d.flam2});
  if (st == textio::kReadEnd && value_count(text72) == 3) {
    textio::TextSource one(text72);
    st = textio::read_free(one, {&d.alam1, &d.dlam1, &d.flam1});
    if (st != textio::kReadOk) return textio::kReadEnd;
    d.alam2 = d.alam1;
    d.dlam2 = d.dlam1;
    d.flam2 = 0;
  }
  if (st != textio::kReadOk) return st;
  const auto positive = [](float lam) { return std::isfinite(lam) && lam > 0; };
  if (!positive(d.alam1) || !positive(d.alam2)) return textio::kReadError;
  if (d.alam1 > d.alam2) {
    std::swap(d.alam1, d.alam2);
    std::swap(d.dlam1, d.dlam2);
    std::swap(d.flam1, d.flam2);
  }
  d.radtype = "dl";
  d.tubeconst = d.cos2thm = 1.0f;
  d.I0 = kTubeIncident;
  d.pol = 0;
  d.radkind = 0;
  return textio::kReadOk;
}

// Wavelength band of the psi-lambda diagram.
void set_wavelength_band(Beam& d) {
  d.hw1 = 0.5f * d.alam1 * d.dlam1;
  d.lammin = d.alam1 - d.hw1;
  if (d.radkind == 0) {
    d.hw2 = 0.5f * d.alam2 * d.dlam2;
    d.lammax = d.alam2 + d.hw2;
  } else {
    d.lammax = d.alam1 + d.hw1;
    d.hw1 = d.hw2 = 0;
  }
}

// Structure factor and phase of the primary reflection: computed when f is 0 exactly.
void primary_structure_factor(PrimaryReflection& p, StructureFactorCalculator& calculator) {
  if (p.f == 0.0f) {
    const StructureFactor F = calculator.compute(p.h, p.k, p.l, p.stlprim);
    p.f = F.modulus;
    p.phirad = F.phase;
  }
  if (p.f < 0.001f) {
    p.phirad = 0;
    p.phi = 0;
  } else {
    p.phi = p.phirad * kDegreesPerRadianF;
  }
}

}  // namespace

// sin(theta)/lambda and the interplanar spacing of the primary reflection.
void primary_metric(PrimaryReflection& p, const CellMetric& m) {
  const double dstar = std::sqrt(reciprocal_length_sq(m, p.h, p.k, p.l));  // 1/Angstrom
  p.stlprim = static_cast<float>(dstar / 2);
  p.dprim = static_cast<float>(1 / dstar);  // Angstrom
}

int radiation_from_item4(Beam& d, const std::string& text72) {
  const std::string_view first2 = std::string_view(text72).substr(0, 2);
  if (const TubeData* tube = find_tube(first2)) {
    set_tube(d, *tube);
    return textio::kReadOk;
  }
  if (first2 == "1 " || first2 == "2 ") return read_synchrotron(d, text72);
  return read_explicit_wavelengths(d, text72);
}

void synchrotron_width(Beam& d) {
  const double divergence = d.diverp * kRadiansPerDegreeF / std::tan(double(d.thmono));
  d.dlam1 = static_cast<float>(std::sqrt(divergence * divergence + double(d.darwin) * d.darwin));
}

std::optional<Beam> beam_at_wavelength(const Beam& deck, float lam, float vol) {
  Beam b = deck;
  b.alam1 = lam;
  if (deck.radkind > 0) {
    const double s = std::sqrt(double(b.hmono) * b.hmono + double(b.kmono) * b.kmono + double(b.lmono) * b.lmono) /
                     b.amono;
    const double sin_theta = s * lam * 0.5;
    if (!(sin_theta > 0 && sin_theta <= 1)) return std::nullopt;
    b.thmono = static_cast<float>(std::asin(sin_theta));
    if (!deck.I0_given) b.I0 = lam == 1.275f ? 1.1e10f : 1.0e10f;
    synchrotron_width(b);
  } else {
    b.radtype = "dl";
    b.alam2 = lam;
    b.dlam2 = b.dlam1;
    b.flam2 = 0;
    b.tubeconst = b.cos2thm = 1.0f;
    if (!deck.I0_given) b.I0 = kTubeIncident;
    b.pol = 0;
  }
  set_wavelength_band(b);
  b.relam = 1000.0f * (1.0f / vol) * lam * kElectron;
  return b;
}

bool primary_setup(RunState& d, StructureFactorCalculator& calculator, textio::OutputUnit& out) {
  Beam& beam = d.beam;
  set_wavelength_band(beam);
  d.metric = cell_metric(d.cell);
  primary_metric(d.primary, d.metric);
  if (d.primary.stlprim * beam.alam1 > 1.0f) {
    write_outside_ewald_sphere(out);
    return false;
  }
  primary_structure_factor(d.primary, calculator);
  if (d.primary.f > 2.0f) {
    write_provisional_box(out, d.scan.nnn);
    write_provisional_meaning(d.scan.nnn, out);
    d.title = std::string(kProvisionalTitle);
  }
  const float lam = beam.alam1;
  beam.relam = 1000.0f * (1.0f / d.metric.vol) * lam * kElectron;
  const float r = d.sample.rkugel_cm;
  d.sample.xsect = static_cast<float>(kPi14 * double(r) * r);
  d.sample.vsample = static_cast<float>(4.0 / 3.0 * kPi14 * double(r) * r * r);
  return true;
}

}  // namespace korva
