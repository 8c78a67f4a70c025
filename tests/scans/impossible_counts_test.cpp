// Impossible counts in every reader: a negative count, a count of 1e30 or a non-number put at a
// random count of a good file is skipped with a warning at its line, and no negative
// background or non-number reaches the reading or its statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "scan_fixture.h"
#include "scans/measured_scan.h"
#include "scans/scan_statistics.h"
#include "scans/spec_scan.h"

using namespace korva::scans;
using namespace korva::testing;

namespace {

// Damages one count at a time in good data files and checks what the readers make of it. Four
// builders, one per format, load a file and list where its counts stand, which bad values fit
// there and which line a warning should name. The main test draws a field and a value, puts the
// value in with replaced(), reads the text through read_any(), passes the reading to
// expect_sound() and then looks for a matching warning.
std::string text_of(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Line ends are dropped here and put back by joined(), so indices into the result are 0-based line
// numbers.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// A field of the file that holds a count: line (0-based), first column, width (0: the
// whitespace-separated field `column` of the line).
struct CountField {
  std::size_t line = 0, column = 0, width = 0;
};

// Takes the lines by value, so the caller's good copy survives for the next trial. A value in a
// fixed field is right-justified and must not be longer than the field: the unsigned difference
// would wrap. For example, nan in a field of 9 becomes six blanks and nan.
std::string replaced(std::vector<std::string> lines, const CountField& f, const std::string& value) {
  std::string& l = lines[f.line];
  if (f.width > 0) {
    l.replace(f.column, f.width, std::string(f.width - value.size(), ' ') + value);
    return joined(lines);
  }
  // Rebuilding the line with single blanks loses its columns, so width 0 suits only records read
  // as words. The line must have more than `column` words.
  std::istringstream in(l);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  words[f.column] = value;
  l.clear();
  for (const auto& w : words) l += w + " ";
  return joined(lines);
}

struct ReaderUnderTest {
  const char* name;
  std::string text;
  ScanSetup setup;
  std::string deck;
  std::vector<CountField> fields;
  std::vector<std::string> values;  // impossible values that fit the fields
  std::function<std::int32_t(const CountField&)> warning_line;  // line the warning names (1-based)
};

// Only spec() sets a selector; the other formats go through the general entry, which also takes
// the deck lines.
ScanReading read_any(const ReaderUnderTest& r, const std::string& text) {
  TextLines scan(text), deck(r.deck);
  if (r.setup.selector.empty())
    return read_measured_scan(r.setup, reference_constants(), FakeCrystal{}.functions(), scan.source, deck.source);
  return read_spec_scan(r.setup, scan.source);
}

bool starts(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

ReaderUnderTest observed() {
  ReaderUnderTest r{"observed", text_of(data_path("si222_sync.obs")),
                    scan_setup(1, "si222_sync.obs", 2, 2, 2, 176.0f, 179.0f, 1000.0f, 3000), "", {}, {}, {}};
  const auto lines = lines_of(r.text);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (starts(lines[i], "    2    2    2")) r.fields.push_back({i, 5, 0});
  r.values = {"-1", "-1e30", "1e30", "nan", "-0.5", "1e16", "inf"};
  r.warning_line = [](const CountField& f) { return static_cast<std::int32_t>(f.line) + 1; };
  return r;
}

ReaderUnderTest cad4() {
  ReaderUnderTest r{"cad4", text_of(data_path("yig882.dat")),
                    scan_setup(0, "yig882.dat", 8, 8, 2, 10.0f, 11.0f, 10.0f, 10), "", {}, {}, {}};
  const auto lines = lines_of(r.text);
  for (std::size_t i = 0; i + 9 < lines.size(); ++i) {
    // The length test comes first because compare() throws when its start lies beyond the end of
    // the line. Only blocks of the primary reflection with the stars in place are used.
    if (lines[i].size() < 32 || lines[i].compare(30, 2, "**") != 0 || lines[i].compare(10, 15, "    8    8    2") != 0)
      continue;
    // Eight profile lines of 12 counts give the 96 points. Counts are 4 wide, with one more blank
    // after each third: 11, 15, 19, then 19 + 4 + 1 = 24.
    for (std::size_t row = 2; row < 10; ++row)
      for (std::size_t col : {11, 15, 19, 24, 28, 32, 37, 41, 45, 50, 54, 58}) r.fields.push_back({i + row, col, 4});
  }
  r.values = {"-1e9", "1e30", " nan", "  -1", "-999", "-.01"};
  r.warning_line = [](const CountField& f) { return static_cast<std::int32_t>(f.line) + 1; };
  return r;
}

ReaderUnderTest hasylab() {
  ReaderUnderTest r{"hasylab", text_of(data_path("si222.dat")),
                    scan_setup(1, "si222.dat", 2, 2, 2, 176.0f, 179.0f, 10.0f, 30), "1 1 1\n0 0 4\n999 0 0\n", {},
                    {}, {}};
  const auto lines = lines_of(r.text);
  for (std::size_t i = 0; i + 3 < lines.size(); ++i)
    if (starts(lines[i], "   2   2   2")) {
      r.fields.push_back({i, 12, 9});     // the integrated intensity
      r.fields.push_back({i + 3, 0, 8});  // the first detector count
    }
  // Each value has at most 8 characters, the width of the narrower field.
  r.values = {"-1.0E+30", "1.0E+30", "nan", "-5."};
  // A bad count is reported at the head of its block, three lines up: with the head at index 0 the
  // count is at index 3, and 3 + 1 - 3 = 1. The intensity is on the head line itself.
  r.warning_line = [](const CountField& f) {
    return static_cast<std::int32_t>(f.line) + 1 - (f.column == 0 && f.width == 8 ? 3 : 0);
  };
  return r;
}

ReaderUnderTest spec() {
  ReaderUnderTest r{"spec", text_of(std::string(KORVA_SOURCE_DIR) + "/examples/si222ag2.spec"),
                    scan_setup(1, "si222ag2.spec", 2, 2, 2, 176.0f, 179.0f, 100.0f, 300), "", {}, {}, {}};
  r.setup.selector = "3,time=Seconds";
  const auto lines = lines_of(r.text);
  bool in3 = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The blank after the 3 keeps a scan numbered 30 from matching; any other #S line ends the
    // selection.
    if (starts(lines[i], "#S")) in3 = starts(lines[i], "#S 3 ");
    else if (in3 && !lines[i].empty() && lines[i][0] != '#') r.fields.push_back({i, 4, 0});
  }
  r.values = {"-1", "-1e30", "1e30", "nan", "-inf", "1e300"};
  r.warning_line = [](const CountField& f) { return static_cast<std::int32_t>(f.line) + 1; };
  return r;
}

void expect_sound(const ScanReading& reading, const ScanSetup& setup) {
  EXPECT_TRUE(std::isfinite(reading.backgr) && reading.backgr >= 0.0f) << reading.backgr;
  // kNoValue marks a step without data and is allowed. ASSERT leaves only this function, at the
  // first bad step.
  for (float v : reading.aintm) ASSERT_TRUE(v == kNoValue || (std::isfinite(v) && v >= 0.0f)) << v;
  const MeasuredStatistics m = measured_scan_statistics({setup.radkind, setup.grid, 0, 2}, reading);
  for (float v : {m.backgr, m.Imaxobs, m.Iminobs, m.Imeasprim, m.Imeaserr, m.sigmaxobs, m.sigminobs, m.sigbackgr,
                  m.sigmaxprim, m.sigprimmin})
    EXPECT_TRUE(std::isfinite(v) && v >= 0.0f) << v;
}

}  // namespace

TEST(ImpossibleCounts, EveryReaderSkipsThemWithAWarningAtTheirLine) {
  for (const ReaderUnderTest& r : {observed(), cad4(), hasylab(), spec()}) {
    SCOPED_TRACE(r.name);
    // An empty list would also make the modulo below divide by zero.
    ASSERT_FALSE(r.fields.empty());
    const auto lines = lines_of(r.text);
    // The fixed seed and plain modulo repeat the same trials on every run, so a failure can be
    // reproduced.
    std::mt19937 rng(20);
    for (int trial = 0; trial < 60; ++trial) {
      const CountField f = r.fields[rng() % r.fields.size()];
      const std::string value = r.values[rng() % r.values.size()];
      SCOPED_TRACE("line " + std::to_string(f.line + 1) + " value " + value);
      const ScanReading reading = read_any(r, replaced(lines, f, value));
      EXPECT_EQ(reading.error, "");
      expect_sound(reading, r.setup);
      // One warning must fit in both line and problem; further warnings do not fail the trial.
      bool named = false;
      for (const ScanWarning& w : reading.warnings)
        // (a field the fixed-field reader cannot read is named at its own line)
        named = named || ((w.line == r.warning_line(f) || w.line == static_cast<std::int32_t>(f.line) + 1) &&
                          (w.problem == ScanProblem::ImpossibleCount || w.problem == ScanProblem::UnreadableRecord ||
                           w.problem == ScanProblem::UnreadableBlock));
      EXPECT_TRUE(named);
    }
  }
}

// The fault that showed it: a CAD4 profile point of -1e30 gave a background of -34.54 and a
// statistics block of non-numbers.
TEST(ImpossibleCounts, Cad4ProfileOfMinusHugeGivesNoNegativeBackground) {
  const ReaderUnderTest r = cad4();
  // The profile field is 4 wide, so -1e9 stands in for the longer -1e30.
  const ScanReading reading = read_any(r, replaced(lines_of(r.text), r.fields.front(), "-1e9"));
  expect_sound(reading, r.setup);
  ASSERT_FALSE(reading.warnings.empty());
  EXPECT_EQ(reading.warnings.front().detail, "impossible count -1e+09 in the profile, block skipped");
}
