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
// shortest decimal (halves away from zero) as well: no half lies within the distance, at most
// half a float step, by which the shortest decimal can differ from the binary value. False
// otherwise (also for a value that is not finite).
//
// In integers: a normal |value| is m 2^-k (m of 24 bits), its float step 2^-k, and
// y = |value| 10^decimals = P 2^-k with P = m 10^decimals (below 2^54), whole part P >> k and
// fraction r 2^-k (r the low k bits of P). The distance allowed, half the step times 10^decimals
// with a margin of 1/16, is T 2^-k / 32 with T = 17 x 10^decimals. It must stay below a quarter
// (T < 2^(k+3); then y < 2^23), and the fraction must differ from a half by more than it
// (32 |r - 2^(k-1)| > T). Values of more than 60 fraction bits (below 2^-37), of none (2^23 and
// above) and subnormal ones are left to the digits.
bool scaled_from_binary(float value, int decimals, std::uint32_t& scaled) {
  static constexpr std::uint64_t kPowers[] = {1,       10,       100,       1000,       10000,
                                              100000,  1000000,  10000000,  100000000,  1000000000};
  if (decimals < 0 || decimals > 9)
    return false;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value) & 0x7fffffffu;
  if (bits == 0) {
    scaled = 0;
    return true;
  }
  const int biased = static_cast<int>(bits >> 23);  // 0: subnormal, 255: not finite
  const int k = 150 - biased;
  if (biased == 0 || k < 1 || k > 60)
    return false;
  const std::uint64_t power = kPowers[decimals];
  const std::uint64_t t = 17 * power;
  if (t >= std::uint64_t{1} << (k + 3))
    return false;
  const std::uint64_t p = ((bits & 0x7fffffu) | 0x800000u) * power;
  const std::uint64_t r = p & ((std::uint64_t{1} << k) - 1);
  const std::uint64_t half = std::uint64_t{1} << (k - 1);
  const std::uint64_t off = r > half ? r - half : half - r;
  if (off < (std::uint64_t{1} << 36) && 32 * off <= t)
    return false;
  scaled = static_cast<std::uint32_t>(p >> k) + (r > half ? 1u : 0u);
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

// Copies n characters (1 to 32) with moves of fixed sizes that overlap, not a call of memcpy.
void copy_short(char* to, const char* from, int n) {
  if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (int i = 0; i < n; ++i) to[i] = from[i];
  }
}

// put_fixed_scaled for a field of at most 8 columns, built in a register (characters in
// little-endian order, the first column in the lowest byte) and stored at once: digits stored
// one by one and read back as a word would wait for the stores to drain.
char* put_fixed_narrow(char* out, std::uint32_t scaled, bool negative, int decimals, int width) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020u;
  constexpr std::uint64_t kStars = 0x2a2a2a2a2a2a2a2au;
  std::uint64_t text = 0;  // the characters so far, the leftmost in the lowest byte
  int length = 0;
  auto push = [&](unsigned char c) {
    text = (text << 8) | c;
    ++length;
  };
  std::uint32_t integer = scaled;
  for (int j = 0; j < decimals; ++j, integer /= 10) push(static_cast<unsigned char>('0' + integer % 10));
  push('.');
  const bool bare_point = integer == 0;
  for (; integer > 0; integer /= 10) push(static_cast<unsigned char>('0' + integer % 10));
  const bool sign = negative && scaled != 0;
  // The "0" before a bare point only where the field has a column left for it.
  if (bare_point && length + static_cast<int>(sign) < width) push('0');
  if (sign) push('-');
  std::uint64_t field = kStars;
  if (length <= width) {
    const int blanks = width - length;  // 0 .. 7
    field = (text << (8 * blanks)) | (kBlanks & ((std::uint64_t{1} << (8 * blanks)) - 1));
  }
  if (width >= 4) {
    const auto first = static_cast<std::uint32_t>(field);
    const auto last = static_cast<std::uint32_t>(field >> (8 * (width - 4)));
    std::memcpy(out, &first, 4);
    std::memcpy(out + width - 4, &last, 4);
  } else {
    for (int i = 0; i < width; ++i) out[i] = static_cast<char>(field >> (8 * i));
  }
  return out + width;
}

// fixed_field of a value given as |value| x 10^decimals (a whole number below 2^32, decimals at
// most 9), written to out[0, width): the field is built from its right end in a buffer of
// blanks (sign, "0", ten digits, the point and nine decimals fit) and copied from there.
char* put_fixed_scaled(char* out, std::uint32_t scaled, bool negative, int decimals, int width) {
  constexpr int kBuffer = 32;
  char buffer[kBuffer];
  std::memset(buffer, ' ', kBuffer);
  char* const end = buffer + kBuffer;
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
  } else if (width <= kBuffer) {
    copy_short(out, end - width, width);
  } else {
    std::memset(out, ' ', static_cast<std::size_t>(width - length));
    std::memcpy(out + (width - length), p, static_cast<std::size_t>(length));
  }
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
    return width <= 8 ? put_fixed_narrow(out, scaled, std::signbit(value), decimals, width)
                      : put_fixed_scaled(out, scaled, std::signbit(value), decimals, width);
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
