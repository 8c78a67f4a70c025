// Report lines of the measured-scan file: messages, reference tables, scale blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/measured_scan_report.h"
#include "../text_lines.h"
#include "textio/units.h"

using namespace korva::report;
using namespace korva::scans;
using korva::testing::split_lines;

namespace {

// n must not be negative: the cast would turn -1 into a huge length and the constructor would
// throw.
std::string sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// A longer name is cut to 72 characters and a shorter one is filled with blanks.
std::string name72(const std::string& s) {
  std::string r = s;
  r.resize(72, ' ');
  return r;
}

// The values have more digits than the columns show, so a change of precision in a layout is
// noticed: alor 2.9238 prints as 2.92 or 2.924, and the intensity 988.8 as 988.80 or 989. The
// indices k and l are left at their defaults and print as 0.
ReferenceEstimate sample_estimate() {
  ReferenceEstimate e;
  e.h = 4;
  e.theta = 10.0f;
  e.stl = 0.30942f;
  e.intensity = 988.8f;
  e.fc = 10.0f;
  e.abs_inv = 0.5f;
  e.alor = 2.9238f;
  e.pol = 0.9929f;
  e.lext = 12.34f;
  e.ypsil = 0.8134f;
  e.text = 91.1f;
  e.an = 1.0f;
  e.i0q = 1.2345e9f;
  return e;
}

// The layout depends on reader and format together: the Observed format gives the tube table with
// the Cad4 reader and a table of its own with the Hasylab reader.
const ScanChoice kTube{ScanReader::Cad4, ScanFormat::Cad4};
const ScanChoice kSyncObserved{ScanReader::Hasylab, ScanFormat::Observed};
const ScanChoice kHasylab{ScanReader::Hasylab, ScanFormat::Hasylab};

// Takes just writers whose sole argument is the output; those with more arguments need a
// StringOutput of their own.
std::vector<std::string> lines_of(void (*write)(korva::textio::OutputUnit&)) {
  korva::textio::StringOutput out;
  write(out);
  return split_lines(out.text());
}

}  // namespace

TEST(MeasuredScanReport, OpeningLines) {
  korva::textio::StringOutput out;
  // The name goes in without padding and is expected back filled to 72 columns after five blanks.
  write_scan_open_failure(out, "scans/yig.dat");
  EXPECT_EQ(split_lines(out.text()),
            (std::vector<std::string>{"", "", sp(5) + name72("scans/yig.dat"),
                                      " there is no such file or directory, or the file is empty,",
                                      " check your input!"}));
  // Without the clear, the text of the first message would still stand in front of the next one.
  out.clear();
  write_scan_file_intro(out, name72("yig.dat"));
  EXPECT_EQ(split_lines(out.text()),
            (std::vector<std::string>{" Calculation of the scale factor using the reference reflections of the file:",
                                      sp(3) + name72("yig.dat")}));
}

TEST(MeasuredScanReport, Headings) {
  const std::string tube = "   h  k  l" + sp(3) + "theta" + sp(2) + "sinthl" + sp(5) + "sum" + sp(7) + "   fc" +
                           sp(4) + "abs*" + sp(4) + "alor" + sp(5) + "pol" + sp(2) + "lext  " + sp(4) + "ypsil" +
                           sp(5) + "  text" + sp(4) + "an   " + sp(5) + "I0*q";
  const std::string observed = "   h  k  l" + sp(3) + "theta" + sp(2) + "sinthl" + sp(7) + "sum" + sp(6) + "   fc" +
                               sp(3) + "abs*" + sp(3) + "alor" + sp(4) + "pol" + sp(4) + "lext" + sp(1) + "ypsil" +
                               sp(1) + "text  " + sp(3) + "an" + sp(6) + "I0*q";
  const std::string hasylab = "   h  k  l" + sp(3) + "theta" + sp(2) + "sinthl" + sp(7) + "sum1" + sp(7) + "sum" +
                              sp(6) + "   fc" + sp(3) + "abs*" + sp(3) + "alor" + sp(4) + "pol" + sp(4) + "lext" +
                              sp(1) + "ypsil" + sp(1) + "  text" + sp(3) + "an" + sp(6) + "I0*q";
  // Four choices cover three headings, as the tube heading is expected for both formats of the
  // Cad4 reader.
  const std::pair<ScanChoice, std::string> cases[] = {
      {kTube, tube}, {ScanChoice{ScanReader::Cad4, ScanFormat::Observed}, tube}, {kSyncObserved, observed},
      {kHasylab, hasylab}};
  for (const auto& [choice, heading] : cases) {
    korva::textio::StringOutput out;
    write_reference_heading(out, choice);
    // The blank lines before and after the heading belong to it, so a table starts with three
    // lines.
    EXPECT_EQ(split_lines(out.text()), (std::vector<std::string>{"", heading, ""}));
  }
}

