// HASYLAB output: deck items 13a and 13b, block recognition, filter and dead-time corrections, references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "scan_fixture.h"
#include "scans/hasylab_scan.h"
#include "scans/measured_scan.h"

using namespace korva::scans;
using namespace korva::testing;

namespace {

const char* const kItem13b = "2.029 4.065 16.756 0.0000029 0.000005 0.000005 10000. 0.\n";

ScanReading read_fixture(const std::string& deck_text) {
  const ScanSetup setup = scan_setup(1, "si222.dat", 2, 2, 2, 176.0f, 179.0f, 10.0f, 30);
  DataFile scan("si222.dat");
  TextLines deck(deck_text);
  return read_measured_scan(setup, reference_constants(), FakeCrystal{}.functions(), scan.source, deck.source);
}

// One block in the HASYLAB columns: head lines, then the detector, monitor and third count
// columns of n points each (x1 and x2 as given, the third all 5).
std::string hasylab_block(int h, int k, int l, float I, int filter, float two_theta, float t, float psi, float w,
                          const std::vector<float>& x1, const std::vector<float>& x2) {
  char line[160];
  std::string s;
  std::snprintf(line, sizeof line, "%4d%4d%4d%9.2f%9.2f%3d%8.3f%8.3f\n", h, k, l, I, 0.0, filter, 1.0, two_theta);
  s += line;
  std::snprintf(line, sizeof line, "   scan omega  2-th %3d%5.1f%6.2f%7.3f%8.3f%8.3f\n", static_cast<int>(x1.size()),
                0.5, t, psi, 0.0, w);
  s += line;
  s += "     1.0     2.0     3.0\n";
  const std::vector<float> x3(x1.size(), 5.0f);
  for (const auto* column : {&x1, &x2, &x3}) {
    for (std::size_t j = 0; j < column->size(); ++j) {
      std::snprintf(line, sizeof line, "%7.0f.", (*column)[j]);
      s += line;
      if (j % 10 == 9 || j + 1 == column->size()) s += "\n";
    }
  }
  return s;
}

ScanReading read_hasylab_text(const std::string& scan_text, const std::string& deck_text) {
  const ScanSetup setup = scan_setup(1, "x.dat", 2, 2, 2, 176.0f, 179.0f, 10.0f, 30);
  TextLines scan(scan_text), deck(deck_text);
  return completed(read_hasylab_scan(setup, scan.source, deck.source));
}

// Corrected value r1 / r2 of one point (double precision).
double corrected(double G, double t, double x1, double x2, double tau1, double tau2) {
  const double c1 = 1 / t;
  return (G * c1 * x1 / (1 - tau1 * c1 * x1)) / (c1 * x2 / (1 - tau2 * c1 * x2));
}

}  // namespace

TEST(HasylabDeckItems, ReferenceListAndConstants) {
  TextLines deck(std::string(" 1   1   1\n-12 -12  0\n999 0 0\n") + kItem13b);
  const HasylabDeckItems items = read_hasylab_deck_items(deck.source);
  ASSERT_EQ(items.references.size(), 2u);
  EXPECT_EQ(items.references[0], "   1   1   1");
  EXPECT_EQ(items.references[1], " -12 -12   0");
  EXPECT_TRUE(items.constants_read);
  EXPECT_FLOAT_EQ(items.constants.ff2, 4.065f);
  EXPECT_FLOAT_EQ(items.constants.tau1, 2.9e-6f);
  EXPECT_FLOAT_EQ(items.constants.bcm, 10000.0f);
}

