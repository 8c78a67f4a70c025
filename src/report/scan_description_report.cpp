// Report lines that say what a SPEC or NeXus reader took from its file.
#include "report/scan_description_report.h"

namespace korva::report {

namespace {

// The two quotes count as well, so labels of up to 12 characters keep the remarks aligned.
constexpr std::size_t kSpecNameWidth = 14;   // columns of a quoted SPEC label
constexpr std::size_t kNexusNameWidth = 24;  // columns of a NeXus dataset path

// Fills up with blanks but does not shorten: a longer name stays whole and moves the remark behind
// it to the right.
std::string padded(std::string s, std::size_t width) {
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

// Shared by both formats, for example " points   : 1200 read, 1190 usable, 1185 on the psi grid".
std::string points_line(const scans::ScanDescription& d) {
  return " points   : " + std::to_string(d.points_read) + " read, " + std::to_string(d.points_usable) + " usable, " +
         std::to_string(d.points_stored) + " on the psi grid";
}

std::vector<std::string> spec_lines(const scans::ScanDescription& d) {
  // A missing name becomes none without quotes, which keeps it apart from a column that is really
  // labelled "none".
  const auto label = [](const std::string& name) { return padded(name.empty() ? "none" : "\"" + name + "\"", kSpecNameWidth); };
  // For axis and counter a flag tells whether the user named the column or the default applied.
  // Monitor and time have no such flag: an empty name means that none is used, and the remark then
  // says which word would add it.
  return {
      " SPEC scan " + std::to_string(d.scan_number) + " (line " + std::to_string(d.scan_line) + "): " + d.command,
      " psi axis : " + label(d.axis) + (d.axis_named ? "(axis=)" : "(default: the column named like psi or azimuth)"),
      " counter  : " + label(d.counter) + (d.counter_named ? "(counter=)" : "(default: the detector column)"),
      " monitor  : " + label(d.monitor) +
          (d.monitor.empty() ? "(default; monitor=LABEL normalises to the mean monitor)"
                             : "(normalised to the mean monitor of the scan)"),
      " time     : " + label(d.time) +
          (d.time.empty() ? "(default; time=LABEL gives counts per second)" : "(counts divided by the counting time)"),
      points_line(d),
  };
}

// Follows the same scheme as spec_lines, but dataset paths stand without quotes and in a wider
// column.
std::vector<std::string> nexus_lines(const scans::ScanDescription& d) {
  const auto name = [](const std::string& n) { return padded(n.empty() ? "none" : n, kNexusNameWidth); };
  return {
      " NeXus plot " + d.plot + (d.default_plot ? " (the file's default plot)" : ""),
      " psi axis : " + name(d.axis) + (d.axis_named ? "(axis=)" : "(the plot's first axis)"),
      " counter  : " + name(d.counter) + (d.counter_named ? "(counter=)" : "(the plot's signal)"),
      " monitor  : " + name(d.monitor) +
          (d.monitor.empty() ? "(default; monitor=DATASET normalises to the mean monitor)"
                             : "(normalised to the mean monitor of the plot)"),
      " time     : " + name(d.time) +
          (d.time.empty() ? "(default; time=DATASET gives counts per second)" : "(counts divided by the counting time)"),
      points_line(d),
  };
}

}  // namespace

std::vector<std::string> scan_description_lines(scans::ScanFormat format, const scans::ScanDescription& d) {
  // A format other than Nexus is described as a SPEC scan, so a new format needs its own branch
  // here.
  return format == scans::ScanFormat::Nexus ? nexus_lines(d) : spec_lines(d);
}

}  // namespace korva::report