TEST(MeasuredScanReport, ReferenceLines) {
  const ReferenceEstimate e = sample_estimate();
  // The tube layout prints the intensity with two decimals, the other two with none but with the
  // point kept. The Hasylab layout has one more column, and 989. stands in both sum columns here.
  // I0*q has two digits after a leading zero: 1.2345e9 becomes 0.12E+10.
  const std::pair<ScanChoice, std::string> cases[] = {
      {kTube, "   4  0  0  10.000   0.309    988.80     10.00  0.5000    2.92    0.99   12.34    0.8134"
              "     91.10      1.00  0.12E+10"},
      {kSyncObserved, "   4  0  0  10.000   0.309        989.     10.00  0.500  2.924   0.99   12.34 0.813"
                      "  91.10    1.  0.12E+10"},
      {kHasylab, "   4  0  0  10.000   0.309        989.      989.     10.00  0.500  2.924   0.99   12.34"
                 " 0.813  91.10    1.  0.12E+10"},
  };
  for (const auto& [choice, line] : cases) {
    korva::textio::StringOutput out;
    write_reference_line(out, choice, e);
    EXPECT_EQ(out.text(), line + "\n");
  }
}

TEST(MeasuredScanReport, MissingScanMessages) {
  // These three lines are the same for both readers. The line before them differs by one blank,
  // "missing, or" against "missing,or", and the test keeps that difference.
  const std::vector<std::string> rest = {" the indices or the psi-range input by the user",
                                         " do not correspond to the measured primary reflection",
                                         " of the scan file, please check your input"};
  korva::textio::StringOutput out;
  write_missing_scan(out, ScanReader::Cad4);
  std::vector<std::string> cad4 = {"", "", " The scan file is missing, or"};
  cad4.insert(cad4.end(), rest.begin(), rest.end());
  EXPECT_EQ(split_lines(out.text()), cad4);
  out.clear();
  write_missing_scan(out, ScanReader::Hasylab);
  std::vector<std::string> hasyl4 = {"", "", " The scan file is missing,or"};
  hasyl4.insert(hasyl4.end(), rest.begin(), rest.end());
  EXPECT_EQ(split_lines(out.text()), hasyl4);
}

TEST(MeasuredScanReport, ReadingInReportOrder) {
  ScanReading r;
  r.choice = ScanChoice{ScanReader::Cad4, ScanFormat::Observed};
  r.references = {sample_estimate(), sample_estimate()};
  // A different h tells the two otherwise equal references apart, so their order can be checked.
  r.references[1].h = 6;
  r.missing_scan = true;
  korva::textio::StringOutput out;
  write_scan_reading(out, r);
  const auto lines = split_lines(out.text());
  // Three heading lines, two references and six message lines, of which two are blank. The
  // references are therefore at 3 and 4 and the message text starts at 7.
  ASSERT_EQ(lines.size(), 3u + 2u + 6u);
  EXPECT_EQ(lines[1].substr(0, 10), "   h  k  l");
  EXPECT_EQ(lines[3].substr(0, 10), "   4  0  0");
  EXPECT_EQ(lines[4].substr(0, 10), "   6  0  0");
  EXPECT_EQ(lines[7], " The scan file is missing, or");

  // Warnings stand where they arose: before the first reference, between, after the last.
  r.file = "yig.obs";
  // The fourth number of a warning is how many references come before it: 0 puts it right after
  // the heading, 1 between the two and 2 after the last. It sets the place in the report, while
  // the first number is the line in the scan file.
  r.warnings = {{3, ScanProblem::UnreadableRecord, 0, 0, {}, {}}, {5, ScanProblem::UnreadableRecord, 0, 1, {}, {}},
                {9, ScanProblem::IncompleteRecord, 0, 2, {}, {}}};
  out.clear();
  write_scan_reading(out, r);
  const auto warned = split_lines(out.text());
  // Each warning adds one line, so the references move to 4 and 6 and the message text from 7 to
  // 10.
  ASSERT_EQ(warned.size(), lines.size() + 3u);
  EXPECT_EQ(warned[3], " warning: yig.obs line 3: unreadable record skipped");
  EXPECT_EQ(warned[4].substr(0, 10), "   4  0  0");
  EXPECT_EQ(warned[5], " warning: yig.obs line 5: unreadable record skipped");
  EXPECT_EQ(warned[6].substr(0, 10), "   6  0  0");
  EXPECT_EQ(warned[7], " warning: yig.obs line 9: record cut short by the end of the file skipped");
  EXPECT_EQ(warned[10], " The scan file is missing, or");

  // References, warnings and the missing-scan flag are all still set, so the empty output comes
  // from the reader alone.
  r.choice.reader = ScanReader::None;  // a radiation kind without a reader: nothing reported
  out.clear();
  write_scan_reading(out, r);
  EXPECT_EQ(out.text(), "");
}

