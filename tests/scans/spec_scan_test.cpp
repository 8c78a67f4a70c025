// SPEC data files: choice of the scan and the columns, normalisation, and the awkward cases
// of beamline files (repeated numbers, aborted scans, comments and short lines in the data).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scan_fixture.h"
#include "scans/scan_source.h"
#include "scans/spec_scan.h"

using namespace korva::scans;
using namespace korva::testing;

namespace {

// Steps at psi 0, 0.5 and 1 (zsw 2).
constexpr float kNone = kNoValue;

// Three scans, with number 1 used twice, so 1.1 and 1.2 pick one of the pair and a bare 1 the
// last. The trailing numbers are the text's own lines, which the tests below expect in scan_line
// and in the warnings; a line added or removed here shifts those expectations.
const char* const kFile =
    "#F test.spec\n"                                   // 1
    "#E 1704067200\n"                                  // 2
    "\n"                                               // 3
    "#S 1  ascan  Psi 0 1 2 1\n"                       // 4
    "#L Psi  Monitor  Seconds  Detector\n"             // 5
    "0 100 1 10\n"                                     // 6
    "0.5 200 2 40\n"                                   // 7
    "1 100 1 30\n"                                     // 8
    "\n"                                               // 9
    "#S 2  ascan  Azimuth 0 1 1 1\n"                   // 10
    "#L H  K  Azimuth  Two Theta  I0  cnts\n"          // 11
    "0 0 0 1 1 5\n"                                    // 12
    "0 0 0.5 1 1 7\n"                                  // 13
    "\n"                                               // 14
    "#S 1  ascan  Psi 0 1 4 1\n"                       // 15
    "#L Psi  Monitor  Seconds  Detector\n"             // 16
    "0 100 1 11\n"                                     // 17
    "#C a remark inside the data\n"                    // 18
    "0.25 100 1\n"                                     // 19
    "0.5 100 1 -5\n"                                   // 20
    "1 100 1 1e30\n"                                   // 21
    "0.75 100 1 nan\n"                                 // 22
    "#C Mon Jan 01 2024.  Scan aborted after 5 points.\n";  // 23

// The columns argument stands for options given outside the selector, so a test can set the two
// against each other. With no text given, the three-scan file is read.
ScanReading read(const std::string& selector, const MeasuredScanChoice& columns = {},
                 const std::string& text = kFile) {
  ScanSetup s = scan_setup(1, "test.spec", 2, 2, 2, 0.0f, 1.0f, 2.0f, 2);
  s.selector = selector;
  s.columns = columns;
  TextLines lines(text);
  return read_spec_scan(s, lines.source);
}

// The error field decides how a case is checked: when it is not empty, steps is ignored and only
// the error text is compared.
struct SpecCase {
  const char* selector;
  std::vector<float> steps;  // expected aintm; empty when the reading fails
  const char* error;         // a part of the error, or "" for none
};

}  // namespace

TEST(SpecScan, ScanAndColumnChoice) {
  // Monitor normalisation scales each count by the scan's mean monitor over the point's own. The
  // monitors 100, 200 and 100 have the mean 133.33, so counts 10, 40 and 30 become 13.33, 26.67
  // and 40.
  const float m = 400.0f / 3.0f;  // mean monitor of scan 1
  // Labels are parted by two or more blanks, so "Two Theta" is one column and axis=Two must fail.
  // In scan 2 column K is 0 in both rows, so both points fall on step 0 and the other two steps
  // stay without a value.
  const SpecCase cases[] = {
      {"1.1", {10, 40, 30}, ""},                                 // detector counts as read
      {"1.1,time=Seconds", {10, 20, 30}, ""},                    // counts per second
      {"1.1,monitor=Monitor", {10 * m / 100, 40 * m / 200, 30 * m / 100}, ""},
      {"1.1, monitor = monitor , time=seconds", {10, 20, 30}, ""},  // labels in any case
      {"2", {5, 7, kNone}, ""},                                  // Azimuth and the last column
      {"2,axis=K,counter=I0", {1, kNone, kNone}, ""},            // the last of two points on step 0
      {"", {}, "holds 3 scans (1, 2, 1)"},
      {"7", {}, "no scan 7 in the file"},
      {"1.3", {}, "only 2 time(s)"},
      {"x", {}, "not a scan number"},
      {"1.1,counter=Nope", {}, "has no column \"Nope\" for the counter"},
      {"2,axis=Two", {}, "has no column \"Two\""},
      {"1.1,colour=red", {}, "unknown key \"colour\""},
  };
  for (const SpecCase& c : cases) {
    SCOPED_TRACE(c.selector);
    const ScanReading r = read(c.selector);
    if (*c.error != '\0') {
      EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
      continue;
    }
    EXPECT_EQ(r.error, "");
    // A wrong size ends the whole test here, before the loop below could index past the end of
    // aintm.
    ASSERT_EQ(r.aintm.size(), c.steps.size());
    // Steps without data are compared here too, which works only while kNoValue is not a NaN,
    // since a NaN never compares equal.
    for (std::size_t i = 0; i < c.steps.size(); ++i) EXPECT_FLOAT_EQ(r.aintm[i], c.steps[i]) << i;
    EXPECT_EQ(r.choice.format, ScanFormat::Spec);
    EXPECT_TRUE(r.reflections.empty());
    EXPECT_TRUE(r.description.has_value());
  }
}

