// Output statements and fields: rounding, widths, asterisks, stop and restart rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "textio/write.h"

using namespace korva::textio;

struct FieldCase {
  char kind;  // 'F', 'E' or 'I'
  double value;
  int width, decimals;
  const char* expected;
};

TEST(TextioWrite, NumericFields) {
  const FieldCase cases[] = {
      {'F', 1234.567, 7, 2, "1234.57"},
      {'F', 12345.678, 7, 2, "*******"},
      {'F', -0.0004, 8, 3, "   0.000"},
      {'F', -0.001, 7, 2, "   0.00"},
      {'F', 0.472, 7, 3, "  0.472"},
      {'F', 0.472, 4, 3, ".472"},
      {'F', -0.472, 5, 3, "-.472"},
      {'F', -0.472, 6, 3, "-0.472"},
      {'F', -0.472, 4, 3, "****"},
      {'F', 0.0, 6, 3, " 0.000"},
      {'F', 0.0, 4, 3, ".000"},
      {'F', -0.0, 6, 3, " 0.000"},
      {'F', 0.96, 4, 1, " 1.0"},
      {'F', 0.06, 4, 1, " 0.1"},
      {'F', 2.5, 3, 0, " 3."},
      {'F', -2.5, 3, 0, "-3."},
      {'F', 0.125, 6, 2, "  0.13"},   // exact half, away from zero
      {'F', -0.125, 6, 2, " -0.13"},
      {'F', 0.375, 5, 2, " 0.38"},
      {'F', 1.005, 6, 2, "  1.01"},   // the decimal 1.005 is a half (the float holds 1.00499999...)
      {'F', 0.35, 4, 1, " 0.4"},
      {'F', 123456789012.0, 20, 4, "   123456790000.0000"},  // at most nine digits, further zeros
      {'F', 0.1, 18, 15, " 0.100000000000000"},
      {'F', 16777217.0, 12, 1, "  16777216.0"},
      {'F', 1.0e-5, 6, 3, " 0.000"},
      {'F', 16777216.0, 12, 1, "  16777216.0"},
      {'F', 5.0, 3, 1, "5.0"},
      {'E', 12345.6, 10, 4, "0.1235E+05"},
      {'E', -12345.6, 10, 4, "-.1235E+05"},
      {'E', 0.0, 10, 4, "0.0000E+00"},
      {'E', 12345.6, 10, 2, "  0.12E+05"},
      {'E', 0.00012345, 10, 4, "0.1235E-03"},
      {'E', 0.99996, 10, 4, "0.1000E+01"},
      {'E', 1.0, 12, 4, "  0.1000E+01"},
      {'E', -1.0, 12, 4, " -0.1000E+01"},
      {'E', -1.0, 9, 4, "*********"},
      {'E', 3.0e38, 11, 3, "  0.300E+39"},
      {'E', 1.0e-40, 11, 3, "  0.100E-39"},
      {'I', 1000, 3, 0, "***"},
      {'I', 5, 2, 0, " 5"},
      {'I', -42, 3, 0, "-42"},
      {'I', -42, 2, 0, "**"},
      {'I', 0, 1, 0, "0"},
  };
  for (const auto& c : cases) {
    std::string got = c.kind == 'F'   ? format_fixed(static_cast<float>(c.value), c.width, c.decimals)
                      : c.kind == 'E' ? format_expo(static_cast<float>(c.value), c.width, c.decimals)
                                      : format_int(static_cast<std::int32_t>(c.value), c.width);
    EXPECT_EQ(got, c.expected) << c.kind << c.width << "." << c.decimals << " of " << c.value;
  }
}

