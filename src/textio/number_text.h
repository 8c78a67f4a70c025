// Decimal digits of 32-bit floats and the number syntax of read fields (internal to textio).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace korva::textio {

// A non-negative decimal 0.d1d2d3... x 10^point; `digits` has no leading or
// trailing zeros, and is empty for zero.
struct DecimalDigits {
  std::string digits;
  int point = 0;
  bool is_zero() const { return digits.empty(); }
};

// The same held in place, for the output fields (no heap): at most nine digits, and one more
// that rounding can carry in front.
struct ShortDigits {
  char digits[12];
  int size = 0;
  int point = 0;
  bool is_zero() const { return size == 0; }
};

// |value| as the shortest decimal that reads back as the same float: at most
// nine significant digits (finite values only). Where two such decimals are
// equally short, the one nearer the float's binary value.
DecimalDigits float_digits(float value);
ShortDigits short_digits(float value);

// Keeps the first `keep` significant digits, halves rounded away from zero.
void round_digits(DecimalDigits& x, int keep);
void round_digits(ShortDigits& x, int keep);

// The digit at `position` after the leading "0." of 0.ddd x 10^point ('0' outside).
inline char digit_at(const DecimalDigits& x, int position) {
  return position >= 0 && position < static_cast<int>(x.digits.size()) ? x.digits[position] : '0';
}
inline char digit_at(const ShortDigits& x, int position) {
  return position >= 0 && position < x.size ? x.digits[position] : '0';
}

// Number texts of read fields, blanks already removed. Return a read status.
// An integer: optional sign and digits.
int parse_integer(std::string_view text, std::int32_t& value);
// A real: [sign] digits [. digits] [exponent], exponent "E-3", "D+2" or "-3";
// without a point the last `implied_decimals` digits are the decimals.
int parse_real(std::string_view text, int implied_decimals, float& value);

}  // namespace korva::textio