TEST(HasylabDeckItems, EndsOfTheList) {
  // Without the 999 line the deck's end ends the list and item 13b is not read.
  TextLines open_list("1 1 1\n0 0 4\n");
  const HasylabDeckItems a = read_hasylab_deck_items(open_list.source);
  EXPECT_EQ(a.references.size(), 2u);
  EXPECT_FALSE(a.constants_read);
  EXPECT_EQ(a.constants.bcm, 0.0f);
  // A short item 13b leaves the rest at 0; a line that is not three integers lists nothing.
  TextLines short_b("1 1 1\nabc\n999 0 0\n2. 3.\n");
  const HasylabDeckItems b = read_hasylab_deck_items(short_b.source);
  EXPECT_EQ(b.references.size(), 1u);
  EXPECT_FLOAT_EQ(b.constants.ff2, 3.0f);
  EXPECT_EQ(b.constants.ff3, 0.0f);
  // At most 100 references; item 13b follows the 100th at once.
  std::string many;
  for (int i = 0; i < 101; ++i) many += "1 0 " + std::to_string(i) + "\n";
  TextLines full(many);
  const HasylabDeckItems c = read_hasylab_deck_items(full.source);
  EXPECT_EQ(c.references.size(), 100u);
  EXPECT_TRUE(c.constants_read);
  EXPECT_FLOAT_EQ(c.constants.ff1, 1.0f);  // the 101st line, read as item 13b
}

TEST(HasylabScan, FilterFactorsByCode) {
  HasylabConstants k;
  k.ff1 = 2.029f;
  k.ff2 = 4.065f;
  k.ff3 = 16.756f;
  const float expected[] = {1.0f, k.ff1, k.ff2, k.ff1 * k.ff2, k.ff3, k.ff1 * k.ff3, k.ff2 * k.ff3,
                            k.ff1 * k.ff2 * k.ff3};
  for (int code = 0; code < 8; ++code) EXPECT_FLOAT_EQ(*filter_factor(code, k), expected[code]) << code;
  EXPECT_FALSE(filter_factor(8, k).has_value());
  EXPECT_FALSE(filter_factor(-1, k).has_value());
  EXPECT_EQ(index_text(2, 2, 2), "   2   2   2");
}

TEST(HasylabScan, StepsReferencesAndBackground) {
  // bcm 0.01 keeps the corrected end points below the smallest step, so they decide the background.
  const ScanReading r = read_fixture("1 1 1\n0 0 4\n3 3 3\n999 0 0\n2.029 4.065 16.756 0.0000029 0.000005 0.000005 0.01 0.\n");
  EXPECT_EQ(r.choice.format, ScanFormat::Hasylab);
  // Integrated intensities of the primary blocks at 176.0 and 176.5; 180.0 is outside the
  // range, and the block shifted by one column is not recognised (176.2 = step 2).
  EXPECT_FLOAT_EQ(r.aintm[0], 17.78f);
  EXPECT_FLOAT_EQ(r.aintm[5], 18.21f);
  EXPECT_EQ(r.aintm[2], kNoValue);
  EXPECT_FLOAT_EQ(r.Iminobs, 17.78f);
  EXPECT_EQ(r.havescan, 1);
  // The file's filter block is not used: bcm of item 13b is not 0.
  EXPECT_FLOAT_EQ(r.hasylab.ff1, 2.029f);
  // References in file order; -1 -1 -1 is not listed and 3 3 3 is not in the file.
  ASSERT_EQ(r.references.size(), 2u);
  EXPECT_EQ(r.references[0].h, 1);
  EXPECT_FLOAT_EQ(r.references[0].theta, 5.137f);  // half of |2 theta|
  EXPECT_FLOAT_EQ(r.references[0].intensity, 5130.0f);
  EXPECT_EQ(r.references[1].l, 4);
  EXPECT_EQ(r.nref, 2);
  // Background: end points weighted by w, mean over the two blocks in range, times the
  // points of the last primary block read (3, the block outside the range).
  const double G1 = 0.01 * 2.029 * 4.065, G2 = 0.01;
  const double tau1 = 2.9e-6, tau2 = 5e-6;
  const double SL = 0.5 * corrected(G1, 2.0, 20, 1000, tau1, tau2) + 0.25 * corrected(G2, 1.0, 10, 500, tau1, tau2);
  const double SR = 0.5 * corrected(G1, 2.0, 30, 2000, tau1, tau2) + 0.25 * corrected(G2, 1.0, 30, 500, tau1, tau2);
  EXPECT_NEAR(r.backgr, 3 * std::min(SL, SR) / 2, 1e-6 * 3 * std::min(SL, SR));
}

