// Differential test: fields written and free-format lines read here and by a Fortran runtime agree,
// apart from the listed rules where this system deliberately differs.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <limits>
#include <map>
#include <random>
#include <sstream>

#include "textio/number_text.h"
#include "textio/read.h"
#include "textio/write.h"

using namespace korva::textio;
namespace fs = std::filesystem;

namespace {

// ---- the Fortran reference program ----

fs::path work_dir(const std::string& name) {
  // KORVA_TEST_TMP, when set, replaces the system's temporary folder. Each test passes its own
  // name and the folder is emptied first, so output left by an earlier run cannot be taken for new
  // output.
  const char* base = std::getenv("KORVA_TEST_TMP");
  fs::path dir = (base ? fs::path(base) : fs::temp_directory_path()) / ("textio_fortran_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The shell's command -v exits with 0 only if it finds the program, so a machine without the
// compiler skips the comparison instead of failing it.
bool have_gfortran() { return std::system("command -v gfortran >/dev/null 2>&1") == 0; }

// Compiles tests/textio/fortran_writer.f90 into `dir`; the executable, or nothing on failure.
std::optional<fs::path> build_reference(const fs::path& dir) {
  fs::path source = fs::path(KORVA_SOURCE_DIR) / "tests" / "textio" / "fortran_writer.f90";
  fs::path exe = dir / "fortran_writer";
  // Single quotes keep paths with blanks in one piece, and -J sends module files to the work
  // folder instead of the current one. The compiler's messages go to compile.log, which the
  // failing assertions name.
  std::string cmd = "gfortran -O0 -J '" + dir.string() + "' -o '" + exe.string() + "' '" + source.string() +
                    "' > '" + (dir / "compile.log").string() + "' 2>&1";
  if (std::system(cmd.c_str()) != 0)
    return std::nullopt;
  return exe;
}

// Runs the reference on the case lines; its output lines.
std::vector<std::string> run_reference(const fs::path& exe, const fs::path& dir, const std::string& mode,
                                       const std::string& cases) {
  fs::path in = dir / (mode + ".in"), out = dir / (mode + ".out");
  // The unnamed stream is destroyed at the end of this statement, so the cases are flushed and the
  // file closed before the program starts.
  std::ofstream(in) << cases;
  std::string cmd = "'" + exe.string() + "' " + mode + " '" + in.string() + "' '" + out.string() + "'";
  // A failed run gives no lines, which the callers notice when they compare the number of lines
  // with the number of cases.
  if (std::system(cmd.c_str()) != 0)
    return {};
  std::ifstream f(out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(f, line);)
    lines.push_back(line);
  return lines;
}

// ---- written fields ----

struct WriteCase {
  char kind;  // 'I', 'F', 'E', 'A'
  int width, decimals;
  std::int32_t ival = 0;  // integer, or the bits of the float
  std::string text;
  // The float travels as its 32 bits in ival, so the case file carries the exact value and no
  // decimal conversion can change it on the way.
  float value() const { return std::bit_cast<float>(ival); }
};

// Writes kind, width, decimals and number in fixed columns, then the text. For 'A' the number is
// the text's length, so that blanks at its end still count: "ab " is sent with length 3.
std::string case_line(const WriteCase& c) {
  char head[64];
  std::snprintf(head, sizeof head, "%c %4d %4d %12d ", c.kind, c.width, c.decimals,
                c.kind == 'A' ? static_cast<int>(c.text.size()) : c.ival);
  return head + c.text + "\n";
}

std::string ours(const WriteCase& c) {
  switch (c.kind) {
    case 'I':
      return format_int(c.ival, c.width);
    case 'F':
      return format_fixed(c.value(), c.width, c.decimals);
    case 'E':
      return format_expo(c.value(), c.width, c.decimals);
    default:
      return format_text(c.text, c.width);
  }
}

// The significant digits of the float's binary value, written out in full.
std::string binary_digits(float x) {
  char buf[200];
  // A double holds every float exactly, and the 151 digits asked for exceed the 112 that a float
  // can need. Thus 0.125f gives "125", while 0.1f gives "100000001490116119384765625". The buffer
  // leaves room for the exponent.
  std::snprintf(buf, sizeof buf, "%.150e", std::fabs(static_cast<double>(x)));
  std::string digits;
  for (const char* p = buf; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9')
      digits += *p;
  while (!digits.empty() && digits.back() == '0')
    digits.pop_back();
  return digits;
}

// Where these rules and the Fortran runtime legitimately differ.
enum class Exception {
  None,
  NegativeZero,    // a negative value whose rounded text is all zeros: Fortran writes "-"
  Half,            // the decimal is a half at the rounding position: here away from zero,
                   // Fortran rounds the binary value (exact binary halves to even)
  BeyondDigits,    // positions past the float's (at most nine) decimal digits: "0" here,
                   // Fortran writes the digits of the binary value
  NoDigit,         // F1.0 of a value below 0.5: "." here, "*" in Fortran
  NonFinite,       // Inf/NaN at the left end here; Fortran right-aligns "Infinity"/"Inf"/"NaN"
};

// Sorts a case by the first rule that applies, and the order matters: infinities and NaN leave
// before float_digits is called, and zeros before the digit positions are used. A result of None
// means that both sides must write the same text.
Exception exception_for(const WriteCase& c) {
  if (c.kind != 'F' && c.kind != 'E')
    return Exception::None;
  float x = c.value();
  if (!std::isfinite(x))
    return Exception::NonFinite;
  std::string mine = ours(c);
  if (mine == ".")
    return Exception::NoDigit;
  DecimalDigits s = float_digits(x);
  if (s.is_zero())
    return std::signbit(x) ? Exception::NegativeZero : Exception::None;
  // keep is the number of significant digits the field has room for. 1.005f in F6.2 has digits
  // "1005" and point 1, so keep is 1 + 2 = 3; an E field keeps exactly its decimals.
  int keep = c.kind == 'F' ? s.point + c.decimals : c.decimals;
  // A half means that just one digit is dropped and it is a 5: "1005" with keep 3. A negative keep
  // is left out, as the first dropped position then lies before the leading digit.
  if (keep >= 0 && static_cast<int>(s.digits.size()) == keep + 1 && s.digits.back() == '5')
    return Exception::Half;
  // Running past the decimal digits matters only if the binary value goes on. 0.1f in F12.10 wants
  // ten digits of "1" and differs; 0.5f is exactly "5" in both forms, so it is still compared.
  if (keep > static_cast<int>(s.digits.size()) && binary_digits(x) != s.digits)
    return Exception::BeyondDigits;
  // Catches values that round to zero, such as -0.0004f in F8.3, whose text here has no sign. A
  // field of asterisks has no sign either but is an overflow, so it stays in the comparison.
  if (std::signbit(x) && mine.find('-') == std::string::npos && mine.find('*') == std::string::npos)
    return Exception::NegativeZero;
  return Exception::None;
}

float random_float(std::mt19937& rng) {
  std::uniform_int_distribution<int> pick(0, 9);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double sign = pick(rng) < 4 ? -1.0 : 1.0;
  // Three draws in ten are aimed at the exceptions: sixteenths such as 2/16 = 0.125 are exact in
  // binary, thousandths up to 99.999 are mostly not, and values under 0.001 often round to zero.
  // The rest spread over the magnitudes from 1e-8 to just under 1e12, all finite.
  switch (pick(rng)) {
    case 0:
      return static_cast<float>(sign * std::uniform_int_distribution<int>(0, 64)(rng) / 16.0);  // binary halves
    case 1:
      return static_cast<float>(sign * std::uniform_int_distribution<int>(0, 99999)(rng) / 1000.0);
    case 2:
      return static_cast<float>(sign * unit(rng) * 1e-3);  // rounds to zero often
    default:
      return static_cast<float>(sign * (1.0 + 9.0 * unit(rng)) * std::pow(10.0, std::uniform_int_distribution<int>(-8, 11)(rng)));
  }
}

std::vector<WriteCase> random_write_cases(std::mt19937& rng, int count) {
  std::vector<WriteCase> cases;
  auto in = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int i = 0; i < count; ++i) {
    WriteCase c{"IFEA"[in(0, 3)], 0, 0, 0, {}};
    switch (c.kind) {
      case 'I': {
        c.width = in(1, 12);
        // The power of ten is drawn first, so short numbers come up as often as long ones. The
        // product stays below 2.1e9, so it fits 32 bits with either sign; the min below keeps the
        // cast in range should these limits grow.
        double magnitude = std::pow(10.0, in(0, 9)) * std::uniform_real_distribution<double>(0.0, 2.1)(rng);
        c.ival = static_cast<std::int32_t>(std::min(magnitude, 2147483647.0)) * (in(0, 2) == 0 ? -1 : 1);
        break;
      }
      case 'F':
        c.width = in(1, 22);
        c.decimals = in(0, std::min(c.width - 1, 10));
        c.ival = std::bit_cast<std::int32_t>(random_float(rng));
        break;
      case 'E':
        c.width = in(5, 20);
        // The exponent, as in E+00, takes four characters by itself. Width 5 with one decimal
        // cannot hold the six of .1E+00, so fields that are too narrow are drawn as well.
        c.decimals = in(1, std::min(c.width - 4, 11));
        c.ival = std::bit_cast<std::int32_t>(random_float(rng));
        break;
      default:
        c.width = in(1, 14);
        // Up to 12 characters meet widths from 1 to 14, so texts both longer and shorter than
        // their field occur, about one character in six being a blank.
        for (int n = in(0, 12); n > 0; --n)
          c.text += static_cast<char>(in(0, 5) == 0 ? ' ' : 'a' + in(0, 25));
    }
    cases.push_back(c);
  }
  return cases;
}

// ---- free-format lines ----

struct ReadCase {
  char kind;  // 'R' n floats, 'I' n integers, 'M' one integer and n-1 floats
  int count;
  std::vector<std::string> lines;
};

// The heading gives the number of variables and of lines, so the next case can be found even if a
// read stops before the last line of this one.
std::string case_text(const ReadCase& c) {
  char head[32];
  std::snprintf(head, sizeof head, "%c %2d %2d\n", c.kind, c.count, static_cast<int>(c.lines.size()));
  std::string text = head;
  for (const auto& l : c.lines)
    text += l + "\n";
  return text;
}

// Status sign and the bits of every variable, as the reference prints them.
std::string ours(const ReadCase& c) {
  // -777 marks a variable as not assigned. Null values, a slash and a failed read leave variables
  // as they were, and the mark makes that visible in the compared text.
  std::vector<std::int32_t> ints(c.count, -777);
  std::vector<float> reals(c.count, -777.0f);
  std::vector<Target> list;
  for (int i = 0; i < c.count; ++i) {
    bool integer = c.kind == 'I' || (c.kind == 'M' && i == 0);
    // The targets point into the two vectors, which have their full size from the start and must
    // not grow while the list is in use.
    list.push_back(integer ? Target(&ints[i]) : Target(&reals[i]));
  }
  std::string joined;
  for (const auto& l : c.lines)
    joined += l + "\n";
  std::istringstream stream(joined);
  StreamSource source(stream);
  int status = read_free(source, list);
  char head[8];
  // Only the sign of the status is kept, so the two sides need not share the same code numbers,
  // only whether the read succeeded or on which side of zero it ended.
  std::snprintf(head, sizeof head, "%2d", status > 0 ? 1 : status < 0 ? -1 : 0);
  std::string text = head;
  for (int i = 0; i < c.count; ++i) {
    bool integer = c.kind == 'I' || (c.kind == 'M' && i == 0);
    // Floats are printed as their bits, so a difference in the last binary place shows and no
    // output rounding can hide it.
    text += " " + std::to_string(integer ? ints[i] : std::bit_cast<std::int32_t>(reals[i]));
  }
  return text;
}

std::string real_token(std::mt19937& rng) {
  auto in = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  float v = random_float(rng);
  char buf[64];
  switch (in(0, 6)) {
    case 0:
      std::snprintf(buf, sizeof buf, "%.*g", in(1, 9), v);
      break;
    case 1:
      // Values from 1e7 up are replaced by 1.5, which keeps this notation to at most eight digits
      // before the point.
      std::snprintf(buf, sizeof buf, "%.*f", in(0, 6), std::fabs(v) < 1e7f ? v : 1.5f);
      break;
    case 2:
      std::snprintf(buf, sizeof buf, "%.*E", in(0, 8), v);
      break;
    case 3:
      std::snprintf(buf, sizeof buf, "%d", in(-999, 999));
      break;
    case 4:
      std::snprintf(buf, sizeof buf, "%d.", in(-99, 99));
      break;
    case 5:
      std::snprintf(buf, sizeof buf, ".%d", in(0, 9999));
      break;
    default: {
      std::snprintf(buf, sizeof buf, "%.*e", in(0, 5), v);
      std::string s = buf;
      // random_float yields finite values only, so %e always writes an 'e' to replace; 1.5e+03 may
      // become 1.5d+03, 1.5D+03 or 1.5E+03.
      s[s.find('e')] = "dDE"[in(0, 2)];
      return in(0, 3) == 0 && s[0] != '-' ? "+" + s : s;
    }
  }
  return buf;
}

std::string int_token(std::mt19937& rng) {
  auto in = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Half of the numbers are short, the others reach two thousand million either way, which still
  // fits 32 bits, so overflow is not tested here.
  int v = in(0, 1) ? in(-99, 999) : in(-2000000000, 2000000000);
  return (in(0, 5) == 0 && v >= 0 ? "+" : "") + std::to_string(v);
}

std::vector<ReadCase> random_read_cases(std::mt19937& rng, int count) {
  auto in = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const char* blank_separators[] = {" ", "  ", "   "};
  const char* comma_separators[] = {",", ", ", " ,", " , "};
  const char* bad_ints[] = {"2.5", "50.", "1e3", "x", "1-", "--3"};
  const char* bad_reals[] = {"x1", "1.2.3", "e5", "1.5e", "abc"};
  std::vector<ReadCase> cases;
  for (int k = 0; k < count; ++k) {
    ReadCase c{"RIM"[in(0, 2)], in(1, 8), {""}};
    // From one item too few to two too many: a short list runs into the end of the input, and a
    // long one leaves items unread. With a count of 1 there may be no item at all, only an empty
    // line.
    int items = c.count + in(-1, 2);
    bool last_null = false;
    for (int i = 0; i < items; ++i) {
      bool integer = c.kind == 'I' || (c.kind == 'M' && i == 0);
      // Of 100 rolls, 6 give a null value, 2 a slash that ends the read, 3 a malformed token and 6
      // a repeat; the others give a plain number. The leading integer of an 'M' case takes a plain
      // number in place of a repeat.
      int roll = in(0, 99);
      std::string token;
      bool null = false;
      if (roll < 6) {
        null = true;
      } else if (roll < 8) {
        token = "/";
      } else if (roll < 11) {
        token = integer ? bad_ints[in(0, 5)] : bad_reals[in(0, 4)];
      } else if (roll < 17 && !(c.kind == 'M' && i == 0)) {  // see the note on repeats below
        // One repeat in four has no value: "3*" stands for three nulls and leaves three variables
        // unchanged.
        token = std::to_string(in(1, 3)) + "*" + (in(0, 3) == 0 ? "" : integer ? int_token(rng) : real_token(rng));
      } else {
        token = integer ? int_token(rng) : real_token(rng);
      }
      if (i > 0 || null) {
        // Blanks alone cannot express a null, so it gets a comma on both sides: 1, null, 2 becomes
        // "1,,2". Other neighbours may be parted by blanks or by a comma.
        std::string sep = (null || last_null || in(0, 2) == 0) ? comma_separators[in(0, 3)] : blank_separators[in(0, 2)];
        if (i == 0)
          sep = ",";
        bool is_comma = sep.find(',') != std::string::npos;
        if (in(0, 6) == 0 && c.lines.size() < 6) {
          // A line end counts only as a blank, so a comma separator must be written before the
          // break or a null next to it would be lost.
          if (is_comma)
            c.lines.back() += ",";
          c.lines.emplace_back(in(0, 1) ? " " : "");
        } else {
          c.lines.back() += sep;
        }
      }
      c.lines.back() += token;
      last_null = null;
    }
    cases.push_back(c);
  }
  return cases;
}

}  // namespace

TEST(TextioFortran, WrittenFieldsAgree) {
  if (!have_gfortran())
    GTEST_SKIP() << "gfortran not found on PATH: the Fortran reference cannot be built";
  fs::path dir = work_dir("write");
  auto exe = build_reference(dir);
  ASSERT_TRUE(exe) << "compiling the Fortran reference failed, see " << (dir / "compile.log");

  // The fixed seed repeats the same cases on every run with one standard library; the
  // distributions may draw differently in another.
  std::mt19937 rng(19990401);
  std::vector<WriteCase> cases = random_write_cases(rng, 6000);
  std::string input;
  for (const auto& c : cases)
    input += case_line(c);
  std::vector<std::string> theirs = run_reference(*exe, dir, "write", input);
  // Results are paired with cases by index, so one missing line would shift all that follow; a
  // failed run, with no lines, stops here too.
  ASSERT_EQ(theirs.size(), cases.size());

  std::map<Exception, int> skipped;
  int compared = 0, failures = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Exception e = exception_for(cases[i]);
    if (e != Exception::None) {
      ++skipped[e];
      continue;
    }
    ++compared;
    std::string mine = ours(cases[i]);
    // Failures are counted in full, but only the first 25 are printed, so one broken rule does not
    // flood the log.
    if (mine != theirs[i] && ++failures <= 25)
      ADD_FAILURE() << case_line(cases[i]) << " value " << cases[i].value() << ": here [" << mine
                    << "], Fortran [" << theirs[i] << "]";
  }
  EXPECT_EQ(failures, 0);
  EXPECT_GT(compared, 5000);  // the exceptions stay a small part of the random cases
  // These three classes must turn up, or their rules in exception_for would go untried. The other
  // two are not demanded: random_float yields no infinity or NaN, and NoDigit needs a very narrow
  // field.
  for (Exception e : {Exception::NegativeZero, Exception::Half, Exception::BeyondDigits})
    EXPECT_GT(skipped[e], 0) << "exception class " << static_cast<int>(e) << " never drawn";
}

// Each difference on its own: the value, the text here and the text of the Fortran runtime.
TEST(TextioFortran, DocumentedWriteExceptions) {
  struct Case {
    char kind;
    int width, decimals;
    float value;
    const char* here;
    const char* fortran;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {'F', 8, 3, -0.0004f, "   0.000", "  -0.000"},            // negative zero
      {'F', 4, 2, -0.001f, "0.00", "-.00"},
      {'E', 10, 4, -0.0f, "0.0000E+00", "-.0000E+00"},
      {'F', 5, 2, 0.125f, " 0.13", " 0.12"},                    // binary half: to even there
      {'F', 3, 0, 2.5f, " 3.", " 2."},
      {'F', 4, 1, 0.35f, " 0.4", " 0.3"},                       // decimal half, binary below
      {'F', 6, 2, 1.005f, "  1.01", "  1.00"},
      {'E', 10, 4, 0.00012345f, "0.1235E-03", "0.1234E-03"},
      {'F', 12, 10, 0.1f, "0.1000000000", "0.1000000015"},      // beyond the float's digits
      {'F', 20, 4, 123456789012.0f, "   123456790000.0000", "   123456790528.0000"},
      {'E', 18, 12, 0.1f, "0.100000000000E+00", "0.100000001490E+00"},
      {'F', 1, 0, 0.3f, ".", "*"},                              // no digit at all
      {'F', 10, 3, inf, "Inf       ", "  Infinity"},            // non-finite values
      {'F', 4, 1, -inf, "-Inf", "-Inf"},
      {'F', 10, 3, std::nanf(""), "NaN       ", "       NaN"},
  };
  std::string input;
  std::vector<WriteCase> wc;
  for (const auto& c : cases) {
    wc.push_back({c.kind, c.width, c.decimals, std::bit_cast<std::int32_t>(c.value), {}});
    EXPECT_EQ(ours(wc.back()), c.here) << case_line(wc.back());
    // Each listed difference must also be recognised by exception_for, otherwise the random test
    // would report it as a failure. Minus infinity in F4.1 reads the same on both sides but still
    // counts as NonFinite.
    EXPECT_NE(exception_for(wc.back()), Exception::None) << case_line(wc.back());
    input += case_line(wc.back());
  }
  // The skip comes after the loop, so the texts written here are checked even without a Fortran
  // compiler.
  if (!have_gfortran())
    GTEST_SKIP() << "gfortran not found on PATH: the Fortran side of the exceptions is not checked";
  fs::path dir = work_dir("exceptions");
  auto exe = build_reference(dir);
  ASSERT_TRUE(exe);
  std::vector<std::string> theirs = run_reference(*exe, dir, "write", input);
  ASSERT_EQ(theirs.size(), wc.size());
  for (std::size_t i = 0; i < wc.size(); ++i)
    EXPECT_EQ(theirs[i], cases[i].fortran) << case_line(wc[i]);
}

TEST(TextioFortran, FreeFormatReadsAgree) {
  if (!have_gfortran())
    GTEST_SKIP() << "gfortran not found on PATH: the Fortran reference cannot be built";
  fs::path dir = work_dir("read");
  auto exe = build_reference(dir);
  ASSERT_TRUE(exe) << "compiling the Fortran reference failed, see " << (dir / "compile.log");

  std::mt19937 rng(4711);
  std::vector<ReadCase> cases = random_read_cases(rng, 3000);
  // Left out of the random lines (see FreeFormatReadExceptions): a repeat r*v that spans an
  // integer and a real variable.
  std::string input;
  for (const auto& c : cases)
    input += case_text(c);
  std::vector<std::string> theirs = run_reference(*exe, dir, "read", input);
  ASSERT_EQ(theirs.size(), cases.size());
  int failures = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string mine = ours(cases[i]);
    // No case is skipped in this test, so the generator must avoid the known differences: its
    // reals stay under 1e12, far inside the float range, and its repeats do not start at the
    // integer of an 'M' case.
    if (mine != theirs[i] && ++failures <= 25)
      ADD_FAILURE() << case_text(cases[i]) << "here [" << mine << "]\nFortran [" << theirs[i] << "]";
  }
  EXPECT_EQ(failures, 0);
}