TEST(SpecScan, OptionsOutsideTheNameWin) {
  MeasuredScanChoice outside;
  outside.time = "Seconds";
  const ScanReading r = read("1.1,time=Monitor", outside);
  ASSERT_EQ(r.error, "");
  // The middle point tells the choices apart: its raw count is 40, dividing by Seconds gives 40 /
  // 2 = 20, and dividing by Monitor would give 0.2.
  EXPECT_FLOAT_EQ(r.aintm[1], 20.0f);
  ASSERT_TRUE(r.description);
  EXPECT_EQ(r.description->time, "Seconds");
}

TEST(SpecScan, ReportSaysWhichColumnsAndDefaults) {
  const ScanReading r = read("1.1");
  ASSERT_TRUE(r.description);
  const ScanDescription& d = *r.description;
  EXPECT_EQ(d.scan_number, 1);
  EXPECT_EQ(d.scan_line, 4);
  EXPECT_EQ(d.command, "ascan  Psi 0 1 2 1");
  EXPECT_EQ(d.axis, "Psi");
  // The _named flags separate a column the caller asked for from one picked by default; monitor
  // and time have no default and stay empty, which leaves the counts unnormalised.
  EXPECT_FALSE(d.axis_named);
  EXPECT_EQ(d.counter, "Detector");
  EXPECT_FALSE(d.counter_named);
  EXPECT_EQ(d.monitor, "");
  EXPECT_EQ(d.time, "");
  EXPECT_EQ(d.points_read, 3);
  EXPECT_EQ(d.points_usable, 3);
  EXPECT_EQ(d.points_stored, 3);
}

// The repeated number, the comment and the short line in the data, the impossible counts and
// the aborted scan: each a warning at its line, and only the good point is used.
TEST(SpecScan, RepeatedAbortedAndDamagedScan) {
  const ScanReading r = read("1");
  ASSERT_EQ(r.error, "");
  // The value 11 shows that the later scan 1 was read, as the first one has 10 at psi 0.
  EXPECT_FLOAT_EQ(r.aintm[0], 11.0f);
  EXPECT_EQ(r.aintm[1], kNone);
  EXPECT_EQ(r.aintm[2], kNone);
  struct Expected {
    std::int32_t line;
    ScanProblem problem;
    const char* text;
  };
  // Warnings are compared by position, so their order matters: first those met while reading the
  // lines, then the point total, then the counts refused. The command 0 1 4 asks for 4 intervals,
  // hence 5 points; the short row is not held, but the three rows with impossible counts are,
  // which makes 4.
  const Expected expected[] = {
      {15, ScanProblem::Note, "scan 1 appears 2 times (lines 4, 15); the last is used, 1.1 selects the first"},
      {18, ScanProblem::Note, "comment inside the data of scan 1 passed over"},
      {19, ScanProblem::SkippedPoint, "3 values where #L of scan 1 names 4 columns"},
      {23, ScanProblem::Note, "scan 1 aborted"},
      {15, ScanProblem::Note, "holds 4 of the 5 points of its command (cut short)"},
      {20, ScanProblem::ImpossibleCount, "impossible count -5"},
      {21, ScanProblem::ImpossibleCount, "impossible count 1e+30"},
      {22, ScanProblem::ImpossibleCount, "impossible count nan"},
  };
  ASSERT_EQ(r.warnings.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.warnings[i].line, expected[i].line);
    EXPECT_EQ(r.warnings[i].problem, expected[i].problem);
    EXPECT_NE(r.warnings[i].detail.find(expected[i].text), std::string::npos) << r.warnings[i].detail;
  }
}

