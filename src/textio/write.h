// Output statements: a layout applied to a list of values gives whole text lines.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "textio/layout.h"
#include "textio/units.h"

namespace korva::textio {

// A value of an output list: 32-bit integer, 32-bit float or a text.
// A double given here is narrowed to float first (stored values are 32-bit).
struct Value {
  std::variant<std::int32_t, float, std::string> v;
  Value(std::int32_t i) : v(i) {}
  Value(float f) : v(f) {}
  Value(double d) : v(static_cast<float>(d)) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(std::string_view s) : v(std::string(s)) {}
  Value(const char* s) : v(std::string(s)) {}
};

// The text of the lines that the statement writes, each line ended by '\n'.
std::string format(const Layout& layout, std::span<const Value> values);
inline std::string format(const Layout& layout, std::initializer_list<Value> values) {
  return format(layout, std::span<const Value>(values.begin(), values.size()));
}

// Single fields, as used by the output statement (exposed for reuse and tests).
std::string format_int(std::int32_t value, int width);                // Iw
std::string format_fixed(float value, int width, int decimals);       // Fw.d
// format_fixed appended to text.
void append_fixed(std::string& text, float value, int width, int decimals);
// format_fixed written to out[0, width) (nothing for width <= 0); returns out + width.
char* put_fixed(char* out, float value, int width, int decimals);
// Fw.d always by the decimal digits (format_fixed takes a shorter way where it gives the same text).
std::string format_fixed_by_digits(float value, int width, int decimals);
std::string format_expo(float value, int width, int decimals);        // Ew.d
std::string format_text(std::string_view text, int width);            // Aw; width 0 is A

// Writes the statement's lines to an output unit.
void write(OutputUnit& out, const Layout& layout, std::span<const Value> values);
inline void write(OutputUnit& out, const Layout& layout, std::initializer_list<Value> values) {
  write(out, layout, std::span<const Value>(values.begin(), values.size()));
}

}  // namespace korva::textio