// Each difference on its own: the lines, the result here and that of the Fortran runtime.
TEST(TextioFortran, FreeFormatReadExceptions) {
  struct Case {
    ReadCase read;
    std::string here;
    std::string fortran;
  };
  // Expected results hold floats as the decimal value of their bits, the form ours() prints: 2.0f
  // is 1073741824.
  const std::string inf_bits = std::to_string(std::bit_cast<std::int32_t>(std::numeric_limits<float>::infinity()));
  const std::string two_bits = std::to_string(std::bit_cast<std::int32_t>(2.0f));
  // The bits of the starting value -777.0f. In the "1e50 2" case both variables keep it, since the
  // read here stops at the first bad value and does not reach the 2.
  const std::string unset = std::to_string(std::bit_cast<std::int32_t>(-777.0f));
  const std::string f160 = std::to_string(std::bit_cast<std::int32_t>(160.0f));
  const Case cases[] = {
      // a value beyond the float range is a read failure here; Fortran stores Infinity
      {{'R', 2, {"1e50 2"}}, " 1 " + unset + " " + unset, " 0 " + inf_bits + " " + two_bits},
      // r*v across an integer and a real variable: r copies here; Fortran rejects the mixed types
      {{'M', 2, {"2*160"}}, " 0 160 " + f160, " 1 160 " + unset},
  };
  std::string input;
  for (const auto& c : cases) {
    EXPECT_EQ(ours(c.read), c.here) << case_text(c.read);
    input += case_text(c.read);
  }
  // As with the written fields, the results here are already checked at this point; only the
  // Fortran column needs the compiler.
  if (!have_gfortran())
    GTEST_SKIP() << "gfortran not found on PATH: the Fortran side of the exceptions is not checked";
  fs::path dir = work_dir("read_exceptions");
  auto exe = build_reference(dir);
  ASSERT_TRUE(exe);
  std::vector<std::string> theirs = run_reference(*exe, dir, "read", input);
  ASSERT_EQ(theirs.size(), std::size(cases));
  for (std::size_t i = 0; i < theirs.size(); ++i)
    EXPECT_EQ(theirs[i], cases[i].fortran) << case_text(cases[i].read);
}
