// Report lines of the scan statistics: comparison block, calculated extremes, scan range.
#include <gtest/gtest.h>

#include "report/scan_statistics_report.h"
#include "../text_lines.h"
#include "textio/units.h"

using namespace korva::report;
using namespace korva::scans;
using korva::testing::split_lines;

// Compares the report blocks of the scan statistics line by line with hand-filled input. The
// structs are set directly and no scan is evaluated, so a failure points to the writers and not to
// the statistics. Each writer appends to a StringOutput, whose text is split into lines; the empty
// strings in the expected lists are the blank lines between groups.
TEST(ScanStatisticsReport, ComparisonBlock) {
  MeasuredStatistics m;
  m.Imaxobs = 400.0f;
  m.sigmaxobs = 3.16f;
  m.psimaxobs = 10.0f;
  // Matches the two errors combined in quadrature: sqrt(3.16^2 + 3.06^2) = 4.40.
  m.sigmaxprim = 4.4f;
  m.Iminobs = 320.0f;
  m.sigminobs = 2.94f;
  m.psiminobs = 10.1f;
  // Likewise sqrt(2.94^2 + 3.06^2) = 4.24.
  m.sigprimmin = 4.24f;
  m.backgr = 100.0f;
  m.sigbackgr = 1.29f;
  m.Imeasprim = 100.0f;  // the comparison's (tripled) value is the one reported
  ScanComparison c;
  c.dpsi = 0.02f;
  // Both difference lines depend on this value: 400 - 300 = 100 and 300 - 320 = -20, the latter
  // printed with its sign. Taking the 100 held in m would give 300 and -220 instead.
  c.Imeasprim = 300.0f;
  c.Imeaserr = 3.06f;
  korva::textio::StringOutput out;
  write_scan_comparison(out, m, c);
  EXPECT_EQ(split_lines(out.text()),
            (std::vector<std::string>{
                "", "", " Deviation between calculated and measured psi    :   0.020", "",
                " Maximum measured intensity - background (cps)    :    400.00  +/-     3.16    at psi =  10.000",
                " Maximum measured intensity - I-prim     (cps)    :    100.00  +/-     4.40", "",
                " Measured I-prim                         (cps)    :    300.00  +/-     3.06", "",
                " Minimum measured intensity - background (cps)    :    320.00  +/-     2.94    at psi =  10.100",
                " I-prim - Minimum measured intensity     (cps)    :    -20.00  +/-     4.24", "",
                " Background                              (cps)    :    100.00  +/-     1.29", "", ""}));
}

TEST(ScanStatisticsReport, CalculatedScanAndRange) {
  CalculatedScan c;
  c.Imaxcalc = 105.0f;
  c.psimaxcalc = 0.3f;
  c.Iprimscan = 100.0f;
  c.Imincalc = 98.0f;
  c.psimincalc = -0.4f;
  korva::textio::StringOutput out;
  write_calculated_scan_statistics(out, c);
  EXPECT_EQ(split_lines(out.text()),
            (std::vector<std::string>{
                "", " Maximum calculated intensity (cps)               :    105.00    at psi =   0.300",
                " I-prim                       (cps)               :    100.00",
                " Minimum calculated intensity (cps)               :     98.00    at psi =  -0.400", ""}));
  // Empties the buffer, since the next comparison expects the scan-range lines alone.
  out.clear();
  // The first three values are printed with three decimals, the last one as a whole number.
  write_scan_range(out, -66.0f, 16.0f, 50.0f, 8);
  EXPECT_EQ(split_lines(out.text()),
            (std::vector<std::string>{" Scan calculated for", "", " psia                        : -66.000",
                                      " psie                        :  16.000",
                                      " number of steps per degree  :  50.000",
                                      " phase shift interval factor :    8"}));
}
