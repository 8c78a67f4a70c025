// The measured-scan file: opening unit 11 and reading it with the reader of the radiation kind.
#include "scans/measured_scan.h"

#include "scans/cad4_scan.h"
#include "scans/hasylab_scan.h"
#include "scans/nexus_scan.h"
#include "scans/observed_scan.h"
#include "scans/scan_steps.h"
#include "scans/spec_scan.h"
#include "textio/read.h"

namespace korva::scans {

// The `textio` status goes back unchanged; the unit table is not consulted for a name that is all
// blanks, so unit 11 stays as it was.
int open_measured_scan(textio::UnitTable& units, const std::string& path) {
  const std::string name(textio::trim_right(path));  // dname2 is blank-padded
  if (name.empty()) return textio::kReadError;
  return units.open_input(kMeasuredScanUnit, name, textio::OpenMode::Old);
}

ScanReading read_measured_scan(const ScanSetup& setup, const ReferenceConstants& c,
                               const CrystalFunctions& fn, textio::InputSource& scan,
                               textio::InputSource& deck) {
  // The kind and the name together settle reader and layout, and `choice` is passed on so that the
  // observed-scan reader need not decide again. Of the readers called here only
  // `read_hasylab_scan` receives `deck`, so the other paths leave the deck position alone.
  const ScanChoice choice = choose_scan_reader(setup.radkind, setup.dname2);
  switch (choice.reader) {
    case ScanReader::Cad4:
      if (choice.format == ScanFormat::Observed) return read_observed_scan(setup, choice, c, fn, scan);
      return read_cad4_scan(setup, c, fn, scan);
    case ScanReader::Hasylab:
      if (choice.format == ScanFormat::Observed) return read_observed_scan(setup, choice, c, fn, scan);
      return read_hasylab_scan(setup, c, fn, scan, deck);
    case ScanReader::None:
      break;
  }
  // Reached when no reader fits: neither `scan` nor `deck` has been read.
  return start_reading(setup, choice);
}

ScanReading read_measured_scan_by_content(const ScanSetup& setup, const ReferenceConstants& c,
                                          const CrystalFunctions& fn, ScanContent content, const std::string& file,
                                          textio::InputSource& scan, textio::InputSource& deck) {
  // The older formats return from inside the chain, so the renaming below applies to the SPEC,
  // NeXus and refused-selector results alone.
  ScanReading r;
  if (content == ScanContent::Hdf5)
    r = read_nexus_scan(setup, file);
  else if (content == ScanContent::Spec)
    r = read_spec_scan(setup, scan);
  else if (setup.selector.empty())
    return read_measured_scan(setup, c, fn, scan, deck);
  else
    r = unusable_reading(setup, ScanFormat::Spec, "a selector \"#" + setup.selector + "\" needs a SPEC or NeXus file");
  // Warnings and errors name the file as the deck names it, without the selector.
  r.file = std::string(textio::trim_right(setup.dname2));
  // The extra 1 is the `#`. With "  run.spec#12" and selector "12", 13 - 2 - 1 keeps 10
  // characters, and the next line drops the two leading blanks to leave "run.spec". The cut counts
  // from the end, so trailing blanks must already be gone; the size test keeps the unsigned
  // subtraction from wrapping.
  if (!setup.selector.empty() && r.file.size() > setup.selector.size()) r.file.resize(r.file.size() - setup.selector.size() - 1);
  r.file.erase(0, r.file.find_first_not_of(' '));
  return r;
}

}  // namespace korva::scans