// format_fixed takes the binary value where it cannot differ from the decimal digits: the same
// text as format_fixed_by_digits for every float, here floats of every size and the decimal
// halves and near-halves (n + 0.5) / 10^d around them, at 0 to 10 decimals, in fields of
// several widths.
TEST(TextioWrite, FixedFieldsSameByBinaryAndByDigits) {
  std::uint32_t state = 12345;
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  std::vector<float> values;
  for (int i = 0; i < 20000; ++i) {
    std::uint32_t bits = next() & 0x7fffffffu;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (std::isfinite(f)) values.push_back(f);
  }
  for (int d = 0; d <= 9; ++d)
    for (int n = 0; n < 2000; ++n) {
      const float half = static_cast<float>((n * 37 + 0.5) / std::pow(10.0, d));
      values.push_back(half);
      values.push_back(std::nextafter(half, 0.0f));
      values.push_back(std::nextafter(half, INFINITY));
      values.push_back(static_cast<float>((n + 0.5) * 0.001));
    }
  // Fields of every width class: too narrow (asterisks), narrow (no "0" before the point),
  // the page's F6.1 and F8.1, and wider than 48 columns.
  const int widths[] = {14, 3, 6, 8, 14, 49, 2};
  for (std::size_t i = 0; i < values.size(); ++i)
    for (int d = 0; d <= 10; ++d)
      for (float x : {values[i], -values[i]}) {
        const int w = widths[(i + static_cast<std::size_t>(d)) % std::size(widths)];
        ASSERT_EQ(format_fixed(x, w, d), format_fixed_by_digits(x, w, d)) << x << " F" << w << "." << d;
      }
}

// put_fixed writes exactly the w columns of format_fixed_by_digits into a buffer, nothing
// before or after them: the page's F6.1 and F8.1 over the values their polylines take (-99 ..
// 999 and -9999 .. 99999: values spread over the ranges and the floats next to halves of the
// last decimal), and fields of other kinds on a part of them and at the edges: zeros of both
// signs, halves that round up to a new digit, values that give asterisks, not-a-number and
// infinities.
TEST(TextioWrite, FixedFieldsWrittenInPlace) {
  const std::vector<float> edges = {0.0f, -0.0f, 0.05f, -0.05f, 0.04999f, -0.04999f, 9.95f, -9.95f, 99.95f,
                                    -99.95f, 999.95f, -999.95f, 9999.95f, 99999.95f, 1.0e7f, -1.0e7f, 3.0e38f,
                                    1.0e-40f, -1.0e-40f, std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(), std::nanf(""), -std::nanf("")};
  std::vector<float> values = edges;
  std::uint32_t state = 2024;
  auto uniform = [&state] { return static_cast<double>(state = state * 1664525u + 1013904223u) / 4294967296.0; };
  for (const auto& [low, high] : {std::pair{-99.0, 1000.0}, std::pair{-9999.0, 100000.0}}) {
    for (int i = 0; i < 40000; ++i) values.push_back(static_cast<float>(low + (high - low) * uniform()));
    for (int i = 0; i < 20000; ++i) {
      const float half = static_cast<float>((std::floor((low + (high - low) * uniform()) * 10.0) + 0.5) / 10.0);
      values.push_back(half);
      values.push_back(std::nextafter(half, static_cast<float>(low)));
      values.push_back(std::nextafter(half, static_cast<float>(high)));
    }
  }
  struct Field {
    int width, decimals, every;  // every: the share of the values tried (1: all)
  };
  constexpr int kGuard = 8;
  for (const Field f : {Field{6, 1, 1}, Field{8, 1, 1}, Field{3, 1, 13}, Field{5, 0, 13}, Field{7, 3, 13},
                        Field{1, 0, 13}, Field{12, 0, 13}, Field{12, 3, 13},
                        Field{40, 9, 13}})
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i >= edges.size() && i % static_cast<std::size_t>(f.every) != 0)
        continue;
      const float x = values[i];
      std::vector<char> buffer(static_cast<std::size_t>(f.width + 2 * kGuard), '#');
      const char* end = put_fixed(buffer.data() + kGuard, x, f.width, f.decimals);
      ASSERT_EQ(end, buffer.data() + kGuard + f.width);
      const std::string got(buffer.data() + kGuard, static_cast<std::size_t>(f.width));
      ASSERT_EQ(got, format_fixed_by_digits(x, f.width, f.decimals)) << x << " F" << f.width << "." << f.decimals;
      for (int g = 0; g < kGuard; ++g)
        ASSERT_TRUE(buffer[static_cast<std::size_t>(g)] == '#' &&
                    buffer[static_cast<std::size_t>(kGuard + f.width + g)] == '#')
            << x << " F" << f.width << "." << f.decimals;
    }
}

