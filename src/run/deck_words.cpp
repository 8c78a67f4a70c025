// What the words after a deck line's values share: splitting, matching, numbers and their texts.
#include "run/deck_words.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace korva {

bool starts_with_nocase(std::string_view word, std::string_view prefix) {
  if (word.size() < prefix.size()) return false;
  // Only the word's letters are lowered, so a prefix with a capital would not match; the cast
  // matters because tolower is undefined for negative char values.
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != prefix[i]) return false;
  return true;
}

std::optional<double> finite_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // strtod stops at the first character it cannot use, so "1.5x" fails the end test, and "1e999"
  // overflows to infinity and fails the other.
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string shortest_float_text(double v) {
  char buf[32];
  for (int digits = 6; digits <= 9; ++digits) {
    // Nine digits tell any two floats apart, so the last pass is enough without a break.
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtof(buf, nullptr) == static_cast<float>(v)) break;
  }
  return buf;
}

std::string shortest_double_text(double v) {
  char buf[32];
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

}  // namespace korva
