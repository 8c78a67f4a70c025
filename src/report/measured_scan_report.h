// Report lines of the measured-scan file: opening, reference-reflection table, missing scan, the scale.
#pragma once
#include <cstdint>
#include <string_view>

#include "scans/reference_estimate.h"
#include "scans/scan_reading.h"
#include "scans/scan_statistics.h"
#include "textio/units.h"

namespace korva::report {

// The file named by dname2 cannot be opened (the run ends after it).
void write_scan_open_failure(textio::OutputUnit& out, std::string_view dname2);

// The lines before the reading: which file the scale factor comes from.
void write_scan_file_intro(textio::OutputUnit& out, std::string_view dname2);

// Heading of the reference table of a reader: tube, synchrotron observed-scan or HASYLAB.
void write_reference_heading(textio::OutputUnit& out, scans::ScanChoice choice);
// One line of the reference table.
void write_reference_line(textio::OutputUnit& out, scans::ScanChoice choice, const scans::ReferenceEstimate& e);
// The message of a reader that found no step of the primary reflection in the psi range.
void write_missing_scan(textio::OutputUnit& out, scans::ScanReader reader);

// A record or block the reader skipped: " warning: <file> line <n>: <what was skipped>".
void write_scan_warning(textio::OutputUnit& out, std::string_view file, const scans::ScanWarning& w);

// A file that cannot be used at all: " error: <file>: <why>" (the run ends after it).
void write_scan_error(textio::OutputUnit& out, std::string_view file, std::string_view error);

// Everything a reader reports, in reading order: heading, one line per reference
// reflection with the warnings where they arose, the missing-scan message. A radiation
// kind without a reader reports nothing.
void write_scan_reading(textio::OutputUnit& out, const scans::ScanReading& r);

// The scale from the reference reflections: crystal radius, cross-section and I0
// (counts per cm^2 and second, printed per mm^2; a tube adds K-alpha2 as 1.5 x I0).
void write_reference_scale(textio::OutputUnit& out, std::int32_t radkind, float rkugel_cm, float xsect_cm2,
                           float I0);
// No reference reflection counted.
void write_no_reference_reflections(textio::OutputUnit& out);
// After the reader: the scale block, or the no-reference message.
void write_measured_scale(textio::OutputUnit& out, std::int32_t radkind, float rkugel_cm, float xsect_cm2,
                          const scans::MeasuredStatistics& m);

// The scale from the incident intensity of the radiation set-up (no reference counted).
void write_incident_intensity_scale(textio::OutputUnit& out, float I0, float vsample_cm3, float rkugel_cm);

}  // namespace korva::report