TEST(TextioWrite, InfinityAndNanAtLeftEnd) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(format_fixed(inf, 8, 2), "Inf     ");
  EXPECT_EQ(format_fixed(-inf, 8, 2), "-Inf    ");
  EXPECT_EQ(format_expo(std::nanf(""), 10, 3), "NaN       ");
  EXPECT_EQ(format_fixed(-std::nanf(""), 5, 1), "NaN  ");
  EXPECT_EQ(format_fixed(-inf, 3, 1), "***");
}

TEST(TextioWrite, TextFields) {
  EXPECT_EQ(format_text("abc", 5), "  abc");
  EXPECT_EQ(format_text("abcdef", 4), "abcd");
  EXPECT_EQ(format_text("ab  ", 0), "ab  ");
  EXPECT_EQ(format(Layout("A, '|', A3"), {"ab  ", "xy"}), "ab  | xy\n");
}

TEST(TextioWrite, StatementLines) {
  struct Case {
    const char* layout;
    std::vector<Value> values;
    const char* expected;
  };
  const Case cases[] = {
      // values run out: stop at the next data field, after the literals before it
      {R"(/, /, " Density                                               :", F10.3, " g/cm -3")",
       {2.329f},
       "\n\n Density                                               :     2.329 g/cm -3\n"},
      {R"(" a=", I2, " b=", I2, " c=", I2)", {1}, " a= 1 b=\n"},
      {R"(" a=", I2, :, " b=", I2)", {1}, " a= 1\n"},
      {R"(" a=", I2, /)", {1}, " a= 1\n\n"},
      {R"(" title")", {}, " title\n"},
      {R"(I3)", {}, "\n"},
      // restart at the last top-level group, or at the start without a group
      {R"(/, " UB-matrix:", /, (3F12.6))",
       {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
       "\n UB-matrix:\n"
       "    1.000000    0.000000    0.000000\n"
       "    0.000000    1.000000    0.000000\n"
       "    0.000000    0.000000    1.000000\n"},
      {R"(2I3)", {1, 2, 3, 4, 5}, "  1  2\n  3  4\n  5\n"},
      {R"(" x", 2(I2, " y"), "|", (I2), " z")", {1, 2, 3, 4}, " x 1 y 2 y| 3 z\n 4 z\n"},
      {R"(2(3X, "H", 3X, "K"), 6X, "Ikorva")", {}, "   H   K   H   K      Ikorva\n"},
      {R"(A4, 2F10.4)", {"Si", 5.4309f, -0.5f}, "  Si    5.4309   -0.5000\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format(Layout(c.layout), c.values), c.expected) << c.layout;
}

TEST(TextioWrite, SymmetryLinesLayout) {
  std::vector<Value> v{2};
  for (int i = 0; i < 24; ++i)
    v.emplace_back(static_cast<float>(i % 4 == 0 ? 0.25 : 1.0));
  std::string text = format(Layout(R"(I4, " symmetry lines:", /, (3X, F6.3, 3F4.0, 3X, F6.3, 3F4.0, 3X, F6.3, 3F4.0))"), v);
  EXPECT_EQ(text,
            "   2 symmetry lines:\n"
            "    0.250  1.  1.  1.    0.250  1.  1.  1.    0.250  1.  1.  1.\n"
            "    0.250  1.  1.  1.    0.250  1.  1.  1.    0.250  1.  1.  1.\n");
}

TEST(TextioWrite, MismatchedValueKindsGiveAsterisks) {
  EXPECT_EQ(format(Layout("I3, F5.1, A2"), {2.5f, 3, 7}), "***  3.0**\n");
  EXPECT_EQ(format(Layout("F6.1"), {"x"}), "******\n");
}

TEST(TextioWrite, WritesToOutputUnit) {
  StringOutput out;
  write(out, Layout("I2, 3X"), {7});
  write(out, Layout("'b'"), {});
  EXPECT_EQ(out.text(), " 7   \nb\n");  // trailing blanks kept
}
