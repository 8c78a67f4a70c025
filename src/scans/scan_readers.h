// The registry of measured-scan readers: each a name, a sniff function and a read function.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "scans/scan_reading.h"
#include "textio/units.h"

namespace korva::scans {

// What a sniff function sees: the run's setup (radiation kind, file name, selector) and the
// first bytes of the file (empty when the text comes from elsewhere).
struct ScanProbe {
  const ScanSetup& setup;
  std::string_view head;
};

// What a read function reads: the file's path (for readers that open it themselves), its text
// and the deck (the HASYLAB reader reads items 13a and 13b after item 12).
struct ScanInput {
  const ScanSetup& setup;
  const std::string& path;
  textio::InputSource& scan;
  textio::InputSource& deck;
};

// One reader. `takes_selector`: the file holds several scans, chosen by FILE#SELECTOR, and its
// warnings name the file without the selector. A reader only parses: it fills the steps, the
// reference reflections, the end points, warnings and the description of its ScanReading.
struct ScanReaderEntry {
  std::string_view name;
  bool (*sniff)(const ScanProbe&);
  ScanReading (*read)(const ScanInput&);
  bool takes_selector = false;
};

// The readers in the order they are asked: the first whose sniff function says yes reads.
std::span<const ScanReaderEntry> scan_readers();

// The reader the probe chooses; nullptr when none does.
const ScanReaderEntry* choose_reader(const ScanProbe& probe);

// Reads with the chosen reader. Without one: a selector is refused (only a file that holds
// several scans takes one), otherwise the reading names no reader (a radiation kind without one).
ScanReading read_with_registry(const ScanInput& in, std::string_view head);

}  // namespace korva::scans
