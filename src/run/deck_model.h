// A deck read once into the state of a run, with what reading it found, ready to be run.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "run/deck.h"
#include "run/run_state.h"
#include "textio/units.h"

namespace korva {

// The state after items 1 to 12 (or up to the item that ended the reading), the echo lines
// and messages of the reading in order, and how far the reading got. Reading touches no file.
struct DeckModel {
  std::shared_ptr<const RunState> state;
  DeckTrail trail;
  bool page_name_read = false;  // item 2 was read (the run opens the page on it)
  bool items_1_to_10 = false;   // items 1 to 10 read without an error
  bool items_11_12 = false;     // and items 11 and 12 (or the deck ended after item 10)
  std::vector<std::string> lines;  // every line of the deck
  std::size_t lines_read = 0;      // lines taken by items 1 to 12; later items are read by the run

  bool complete() const { return items_1_to_10 && items_11_12; }
  int status() const { return state ? state->status.read : 0; }
};

// Reads the deck's items 1 to 12; messages name the deck as `deck_name` (when not empty).
DeckModel read_deck_model(textio::InputSource& deck, std::string_view deck_name = {});

// Lines of a text handed out one by one, from a given line on.
class LineSource : public textio::InputSource {
public:
  LineSource(const std::vector<std::string>& lines, std::size_t first = 0) : lines_(lines), next_(first) {}
  bool next_line(std::string& line) override {
    if (next_ >= lines_.size()) return false;
    line = lines_[next_++];
    return true;
  }
  std::size_t next() const { return next_; }

private:
  const std::vector<std::string>& lines_;
  std::size_t next_;
};

}  // namespace korva
