// What reading a measured-scan file yields: the measured scan, the background and the references.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scans/reference_estimate.h"
#include "scans/scan_grid.h"

namespace korva::scans {

// The routine that reads the file: cad4 (tube), hasyl4 (synchrotron kind 1), or none
// (synchrotron kind 2, for which no reader exists).
enum class ScanReader { Cad4, Hasylab, None };
// The layout of the file: observed-scan records, CAD4 blocks or HASYLAB blocks.
enum class ScanFormat { Observed, Cad4, Hasylab };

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
};

// Filter, dead-time and monitor constants of a HASYLAB file (deck item 13b or the file's
// "Filter factors" block).
struct HasylabConstants {
  float ff1 = 0, ff2 = 0, ff3 = 0;     // filter factors
  float tau1 = 0, tau2 = 0, tau3 = 0;  // dead times, seconds
  float bcm = 0;                       // beam count multiplier
};

// Results of a reader, in the order the report shows them: the heading chosen by the
// reader and format, one line per reference reflection, then the missing-scan message.
struct ScanReading {
  ScanChoice choice;
  std::vector<float> aintm;     // measured scan, counts per second; kNoValue: no value
  float Iminobs = 1.0e6f;       // smallest value stored into aintm
  float Imaxobs = 0;            // not changed by the readers
  float backgr = 0;             // background, counts per second
  float i0sum = 0;              // sum of the counted estimates, counts / (cm^2 s)
  std::int32_t nref = 0;        // number of counted estimates
  std::int32_t havescan = 1;    // 0 when no step of the primary fell into the range
  bool missing_scan = false;    // the missing-scan message is due
  std::vector<ReferenceEstimate> references;  // in reading order, counted or not
  HasylabConstants hasylab;     // as in force at the end of a HASYLAB file
  std::int32_t hasylab_references = 0;  // reference triples of deck item 13a
};

}  // namespace korva::scans
