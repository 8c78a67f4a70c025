// CAD4 output: block recognition, scan-speed factor, profile sums, intensity-control reflections, background.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "scan_fixture.h"
#include "scans/cad4_scan.h"
#include "scans/measured_scan.h"

using namespace korva::scans;
using namespace korva::testing;

namespace {

// One ten-line block in the CAD4 columns; all 96 profile counts equal `count`.
std::string cad4_block(int h, int k, int l, char flag, float psi, int n, float bl, float p, float br,
                       float theta, float count) {
  char line[128];
  std::string s;
  std::snprintf(line, sizeof line, "%10d%5d%5d%5d %c   **%7.2f%4d%5.0f.%6.0f.%5.0f.\n", 1, h, k, l, flag, psi, n,
                bl, p, br);
  s += line;
  std::snprintf(line, sizeof line, "          %8.3f\n", theta);
  s += line;
  for (int r = 0; r < 8; ++r) {
    std::string row(11, ' ');
    for (int g = 0; g < 4; ++g) {
      for (int j = 0; j < 3; ++j) {
        std::snprintf(line, sizeof line, "%3.0f.", count);
        row += line;
      }
      if (g < 3) row += ' ';
    }
    s += row + "\n";
  }
  return s;
}

ScanReading read_cad4_text(const ScanSetup& setup, const std::string& text) {
  TextLines scan(text);
  return completed(read_cad4_scan(setup, scan.source));
}

}  // namespace

TEST(Cad4Scan, SpeedFactor) {
  EXPECT_FLOAT_EQ(cad4_speed_factor(2, 13.95f), 8.24f);
  EXPECT_FLOAT_EQ(cad4_speed_factor(-2, 13.95f), 8.24f * 13.95f);
  EXPECT_FLOAT_EQ(cad4_speed_factor(1, 13.95f), 16.48f);
}

TEST(Cad4Scan, ProfileSumAndAttenuatedCounts) {
  const ScanSetup setup = scan_setup(0, "yig.dat", 8, 8, 2, 10.0f, 11.0f, 10.0f, 10);
  // The line fields (bL, P, bR) of a primary block are not used; the profile is.
  const ScanReading fast = read_cad4_text(setup, cad4_block(8, 8, 2, ' ', 10.5f, 2, 99, 99, 99, 12.3f, 60));
  EXPECT_NEAR(fast.aintm[5], 791.04f, 1e-3f);
  const ScanReading attenuated =
      read_cad4_text(setup, cad4_block(8, 8, 2, ' ', 10.5f, -2, 99, 99, 99, 12.3f, 60));
  EXPECT_NEAR(attenuated.aintm[5], 791.04f * 13.95f, 1e-2f);
  // All profile points equal: the background is the step value itself.
  EXPECT_NEAR(fast.backgr, 791.04f, 1e-3f);
}

TEST(Cad4Scan, IntensityControlReflection) {
  const ScanSetup setup = scan_setup(0, "yig.dat", 8, 8, 2, 10.0f, 11.0f, 10.0f, 10);
  const ScanReading r = read_cad4_text(setup, cad4_block(4, 0, 0, 'I', 0, 1, 600, 6000, 600, 10.0f, 1) +
                                                  cad4_block(4, 0, 0, 'C', 0, 1, 600, 6000, 600, 10.0f, 1));
  ASSERT_EQ(r.references.size(), 1u);  // another flag: ignored
  EXPECT_NEAR(r.references[0].intensity, 988.8f, 1e-3f);
  EXPECT_FLOAT_EQ(r.references[0].theta, 10.0f);
  EXPECT_EQ(r.nref, 1);
  EXPECT_TRUE(r.missing_scan);
  EXPECT_EQ(r.havescan, 0);
}

