// What reading a measured-scan file yields: the measured scan, the background and the references.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scans/measured_scan_choice.h"
#include "scans/reference_estimate.h"
#include "scans/scan_grid.h"
#include "scans/scan_orientation.h"

namespace korva::scans {

// The routine that reads the file: cad4 (tube), hasyl4 (synchrotron, kinds 1 and 2), or
// none (a radiation kind without a reader).
enum class ScanReader { Cad4, Hasylab, None };
// The layout of the file: observed-scan records, CAD4 blocks, HASYLAB blocks, a SPEC data
// file or a NeXus (HDF5) file.
enum class ScanFormat { Observed, Cad4, Hasylab, Spec, Nexus };

struct ScanChoice {
  ScanReader reader = ScanReader::None;
  ScanFormat format = ScanFormat::Observed;
};

// The last three characters of the name without its trailing blanks (shorter names: all of it).
std::string scanext(std::string_view dname2);
// The reader by radiation kind, the layout by the exact extension "obs".
ScanChoice choose_scan_reader(std::int32_t radkind, std::string_view dname2);

// The run values a reader needs.
struct ScanSetup {
  std::int32_t radkind = 0;     // 0 tube, 1 or 2 synchrotron
  std::string dname2;           // measured-scan file name (72 characters)
  std::int32_t h = 0, k = 0, l = 0;  // primary reflection
  ScanGrid grid;                // psia, psie, zsw, nstep
  float tubeconst = 0;          // tube attenuation factor of negative scan-speed codes
  std::string selector;         // the part of the name after '#' (SPEC and NeXus files)
  MeasuredScanChoice columns;   // axis, counter, monitor and time chosen outside the name
};

// What a reader skipped in the file, and why.
enum class ScanProblem {
  UnreadableRecord,   // a record of the observed-scan format that is not numbers
  IncompleteRecord,   // a record cut short by the end of the file
  UnreadableBlock,    // a block (or the filter block) whose numbers cannot be read
  IncompleteBlock,    // a block cut short by the end of the file
  SpeedCodeZero,      // CAD4 block with scan-speed code 0: no counts per second
  FilterCode,         // HASYLAB primary block with a filter code outside 0..7: no end points
  CountingTimeZero,   // HASYLAB primary block with counting time 0: no end points
  DeadTimeExceeded,   // HASYLAB end point with 1 - tau c x <= 0: no end points
  MonitorCountZero,   // HASYLAB end point without monitor counts: no end points
  ImpossibleCount,    // a negative count, a count beyond kLargestCount or a non-number: skipped
  SkippedPoint,       // a SPEC or NeXus point (or line) passed over; `detail` says why
  Note,               // a remark on how the file was read; `detail` holds it
};

// One skipped record or block: the line of the file (1-based) where it was found, the problem,
// a value that goes with it (the filter code, or the point of the scan), and where it stands in
// the report: before the reference `position` (the number of references listed before it).
// `place` replaces "line <n>" where a file has no lines (the point of a NeXus dataset);
// `detail` holds the text of the new readers' problems and the value that was refused.
struct ScanWarning {
  std::int32_t line = 0;
  ScanProblem problem = ScanProblem::UnreadableRecord;
  std::int32_t value = 0;
  std::size_t position = 0;
  std::string place;
  std::string detail;
};

// Filter, dead-time and monitor constants of a HASYLAB file (deck item 13b or the file's
// "Filter factors" block).
struct HasylabConstants {
  float ff1 = 0, ff2 = 0, ff3 = 0;     // filter factors
  float tau1 = 0, tau2 = 0, tau3 = 0;  // dead times, seconds
  float bcm = 0;                       // beam count multiplier
};

// What a SPEC or NeXus reader took from the file: the scan or plot, the four columns (labels or
// dataset paths; empty: none) and whether the selector named them, and the points it counted.
struct ScanDescription {
  std::int32_t scan_number = 0;  // SPEC: n of "#S n"
  std::int32_t scan_line = 0;    // SPEC: line of "#S"
  std::string command;           // SPEC: the rest of the "#S" line
  std::string plot;              // NeXus: the NXdata group read ("/" without one)
  bool default_plot = false;     // NeXus: no selector named the group
  std::string axis, counter, monitor, time;
  bool axis_named = false, counter_named = false;
  std::int32_t points_read = 0, points_usable = 0, points_stored = 0;
};

// The end points of one primary block or profile that enter the background, counts per second
// (weighted and corrected as the format asks).
struct EndPoints {
  float left = 0, right = 0;
};

// Most warnings a reading lists; a file of more skipped records has the rest counted.
constexpr std::size_t kMostWarnings = 10000;

// Results of a reader, in the order the report shows them: the heading chosen by the
// reader and format, one line per reference reflection with the warnings between them in
// reading order, then the missing-scan message. A reader fills what the file holds (steps,
// reference reflections, end points, warnings, the description); complete_reading derives the
// reference estimates, i0sum, nref and the background from them afterwards.
struct ScanReading {
  ScanChoice choice;
  std::string file;             // the file as the deck names it, without trailing blanks
  std::vector<float> aintm;     // measured scan, counts per second; kNoValue: no value
  float Iminobs = 1.0e6f;       // smallest value stored into aintm
  float Imaxobs = 0;            // not changed by the readers
  float backgr = 0;             // background, counts per second (complete_reading)
  float i0sum = 0;              // sum of the counted estimates, counts / (cm^2 s) (complete_reading)
  std::int32_t nref = 0;        // number of counted estimates (complete_reading)
  std::int32_t havescan = 1;    // 0 when no step of the primary fell into the range
  bool missing_scan = false;    // the missing-scan message is due
  ReferenceFormula formula = ReferenceFormula::Tube;  // how the reference reflections are estimated
  std::vector<ReferenceReflection> reflections;  // reference reflections as read, in reading order
  std::vector<ReferenceEstimate> references;     // their estimates, counted or not (complete_reading)
  std::vector<EndPoints> end_points;  // of the primary blocks in range, in reading order
  float end_point_steps = 0;          // points of a block the end points stand for
  std::vector<ScanWarning> warnings;          // in reading order
  HasylabConstants hasylab;     // as in force at the end of a HASYLAB file
  std::int32_t hasylab_references = 0;  // reference triples of deck item 13a
  std::int64_t unlisted_warnings = 0;    // warnings beyond kMostWarnings, counted only
  std::optional<ScanDescription> description;  // SPEC and NeXus: what was read
  std::optional<ScanOrientation> orientation;  // SPEC #G lines, NeXus NXsample: when the file has one
  // Counts behind one unit of each stored value (a step holds value x exposure counts; in
  // seconds for counts per second), where the file tells it (SPEC and NeXus); empty for the
  // other formats, 0 at a step without a value. exposure_source says where it comes from.
  std::vector<float> exposure;
  std::string exposure_source;
  std::string error;            // not empty: the file cannot be used at all (the run ends)
};

}  // namespace korva::scans
