// The crystal orientation a measured-scan file records: lattice, wavelength, UB, the azimuthal reference.
#include "scans/scan_orientation.h"

#include <algorithm>
#include <cmath>

#include "crystal/angles.h"

namespace korva::scans {

namespace {

bool lattice_differs(const std::array<double, 6>& file, const std::array<double, 6>& deck) {
  for (std::size_t i = 0; i < 3; ++i)
    if (!(std::fabs(file[i] - deck[i]) <= kLatticeLengthTolerance * std::fabs(deck[i]))) return true;
  for (std::size_t i = 3; i < 6; ++i)
    if (!(std::fabs(file[i] - deck[i]) <= kLatticeAngleTolerance)) return true;
  return false;
}

constexpr double kDegree = kPi / 180.0;  // radians

using Mat = std::array<double, 9>;  // row-major

// Busing and Levy's B of a cell, without 2 pi (|B h| = 1 / d); none for an impossible cell.
std::optional<Mat> b_matrix(const std::array<double, 6>& cell) {
  const double a = cell[0], b = cell[1], c = cell[2];
  const double ca = std::cos(cell[3] * kDegree), cb = std::cos(cell[4] * kDegree), cg = std::cos(cell[5] * kDegree);
  const double sa = std::sin(cell[3] * kDegree), sb = std::sin(cell[4] * kDegree), sg = std::sin(cell[5] * kDegree);
  const double root = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  if (!(root > 0.0) || !(a > 0.0 && b > 0.0 && c > 0.0)) return std::nullopt;
  const double v = a * b * c * std::sqrt(root);
  const double as = b * c * sa / v, bs = a * c * sb / v, cs = a * b * sg / v;
  const double cbs = (ca * cg - cb) / (sa * sg), cgs = (ca * cb - cg) / (sa * sb);
  const double sbs = std::sqrt(1 - cbs * cbs), sgs = std::sqrt(1 - cgs * cgs);
  return Mat{as, bs * cgs, cs * cbs, 0, bs * sgs, -cs * sbs * ca, 0, 0, 1 / c};
}

double column_length(const Mat& m, int j) {
  return std::sqrt(m[j] * m[j] + m[3 + j] * m[3 + j] + m[6 + j] * m[6 + j]);
}

// The inverse of an upper triangular matrix.
Mat upper_inverse(const Mat& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[8];
  return {1 / a, -b / (a * d), (b * e - c * d) / (a * d * f), 0, 1 / d, -e / (d * f), 0, 0, 1 / f};
}

Mat product(const Mat& x, const Mat& y) {
  Mat z{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) z[3 * i + j] += x[3 * i + k] * y[3 * k + j];
  return z;
}

}  // namespace

std::optional<UbCheck> check_ub(const std::array<double, 9>& ub, const std::array<double, 6>& lattice) {
  const std::optional<Mat> b = b_matrix(lattice);
  if (!b) return std::nullopt;
  UbCheck check;
  for (int j = 0; j < 3; ++j) check.ratio += column_length(ub, j) / column_length(*b, j) / 3.0;
  if (!(check.ratio > 0.0) || !std::isfinite(check.ratio)) return std::nullopt;
  Mat scaled = *b;
  for (double& x : scaled) x *= check.ratio;
  const Mat u = product(ub, upper_inverse(scaled));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double uut = 0;
      for (int k = 0; k < 3; ++k) uut += u[3 * i + k] * u[3 * j + k];
      check.u_deviation = std::max(check.u_deviation, std::fabs(uut - (i == j ? 1.0 : 0.0)));
    }
  return check;
}

OrientationMismatch compare_with_deck(const ScanOrientation& o, const std::array<double, 6>& deck_lattice,
                                      double deck_wavelength) {
  OrientationMismatch m;
  if (o.lattice && lattice_differs(*o.lattice, deck_lattice)) m.deck_lattice = deck_lattice;
  if (o.wavelength && !(std::fabs(*o.wavelength - deck_wavelength) <= kWavelengthTolerance * std::fabs(deck_wavelength)))
    m.deck_wavelength = deck_wavelength;
  if (o.ub) {
    m.ub_check = check_ub(*o.ub, o.lattice ? *o.lattice : deck_lattice);
    if (m.ub_check) m.ub_check->file_lattice = o.lattice.has_value();
  }
  return m;
}

const char* geometry_name(SpecGeometry g) {
  switch (g) {
    case SpecGeometry::Fourc: return "fourc";
    case SpecGeometry::Sixc: return "sixc";
    case SpecGeometry::Psic: return "psic";
    case SpecGeometry::Unknown: break;
  }
  return "unknown";
}

}  // namespace korva::scans
