// The glitches of the interface: the files it writes, the two-crystal and azimuth-scan results,
// and every option it refuses with the value named.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "api/glitches.h"

namespace korva::api {
namespace {

namespace fs = std::filesystem;

// Returns a folder under KORVA_TEST_TMP, or under the system's temporary directory when that is
// unset. An existing folder is accepted and not emptied, so files of earlier runs can still be
// there.
fs::path test_dir() {
  const char* base = std::getenv("KORVA_TEST_TMP");
  const fs::path dir = (base ? fs::path(base) : fs::temp_directory_path()) / "api_glitches";
  fs::create_directories(dir);
  return dir;
}

// The base that every test here starts from; the crystal, reflection, reference and azimuth keep
// the defaults of GlitchOptions. The refusal table depends on these numbers: its range case
// expects 5.3 and 0.001 in the message.
GlitchOptions si111() {
  GlitchOptions o;
  o.kev_from = 5.3;
  o.kev_to = 10.2;
  o.kev_step = 0.001;
  o.lattice = 5.43096;
  return o;
}

// One CSV row per glitch with the named columns; the scan's CSV one row per azimuth; the page.
TEST(GlitchesApi, FilesOfOneCrystalAndOfAScan) {
  GlitchOptions o = si111();
  o.csv_path = (test_dir() / "g.csv").string();
  o.scan_csv_path = (test_dir() / "phi.csv").string();
  o.page_path = (test_dir() / "g.ps").string();
  // The page is read back below as PostScript text, so it is left unconverted.
  o.convert_page = false;
  // First azimuth, last azimuth and step in degrees. Both ends count: 0, 5, ... 60 makes 60 / 5 +
  // 1 = 13 azimuths, the size checked below.
  o.scan_azimuth = std::array<double, 3>{0, 60, 5};
  const GlitchResult r = glitches(o);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.kev.size(), r.flux.size());
  std::ifstream csv(o.csv_path);
  std::string line;
  std::getline(csv, line);
  // rfind with position 0 matches only at the start of the line, so further columns may follow
  // these.
  EXPECT_EQ(line.rfind("energy_kev,crystal,h,k,l,", 0), 0u) << line;
  // The header has already been read, so the loop counts data rows only.
  std::size_t rows = 0;
  while (std::getline(csv, line)) ++rows;
  EXPECT_EQ(rows, r.glitches.size());
  ASSERT_TRUE(r.scan);
  EXPECT_EQ(r.scan->phi.size(), 13u);
  // At 0 and 60 degrees (<1 -1 0> directions) the 19 lines of the worked list.
  EXPECT_EQ(r.scan->lines.front(), 19);
  EXPECT_EQ(r.scan->lines.back(), 19);
  for (std::int32_t n : r.scan->lines) EXPECT_GE(n, 19);
  std::ifstream page(o.page_path);
  std::getline(page, line);
  EXPECT_EQ(line.rfind("%!PS", 0), 0u);
}

// The I0 of a channel-cut is the square of one crystal's where the glitches stand alone.
TEST(GlitchesApi, ChannelCutMultipliesBothLosses) {
  GlitchOptions one = si111();
  GlitchOptions cut = one;
  cut.channel_cut = true;
  const GlitchResult a = glitches(one), b = glitches(cut);
  ASSERT_TRUE(a.ok && b.ok);
  // Both runs share the energy range and step, so index i is the same energy in both. A relative
  // flux of 0.9 for one crystal must become 0.81.
  for (std::size_t i = 0; i < a.flux.size(); ++i) EXPECT_NEAR(b.flux[i], a.flux[i] * a.flux[i], 1e-12);
  EXPECT_EQ(b.glitches.size(), 2 * a.glitches.size());
}

struct Refusal {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*change)(GlitchOptions&);
  const char* names;  // what the message must name
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class GlitchRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(GlitchRefusals, NameTheValue) {
  // Each case alters the accepted base options, so the refusal can be traced to that change.
  GlitchOptions o = si111();
  GetParam().change(o);
  const GlitchResult r = glitches(o);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find(GetParam().names), std::string::npos) << r.error;
}

// The last argument turns each name into part of the test's name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, GlitchRefusals,
    ::testing::Values(Refusal{"crystal", [](GlitchOptions& o) { o.crystal = "Cu"; }, "crystal 'Cu'"},
                      Refusal{"forbidden", [](GlitchOptions& o) { o.hkl = {2, 0, 0}; }, "hkl 2 0 0"},
                      Refusal{"reference_along_h", [](GlitchOptions& o) { o.reference = {-2, -2, -2}; },
                              "reference -2 -2 -2"},
                      Refusal{"below_cutoff", [](GlitchOptions& o) { o.kev_from = 1.5; }, "below"},
                      Refusal{"range", [](GlitchOptions& o) { o.kev_to = 5; }, "energy 5.3:5:0.001"},
                      Refusal{"too_high", [](GlitchOptions& o) { o.kev_to = 600; }, "60 keV"},
                      Refusal{"nan_azimuth", [](GlitchOptions& o) { o.azimuth = {std::nan("")}; }, "azimuth nan"},
                      Refusal{"cut_two", [](GlitchOptions& o) {
                                // The channel-cut test above succeeds without setting an azimuth,
                                // so it is the pair of azimuths that this case adds to provoke the
                                // refusal.
                                o.channel_cut = true;
                                o.azimuth = {0, 10};
                              }, "channel-cut"},
                      Refusal{"lattice", [](GlitchOptions& o) { o.lattice = -1; }, "lattice -1"},
                      Refusal{"scale", [](GlitchOptions& o) { o.scale = 1; }, "scale 1"},
                      Refusal{"scan", [](GlitchOptions& o) { o.scan_azimuth = std::array<double, 3>{0, 10, 0}; },
                              "scan-azimuth 0:10:0"},
                      Refusal{"csv", [](GlitchOptions& o) { o.csv_path = "/nonexistent-folder/g.csv"; },
                              "/nonexistent-folder/g.csv"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korva::api