TEST(MeasuredScanReport, WarningLines) {
  // The third number of a warning is its detail, and its meaning goes with the problem: filter
  // code 9, or point 21 or 1. The record problems are left to the test of the report order.
  const struct {
    ScanWarning w;
    const char* text;
  } cases[] = {
      {{57, ScanProblem::UnreadableBlock, 0, 0, {}, {}}, " warning: yig.dat line 57: unreadable block skipped"},
      {{57, ScanProblem::IncompleteBlock, 0, 0, {}, {}},
       " warning: yig.dat line 57: block cut short by the end of the file skipped"},
      {{57, ScanProblem::SpeedCodeZero, 0, 0, {}, {}}, " warning: yig.dat line 57: scan-speed code 0, block skipped"},
      {{57, ScanProblem::FilterCode, 9, 0, {}, {}},
       " warning: yig.dat line 57: filter code 9 outside 0..7, end points not used for the background"},
      {{57, ScanProblem::CountingTimeZero, 0, 0, {}, {}},
       " warning: yig.dat line 57: counting time 0, end points not used for the background"},
      {{57, ScanProblem::DeadTimeExceeded, 21, 0, {}, {}},
       " warning: yig.dat line 57: 1 - tau c x <= 0 at point 21, end points not used for the background"},
      {{57, ScanProblem::MonitorCountZero, 1, 0, {}, {}},
       " warning: yig.dat line 57: no monitor counts at point 1, end points not used for the background"},
  };
  for (const auto& c : cases) {
    korva::textio::StringOutput out;
    write_scan_warning(out, "yig.dat", c.w);
    EXPECT_EQ(out.text(), std::string(c.text) + "\n");
  }
}

TEST(MeasuredScanReport, ScaleBlocks) {
  korva::textio::StringOutput out;
  // Lengths go in as cm and come out in other units: 84.0e-4 cm is 84 muemeter and 2.0e-4 cm**2 is
  // 0.02 mm**2. I0 goes from cm-2 to mm-2, 5.0e9 / 100 = 0.5E+08, and with 0 as second argument it
  // is also multiplied by 1.5 for K-alpha1+2, giving 0.75E+08.
  write_reference_scale(out, 0, 84.0e-4f, 2.0e-4f, 5.0e9f);
  EXPECT_EQ(split_lines(out.text()),
            (std::vector<std::string>{"", " Radius of the crystal (muemeter)       :  84.00000",
                                      " crystal cross section (mm**2)          :   0.02000",
                                      " I0(K-alpha1+2; counts * mm-2 * sec-1)  :0.7500E+08"}));
  out.clear();
  // With 1 as second argument the factor 1.5 is dropped and the label no longer names K-alpha.
  write_reference_scale(out, 1, 84.0e-4f, 2.0e-4f, 5.0e9f);
  EXPECT_EQ(split_lines(out.text()).back(), " I0(counts * mm-2 * sec-1)              :0.5000E+08");

  EXPECT_EQ(lines_of(write_no_reference_reflections),
            (std::vector<std::string>{"", " There are no reference reflections in the file", ""}));

  out.clear();
  // Here the radius is printed in mm, 84.0e-4 cm x 10 = 0.0840, not in muemeter as above. The
  // volume is multiplied by 1000, so 2.5e-6 becomes 0.25E-02, and I0 is divided by 100.
  write_incident_intensity_scale(out, 2.0e9f, 2.5e-6f, 84.0e-4f);
  EXPECT_EQ(split_lines(out.text()),
            (std::vector<std::string>{" Scale factor estimated from the incident intensity I0:",
                                      " I0 (counts * mm-2 * sec-1)        :0.2000E+08",
                                      " Volume of the sample (mm-3)       :0.2500E-02      (Radius of the sample (mm):"
                                      "    0.0840 )"}));

  // Left at its defaults, m stands for a file without references, and the writer gives the message
  // in place of a scale.
  MeasuredStatistics m;
  out.clear();
  write_measured_scale(out, 1, 84.0e-4f, 2.0e-4f, m);
  EXPECT_EQ(split_lines(out.text())[1], " There are no reference reflections in the file");
  // I0 is the one field changed between the two calls, so it decides which block is written. Index
  // 1 is the first line of text, after the blank line.
  m.I0 = 5.0e9f;
  out.clear();
  write_measured_scale(out, 1, 84.0e-4f, 2.0e-4f, m);
  EXPECT_EQ(split_lines(out.text())[1], " Radius of the crystal (muemeter)       :  84.00000");
}
