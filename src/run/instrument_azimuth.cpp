// The azimuth frame of the instrument a measured-scan file comes from: reference H K L, psi sense and offset.
#include "run/instrument_azimuth.h"

#include <cmath>

#include "crystal/angles.h"

namespace korva {

namespace {

using Vec = std::array<double, 3>;
using Mat = std::array<double, 9>;  // row-major

constexpr double kDegree = kPi / 180.0;  // radians
constexpr double kSmallest = 1.0e-12;  // lengths below this (relative) make the azimuth undefined

Vec times(const Mat& m, const Vec& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}
Mat product(const Mat& a, const Mat& b) {
  Mat c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return c;
}
// For a rotation matrix the transpose is the inverse, so this turns a vector of the theta frame
// back into the phi frame without inverting anything.
Vec transposed_times(const Mat& m, const Vec& v) {
  return {m[0] * v[0] + m[3] * v[1] + m[6] * v[2], m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
          m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec scaled(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// Busing and Levy's rotations: PHI and OMEGA about z, CHI about y (SPEC's fourc).
Mat about_z(double deg) {
  const double c = std::cos(deg * kDegree), s = std::sin(deg * kDegree);
  return {c, s, 0, -s, c, 0, 0, 0, 1};
}
Mat about_y(double deg) {
  const double c = std::cos(deg * kDegree), s = std::sin(deg * kDegree);
  return {c, 0, s, 0, 1, 0, -s, 0, c};
}

double wrapped(double deg) {
  // fmod keeps the sign of its argument, so one correction by a full turn is enough to reach the
  // range above -180 up to and including 180: 540 gives 180, -190 gives 170 and -180 gives 180.
  double d = std::fmod(deg, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d <= -180.0) d += 360.0;
  return d;
}

}  // namespace

InstrumentAzimuth instrument_azimuth(const scans::ScanOrientation& o) {
  InstrumentAzimuth f;
  f.reference = o.reference;
  // Any sense other than Opposite counts as +1. The factor must be exactly 1 or -1, because
  // you_psi uses it as its own inverse.
  f.sense = o.sense == scans::PsiSense::Opposite ? -1 : 1;
  f.offset = o.offset;
  return f;
}

double instrument_psi(const InstrumentAzimuth& frame, double psi_you_deg) {
  // With sense -1 and offset 90, a psi of 30 becomes 60; you_psi takes it back as -1 * (60 - 90) =
  // 30.
  return wrapped(frame.sense * psi_you_deg + frame.offset);
}

double you_psi(const InstrumentAzimuth& frame, double psi_instrument_deg) {
  return wrapped(frame.sense * (psi_instrument_deg - frame.offset));
}

std::optional<double> fourc_you_psi(const std::array<double, 9>& ub, const std::array<double, 3>& reference,
                                    const std::array<double, 4>& angles_deg) {
  // When th is half of tth the first rotation is the identity, and chi and phi alone place Q.
  const auto [tth, th, chi, phi] = angles_deg;
  // The theta frame from the phi frame: OMEGA(th - tth/2) CHI(chi) PHI(phi).
  const Mat m = product(product(about_z(th - tth / 2.0), about_y(chi)), about_z(phi));
  // Q along +x of the theta frame; the beams k_in = (-sin t, cos t, 0), k_out = (sin t, cos t, 0).
  const Vec q = transposed_times(m, {1.0, 0.0, 0.0});
  const Vec u = transposed_times(m, {0.0, 1.0, 0.0});  // unit(k_in + k_out)
  Vec n = times(ub, reference);
  const double length = std::sqrt(dot(n, n));
  // The negated test catches a zero length and NaN, and isfinite catches overflow; the division
  // below needs both.
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  n = scaled(n, 1.0 / length);
  // Removing the part of n along q leaves the reference's direction in the plane normal to Q. A
  // reference parallel to Q leaves nothing there, so the azimuth is undefined and none is
  // returned. As n has unit length, the limit is relative.
  const Vec normal = minus(n, scaled(q, dot(n, q)));
  if (!(std::sqrt(dot(normal, normal)) > kSmallest)) return std::nullopt;
  // This is the signed angle from u to the projected reference about q. Both lie in the plane
  // normal to q, and atan2 uses only the ratio of its arguments, so the projection needs no
  // normalising.
  return std::atan2(dot(cross(u, normal), q), dot(u, normal)) / kDegree;
}

std::optional<double> start_psi(const scans::ScanOrientation& o) {
  // The optionals are tested here because they are dereferenced on the next line. The result is in
  // the file's own sense and offset, not in the frame of fourc_you_psi.
  if (o.geometry != scans::SpecGeometry::Fourc || !o.ub || !o.reference || !o.fourc_start) return std::nullopt;
  const std::optional<double> psi = fourc_you_psi(*o.ub, *o.reference, *o.fourc_start);
  if (!psi) return std::nullopt;
  return instrument_psi(instrument_azimuth(o), *psi);
}

RunFrame frame_with_file(const AzimuthChoice& given, const scans::ScanOrientation& o, const ReciprocalMetric& g,
                         const PrimaryReflection& primary) {
  RunFrame f;
  f.choice = given;
  // A choice already given wins, and the file's frame is then not even checked.
  if (given.given()) {
    f.use = report::FileFrameUse::GivenFrame;
    return f;
  }
  const InstrumentAzimuth instrument = instrument_azimuth(o);
  if (!instrument.reference) return f;  // NoReference: psi = 0 cannot be placed without one
  AzimuthChoice file;
  file.reference = instrument.reference;
  file.sense = instrument.sense;
  file.offset = instrument.offset;
  // The file's frame has to pass the check against this cell and primary reflection before it is
  // taken. If it is refused, f.choice stays as it was passed in and f.why holds the reason.
  f.why = azimuth_choice_problem(file, g, primary);
  if (!f.why.empty()) {
    f.use = report::FileFrameUse::Refused;
    return f;
  }
  f.choice = file;
  f.use = report::FileFrameUse::Taken;
  return f;
}

std::string frame_source_name(const AzimuthChoice& used, const scans::ScanOrientation* file_frame) {
  // A non-null pointer means the frame came from the file, and it takes precedence over whether
  // the choice counts as given.
  if (file_frame) return file_frame->source == scans::OrientationSource::SpecGeometry ? "SPEC #G" : "NeXus";
  return used.given() ? "deck" : "built-in";
}

}  // namespace korva
