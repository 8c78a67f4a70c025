// Reader of HASYLAB HUBER output: primary and reference blocks, filter, dead-time and monitor corrections.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "scans/reference_estimate.h"
#include "scans/scan_reading.h"
#include "textio/units.h"

namespace korva::scans {

constexpr int kMaxHasylabReferences = 100;

// Deck items 13a (reference indices, ended by 999) and 13b (filter and dead-time constants).
struct HasylabDeckItems {
  std::vector<std::string> references;  // 12-character texts, the indices in 3I4
  HasylabConstants constants;           // 0 where item 13b is missing or short
  bool constants_read = false;          // item 13b was read (status 0)
};

// Reads items 13a and 13b from the deck, which stands after item 12.
HasylabDeckItems read_hasylab_deck_items(textio::InputSource& deck);

// The 12-character text of a triple of indices, 3I4.
std::string index_text(std::int32_t h, std::int32_t k, std::int32_t l);

// Filter factor of a filter code 0..7 (products of ff1, ff2, ff3); none for other codes.
std::optional<float> filter_factor(std::int32_t code, const HasylabConstants& k);

// Reads the deck items, then the whole file: primary blocks in the psi range give the
// measured scan (integrated intensities) and their weighted end points, reference blocks the
// reference reflections (synchrotron formula).
ScanReading read_hasylab_scan(const ScanSetup& setup, textio::InputSource& scan, textio::InputSource& deck);

}  // namespace korva::scans
