// Fixed-field and free-format reading: values, statuses, and where the next statement starts.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "textio/number_text.h"
#include "textio/read.h"

using namespace korva::textio;

namespace {

// Lines of a text as a read source.
struct Lines {
  // Must stay declared before source: members are initialised in declaration order, and source is
  // built from this stream.
  std::istringstream stream;
  StreamSource source;
  explicit Lines(const std::string& text) : stream(text), source(stream) {}
};

}  // namespace

TEST(TextioReadFixed, EmptyLineGivesBlanksAndZeros) {
  // One newline is an empty line, not the end of input, so the read succeeds and its blank fields
  // still overwrite the variables.
  Lines in("\n");
  std::string sym(4, 'x');
  float a = 7, b = 7;
  EXPECT_EQ(read_fixed(in.source, Layout("A4, 2F10.4"), {&sym, &a, &b}), kReadOk);
  EXPECT_EQ(sym, "    ");
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(b, 0.0f);
}

TEST(TextioReadFixed, NumberFields) {
  struct Case {
    const char* line;
    const char* layout;
    float expected;
  };
  // Without a point in the text, the layout's decimals scale the digits: 522 under F10.4 is 522 /
  // 10^4 = 0.0522. An exponent applies on top of that: 15-3 under F10.1 is 1.5 * 10^-3.
  const Case cases[] = {
      {"   522    ", "F10.4", 0.0522f},
      {"  5 2 2   ", "F10.4", 0.0522f},
      {"  1.5     ", "F10.4", 1.5f},
      {"  1.5E-3  ", "F10.4", 1.5e-3f},
      {"  1.5-3   ", "F10.4", 1.5e-3f},
      {"  15-3    ", "F10.1", 1.5e-3f},
      {"-2.25d+1  ", "F10.4", -22.5f},
      {"   12", "F10.4", 0.0012f},  // short line: blanks after it are ignored
      {"    42", "I6", 42.0f},
      {"1.0E+00   ", "E10.3", 1.0f},
  };
  for (const auto& c : cases) {
    Lines in(c.line);
    float v = -1;
    // The I6 case stores an integer field in a float variable, which is accepted.
    EXPECT_EQ(read_fixed(in.source, Layout(c.layout), {&v}), kReadOk) << c.line;
    EXPECT_FLOAT_EQ(v, c.expected) << c.line << " with " << c.layout;
  }
}

// Number texts of fields (blanks removed) to the nearest float, exactly; bad syntax and
// overflow are errors that leave the value alone.
TEST(TextioParseReal, ValuesAndErrors) {
  const std::string hundred_zeros(100, '0');  // texts longer than a short one
  struct Case {
    std::string text;
    int implied;
    float expected;
  };
  // The digits of 1 followed by a hundred zeros are beyond float range on their own, so range can
  // only be judged once the exponent is applied: with e-100 the value is 1.
  const Case good[] = {
      {"1.5", 0, 1.5f},
      {"+1.5", 0, 1.5f},
      {"-0.1", 0, -0.1f},
      {".5", 0, 0.5f},
      {"5.", 0, 5.0f},
      {"522", 4, 0.0522f},
      {"522", 0, 522.0f},
      {"5.22", 4, 5.22f},          // a point overrides the implied decimals
      {"15-3", 1, 1.5e-3f},        // sign-only exponent, with implied decimals
      {"-2.25d+1", 4, -22.5f},
      {"1Q2", 0, 100.0f},
      {"3.4028235e38", 0, 3.4028235e38f},
      {"1e-50", 0, 0.0f},          // underflow reads as zero
      {"16777217", 0, 16777216.0f},  // rounded to nearest even
      {"1" + hundred_zeros + "e-100", 0, 1.0f},
      {"-1" + hundred_zeros + "D-100", 0, -1.0f},
      {"0." + std::string(120, '3'), 0, 1.0f / 3.0f},
  };
  for (const auto& c : good) {
    // A start value that no case expects, so a value left unwritten shows up.
    float v = -7;
    EXPECT_EQ(parse_real(c.text, c.implied, v), kReadOk) << c.text;
    EXPECT_EQ(v, c.expected) << c.text;
  }
  const std::string bad_texts[] = {"", "+", "-", ".", "1e", "1E+", "1x", "1.5.2", "1e5x", "e5", "1e39", "1" + hundred_zeros};
  for (const std::string& bad : bad_texts) {
    float v = -7;
    EXPECT_NE(parse_real(bad, 0, v), kReadOk) << bad;
    EXPECT_EQ(v, -7.0f) << bad;
  }
}

