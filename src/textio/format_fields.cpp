// Output fields Iw, Fw.d, Ew.d and Aw: right-aligned texts of w columns.
#include <cmath>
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

// Digits of a value rounded to d decimals; positions beyond its (at most nine)
// significant digits are zeros.
DecimalDigits fixed_digits(float value, int decimals) {
  DecimalDigits x = float_digits(value);
  if (!x.is_zero())
    round_digits(x, x.point + decimals);
  return x;
}

// Sign, integer digits, point and decimals; the "0" before the point is left to the caller.
std::string fixed_text_without_zero(const DecimalDigits& x, bool negative, int decimals) {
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

}  // namespace

std::string format_int(std::int32_t value, int width) {
  return right_aligned(std::to_string(value), width);
}

std::string format_fixed(float value, int width, int decimals) {
  if (!std::isfinite(value))
    return non_finite(value, width);
  DecimalDigits x = fixed_digits(value, decimals);
  if (x.is_zero())
    x.point = 0;
  return place_fixed(fixed_text_without_zero(x, std::signbit(value), decimals), width);
}

std::string format_expo(float value, int width, int decimals) {
  if (!std::isfinite(value))
    return non_finite(value, width);
  DecimalDigits x = float_digits(value);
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
