// The registry of measured-scan readers: each a name, a sniff function and a read function.
#include "scans/scan_readers.h"

#include <array>

#include "scans/scan_steps.h"
#include "textio/read.h"

namespace korva::scans {

// Each reader file defines its entry. A new format: its reader file, its line here and in the table.
ScanReaderEntry nexus_reader();
ScanReaderEntry spec_reader();
ScanReaderEntry observed_reader();
ScanReaderEntry cad4_reader();
ScanReaderEntry hasylab_reader();

std::span<const ScanReaderEntry> scan_readers() {
  // Content first (a NeXus or SPEC file is told by its bytes), then the older formats by the
  // radiation kind and the name's extension.
  static const std::array kReaders{
      nexus_reader(), spec_reader(), observed_reader(), cad4_reader(), hasylab_reader(),
  };
  return kReaders;
}

const ScanReaderEntry* choose_reader(const ScanProbe& probe) {
  for (const ScanReaderEntry& e : scan_readers())
    if (e.sniff(probe)) return &e;
  return nullptr;
}

namespace {

// Warnings and errors of a file that takes a selector name it as the deck does, without the selector.
void name_without_selector(ScanReading& r, const ScanSetup& setup) {
  r.file = std::string(textio::trim_right(setup.dname2));
  if (!setup.selector.empty() && r.file.size() > setup.selector.size()) r.file.resize(r.file.size() - setup.selector.size() - 1);
  r.file.erase(0, r.file.find_first_not_of(' '));
}

}  // namespace

ScanReading read_with_registry(const ScanInput& in, std::string_view head) {
  const ScanReaderEntry* reader = choose_reader({in.setup, head});
  if (reader == nullptr && in.setup.selector.empty())
    return start_reading(in.setup, choose_scan_reader(in.setup.radkind, in.setup.dname2));
  ScanReading r = reader != nullptr ? reader->read(in)
                                    : unusable_reading(in.setup, ScanFormat::Spec,
                                                       "a selector \"#" + in.setup.selector + "\" needs a SPEC or NeXus file");
  if (reader == nullptr || reader->takes_selector) name_without_selector(r, in.setup);
  return r;
}

}  // namespace korva::scans
