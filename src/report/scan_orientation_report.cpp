// Report lines for the orientation a measured-scan file records, and how it compares with the deck.
#include "report/scan_orientation_report.h"

#include <cmath>
#include <cstdio>

#include "crystal/angles.h"
#include "plot/azimuth_text.h"

namespace korva::report {

namespace {

// Relative, so it serves both for a ratio near 1 and for one near 2 pi: 6.28 / 2 pi is 0.9995 and
// passes, 6.27 / 2 pi is 0.9979 and does not.
constexpr double kRatioTolerance = 1.0e-3;  // UB's column lengths against the cell, relative

constexpr double kLargestPsiDifference = 0.01;  // degrees between the computed and the logged psi

// a - b wrapped into (-180, 180], degrees.
double angle_difference(double a, double b) {
  // fmod keeps the sign and leaves a value between -360 and 360, so one correction by a full turn
  // is enough. 179 against -179 gives 358 and then -2; -170 against 170 gives -340 and then 20.
  // Exactly -180 becomes 180.
  double d = std::fmod(a - b, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d <= -180.0) d += 360.0;
  return d;
}

// Degrees to 4 decimals (no "-0.0000").
std::string fixed(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", std::fabs(v) < 5.0e-5 ? 0.0 : v);
  return text;
}

// Seven significant digits without trailing zeros: 90 stays "90" and 2 pi appears as 6.283185.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", v);
  return text;
}

// Joins the elements from `from` up to but not including `to`, with a blank between them; `to`
// must not exceed N.
template <std::size_t N>
std::string numbers(const std::array<double, N>& v, std::size_t from = 0, std::size_t to = N) {
  std::string s;
  for (std::size_t i = from; i < to; ++i) s += (i > from ? " " : "") + number(v[i]);
  return s;
}

// Elements 0 to 2 are the cell lengths, 3 to 5 the angles.
std::string lattice_text(const std::array<double, 6>& c) {
  return "a b c " + numbers(c, 0, 3) + " Angstrom, alpha beta gamma " + numbers(c, 3, 6) + " degrees";
}

// The nine elements are stored row by row; slashes separate the rows.
std::string matrix_text(const std::array<double, 9>& m) {
  return numbers(m, 0, 3) + " / " + numbers(m, 3, 6) + " / " + numbers(m, 6, 9);
}

std::string source_text(const scans::ScanOrientation& o) {
  return o.source == scans::OrientationSource::SpecGeometry ? "SPEC geometry lines" : "NeXus NXsample";
}

std::string sense_text(scans::PsiSense s) {
  return s == scans::PsiSense::You ? "+1 (You 1999: right-handed rotation of the crystal about h)"
                                   : "-1 (SPEC: psi counted the other way, -psi of You 1999)";
}

}  // namespace