// A scan with neither a psi nor an azimuth column gets no guessed axis; the error lists the labels
// to choose from and the key to set.
TEST(SpecScan, ColumnsMissingOrNoPsiAxis) {
  const std::string no_psi = "#S 5 timescan\n#L Epoch  Seconds  Detector\n0 1 5\n";
  const ScanReading r = read("5", {}, no_psi);
  EXPECT_NE(r.error.find("#L line 2: Epoch, Seconds, Detector"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("axis=LABEL"), std::string::npos) << r.error;
  EXPECT_NE(read("5", {}, "#S 5 timescan\n0 1 5\n").error.find("no #L labels"), std::string::npos);
  EXPECT_NE(read("", {}, "#F only a header\n").error.find("no scan"), std::string::npos);
}

// A zero monitor or time loses only its own point. The zero must also stay out of the mean
// monitor: the last point is 7 * 100 / 100 = 7, whereas a mean of 0, 100 and 100 would give 4.67.
TEST(SpecScan, MonitorAndTimeThatCannotNormalise) {
  const std::string text = "#S 1 ascan psi 0 1 2 1\n#L psi  mon  sec  det\n0 0 1 5\n0.5 100 0 6\n1 100 1 7\n";
  MeasuredScanChoice c;
  c.monitor = "mon";
  c.time = "sec";
  const ScanReading r = read("1", c, text);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.aintm[0], kNone);
  EXPECT_EQ(r.aintm[1], kNone);
  EXPECT_FLOAT_EQ(r.aintm[2], 7.0f);
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0].line, 3);
  EXPECT_NE(r.warnings[0].detail.find("monitor 0"), std::string::npos);
  EXPECT_EQ(r.warnings[1].line, 4);
  EXPECT_NE(r.warnings[1].detail.find("counting time 0"), std::string::npos);
}

TEST(SpecScan, LabelsWithSingleBlanksAndMcaLines) {
  // The backslash carries the @A record on to " 4 5 6", which has as many values as there are
  // labels and would otherwise pass for a data row. The comment does not end the scan, so the row
  // after it still fills psi 0.5.
  const std::string text =
      "#S 3 ascan psi 0 0.5 1 1\n#L Psi  Two Theta  Detector\n@A 1 2 3 \\\n 4 5 6\n0 20 9\n#C end\n0.5 20 8\n";
  const ScanReading r = read("3", {}, text);
  ASSERT_EQ(r.error, "");
  EXPECT_FLOAT_EQ(r.aintm[0], 9.0f);
  EXPECT_FLOAT_EQ(r.aintm[1], 8.0f);
  ASSERT_EQ(r.warnings.size(), 1u);  // the comment inside the data
  EXPECT_EQ(r.warnings[0].line, 6);
}

TEST(ScanSource, ContentIsToldByTheFirstBytes) {
  // An HDF5 signature may stand at byte 0 or at 512 and its doublings, so the cases below accept
  // it after 512 filler bytes but not after 100. For SPEC, leading empty lines are allowed, and #S
  // needs a blank and a number after it.
  const std::string hdf5("\x89HDF\r\n\x1a\n", 8);
  struct Case {
    std::string head;
    ScanContent content;
  } cases[] = {
      {"#F scans.spec\n#E 1\n", ScanContent::Spec},
      {"\n\n#S 12  ascan psi 0 1 10 1\n", ScanContent::Spec},
      {"#Sx\n", ScanContent::Other},
      {"#S psi\n", ScanContent::Other},
      {hdf5 + std::string(100, '\0'), ScanContent::Hdf5},
      {std::string(512, 'u') + hdf5, ScanContent::Hdf5},
      {std::string(100, 'u') + hdf5, ScanContent::Other},
      {"    2    2    2    10.313   176.380      18.281     1.000\n", ScanContent::Other},
      {"", ScanContent::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(sniff_scan_content(c.head), c.content) << c.head.substr(0, 20);
}

TEST(ScanSource, NameSplitAtTheFirstHashUnlessTheWholeNameIsAFile) {
  // Only the file part is cut off here; the commas and keys stay in the selector for the scan
  // reader to take apart.
  const ScanName a = split_scan_name("dir/scans.spec#12,monitor=Monitor");
  EXPECT_EQ(a.file, "dir/scans.spec");
  EXPECT_EQ(a.selector, "12,monitor=Monitor");
  const ScanName b = split_scan_name("run.nxs#/entry/data");
  EXPECT_EQ(b.file, "run.nxs");
  EXPECT_EQ(b.selector, "/entry/data");
  const ScanName c = split_scan_name("plain.obs");
  EXPECT_EQ(c.file, "plain.obs");
  EXPECT_EQ(c.selector, "");
  const std::string whole = data_path("yig882.dat");
  EXPECT_EQ(split_scan_name(whole).file, whole);
}

// Found by the fuzz target: a second "#L" after data lines once let rows be read against
// labels they do not have.
TEST(SpecScan, SecondLabelLineIsPassedOver) {
  // The row 0.5 1 2 3 fits the second label line but is measured against the first, which names 2
  // columns, so it is skipped with a warning. The value at 0.5 therefore comes from the last row,
  // 6, and not 3 from the skipped one.
  const std::string text = "#S 1 ascan psi 0 0.5 1 1\n#L psi  det\n0 4\n#L psi  a  b  det\n0.5 1 2 3\n0.5 6\n";
  const ScanReading r = read("1", {}, text);
  ASSERT_EQ(r.error, "");
  EXPECT_FLOAT_EQ(r.aintm[0], 4.0f);
  EXPECT_FLOAT_EQ(r.aintm[1], 6.0f);
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0].line, 4);
  EXPECT_EQ(r.warnings[1].line, 5);
}
