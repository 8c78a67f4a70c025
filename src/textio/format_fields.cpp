// Output fields Iw, Fw.d, Ew.d and Aw: right-aligned texts of w columns.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "textio/number_text.h"
#include "textio/write.h"

namespace korva::textio {

namespace {

std::string stars(int width) { return std::string(static_cast<std::size_t>(width), '*'); }

std::string right_aligned(const std::string& text, int width) {
  if (static_cast<int>(text.size()) > width)
    return stars(width);
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// "Inf", "-Inf" or "NaN" at the left end of the field.
std::string non_finite(float value, int width) {
  std::string text = std::isnan(value) ? "NaN" : (value < 0 ? "-Inf" : "Inf");
  if (static_cast<int>(text.size()) > width)
    return stars(width);
  return text + std::string(static_cast<std::size_t>(width) - text.size(), ' ');
}

// The text of a value in fixed point with `decimals` decimals, in `width` columns: sign,
// integer digits, point, decimals, a "0" before a bare point where it fits, right-aligned; all
// asterisks when it does not fit. Positions beyond its (at most nine) significant digits are
// zeros; x is rounded to the decimals already and its sign is `negative`.
std::string fixed_field(const ShortDigits& x, bool negative, int decimals, int width) {
  const bool sign = negative && !x.is_zero();
  const int integer_digits = x.point > 0 ? x.point : 0;
  int length = static_cast<int>(sign) + integer_digits + 1 + decimals;
  const bool zero_before_point = integer_digits == 0 && length < width;
  length += static_cast<int>(zero_before_point);
  if (length > width)
    return stars(width);
  std::string text(static_cast<std::size_t>(width), ' ');
  char* out = text.data() + (width - length);
  if (sign)
    *out++ = '-';
  if (zero_before_point)
    *out++ = '0';
  for (int i = 0; i < integer_digits; ++i)
    *out++ = digit_at(x, i);
  *out++ = '.';
  for (int j = 0; j < decimals; ++j)
    *out++ = digit_at(x, x.point + j);
  return text;
}

// Sign, integer digits, point and decimals; the "0" before the point is left to the caller.
std::string fixed_text_without_zero(const ShortDigits& x, bool negative, int decimals) {
  std::string text = negative && !x.is_zero() ? "-" : "";
  for (int i = 0; i < x.point; ++i)
    text += digit_at(x, i);
  text += '.';
  for (int j = 0; j < decimals; ++j)
    text += digit_at(x, x.point + j);
  return text;
}

// Places a fixed-point text in w columns, adding the optional "0" before a bare point.
std::string place_fixed(std::string text, int width) {
  bool no_integer_digit = text[0] == '.' || (text[0] == '-' && text[1] == '.');
  if (no_integer_digit && static_cast<int>(text.size()) < width)
    text.insert(text[0] == '-' ? 1 : 0, "0");
  return right_aligned(text, width);
}

// |value| x 10^decimals rounded to a whole number, when that is certainly the rounding of its
// shortest decimal (halves away from zero) as well: the product is exact in a double (at most
// 24 + 2.33 x 9 bits), and no half lies within the distance, at most half a float step, by
// which the shortest decimal can differ from the binary value. False otherwise.
bool scaled_from_binary(float value, int decimals, std::int64_t& scaled) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (decimals < 0 || decimals > 9)
    return false;
  const float a = std::fabs(value);
  const double power = kPowers[decimals];
  // Half the larger float step next to a, scaled, with a margin.
  const float above = std::bit_cast<float>(std::bit_cast<std::uint32_t>(a) + 1);  // the next float up
  const double tolerance = 0.5 * (static_cast<double>(above) - a) * power * 1.0625;
  if (!(tolerance < 0.25))
    return false;
  const double y = static_cast<double>(a) * power;  // exact
  const double whole = std::floor(y);
  const double fraction = y - whole;                // exact
  if (std::fabs(fraction - 0.5) <= tolerance)
    return false;
  scaled = static_cast<std::int64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  return true;
}

// The digits of v / 10^decimals with its decimals after a point, written backwards to end before
// `end`; returns the first character. No integer digit when v is below 10^decimals.
template <typename Unsigned>
char* point_digits_before(char* end, Unsigned v, int decimals) {
  char* p = end;
  for (int j = 0; j < decimals; ++j, v /= 10) *--p = static_cast<char>('0' + v % 10);
  *--p = '.';
  for (; v > 0; v /= 10) *--p = static_cast<char>('0' + v % 10);
  return p;
}

// fixed_field of a value given as |value| x 10^decimals, a whole number, appended to text: the
// field is built from its right end in a buffer of blanks and appended at once.
void append_fixed_scaled(std::string& text, std::uint64_t scaled, bool negative, int decimals, int width) {
  // Blanks, sign, "0", at most 20 digits and the point; a wider field gets its blanks apart.
  constexpr int kBuffer = 48;
  char field[kBuffer];
  std::memset(field, ' ', kBuffer);
  char* const end = field + kBuffer;
  char* p = scaled <= 0xffffffffu ? point_digits_before(end, static_cast<std::uint32_t>(scaled), decimals)
                                  : point_digits_before(end, scaled, decimals);
  const bool sign = negative && scaled != 0;
  // The "0" before a bare point only where the field has a column left for it.
  if (*p == '.' && (end - p) + static_cast<int>(sign) < width) *--p = '0';
  if (sign) *--p = '-';
  const int length = static_cast<int>(end - p);
  if (length > width) {
    text.append(static_cast<std::size_t>(width), '*');
    return;
  }
  if (width <= kBuffer) {
    text.append(end - width, static_cast<std::size_t>(width));
    return;
  }
  text.append(static_cast<std::size_t>(width - length), ' ');
  text.append(p, static_cast<std::size_t>(length));
}

}  // namespace

std::string format_int(std::int32_t value, int width) {
  return right_aligned(std::to_string(value), width);
}

std::string format_fixed(float value, int width, int decimals) {
  std::string text;
  append_fixed(text, value, width, decimals);
  return text;
}

void append_fixed(std::string& text, float value, int width, int decimals) {
  std::int64_t scaled = 0;
  if (std::isfinite(value) && scaled_from_binary(value, decimals, scaled))
    append_fixed_scaled(text, static_cast<std::uint64_t>(scaled), std::signbit(value), decimals, width);
  else
    text += format_fixed_by_digits(value, width, decimals);
}

std::string format_fixed_by_digits(float value, int width, int decimals) {
  if (!std::isfinite(value))
    return non_finite(value, width);
  ShortDigits x = short_digits(value);
  if (!x.is_zero())
    round_digits(x, x.point + decimals);
  if (x.is_zero())
    x.point = 0;
  return fixed_field(x, std::signbit(value), decimals, width);
}

std::string format_expo(float value, int width, int decimals) {
  if (!std::isfinite(value))
    return non_finite(value, width);
  ShortDigits x = short_digits(value);
  int exponent = 0;
  if (!x.is_zero()) {
    round_digits(x, decimals);
    exponent = x.is_zero() ? 0 : x.point;  // d = 0 leaves no digit
  }
  x.point = 0;
  std::string mantissa = fixed_text_without_zero(x, std::signbit(value), decimals);
  int mantissa_width = width - 4;
  if (mantissa_width < static_cast<int>(mantissa.size()))
    return stars(width);
  std::string expo = exponent < 0 ? "E-" : "E+";
  int magnitude = std::abs(exponent);
  expo += static_cast<char>('0' + magnitude / 10 % 10);
  expo += static_cast<char>('0' + magnitude % 10);
  return place_fixed(mantissa, mantissa_width) + expo;
}

std::string format_text(std::string_view text, int width) {
  if (width <= 0)
    return std::string(text);
  if (static_cast<int>(text.size()) >= width)
    return std::string(text.substr(0, static_cast<std::size_t>(width)));
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + std::string(text);
}

}  // namespace korva::textio
