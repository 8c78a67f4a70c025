// Report lines of the measured-scan file: opening, reference-reflection table, missing scan, the scale.
#include "report/measured_scan_report.h"

#include "report/scan_description_report.h"
#include "report/run_report.h"

#include <string>

#include "textio/read.h"
#include "textio/write.h"

namespace korva::report {

namespace {

using scans::ScanChoice;
using scans::ScanFormat;
using scans::ScanReader;

// The least width of a file name in these lines, not a limit: name72 lets longer names through.
constexpr std::size_t kNameWidth = 72;

// The three reference tables.
enum class Table { Tube, SynchrotronObserved, Hasylab };

// The Cad4 reader decides first, whatever the format says. Of the rest, only the Hasylab format
// has its own table; all other formats fall to the observed one.
Table table_of(ScanChoice c) {
  if (c.reader == ScanReader::Cad4) return Table::Tube;
  return c.format == ScanFormat::Hasylab ? Table::Hasylab : Table::SynchrotronObserved;
}

const textio::Layout& heading_layout(Table t) {
  static const textio::Layout tube(
      R"(/, "   h  k  l", 3X, "theta", 2X, "sinthl", 5X, "sum", 7X, "   fc", 4X, "abs*", 4X, "alor",)"
      R"( 5X, "pol", 2X, "lext  ", 4X, "ypsil", 5X, "  text", 4X, "an   ", 5X, "I0*q", /)");
  static const textio::Layout observed(
      R"(/, "   h  k  l", 3X, "theta", 2X, "sinthl", 7X, "sum", 6X, "   fc", 3X, "abs*", 3X, "alor",)"
      R"( 4X, "pol", 4X, "lext", 1X, "ypsil", 1X, "text  ", 3X, "an", 6X, "I0*q", /)");
  static const textio::Layout hasylab(
      R"(/, "   h  k  l", 3X, "theta", 2X, "sinthl", 7X, "sum1", 7X, "sum", 6X, "   fc", 3X, "abs*",)"
      R"( 3X, "alor", 4X, "pol", 4X, "lext", 1X, "ypsil", 1X, "  text", 3X, "an", 6X, "I0*q", /)");
  // There is no default case, so a compiler can warn when a new table is added without a layout.
  // Hasylab leaves the switch by break and is returned below, which gives the function a return on
  // every path.
  switch (t) {
    case Table::Tube: return tube;
    case Table::SynchrotronObserved: return observed;
    case Table::Hasylab: break;
  }
  return hasylab;
}

const textio::Layout& line_layout(Table t) {
  // The fields must match the values of write_reference_line in number and order: 15 here and in
  // the observed layout.
  static const textio::Layout tube(
      R"(" ", 3I3, 2F8.3, 2F10.2, F8.4, 2F8.2, F8.2, F10.4, F10.2, F10.2, E10.2)");
  static const textio::Layout observed(
      R"(" ", 3I3, 2F8.3, 2X, F10.0, F10.2, 2F7.3, F7.2, F8.2, F6.3, F7.2, F6.0, E10.2)");
  // Has 16 fields, one more than the other two, because 2F10.0 covers both sum1 and sum.
  static const textio::Layout hasylab(
      R"(" ", 3I3, 2F8.3, 2X, 2F10.0, F10.2, 2F7.3, F7.2, F8.2, F6.3, F7.2, F6.0, E10.2)");
  switch (t) {
    case Table::Tube: return tube;
    case Table::SynchrotronObserved: return observed;
    case Table::Hasylab: break;
  }
  return hasylab;
}

// A name in its 72-character field; a longer one (of a long path and selector) whole.
std::string name72(std::string_view name) {
  // A name of 73 characters is returned unchanged and pushes past the field rather than losing its
  // end, so the file can still be identified.
  return name.size() > kNameWidth ? std::string(name) : textio::fixed_text(name, kNameWidth);
}

// What was skipped, and why.
std::string warning_text(const scans::ScanWarning& w) {
  using scans::ScanProblem;
  // Made before the switch because several cases use it, with different meanings: a filter code in
  // one, a point number in others.
  const std::string value = std::to_string(w.value);
  const std::string no_background = ", end points not used for the background";
  switch (w.problem) {
    case ScanProblem::UnreadableRecord: return "unreadable record skipped";
    case ScanProblem::IncompleteRecord: return "record cut short by the end of the file skipped";
    case ScanProblem::UnreadableBlock: return "unreadable block skipped";
    case ScanProblem::IncompleteBlock: return "block cut short by the end of the file skipped";
    case ScanProblem::SpeedCodeZero: return "scan-speed code 0, block skipped";
    case ScanProblem::FilterCode: return "filter code " + value + " outside 0..7" + no_background;
    case ScanProblem::CountingTimeZero: return "counting time 0" + no_background;
    case ScanProblem::DeadTimeExceeded: return "1 - tau c x <= 0 at point " + value + no_background;
    case ScanProblem::MonitorCountZero: return "no monitor counts at point " + value + no_background;
    // For these three kinds the text comes ready-made in the warning's detail, so whoever creates
    // the warning must fill it.
    case ScanProblem::ImpossibleCount:
    case ScanProblem::SkippedPoint:
    case ScanProblem::Note: return w.detail;
  }
  // Reached only when the value matches none of the cases above.
  return "record skipped";
}

}  // namespace

void write_scan_open_failure(textio::OutputUnit& out, std::string_view dname2) {
  write_file_not_opened(name72(dname2), out);
}

void write_scan_file_intro(textio::OutputUnit& out, std::string_view dname2) {
  // The A field carries no width, because name72 may return more than 72 characters.
  static const textio::Layout layout(
      R"(" Calculation of the scale factor using the reference", " reflections of the file:", /, 3X, A)");
  textio::write(out, layout, {name72(dname2)});
}

void write_reference_heading(textio::OutputUnit& out, ScanChoice choice) {
  textio::write(out, heading_layout(table_of(choice)), {});
}

void write_reference_line(textio::OutputUnit& out, ScanChoice choice, const scans::ReferenceEstimate& e) {
  const Table t = table_of(choice);
  // The intensity is passed twice, under sum1 and under sum, to supply the extra field of the
  // Hasylab layout. With the 15-value list below, each later value would land one column too
  // early.
  if (t == Table::Hasylab) {
    textio::write(out, line_layout(t),
                  {e.h, e.k, e.l, e.theta, e.stl, e.intensity, e.intensity, e.fc, e.abs_inv, e.alor, e.pol,
                   e.lext, e.ypsil, e.text, e.an, e.i0q});
    return;
  }
  textio::write(out, line_layout(t),
                {e.h, e.k, e.l, e.theta, e.stl, e.intensity, e.fc, e.abs_inv, e.alor, e.pol, e.lext, e.ypsil,
                 e.text, e.an, e.i0q});
}

void write_missing_scan(textio::OutputUnit& out, ScanReader reader) {
  static const textio::Layout cad4(
      R"(/, /, " The scan file is missing, or", /, " the indices or the psi-range input by the user", /,)"
      R"( " do not correspond to the measured primary reflection", /, " of the scan file, please check your input")");
  static const textio::Layout hasyl4(
      R"(/, /, " The scan file is missing,or", /, " the indices or the psi-range input by the user", /,)"
      R"( " do not correspond to the measured primary reflection", /, " of the scan file, please check your input")");
  // The choice goes by reader, not by format as in table_of. The two texts differ only in the
  // space after "missing,".
  textio::write(out, reader == ScanReader::Hasylab ? hasyl4 : cad4, {});
}

void write_scan_warning(textio::OutputUnit& out, std::string_view file, const scans::ScanWarning& w) {
  // A place given by the warning wins; the line number is used only when the place is empty.
  const std::string where = w.place.empty() ? "line " + std::to_string(w.line) : w.place;
  out.put(" warning: " + std::string(file) + " " + where + ": " + warning_text(w) + "\n");
}

void write_scan_error(textio::OutputUnit& out, std::string_view file, std::string_view error) {
  out.put(" error: " + std::string(file) + ": " + std::string(error) + "\n");
}

// The count of the warnings the reading did not list.
void write_unlisted_warnings(textio::OutputUnit& out, const scans::ScanReading& r) {
  if (r.unlisted_warnings > 0)
    out.put(" warning: " + r.file + ": " + std::to_string(r.unlisted_warnings) + " more records skipped (only the first " +
            std::to_string(scans::kMostWarnings) + " are listed)\n");
}

void write_scan_reading(textio::OutputUnit& out, const scans::ScanReading& r) {
  // With no reader chosen nothing is written, not even an error or a warning.
  if (r.choice.reader == ScanReader::None) return;
  const bool new_format = r.choice.format == ScanFormat::Spec || r.choice.format == ScanFormat::Nexus;
  // Spec and Nexus scans get their description lines in place of the reference table's heading;
  // the description is optional and may be absent.
  if (new_format) {
    out.put("\n");
    if (r.description)
      for (const std::string& line : scan_description_lines(r.choice.format, *r.description)) out.put(line + "\n");
  } else {
    write_reference_heading(out, r.choice);
  }
  // After a failed reading the warnings come first, without regard to their position, and the
  // error last. No reference lines and no missing-scan message follow.
  if (!r.error.empty()) {
    for (const auto& w : r.warnings) write_scan_warning(out, r.file, w);
    write_unlisted_warnings(out, r);
    write_scan_error(out, r.file, r.error);
    return;
  }
  // Moves forward only, through both loops, so the warnings must be sorted by position: one with a
  // high position would hold back those behind it.
  auto warning = r.warnings.begin();
  // Runs one step past the last reference so that warnings after it are written too. With two
  // references and warnings at positions 0 and 2, the order is warning, reference 0, reference 1,
  // warning. A position above the number of references would not be reached.
  for (std::size_t i = 0; i <= r.references.size(); ++i) {
    for (; warning != r.warnings.end() && warning->position <= i; ++warning) write_scan_warning(out, r.file, *warning);
    if (i < r.references.size()) write_reference_line(out, r.choice, r.references[i]);
  }
  write_unlisted_warnings(out, r);
  if (r.missing_scan) write_missing_scan(out, r.choice.reader);
}

void write_reference_scale(textio::OutputUnit& out, std::int32_t radkind, float rkugel_cm, float xsect_cm2,
                           float I0) {
  static const textio::Layout tube(
      R"(/, " Radius of the crystal (muemeter)       :", F10.5, /,)"
      R"( " crystal cross section (mm**2)          :", F10.5, /,)"
      R"( " I0(K-alpha1+2; counts * mm-2 * sec-1)  :", E10.4)");
  static const textio::Layout other(
      R"(/, " Radius of the crystal (muemeter)       :", F10.5, /,)"
      R"( " crystal cross section (mm**2)          :", F10.5, /,)"
      R"( " I0(counts * mm-2 * sec-1)              :", E10.4)");
  // From per cm2 to per mm2: 1 cm2 is 100 mm2, so 2.0e8 becomes 2.0e6.
  const float per_mm2 = 0.01f * I0;
  // For radkind 0 the factor 1.5 makes the figure cover K-alpha1 and K-alpha2 together, as its
  // label says: 2.0e6 prints as 3.0e6. The lengths change units as well, so a radius of 0.015 cm
  // prints as 150 micrometres.
  if (radkind == 0)
    textio::write(out, tube, {rkugel_cm * 10000.0f, xsect_cm2 * 100.0f, per_mm2 * 1.5f});
  else
    textio::write(out, other, {rkugel_cm * 10000.0f, xsect_cm2 * 100.0f, per_mm2});
}

void write_no_reference_reflections(textio::OutputUnit& out) {
  static const textio::Layout layout(R"(/, " There are no reference reflections in the file", /)");
  textio::write(out, layout, {});
}

void write_measured_scale(textio::OutputUnit& out, std::int32_t radkind, float rkugel_cm, float xsect_cm2,
                          const scans::MeasuredStatistics& m) {
  // I0 is empty when no scale was obtained; it must be tested before it is dereferenced.
  if (m.I0)
    write_reference_scale(out, radkind, rkugel_cm, xsect_cm2, *m.I0);
  else
    write_no_reference_reflections(out);
}

void write_incident_intensity_scale(textio::OutputUnit& out, float I0, float vsample_cm3, float rkugel_cm) {
  // The last piece uses the delimiter L because its text contains a parenthesis followed by a
  // quote.
  static const textio::Layout layout(
      R"(" Scale factor estimated from the incident intensity I0:", /,)"
      R"( " I0 (counts * mm-2 * sec-1)        :", E10.4, /,)"
      R"L( " Volume of the sample (mm-3)       :", E10.4, 5X, " (Radius of the sample (mm):", F10.4, " )")L");
  // The inputs are in cm and the output in mm: a radius of 0.015 cm prints as 0.15 and a volume of
  // 0.002 cm3 as 2. Unlike write_reference_scale, no factor 1.5 is applied, whatever the
  // radiation.
  textio::write(out, layout, {0.01f * I0, vsample_cm3 * 1000.0f, rkugel_cm * 10.0f});
}

}  // namespace korva::report
