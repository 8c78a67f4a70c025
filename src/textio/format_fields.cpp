// Output fields Iw, Fw.d, Ew.d and Aw: right-aligned texts of w columns.
#include <algorithm>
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
// which the shortest decimal can differ from the binary value. False otherwise (also for a
// value that is not finite). The test of that distance passes only where the float step times
// 10^decimals is below 0.5, so the product is below 2^23 and its whole part fits 32 bits.
bool scaled_from_binary(float value, int decimals, std::uint32_t& scaled) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (decimals < 0 || decimals > 9 || !std::isfinite(value))
    return false;
  const float a = std::fabs(value);
  const double power = kPowers[decimals];
  // Half the larger float step next to a, scaled, with a margin.
  const float above = std::bit_cast<float>(std::bit_cast<std::uint32_t>(a) + 1);  // the next float up
  const double tolerance = 0.5 * (static_cast<double>(above) - a) * power * 1.0625;
  if (!(tolerance < 0.25))
    return false;
  const double y = static_cast<double>(a) * power;  // exact, below 2^23
  const auto whole = static_cast<std::uint32_t>(static_cast<std::int32_t>(y));  // floor(y)
  const double fraction = y - whole;                                            // exact
  if (std::fabs(fraction - 0.5) <= tolerance)
    return false;
  scaled = whole + (fraction > 0.5 ? 1u : 0u);
  return true;
}

// "00" .. "99": the two digits of every number below 100.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of v written backwards to end before `end`; returns the first character.
// Nothing for v = 0.
char* digits_before(char* end, std::uint32_t v) {
  char* p = end;
  for (; v >= 100; v /= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (v % 100), 2);
  }
  if (v >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * v, 2);
  } else if (v > 0) {
    *--p = static_cast<char>('0' + v);
  }
  return p;
}

// fixed_field of a value given as |value| x 10^decimals (a whole number below 2^32, decimals at
// most 9), written to out[0, width): digits and point are built from the right end in a small
// buffer, then placed right-aligned after the blanks.
char* put_fixed_scaled(char* out, std::uint32_t scaled, bool negative, int decimals, int width) {
  // Sign, "0", ten digits, the point, and zeros up to nine decimals.
  char buffer[24];
  char* const end = buffer + sizeof buffer;
  char* p = end;
  std::uint32_t integer = scaled;
  for (int j = 0; j < decimals; ++j, integer /= 10) *--p = static_cast<char>('0' + integer % 10);
  *--p = '.';
  p = digits_before(p, integer);
  const bool sign = negative && scaled != 0;
  // The "0" before a bare point only where the field has a column left for it.
  if (*p == '.' && (end - p) + static_cast<int>(sign) < width) *--p = '0';
  if (sign) *--p = '-';
  const int length = static_cast<int>(end - p);
  if (length > width) {
    std::memset(out, '*', static_cast<std::size_t>(width));
    return out + width;
  }
  std::memset(out, ' ', static_cast<std::size_t>(width - length));
  std::memcpy(out + (width - length), p, static_cast<std::size_t>(length));
  return out + width;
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
  const std::size_t at = text.size();
  text.resize(at + static_cast<std::size_t>(std::max(width, 0)));
  put_fixed(text.data() + at, value, width, decimals);
}

char* put_fixed(char* out, float value, int width, int decimals) {
  if (width <= 0)
    return out;
  std::uint32_t scaled = 0;
  if (scaled_from_binary(value, decimals, scaled))
    return put_fixed_scaled(out, scaled, std::signbit(value), decimals, width);
  const std::string text = format_fixed_by_digits(value, width, decimals);  // width columns
  std::memcpy(out, text.data(), static_cast<std::size_t>(width));
  return out + width;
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