// Optional items are tested before they are read and leave no line when absent. The comparisons
// with the deck and the computed values arrive ready in `m`; here they are judged against the
// tolerances and put into words. Each check is followed directly by its warning.
std::vector<std::string> scan_orientation_lines(std::string_view file, const scans::ScanOrientation& o,
                                                const scans::OrientationMismatch& m) {
  std::vector<std::string> lines;
  lines.push_back(" orientation from the file (" + source_text(o) + "): " + o.place);
  if (o.source == scans::OrientationSource::SpecGeometry)
    lines.push_back(" geometry : " + std::string(scans::geometry_name(o.geometry)) + " (by the motor mnemonics #o)");
  if (o.lattice) lines.push_back(" lattice  : " + lattice_text(*o.lattice));
  if (o.wavelength) lines.push_back(" wavelength: " + number(*o.wavelength) + " Angstrom");
  if (o.ub) lines.push_back(" UB       : " + matrix_text(*o.ub) + " (rows, 1/Angstrom as the file holds it)");
  if (o.u) lines.push_back(" U        : " + matrix_text(*o.u) + " (rows)");
  // The reflections are numbered from 0, so the first two appear as or0 and or1.
  for (std::size_t i = 0; i < o.reflections.size(); ++i) {
    const scans::OrientationReflection& r = o.reflections[i];
    lines.push_back(" or" + std::to_string(i) + "      : " + numbers(r.hkl) + " at angles " + numbers(r.angles) +
                    " degrees, wavelength " + number(r.wavelength) + " Angstrom");
  }
  if (o.reference) lines.push_back(" reference: " + numbers(*o.reference) + " (H K L, the file's azimuthal reference)");
  lines.push_back(" psi sense: " + sense_text(o.sense) + ", offset " + number(o.offset) + " degrees");
  if (o.logged_azimuth) lines.push_back(" psi at the scan start: " + number(*o.logged_azimuth) + " degrees (as logged)");
  // The computed psi is reported even when the file logged none; the comparison and its warning
  // need both.
  if (m.start_psi) {
    std::string line = " psi check: " + number(*m.start_psi) + " degrees at the start from UB, the reference and #P";
    const bool logged = o.logged_azimuth.has_value();
    const double difference = logged ? angle_difference(*m.start_psi, *o.logged_azimuth) : 0.0;
    lines.push_back(line + (logged ? ", " + fixed(difference) + " from the logged psi" : ""));
    // Written as a negated <= so that a difference that is not a number also leads to the warning;
    // a plain > would let it pass silently.
    if (logged && !(std::fabs(difference) <= kLargestPsiDifference)) {
      // Tries the computed psi with its sign reversed. Computed 30 and logged -30 differ by 60
      // degrees, but -30 matches the logged value, so the warning can name the sense of rotation
      // as the cause.
      const bool mirrored = std::fabs(angle_difference(-*m.start_psi, *o.logged_azimuth)) <= kLargestPsiDifference;
      lines.push_back(" warning: " + std::string(file) + ": the psi computed at the start differs from the logged " +
                      number(*o.logged_azimuth) + " degrees" +
                      (mirrored ? " (it agrees with the other sense: the file counts psi the other way)" : ""));
    }
  }
  if (m.ub_check) {
    const scans::UbCheck& c = *m.ub_check;
    // Two conventions for the reciprocal cell are accepted, with and without the factor 2 pi. A
    // ratio cannot meet both tests, and one that meets neither gets no remark in the line below.
    const bool two_pi = std::fabs(c.ratio / kTwoPi - 1.0) < kRatioTolerance;
    const bool plain = std::fabs(c.ratio - 1.0) < kRatioTolerance;
    lines.push_back(" UB check : |UB columns| = " + number(c.ratio) + " x the reciprocal cell of the " +
                    (c.file_lattice ? "file" : "deck") +
                    (two_pi ? " (2 pi included)" : plain ? " (without 2 pi)" : "") +
                    "; U = UB B^-1 is a rotation to " + number(c.u_deviation));
    // Column lengths are judged first, and the rotation test is reached only when they fit one of
    // the conventions. So at most one of the two warnings appears.
    if (!two_pi && !plain)
      lines.push_back(" warning: " + std::string(file) + ": UB's column lengths are neither 1 nor 2 pi times the " +
                      "reciprocal cell's: the UB was not built from this cell");
    else if (c.u_deviation > scans::kLargestUDeviation)
      lines.push_back(" warning: " + std::string(file) + ": U = UB B^-1 is not a rotation (|U U^T - I| up to " +
                      number(c.u_deviation) + "): the UB was not built from this cell");
  }
  // The values are not compared here: the presence of deck_lattice in the mismatch is what reports
  // a difference. The file's lattice is tested too because the text reads it.
  if (m.deck_lattice && o.lattice)
    lines.push_back(" warning: " + std::string(file) + ": the file's lattice (" + lattice_text(*o.lattice) +
                    ") differs from the deck's (" + lattice_text(*m.deck_lattice) + ")");
  // Same rule as for the lattice: a deck wavelength held in the mismatch stands for a difference
  // found earlier.
  if (m.deck_wavelength && o.wavelength)
    lines.push_back(" warning: " + std::string(file) + ": the file's wavelength " + number(*o.wavelength) +
                    " Angstrom differs from the deck's " + number(*m.deck_wavelength) + " Angstrom");
  return lines;
}

void write_scan_orientation(textio::OutputUnit& out, std::string_view file, const scans::ScanOrientation& o,
                            const scans::OrientationMismatch& m) {
  // The lines come without line ends, which are added here; other callers can use the list as it
  // is.
  for (const std::string& line : scan_orientation_lines(file, o, m)) out.put(line + "\n");
}

namespace {

// Describes the deck's and the file's frame in the same form so that they can be compared in one
// line. A sense of 0 or above reads as +1.
std::string frame_text(const std::optional<std::array<double, 3>>& reference, int sense, double offset) {
  return "reference " + (reference ? reference_text(*reference) : std::string("none (the built-in rule)")) +
         ", sense " + (sense < 0 ? "-1" : "+1") + ", offset " + number(offset) + " degrees";
}

}  // namespace

std::string file_frame_line(std::string_view file, const scans::ScanOrientation& o, FileFrameUse use,
                            const AzimuthChoice& frame, std::string_view why) {
  // Turns the file's sense into the signed number that frame_text expects, the form AzimuthChoice
  // already uses.
  const int file_sense = o.sense == scans::PsiSense::Opposite ? -1 : 1;
  // Three cases return their own sentence; Refused leaves the switch and falls to the warning at
  // the end, the one place where `file` and `why` are used.
  switch (use) {
    case FileFrameUse::Taken:
      // Prints the frame in use, passed as `frame`, rather than reading it again from the
      // orientation `o`.
      return " psi frame: the file's (" + frame_text(frame.reference, frame.sense, frame.offset) +
             "): the calculated psi is counted as the measured scan's";
    case FileFrameUse::GivenFrame:
      // Shows both frames, because the measured psi is not converted from one to the other and the
      // reader has to judge whether they agree.
      return " psi frame: the deck's or the options' (" + frame_text(frame.reference, frame.sense, frame.offset) +
             "), not the file's (" + frame_text(o.reference, file_sense, o.offset) +
             "): the measured psi is taken as counted in the deck's frame";
    case FileFrameUse::NoReference:
      return " psi frame: the file names no azimuthal reference: psi is counted by the built-in rule "
             "(give the instrument's reference, sense and offset to line the scan up)";
    case FileFrameUse::Refused:
      break;
  }
  // The reference may be absent here as well, so it is tested before it is read.
  return " warning: " + std::string(file) + ": the file's azimuthal reference " +
         (o.reference ? reference_text(*o.reference) : std::string("(none)")) + " cannot set psi (" +
         std::string(why) + "): psi is counted by the built-in rule";
}

}  // namespace korva::report
