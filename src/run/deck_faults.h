// What is wrong with a deck line that does not read, told as the offending text and the form expected.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "textio/read.h"

namespace korva {

// The values of a deck item in order (for "expected: ..."), under the item's short name.
struct ItemForm {
  std::string_view what;                 // "cell", "beam and mosaic", ...
  std::vector<std::string_view> names;   // a, b, c, ...
  std::string_view expected;             // the form in words, where the names do not say it
};

// "a, b, c, alpha, beta, gamma" (or the form in words).
std::string expected_values(const ItemForm& form);
// Why a free-format read of the item stopped (after "line N (what): "):
// "'x' (b) is not a number; expected: a, b, c, alpha, beta, gamma".
std::string free_read_fault(const textio::FreeReadStop& stop, std::span<const textio::Target> targets,
                            const ItemForm& form);
// A one-line item whose line holds too few values: "4 values, expected 5: ...".
std::string short_line_fault(std::string_view line, const ItemForm& form);
// A one-line item with more values than it takes because a comma stands between digits
// ("5,6533": a decimal comma); none otherwise (values after the item's own are left alone).
std::optional<std::string> decimal_comma_fault(std::string_view line, const ItemForm& form);
// Item 4 (the radiation line, 72 characters) that gives no radiation.
std::string radiation_fault(const std::string& text72);
// Item 8 (A4, 2F10.4): a table line that does not read, or the end of the deck.
std::string symbol_line_fault(const std::vector<std::string>& lines);

}  // namespace korva
