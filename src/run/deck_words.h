// What the words after a deck line's values share: splitting, matching, numbers and their texts.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace korva {

// Words are separated by blanks, commas and tabs.
inline bool word_separator(char c) { return c == ' ' || c == ',' || c == '\t'; }

// Whether the word starts with the (lower-case) prefix, whatever the word's case.
bool starts_with_nocase(std::string_view word, std::string_view prefix);

// The whole text as a finite number; none for anything else.
std::optional<double> finite_number(std::string_view text);

// The shortest text of at least six digits that reads back as the same float, or double.
std::string shortest_float_text(double v);
std::string shortest_double_text(double v);

// Calls take(word, begin, end) for every word of the line.
template <class Take>
void each_word(std::string_view line, Take&& take) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && word_separator(line[i])) ++i;
    std::size_t j = i;
    while (j < line.size() && !word_separator(line[j])) ++j;
    if (j > i) take(line.substr(i, j - i), i, j);
    i = j;
  }
}

}  // namespace korva
