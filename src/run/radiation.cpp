// Radiation of deck item 4, the synchrotron width, the orientation-matrix lines and the
// primary-reflection set-up.
#include "run/radiation.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "crystal/lattice.h"
#include "crystal/structure_factor.h"
#include "run/tube_table.h"
#include "textio/read.h"
#include "textio/write.h"

namespace korva {

namespace {

constexpr float kDeg = 0.0174533f;      // radians per degree
constexpr float kRad = 57.29578f;       // degrees per radian
constexpr float kElectron = 2.817938f;  // classical electron radius, 1.0E-5 Angstrom
constexpr double kPi = 3.14159265358979;

// Tube row for the first two characters of item 4, or nullptr.
const TubeData* find_tube(std::string_view first2) {
  for (const TubeData& t : kTubes)
    if (t.radtype == first2) return &t;
  return nullptr;
}

void set_tube(intensity_data& d, const TubeData& t) {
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
int read_synchrotron(intensity_data& d, const std::string& text72) {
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
  d.darwin = static_cast<float>(5.635876e-5 * d.fmono /
                                (double(d.amono) * d.amono * d.amono * s * s));
  d.pol = d.radkind == 1 ? 1.0f : -1.0f;
  d.radtype = "dl";
  return textio::kReadOk;
}

// Explicit wavelengths: two triples (wavelength, width, weight), the shorter one first.
// A wavelength that is not a positive number (left empty by "/" or commas, or zero) is
// a bad fourth line.
int read_explicit_wavelengths(intensity_data& d, const std::string& text72) {
  textio::TextSource src(text72);
  const int st = textio::read_free(src, {&d.alam1, &d.dlam1, &d.flam1, &d.alam2, &d.dlam2,
                                         &d.flam2});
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
void set_wavelength_band(intensity_data& d) {
  d.lam = d.alam1;
  d.dlam = d.dlam1;
  d.wgt = d.flam1;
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

void write_outside_ewald_sphere(textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(/, /, /, " The wavelength is to large", /,)"
      R"( " the primary reflection is outside of the Ewald-sphere !!")");
  textio::write(out, layout, {});
}

constexpr std::string_view kProvisionalTitle =
    "       P r o v i s i o n a l    output  of  KORVA-xx  for  F-prim > 2  !!!      ";
static_assert(kProvisionalTitle.size() == 80);

void write_provisional_box(textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(/, /,)"
      R"( "****************************************************************************", /,)"
      R"( "****************************************************************************", /,)"
      R"( "**                                                                        **", /,)"
      R"( "**    The structure factor of the primary reflection is larger than 2!    **", /,)"
      R"( "**    This part of KORVA-xx is in work!                                   **", /,)"
      R"( "**    Only provisional results are obtained!                              **", /,)"
      R"( "**    Calculation without interference term, (nnn = 0) is recommended!    **", /,)"
      R"( "**                                                                        **", /,)"
      R"( "**                                                                        **", /,)"
      R"( "****************************************************************************", /,)"
      R"( "****************************************************************************", /, /)");
  textio::write(out, layout, {});
}

// Structure factor and phase of the primary reflection: computed when f is 0 exactly.
bool primary_structure_factor(intensity_data& d, textio::OutputUnit& out) {
  if (!prepare_structure_factor(d, out)) return false;
  if (d.f == 0.0f) {
    fcalc1(d, d.h, d.k, d.l, d.stlprim, d.f, d.phirad);
    if (d.ierr != 0) return false;
  }
  if (d.f < 0.001f) {
    d.phirad = 0;
    d.phi = 0;
  } else {
    d.phi = d.phirad * kRad;
  }
  return true;
}

}  // namespace

int radiation_from_item4(intensity_data& d, const std::string& text72) {
  const std::string_view first2 = std::string_view(text72).substr(0, 2);
  if (const TubeData* tube = find_tube(first2)) {
    set_tube(d, *tube);
    return textio::kReadOk;
  }
  if (first2 == "1 " || first2 == "2 ") return read_synchrotron(d, text72);
  return read_explicit_wavelengths(d, text72);
}

void synchrotron_width(intensity_data& d) {
  const double divergence = d.diverp * kDeg / std::tan(double(d.thmono));
  d.dlam1 = static_cast<float>(std::sqrt(divergence * divergence + double(d.darwin) * d.darwin));
}

void write_orientation_lines(const intensity_data& d, textio::OutputUnit& out) {
  const auto& u = d.ub;
  auto length = [&](int c) { return std::sqrt(u[c] * u[c] + u[c + 3] * u[c + 3] + u[c + 6] * u[c + 6]); };
  auto dot = [&](int c1, int c2) { return u[c1] * u[c2] + u[c1 + 3] * u[c2 + 3] + u[c1 + 6] * u[c2 + 6]; };
  const float as = length(0), bs = length(1), cs = length(2);
  const float als = std::acos(dot(1, 2) / (bs * cs)) * kRad;
  const float bes = std::acos(dot(0, 2) / (as * cs)) * kRad;
  const float gas = std::acos(dot(0, 1) / (as * bs)) * kRad;
  static const textio::Layout matrix(R"(/, " UB-matrix:", /, (3F12.6))");
  static const textio::Layout constants(
      R"(/, " Reciprocal lattice constants calculated from the ", "UB-matrix", /, 3F10.4, 2X, 3F10.2)");
  textio::write(out, matrix, {u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8]});
  textio::write(out, constants, {as, bs, cs, als, bes, gas});
}

bool primary_setup(intensity_data& d, textio::OutputUnit& out) {
  set_wavelength_band(d);
  cell_metric(d);
  primary_metric(d);
  if (d.stlprim * d.alam1 > 1.0f) {
    write_outside_ewald_sphere(out);
    return false;
  }
  if (!primary_structure_factor(d, out)) return false;
  if (d.f > 2.0f) {
    write_provisional_box(out);
    d.title = std::string(kProvisionalTitle);
  }
  d.relam = 1000.0f * (1.0f / d.vol) * d.lam * kElectron;
  d.xsect = static_cast<float>(kPi * double(d.rkugel) * d.rkugel);
  d.vsample = static_cast<float>(4.0 / 3.0 * kPi * double(d.rkugel) * d.rkugel * d.rkugel);
  return true;
}

}  // namespace korva
