// The columns (SPEC) or datasets (NeXus) a measured scan is built from, chosen outside the deck.
#pragma once
#include <string>

namespace korva::scans {

// Empty fields take the reader's default: the psi axis is the column or dataset named like psi
// or azimuth (NeXus: the default plot's first axis), the counter the detector column (NeXus:
// the default plot's signal); no monitor and no counting time unless named.
struct MeasuredScanChoice {
  std::string axis;     // psi axis, degrees
  std::string counter;  // counts of the reflection
  std::string monitor;  // monitor counts: the values are normalised to the scan's mean monitor
  std::string time;     // counting time per point, seconds: the values become counts per second
};

}  // namespace korva::scans

namespace korva::scans {

// A selector "TARGET[,key=value...]" taken apart: the scan number (SPEC) or object path
// (NeXus), and the columns named by axis=, counter=, monitor=, time= (also psi= and
// signal=). A choice made outside the name wins over the one in it.
struct ScanSelector {
  std::string target;
  MeasuredScanChoice columns;
  std::string error;  // not empty: an unknown key or a pair without '='
};
ScanSelector parse_scan_selector(const std::string& selector, const MeasuredScanChoice& outside);

// "name" as a report names a column or dataset, or "none".
std::string column_text(const std::string& name);

}  // namespace korva::scans