TEST(HasylabScan, FilterBlockOfTheFileWhenTheDeckGivesNoMultiplier) {
  const ScanReading r = read_fixture("1 1 1\n");  // no 999 line: item 13b is not read
  EXPECT_FLOAT_EQ(r.hasylab.ff1, 2.0f);
  EXPECT_FLOAT_EQ(r.hasylab.ff3, 16.0f);
  EXPECT_FLOAT_EQ(r.hasylab.tau2, 2.0e-6f);
  EXPECT_FLOAT_EQ(r.hasylab.bcm, 1000.0f);
  // Large corrected end points: the background is capped by the smallest step.
  EXPECT_FLOAT_EQ(r.backgr, 17.78f);
  EXPECT_EQ(r.references.size(), 1u);
}

TEST(HasylabScan, EndPointsWithoutMeaningAndMissingScan) {
  const ScanSetup setup = scan_setup(1, "x.dat", 2, 2, 2, 176.0f, 179.0f, 10.0f, 30);
  // Counting time 0: the step is kept, the block gives no background.
  const std::string block =
      "   2   2   2    17.78     0.00  0   1.000  20.620\n"
      "                      2  0.5  0.00176.000   0.000   0.500\n"
      "     1.0     2.0     3.0\n"
      "     20.     40.\n"
      "   1000.   1000.\n"
      "      5.      5.\n";
  TextLines scan(block), deck("999 0 0\n0 0 0 0 0 0 1. 0.\n");
  const ScanReading r = completed(read_hasylab_scan(setup, scan.source,
                                          deck.source));
  EXPECT_FLOAT_EQ(r.aintm[0], 17.78f);
  EXPECT_EQ(r.backgr, 0.0f);
  EXPECT_TRUE(std::isfinite(r.backgr));
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].problem, ScanProblem::CountingTimeZero);
  EXPECT_EQ(r.warnings[0].line, 1);
  // No primary block in range: the missing-scan message, references still count.
  TextLines scan2("   1   1   1  5130.00     0.00  0   0.900 -10.274\n"
                  "                      1  0.5  1.00  12.50   0.000   0.500\n"
                  "     1.0     2.0     3.0\n      1.\n      4.\n      7.\n"),
      deck2("1 1 1\n999 0 0\n");
  const ScanReading m = completed(read_hasylab_scan(setup,
                                          scan2.source, deck2.source));
  EXPECT_TRUE(m.missing_scan);
  EXPECT_EQ(m.havescan, 0);
  EXPECT_EQ(m.nref, 1);
}

TEST(HasylabScan, FilterCodeThreeWithTheDeckConstants) {
  // Item 13b of the silicon deck: G = bcm x ff1 x ff2 = 10000 x 2.029 x 4.065.
  const ScanReading r = read_hasylab_text(
      hasylab_block(2, 2, 2, 17.78f, 3, 20.62f, 100.0f, 176.0f, 1.0f, {1, 2}, {1000000, 1000000}),
      std::string("999 0 0\n") + kItem13b);
  const double G = 10000.0 * 2.029 * 4.065;
  const double tau1 = 2.9e-6, tau2 = 5e-6;
  // Two points, weight 1: the background is 2 x the smaller end point.
  EXPECT_NEAR(r.backgr, 2 * corrected(G, 100.0, 1, 1000000, tau1, tau2), 1e-5);
  EXPECT_NEAR(r.backgr, 2 * G / 1e6 * 0.95, 1e-4);  // about 0.157: G, not bcm alone
  EXPECT_TRUE(r.warnings.empty());
}

