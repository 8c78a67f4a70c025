// The calculated-scan file: one F10.3, F20.4 line per step, written to unit 12.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "scans/calculated_scan_file.h"
#include "../text_lines.h"
#include "textio/units.h"
#include "textio/write.h"

using namespace korva::scans;

TEST(CalculatedScanFile, OneLinePerStep) {
  korva::textio::StringOutput out;
  const ScanGrid g{0.0f, 1.0f, 10.0f, 10};
  std::vector<float> aint(11, 1234.5f);
  aint[10] = 12345678.0f;
  write_calculated_scan(out, g, aint);
  const auto lines = korva::testing::split_lines(out.text());
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "     0.000           1234.5000");
  EXPECT_EQ(lines[3], "     0.300           1234.5000");
  EXPECT_EQ(lines[10], "     1.000       12345678.0000");
}

TEST(CalculatedScanFile, NegativePsiAndWideValues) {
  korva::textio::StringOutput out;
  write_calculated_scan(out, ScanGrid{-66.0f, -65.98f, 50.0f, 1}, {0.0f, 1.0e17f});
  const auto lines = korva::testing::split_lines(out.text());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "   -66.000              0.0000");
  EXPECT_EQ(lines[1], "   -65.980********************");
}

TEST(CalculatedScanFile, LinesEqualTheFormattedStatementAcrossBlocks) {
  // More lines than one block, values of every size and sign, each line as the output
  // statement F10.3, F20.4 writes it.
  const ScanGrid g{-180.0f, 180.0f, 20.0f, 7200};
  std::vector<float> aint(7201);
  for (std::size_t i = 0; i < aint.size(); ++i)
    aint[i] = static_cast<float>((i % 3 == 0 ? -1.0 : 1.0) * std::pow(10.0, static_cast<double>(i % 23) - 6) * (1 + 0.37 * i));
  korva::textio::StringOutput out;
  write_calculated_scan(out, g, aint);
  const auto lines = korva::testing::split_lines(out.text());
  ASSERT_EQ(lines.size(), aint.size());
  const korva::textio::Layout layout("F10.3, F20.4");
  for (std::size_t i = 0; i < aint.size(); ++i) {
    const float psi = (1.0f / g.zsw) * static_cast<float>(i) + g.psia;
    ASSERT_EQ(lines[i] + "\n", korva::textio::format(layout, {psi, aint[i]})) << i;
  }
}

TEST(CalculatedScanFile, ReplacesTheFileOnlyWhenComplete) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(KORVA_BINARY_DIR) / "test-tmp" / "calculated_scan_file";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "scan.cal";
  std::ofstream(file) << "old content that is longer than the new one\n\n\n\n\n\n";
  std::string name = file.string();
  name.resize(200, ' ');  // blank-padded as calname is
  EXPECT_TRUE(write_calculated_scan_file(name, ScanGrid{0.0f, 0.1f, 10.0f, 1}, {7.0f, 8.0f}));
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "     0.000              7.0000\n     0.100              8.0000\n");

  // A target that cannot be replaced (a folder of that name), a folder that does not exist,
  // no name: false, nothing changed and no temporary file left behind.
  const fs::path folder = dir / "taken.cal";
  fs::create_directories(folder / "inside");
  EXPECT_FALSE(write_calculated_scan_file(folder.string(), ScanGrid{0.0f, 0.1f, 10.0f, 1}, {7.0f, 8.0f}));
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  EXPECT_FALSE(write_calculated_scan_file((dir / "no_such_dir" / "x.cal").string(), ScanGrid{}, {}));
  EXPECT_FALSE(write_calculated_scan_file(std::string(72, ' '), ScanGrid{}, {}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);  // scan.cal, taken.cal
}
