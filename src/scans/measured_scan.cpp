// The measured-scan file: opening unit 11, reading it with the reader the registry chooses, completing the reading.
#include "scans/measured_scan.h"

#include "scans/reading_completion.h"
#include "scans/scan_readers.h"
#include "textio/read.h"

namespace korva::scans {

namespace {

// Both public readers pass through here. The registry's reader first turns the text into a
// reading, which completion then changes in place, so the order is fixed and neither entry point
// can return a reading that was not completed.
ScanReading read_and_complete(const ScanInput& in, std::string_view head, const ReferenceConstants& c,
                              const CrystalFunctions& fn) {
  ScanReading r = read_with_registry(in, head);
  complete_reading(r, c, fn);
  return r;
}

}  // namespace

int open_measured_scan(textio::UnitTable& units, const std::string& path) {
  const std::string name(textio::trim_right(path));  // dname2 is blank-padded
  // A path of blanks only, such as "   ", trims to nothing and is refused here, before the unit
  // table is touched.
  if (name.empty()) return textio::kReadError;
  return units.open_input(kMeasuredScanUnit, name, textio::OpenMode::Old);
}

ScanReading read_measured_scan_file(const ScanSetup& setup, const ReferenceConstants& c, const CrystalFunctions& fn,
                                    const std::string& file, textio::InputSource& scan, textio::InputSource& deck) {
  // The head is fetched by file name, not from `scan`, so choosing the reader uses up none of its
  // lines.
  return read_and_complete({setup, file, scan, deck}, scan_file_head(file), c, fn);
}

ScanReading read_measured_scan(const ScanSetup& setup, const ReferenceConstants& c,
                               const CrystalFunctions& fn, textio::InputSource& scan,
                               textio::InputSource& deck) {
  const std::string no_file;
  // With an empty head the choice rests on the setup: the HASYLAB reader, for one, looks only at
  // the selector and radkind.
  return read_and_complete({setup, no_file, scan, deck}, {}, c, fn);
}

}  // namespace korva::scans
