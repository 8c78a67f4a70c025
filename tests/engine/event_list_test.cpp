// Event list: range and listing rules, the limit of 600, sorting, printing and the pass blocks.
#include <gtest/gtest.h>

#include "engine/event_list.h"
#include "report/pass_report.h"
#include "textio/units.h"

namespace korva {
namespace {

EventRecord record_at(float psi, int h) {
  EventRecord r;
  r.secondary = {h, 0, 1};
  r.F_secondary = 12.5f; r.theta_secondary_rad = 0.3f;
  r.coupling = {-h, 0, 1};
  r.F_coupling = 0; r.theta_coupling_rad = 0.2f;
  r.gain_integrated = 7.0f; r.loss_integrated = 2.0f; r.polarisation = 0.5f; r.absorption_root = 1.25f;
  r.direction = 1; r.fwhm_deg = 0.5f; r.beta_deg = 30; r.psi_deg = psi;
  r.phase_secondary_rad = 4.0f; r.phase_coupling_rad = 0.1f;
  r.azimuth_rad = static_cast<float>(h);  // marks the psi-lambda row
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
  for (auto [psi, h] : {std::pair{5.0f, 1}, {12.0f, 9}, {-3.0f, 2}, {-3.0f, 3}, {-7.0f, 4}})
    ASSERT_TRUE(store_event(scan, list, psi, 5, record_at(psi, h)));
  EventRecord coupling_absent = record_at(8.0f, 5);
  coupling_absent.gain_integrated = 0;  // N_b^2 Ikorva = 0
  coupling_absent.direction = 2;  // second event of the pair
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
