// Exact decimal digits of 32-bit floats, their rounding, and number syntax of read fields.
#include "textio/number_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "textio/read.h"

namespace korva::textio {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ShortDigits short_digits(float value) {
  ShortDigits x;
  value = std::fabs(value);
  if (value == 0.0f)
    return x;
  char buf[32];
  const char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
  // d[.ddd]e(+|-)xx, e.g. "1.2345e-04"
  const char* p = buf;
  x.digits[x.size++] = *p++;
  if (*p == '.')
    for (++p; *p != 'e'; ++p)
      x.digits[x.size++] = *p;
  ++p;
  const bool negative_exponent = *p++ == '-';
  int exponent = 0;
  for (; p < end; ++p)
    exponent = exponent * 10 + (*p - '0');
  x.point = (negative_exponent ? -exponent : exponent) + 1;
  while (x.size > 0 && x.digits[x.size - 1] == '0')
    --x.size;
  return x;
}

namespace {

// Rounds the digits d[0..] to their first `keep` (there is a digit at d[keep]), halves away from
// zero, and drops trailing zeros; a carry out in front shifts the kept digits and moves the
// point. Returns the number of digits left.
int round_digit_run(char* d, int keep, int& point) {
  const bool up = d[keep] >= '5';
  int size = keep;
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d[i] == '9')
      d[i--] = '0';
    if (i >= 0) {
      ++d[i];
    } else {
      for (int k = size; k > 0; --k)
        d[k] = d[k - 1];
      d[0] = '1';
      ++size;
      ++point;
    }
  }
  while (size > 0 && d[size - 1] == '0')
    --size;
  return size;
}

}  // namespace

void round_digits(ShortDigits& x, int keep) {
  if (x.size <= keep)
    return;
  if (keep < 0) {
    x.size = 0;
    return;
  }
  x.size = round_digit_run(x.digits, keep, x.point);
}

namespace {

DecimalDigits decimal_digits(const ShortDigits& s) {
  DecimalDigits x;
  x.digits.assign(s.digits, static_cast<std::size_t>(s.size));
  x.point = s.point;
  return x;
}

}  // namespace

DecimalDigits float_digits(float value) { return decimal_digits(short_digits(value)); }

void round_digits(DecimalDigits& x, int keep) {
  if (static_cast<int>(x.digits.size()) <= keep)
    return;
  if (keep < 0) {
    x.digits.clear();
    return;
  }
  x.digits.resize(static_cast<std::size_t>(round_digit_run(x.digits.data(), keep, x.point)));
}

int parse_integer(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  if (i == text.size())
    return kReadError;
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i]))
      return kReadError;
    v = v * 10 + (text[i] - '0');
    if (v > 2147483648LL)
      return kReadError;
  }
  if (negative)
    v = -v;
  if (v > INT32_MAX)
    return kReadError;
  value = static_cast<std::int32_t>(v);
  return kReadOk;
}

namespace {

// The digits from position i on; i moves past them.
std::string_view digit_run(std::string_view text, std::size_t& i) {
  const std::size_t begin = i;
  while (i < text.size() && is_digit(text[i]))
    ++i;
  return text.substr(begin, i - begin);
}

// strtof of the number written "[-]W.DeX" (W "0" when empty). The text is built on the stack
// unless it is very long (a field may hold a whole line).
float decimal_value(bool negative, std::string_view whole, std::string_view decimals, long exponent) {
  char exponent_text[24];
  const char* end = std::to_chars(exponent_text, exponent_text + sizeof exponent_text, exponent).ptr;  // fits
  const std::string_view e(exponent_text, static_cast<std::size_t>(end - exponent_text));
  if (whole.empty())
    whole = "0";
  const std::size_t length = (negative ? 1 : 0) + whole.size() + 1 + decimals.size() + 1 + e.size();
  char small[96];
  std::string large;
  char* out = small;
  if (length >= sizeof small) {
    large.resize(length);
    out = large.data();
  }
  char* p = out;
  if (negative)
    *p++ = '-';
  p = std::copy(whole.begin(), whole.end(), p);
  *p++ = '.';
  p = std::copy(decimals.begin(), decimals.end(), p);
  *p++ = 'e';
  p = std::copy(e.begin(), e.end(), p);
  *p = '\0';
  return std::strtof(out, nullptr);
}

// The value by one float operation where that is exact, as the common fields of a deck or a
// scan are read: when the digits make a whole number m below 2^24 and the power of ten is
// exact in a float (at most 10^10), m and 10^|e| are exact floats and one correctly rounded
// multiplication or division of them is the correctly rounded value strtof gives. False
// otherwise (more digits or a larger exponent).
bool fast_decimal_value(bool negative, std::string_view whole, std::string_view decimals, long exponent,
                        float& value) {
  static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  constexpr std::uint32_t kExactLimit = std::uint32_t{1} << 24;
  std::uint32_t m = 0;
  for (std::string_view run : {whole, decimals})
    for (char c : run) {
      m = m * 10 + static_cast<std::uint32_t>(c - '0');
      if (m > kExactLimit)
        return false;
    }
  const long e = exponent - static_cast<long>(decimals.size());
  if (e < -10 || e > 10)
    return false;
  const float f = static_cast<float>(m);
  const float magnitude = e >= 0 ? f * kPowers[e] : f / kPowers[-e];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

int parse_real(std::string_view text, int implied_decimals, float& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  const std::string_view whole = digit_run(text, i);
  std::string_view decimals;
  bool has_point = false;
  if (i < text.size() && text[i] == '.') {
    has_point = true;
    ++i;
    decimals = digit_run(text, i);
  }
  if (whole.empty() && decimals.empty())
    return kReadError;
  long exponent = 0;
  if (i < text.size()) {
    char c = text[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q')
      ++i;
    else if (c != '+' && c != '-')
      return kReadError;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      negative_exponent = text[i++] == '-';
    if (i == text.size())
      return kReadError;
    for (; i < text.size(); ++i) {
      if (!is_digit(text[i]))
        return kReadError;
      if (exponent < 100000)
        exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative_exponent)
      exponent = -exponent;
  }
  if (!has_point)
    exponent -= implied_decimals;
  if (fast_decimal_value(negative, whole, decimals, exponent, value))
    return kReadOk;
  errno = 0;
  float v = decimal_value(negative, whole, decimals, exponent);
  if (errno == ERANGE && std::isinf(v))
    return kReadError;
  value = v;
  return kReadOk;
}

}  // namespace korva::textio
