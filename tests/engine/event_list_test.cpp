// Event list: range and listing rules, the limit of 600, sorting, printing and the pass blocks.
#include <gtest/gtest.h>

#include "engine/event_list.h"
#include "report/pass_report.h"
#include "textio/units.h"

namespace korva {
namespace {

EventRecord record_at(float psi, float h) {
  EventRecord r{};
  r[0] = h; r[1] = 0; r[2] = 1;
  r[3] = 12.5f; r[4] = 0.3f;
  r[5] = -h; r[6] = 0; r[7] = 1;
  r[8] = 0; r[9] = 0.2f;
  r[10] = 7.0f; r[11] = 2.0f; r[12] = 0.5f; r[13] = 1.25f;
  r[14] = 1; r[15] = 0.5f; r[16] = 30; r[17] = psi;
  r[18] = 4.0f; r[19] = 0.1f;
  r[20] = h;  // marks the psi-lambda row
  return r;
}

PsiScan range_scan(float drumin) {
  PsiScan scan;
  scan.psia = -10;
  scan.psie = 10;
  scan.drumin = drumin;
  return scan;
}

TEST(EngineEventList, RangeAndListingRules) {
  const PsiScan scan = range_scan(2.0f);
  EventList list;
  struct { float psi, isel; bool in_range, listed; } cases[] = {
      {-15.0f, 5, false, false}, {15.0f, 5, false, false},  // exactly 5 outside: strict
      {-14.99f, 5, true, true},  {14.9f, 5, true, true},     // within 5: listed, not printed
      {0, 2.0f, true, true},     {0, 1.99f, true, false},
  };
  for (const auto& c : cases) {
    int in = list.ninrange, listed = list.nlisted;
    ASSERT_TRUE(store_event(scan, list, c.psi, c.isel, record_at(c.psi, 1)));
    EXPECT_EQ(list.ninrange - in, c.in_range ? 1 : 0) << c.psi;
    EXPECT_EQ(list.nlisted - listed, c.listed ? 1 : 0) << c.psi;
  }
  // drumin = 0: counted in range, never listed.
  EventList none;
  ASSERT_TRUE(store_event(range_scan(0), none, 0, 1.0e6f, record_at(0, 1)));
  EXPECT_EQ(none.ninrange, 1);
  EXPECT_EQ(none.nlisted, 0);
  EXPECT_TRUE(none.records.empty());
}

TEST(EngineEventList, SixHundredListedAndNoMore) {
  const PsiScan scan = range_scan(1.0f);
  EventList list;
  for (int i = 0; i < kMaxListed; ++i) ASSERT_TRUE(store_event(scan, list, 0, 1, record_at(0, 1)));
  EXPECT_EQ(list.records.size(), 600u);
  EXPECT_FALSE(store_event(scan, list, 0, 1, record_at(0, 1)));
  EXPECT_EQ(list.records.size(), 600u);
}

TEST(EngineEventList, SortedPrintedAndTabled) {
  const PsiScan scan = range_scan(1.0f);
  EventList list;
  // Equal psi keeps the storing order (h 2 before h 3); psi 12 is listed but not printed.
  for (auto [psi, h] : {std::pair{5.0f, 1.0f}, {12.0f, 9.0f}, {-3.0f, 2.0f}, {-3.0f, 3.0f}, {-7.0f, 4.0f}})
    ASSERT_TRUE(store_event(scan, list, psi, 5, record_at(psi, h)));
  EventRecord coupling_absent = record_at(8.0f, 5);
  coupling_absent[10] = 0;  // N_b^2 Ikorva = 0
  coupling_absent[14] = 2;  // second event of the pair
  ASSERT_TRUE(store_event(scan, list, 8.0f, 5, coupling_absent));
  sort_by_psi(list);
  // psi-lambda rows of every listed record in sorted order
  ASSERT_EQ(list.records.size(), 6u);
  const float order[] = {4, 2, 3, 1, 5, 9};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(psi_lambda_row(list.records[i])[0], order[i]);
  EXPECT_EQ(list.nlisted, 6);
  EXPECT_EQ(list.ninrange, 6);

  PassSummary ps;
  ps.pass = 1;
  ps.nevents = 1234;
  ps.prager = 1200;
  const PassConstants pc;
  const PrimaryPass pp;
  const ReferenceDirection ref;
  const Beam beam;
  const Sample sample;
  const PrimaryReflection primary;
  textio::StringOutput out;
  // the measured intensity as the run driver hands it to the first pass of a tube (2/3 of 300 +/- 30)
  write_pass_report(PassReportContext{beam, sample, primary, scan, MeasuredPrimary{200, 20}},
                    PassReport{ps, pc, pp, list, ref, 0, 0}, out);
  const std::string& t = out.text();
  // printed lines: five, ascending in psi
  EXPECT_NE(t.find("   2   0   1   12.50 -130.8  17.19  -2   0   1    0.00    5.7  11.46       14.00        4.00"
                   "  0.50  0.80  i-o 0.500   30.00   -3.000\n"),
            std::string::npos) << t;
  EXPECT_LT(t.find("   2   0   1"), t.find("   3   0   1"));
  EXPECT_LT(t.find("  -3.000"), t.find("   5.000"));
  EXPECT_EQ(t.find("  12.000"), std::string::npos);
  EXPECT_NE(t.find("        0.00        4.00  0.50  0.80  o-i 0.500   30.00    8.000\n"), std::string::npos);
  EXPECT_NE(t.find(":      200.00 +/-    20.00"), std::string::npos);
  EXPECT_NE(t.find(" Number of events in a 360 degree scan (extinct/non extinct)"
                   "                    :   1234\n"
                   " Number of operative reflections (Prager formula)"
                   "                               :   1200\n"),
            std::string::npos);
}

}  // namespace
}  // namespace korva
