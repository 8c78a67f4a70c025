// Reading the input deck: items 1 to 12 with their checks, messages and echo lines.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "run/run_state.h"
#include "textio/units.h"

namespace korva {

struct RunOptions;

// Sizes the atom arrays for d.na (room for the centring copies) and the table arrays for
// d.nf. Returns false when they cannot be allocated.
bool size_crystal_arrays(RunState& d);
// What reading the deck wrote, in order, for the report to write later: the lines up to the
// page name (item 2), the lines after it, and the deck line on which each item ended.
class DeckTrail : public textio::OutputUnit {
public:
  void put(std::string_view text) override { (page_named_ ? after_page_ : before_page_) += text; }
  void page_named() { page_named_ = true; }
  void item_read(int item, std::int32_t deck_line) { item_end_[item] = deck_line; }

  bool has_page_name() const { return page_named_; }
  const std::string& before_page() const { return before_page_; }
  const std::string& after_page() const { return after_page_; }
  std::string text() const { return before_page_ + after_page_; }
  // Deck line (1-based) on which item 1..12 ended; 0 when it was not read.
  std::int32_t item_end(int item) const { return item_end_[item]; }

private:
  bool page_named_ = false;
  std::string before_page_, after_page_;
  std::array<std::int32_t, 13> item_end_{};
};

// Reads items 1 to 10 without touching a file. Returns false when the run must end (its
// message is in the trail, the error in d.status).
bool read_deck_items_1_to_10(RunState& d, textio::InputSource& deck, DeckTrail& out);
// Unit 7 on the page name (resolved against the deck folder); the message and the error in
// d.status when it cannot be opened.
bool open_postscript_unit(RunState& d, textio::UnitTable& units, textio::OutputUnit& out,
                          const RunOptions& options);
// A file name of the deck (72 characters) without its blanks, relative names taken in the
// deck's folder.
std::string resolve_deck_name(std::string_view name, const RunOptions& options);

// Reads items 11 and 12. Returns false when the run must end.
bool read_deck_items_11_12(RunState& d, textio::InputSource& deck, DeckTrail& out);

}  // namespace korva