TEST(Cad4Scan, FixtureFile) {
  const ScanSetup setup = scan_setup(0, "yig882.dat", 8, 8, 2, 10.0f, 11.0f, 10.0f, 10);
  DataFile scan("yig882.dat");
  TextLines deck("");
  const ScanReading r =
      read_measured_scan(setup, reference_constants(), FakeCrystal{}.functions(), scan.source, deck.source);
  EXPECT_EQ(r.choice.format, ScanFormat::Cad4);
  // Blocks at psi 10.0 (n 2) and 10.5 (n -2, replaced later by n 4); 12.0 is outside the
  // range; the block with its stars in columns 30-31 (psi 10.3) is not a block.
  const float profile = (94 * 60 + 3 + 6) / 60.0f;  // counts per second before the speed factor
  EXPECT_NEAR(r.aintm[0], 8.24f * profile, 1e-3f);
  EXPECT_NEAR(r.aintm[5], 4.12f * profile, 1e-3f);
  EXPECT_EQ(r.aintm[3], kNoValue);
  for (int i : {1, 2, 4, 6, 7, 8, 9, 10}) EXPECT_EQ(r.aintm[i], kNoValue) << i;
  EXPECT_NEAR(r.Iminobs, 4.12f * profile, 1e-3f);
  // The first profile points (3 counts) lie below the last ones (6): the background is the
  // mean first point of the three blocks read, scaled to 96 points.
  const float g_sum = 8.24f + 8.24f * 13.95f + 4.12f;
  EXPECT_NEAR(r.backgr, 96.0f * g_sum * 0.05f / 3.0f, 1e-3f);
  ASSERT_EQ(r.references.size(), 2u);
  EXPECT_NEAR(r.references[0].intensity, 988.8f, 1e-3f);
  EXPECT_NEAR(r.references[1].intensity, 8.24f * (150.0f - 20.0f), 1e-3f);
  EXPECT_EQ(r.references[1].h, 6);
  EXPECT_EQ(r.havescan, 1);
  EXPECT_FALSE(r.missing_scan);
}

TEST(Cad4Scan, BlocksThatGiveNoStep) {
  const ScanSetup setup = scan_setup(0, "yig.dat", 8, 8, 2, 10.0f, 11.0f, 10.0f, 10);
  // A scan-speed code 0 has no speed: no step, no division by zero.
  // Each skipped block gives a warning with the line where it was found.
  const auto warned = [](const ScanReading& r, int line, ScanProblem problem) {
    return r.warnings.size() == 1 && r.warnings[0].line == line && r.warnings[0].problem == problem;
  };
  const ScanReading zero = read_cad4_text(setup, cad4_block(8, 8, 2, ' ', 10.5f, 0, 0, 0, 0, 12.3f, 60) +
                                                     cad4_block(4, 0, 0, 'I', 0, 0, 600, 6000, 600, 10.0f, 1));
  EXPECT_EQ(zero.aintm[5], kNoValue);
  EXPECT_TRUE(zero.missing_scan);
  EXPECT_TRUE(zero.references.empty());
  ASSERT_EQ(zero.warnings.size(), 2u);
  EXPECT_EQ(zero.warnings[0].problem, ScanProblem::SpeedCodeZero);
  EXPECT_EQ(zero.warnings[1].line, 11);
  // A file that ends inside a block ends the reading like the end of the file.
  std::string cut = cad4_block(8, 8, 2, ' ', 10.0f, 2, 0, 0, 0, 12.3f, 60);
  const std::string whole = cut;
  cut += cad4_block(8, 8, 2, ' ', 10.5f, 2, 0, 0, 0, 12.3f, 60).substr(0, 200);
  const ScanReading r = read_cad4_text(setup, cut);
  EXPECT_NEAR(r.aintm[0], 791.04f, 1e-3f);
  EXPECT_EQ(r.aintm[5], kNoValue);
  EXPECT_TRUE(warned(r, 11, ScanProblem::IncompleteBlock));
  // A primary block whose numbers cannot be read is skipped.
  std::string bad = cad4_block(8, 8, 2, ' ', 10.5f, 2, 0, 0, 0, 12.3f, 60);
  bad[36] = 'x';  // inside the psi field
  const ScanReading skipped = read_cad4_text(setup, bad + whole);
  EXPECT_EQ(skipped.aintm[5], kNoValue);
  EXPECT_NEAR(skipped.aintm[0], 791.04f, 1e-3f);
  EXPECT_TRUE(warned(skipped, 1, ScanProblem::UnreadableBlock));
  // A bad count in the profile: the warning names the profile line (line 5 of the block).
  std::string bad_count = cad4_block(8, 8, 2, ' ', 10.5f, 2, 0, 0, 0, 12.3f, 60);
  std::size_t line5 = 0;
  for (int i = 0; i < 4; ++i) line5 = bad_count.find('\n', line5) + 1;
  bad_count[line5 + 12] = 'y';  // the first count, columns 12-15
  EXPECT_TRUE(warned(read_cad4_text(setup, bad_count), 5, ScanProblem::UnreadableBlock));
  // Blocks of other reflections without the "I" flag are not read: nothing to warn about.
  std::string other = cad4_block(4, 0, 0, 'C', 0, 0, 600, 6000, 600, 10.0f, 1);
  other[60] = 'z';
  EXPECT_TRUE(read_cad4_text(setup, other).warnings.empty());
}
