// HASYLAB output: deck items 13a and 13b, block recognition, filter and dead-time corrections, references.
#include <gtest/gtest.h>

#include <cmath>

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
  const ScanReading r = read_hasylab_scan(setup, reference_constants(), FakeCrystal{}.functions(), scan.source,
                                          deck.source);
  EXPECT_FLOAT_EQ(r.aintm[0], 17.78f);
  EXPECT_EQ(r.backgr, 0.0f);
  EXPECT_TRUE(std::isfinite(r.backgr));
  // No primary block in range: the missing-scan message, references still count.
  TextLines scan2("   1   1   1  5130.00     0.00  0   0.900 -10.274\n"
                  "                      1  0.5  1.00  12.50   0.000   0.500\n"
                  "     1.0     2.0     3.0\n      1.\n      4.\n      7.\n"),
      deck2("1 1 1\n999 0 0\n");
  const ScanReading m = read_hasylab_scan(setup, reference_constants(), FakeCrystal{}.functions(),
                                          scan2.source, deck2.source);
  EXPECT_TRUE(m.missing_scan);
  EXPECT_EQ(m.havescan, 0);
  EXPECT_EQ(m.nref, 1);
}