// Short numbers are read by one float operation; every form must give strtof's value to the
// bit: digit counts around the 2^24 limit, powers of ten at and beyond 10^10, signs, zeros.
TEST(TextioParseReal, ShortNumbersGiveTheValuesOfStrtof) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(42);
  std::uniform_int_distribution<int> digits(1, 9), exponents(-14, 14), digit(0, 9);
  for (int n = 0; n < 200000; ++n) {
    std::string text = random() % 2 ? "-" : "";
    // point may equal count, a position the loop never reaches; the text then has no point at all,
    // which covers plain integers.
    const int count = digits(random), point = static_cast<int>(random() % (count + 1));
    for (int i = 0; i < count; ++i) {
      if (i == point) text += '.';
      // Every seventh text is forced to start with a zero, so leading zeros are covered as well.
      text += static_cast<char>('0' + (i == 0 && n % 7 == 0 ? 0 : digit(random)));
    }
    if (n % 3 == 0) text += "e" + std::to_string(exponents(random));
    float v = 0;
    ASSERT_EQ(parse_real(text, 0, v), kReadOk) << text;
    const float expected = std::strtof(text.c_str(), nullptr);
    // Bits are compared because == takes -0.0 and 0.0 as equal and would miss a lost sign.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(v), std::bit_cast<std::uint32_t>(expected)) << text;
  }
  // 10^10 is the last power of ten a float holds exactly: 5^10 = 9765625 fits in 24 bits, 5^11 =
  // 48828125 does not. Hence the pairs at e10 and e11.
  for (const char* text : {"16777216", "16777215e-10", "-16777216e10", "0.0", "-0", "-0.0e10", "1e10", "1e-10",
                           "1e11", "9.999999e-3", "0.3", "8388609.5", "3355443.3"}) {
    float v = 0;
    ASSERT_EQ(parse_real(text, 0, v), kReadOk) << text;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(v), std::bit_cast<std::uint32_t>(std::strtof(text, nullptr))) << text;
  }
}

TEST(TextioReadFixed, BadCharacterLeavesVariableAndGivesPositiveStatus) {
  Lines in("   12   x4\n");
  std::int32_t i = 5, j = 6;
  // Fields are stored as they are read: the first five columns give 12 before the x in the second
  // field stops the statement.
  EXPECT_GT(read_fixed(in.source, Layout("2I5"), {&i, &j}), 0);
  EXPECT_EQ(i, 12);
  EXPECT_EQ(j, 6);
  // Eleven nines exceed the 32-bit maximum of 2147483647; overflow counts as an error and i keeps
  // its 12.
  Lines big("99999999999\n");
  EXPECT_GT(read_fixed(big.source, Layout("I11"), {&i}), 0);
  EXPECT_EQ(i, 12);
}

TEST(TextioReadFixed, TextWidthsAgainstVariableLength) {
  Lines in("abcdefghij\n");
  std::string shortv(6, ' '), longv(3, ' '), whole(5, ' ');
  // A4 takes abcd, A5 takes efghi although only three characters fit, and A gets the one character
  // left on the line.
  EXPECT_EQ(read_fixed(in.source, Layout("A4, A5, A"), {&shortv, &longv, &whole}), kReadOk);
  EXPECT_EQ(shortv, "abcd  ");  // w < n: left-aligned, padded
  EXPECT_EQ(longv, "ghi");      // w > n: rightmost n
  EXPECT_EQ(whole, "j    ");    // A: as many as the variable holds
}

TEST(TextioReadFixed, SlashSkipAndNextStatementOnNewLine) {
  Lines in("  1  2  3\nxx  4\n  5\n");
  std::int32_t a = 0, b = 0, c = 0;
  // The slash drops the unread 2 and 3 of the first line; 2X then steps over xx.
  EXPECT_EQ(read_fixed(in.source, Layout("I3, /, 2X, I3"), {&a, &b}), kReadOk);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(read_fixed(in.source, Layout("I3"), {&c}), kReadOk);  // rest of "xx  4" skipped
  EXPECT_EQ(c, 5);
  // A negative status means the input ended, a positive one that the data was bad.
  EXPECT_LT(read_fixed(in.source, Layout("I3"), {&c}), 0);
  EXPECT_EQ(c, 5);
}

TEST(TextioReadFixed, RestartTakesFurtherLines) {
  Lines in("  1  2\n  3  4\n  5\n");
  std::int32_t v[5] = {};
  // Two values fit each pass, so five variables take three lines: 1 2, 3 4, then 5.
  EXPECT_EQ(read_fixed(in.source, Layout("(2I3)"), {&v[0], &v[1], &v[2], &v[3], &v[4]}), kReadOk);
  EXPECT_EQ(v[4], 5);
  Lines shorter("  1  2\n");
  // The third variable restarts the layout on a second line, which does not exist, so the result
  // is end of input.
  EXPECT_LT(read_fixed(shorter.source, Layout("2I3"), {&v[0], &v[1], &v[2]}), 0);
}