TEST(HasylabScan, EndPointsWithoutAMeaningfulCorrectionAreSkippedWithAWarning) {
  const std::string deck = std::string("1 1 1\n999 0 0\n") + kItem13b;
  const std::string good = hasylab_block(2, 2, 2, 17.78f, 3, 20.62f, 100.0f, 176.0f, 1.0f, {1, 2}, {1000000, 1000000});
  // Filter code 9 after a block with code 3: the step is kept, its end points are not used
  // (never with the factor of the block before); the background comes from the first block.
  const std::string code9 = hasylab_block(2, 2, 2, 18.0f, 9, 20.62f, 1.0f, 176.5f, 1.0f, {1000, 1000}, {1000, 1000});
  // A count rate beyond the dead time of the detector at the last point.
  const std::string dead = hasylab_block(2, 2, 2, 19.0f, 0, 20.62f, 1.0f, 177.0f, 1.0f, {1, 400000}, {1000, 1000});
  const std::string ref = hasylab_block(1, 1, 1, 5130.0f, 1, 10.274f, 1.0f, 0.0f, 0.5f, {1}, {1});
  const ScanReading r = read_hasylab_text(good + code9 + ref + dead, deck);
  EXPECT_FLOAT_EQ(r.aintm[5], 18.0f);
  EXPECT_FLOAT_EQ(r.aintm[10], 19.0f);
  const double G = 10000.0 * 2.029 * 4.065;
  EXPECT_NEAR(r.backgr, 2 * corrected(G, 100.0, 1, 1000000, 2.9e-6, 5e-6), 1e-5);
  ASSERT_EQ(r.references.size(), 1u);
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0].problem, ScanProblem::FilterCode);
  EXPECT_EQ(r.warnings[0].value, 9);
  EXPECT_EQ(r.warnings[0].line, 7);  // each block has 3 + 3 lines here
  EXPECT_EQ(r.warnings[0].position, 0u);
  EXPECT_EQ(r.warnings[1].problem, ScanProblem::DeadTimeExceeded);
  EXPECT_EQ(r.warnings[1].value, 2);
  EXPECT_EQ(r.warnings[1].line, 19);
  EXPECT_EQ(r.warnings[1].position, 1u);  // after the reference
}

TEST(HasylabScan, UnreadableAndCutBlocks) {
  const std::string deck = "1 1 1\n999 0 0\n";
  std::string bad = hasylab_block(2, 2, 2, 17.78f, 0, 20.62f, 1.0f, 176.0f, 1.0f, {1, 2}, {10, 10});
  bad[bad.find("176.000")] = 'q';
  const std::string ref = hasylab_block(1, 1, 1, 5130.0f, 1, 10.274f, 1.0f, 0.0f, 0.5f, {1}, {1});
  const ScanReading r = read_hasylab_text(bad + ref + ref.substr(0, ref.size() - 20), deck);
  EXPECT_TRUE(r.missing_scan);
  ASSERT_EQ(r.references.size(), 1u);
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0].problem, ScanProblem::UnreadableBlock);
  EXPECT_EQ(r.warnings[0].line, 2);
  EXPECT_EQ(r.warnings[1].problem, ScanProblem::IncompleteBlock);
  EXPECT_EQ(r.warnings[1].line, 13);
}

TEST(HasylabScan, RepeatedReferenceTripleIsUsedOnce) {
  const ScanReading once = read_fixture("1 1 1\n999 0 0\n");
  const ScanReading twice = read_fixture("1 1 1\n 1  1  1\n999 0 0\n");
  ASSERT_EQ(twice.references.size(), 1u);
  EXPECT_EQ(twice.nref, once.nref);
  EXPECT_FLOAT_EQ(twice.i0sum, once.i0sum);
}

TEST(HasylabScan, SiliconExampleFile) {
  // Psi range and steps of examples/si222ag2_hasylab.inp, its items 13a and 13b.
  const ScanSetup setup = scan_setup(1, "si222ag2.dat", 2, 2, 2, 176.0f, 179.0f, 1000.0f, 3000);
  std::ifstream file(std::string(KORVA_SOURCE_DIR) + "/examples/si222ag2.dat");
  korva::textio::StreamSource scan(file);
  TextLines deck(std::string("1 1 1\n-1 -1 -1\n0 0 4\n0 0 -4\n0 4 4\n0 -4 -4\n4 4 4\n-4 -4 -4\n3 3 3\n-3 -3 -3\n"
                             "0 0 8\n0 0 -8\n0 6 6\n999 0 0\n") + kItem13b);
  const ScanReading r = completed(read_hasylab_scan(setup, scan, deck.source));
  int stored = 0;
  for (float v : r.aintm) stored += v < kNoValue;
  EXPECT_EQ(stored, 301);  // one block every 0.01 degrees
  EXPECT_EQ(r.nref, 12);
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_GT(r.backgr, 0.0f);
  EXPECT_LT(r.backgr, r.Iminobs);
}