TEST(TextioReadFree, ValuesSeparatorsAndRepeats) {
  Lines in(" 1, 2.5  -0.125,,3*4 1.0E-3 .5 'it''s' 5.\n");
  std::int32_t i = 0;
  float a = 0, b = 0, keep = 99, r1 = 0, r2 = 0, r3 = 0, e = 0, h = 0;
  std::string text(6, ' ');
  float five = 0;
  // The repeat 3*4 fills r1, r2 and r3, and the empty value uses up keep without changing it;
  // dropping either variable would shift all later ones.
  EXPECT_EQ(read_free(in.source, {&i, &a, &b, &keep, &r1, &r2, &r3, &e, &h, &text, &five}), kReadOk);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(a, 2.5f);
  EXPECT_EQ(b, -0.125f);
  EXPECT_EQ(keep, 99.0f);  // empty value between commas
  EXPECT_EQ(r1, 4.0f);
  EXPECT_EQ(r3, 4.0f);
  EXPECT_EQ(e, 1.0e-3f);
  EXPECT_EQ(h, 0.5f);
  EXPECT_EQ(text, "it's  ");
  EXPECT_EQ(five, 5.0f);
}

TEST(TextioReadFree, SlashEndsStatementAndSurplusIsSkipped) {
  Lines in("1 2 / 3\n4 5 6\n7\n");
  float a = 0, b = 0, c = -1;
  // The slash leaves c untouched and discards the 3 behind it, so the next statement starts at 4.
  EXPECT_EQ(read_free(in.source, {&a, &b, &c}), kReadOk);
  EXPECT_EQ(b, 2.0f);
  EXPECT_EQ(c, -1.0f);
  EXPECT_EQ(read_free(in.source, {&a}), kReadOk);  // 5 and 6 are surplus
  EXPECT_EQ(a, 4.0f);
  EXPECT_EQ(read_free(in.source, {&a}), kReadOk);
  EXPECT_EQ(a, 7.0f);
}

TEST(TextioReadFree, TextVariableIsOneLineFileContinues) {
  const std::string line = "1 0.5612 5.43 1 1 1";
  float v[7] = {0, 0, 0, 0, 0, 0, -3};
  // The targets point into v, so the second read below refills all seven values from the start of
  // its input.
  std::vector<Target> list;
  for (float& x : v)
    list.emplace_back(&x);
  TextSource text(line);
  // Six values for seven variables: a text source has no further line to supply the last one.
  EXPECT_LT(read_free(text, list), 0);
  EXPECT_EQ(v[5], 1.0f);  // filled ones keep their values
  EXPECT_EQ(v[6], -3.0f);
  Lines file(line + "\n 2\n");
  EXPECT_EQ(read_free(file.source, list), kReadOk);
  EXPECT_EQ(v[6], 2.0f);
}

TEST(TextioReadFree, BadValuesGivePositiveStatus) {
  // An integer variable refuses a point or an exponent even when the value is whole, as in 50. or
  // 5e1; 3000000000 is beyond 32 bits.
  const char* bad[] = {"50.", "5e1", "x", "1.5", "3000000000"};
  for (const char* text : bad) {
    TextSource in(text);
    std::int32_t i = 11;
    EXPECT_GT(read_free(in, {&i}), 0) << text;
    EXPECT_EQ(i, 11);
  }
  TextSource in("1.2.3");
  float f = 1;
  EXPECT_GT(read_free(in, {&f}), 0);
  EXPECT_EQ(f, 1.0f);
  TextSource huge("1e50");
  EXPECT_GT(read_free(huge, {&f}), 0);
}

TEST(TextioReadFree, BlankLinesAndLeadingCommas) {
  Lines in("\n   \n,7\n");
  float a = 1, b = 2;
  // Blank lines are passed over without using up a variable; the leading comma is an empty value
  // for a, so 7 goes to b.
  EXPECT_EQ(read_free(in.source, {&a, &b}), kReadOk);
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(b, 7.0f);
  Lines across("1\n, 2\n");  // a comma after a line end still separates the value before it
  // The line end alone does not close the value 1, or the comma would count as an empty value and
  // b would keep 7.
  EXPECT_EQ(read_free(across.source, {&a, &b}), kReadOk);
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(b, 2.0f);
}

TEST(TextioReadFree, EmptyInputIsEnd) {
  // No line at all, unlike a lone newline, is the end of input.
  Lines in("");
  float a = 1;
  EXPECT_LT(read_free(in.source, {&a}), 0);
  EXPECT_EQ(a, 1.0f);
}
