// The psi-energy map of the interface: free intervals that keep half an FWHM from every strong
// event, the threshold relative to the strongest event, and the bounds of a request.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include "api/energy_map.h"
#include "api/model.h"

namespace korva::api {
namespace {

namespace fs = std::filesystem;

fs::path source() { return fs::path(KORVA_SOURCE_DIR); }

// A CIF's reflection with synchrotron radiation at the range's first energy, as `korva map --cif` makes it.
Model cif_model(const fs::path& cif, std::array<int, 3> hkl, double first_kev) {
  CifOptions c;
  c.hkl = hkl;
  char line[96];
  std::snprintf(line, sizeof line, "sync:%.6f:5.43:1,1,1:58.19", kev_to_angstrom(first_kev));
  c.radiation = line;
  c.page_name = "map.ps";
  return Model::from_text(deck_from_cif(cif.string(), c).text, cif.parent_path().string());
}

// Distance (degrees) from a to the open interval from..to, along the turn; 0 inside.
double distance_to(double a, double from, double to) {
  double best = 1e9;
  for (double shift : {-360.0, 0.0, 360.0}) {
    const double v = a + shift;
    best = std::min(best, v < from ? from - v : (v > to ? v - to : 0.0));
  }
  return best;
}

struct FreeCase {
  const char* name;
  fs::path cif;
  std::array<int, 3> hkl;
  double from, to, step;
  std::optional<float> threshold;
  std::optional<std::pair<float, float>> psi;
};

void PrintTo(const FreeCase& c, std::ostream* os) { *os << c.name; }

class FreeIntervals : public ::testing::TestWithParam<FreeCase> {};

// Every end of every free interval lies at least half the FWHM from every event above the
// threshold, at every energy; and at least one interval end is held off by that clearance
// alone (the ends are not the events' centres).
TEST_P(FreeIntervals, KeepHalfTheWidthFromEveryStrongEvent) {
  const FreeCase& c = GetParam();
  MapOptions o;
  o.kev_from = c.from;
  o.kev_to = c.to;
  o.kev_step = c.step;
  o.threshold = c.threshold;
  if (c.psi) {
    o.psi_from = c.psi->first;
    o.psi_to = c.psi->second;
  }
  o.threads = 2;
  const EnergyMap r = energy_map(cif_model(c.cif, c.hkl, c.from), o);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_FALSE(r.free.empty());
  const MapArrays& m = r.map;
  std::size_t strong = 0;
  bool held_off = false;
  for (std::size_t i = 0; i < m.points(); ++i) {
    if (!(m.strength[i] >= r.threshold)) continue;
    ++strong;
    const double half = 0.5 * m.fwhm[i];
    for (const FreeInterval& f : r.free) {
      const double d = distance_to(m.psi[i], f.from, f.to);
      ASSERT_GE(d, half * (1 - 1e-4) - 1e-4)
          << m.h[m.curve[i]] << " " << m.k[m.curve[i]] << " " << m.l[m.curve[i]] << " at psi " << m.psi[i]
          << ", " << m.kev[m.energy[i]] << " keV, FWHM " << m.fwhm[i] << ": interval " << f.from << " .. " << f.to;
      if (!f.from_border && std::fabs(d - half) < 1e-3 && half > 2e-3) held_off = true;
    }
  }
  EXPECT_GT(strong, 0u);
  EXPECT_TRUE(held_off);
  for (std::size_t i = 1; i < r.free.size(); ++i) EXPECT_LE(r.free[i].width(), r.free[i - 1].width());
}

INSTANTIATE_TEST_SUITE_P(
    Maps, FreeIntervals,
    ::testing::Values(
        // The hematite case: 0 0 3 (forbidden) over 7.0 - 7.3 keV, through the Fe K edge.
        FreeCase{"Hematite003", source() / "tests/api/data/hematite.cif", {0, 0, 3}, 7.0, 7.3, 0.003, 1.0f, {}},
        FreeCase{"Hematite003Relative", source() / "tests/api/data/hematite.cif", {0, 0, 3}, 7.0, 7.3, 0.003, {}, {}},
        FreeCase{"Silicon222", source() / "examples/cif/si.cif", {2, 2, 2}, 7.0, 8.0, 0.005, 50.0f, std::pair{0.f, 90.f}},
        FreeCase{"Garnet882", source() / "examples/cif/yig.cif", {8, 8, 2}, 6.0, 6.03, 0.001, 2.0f,
                 std::pair{-40.f, 40.f}}),
    [](const ::testing::TestParamInfo<FreeCase>& i) { return std::string(i.param.name); });

TEST(ApiEnergyMap, DefaultThresholdIsAShareOfTheStrongestEvent) {
  MapOptions o;
  o.kev_from = 7.0;
  o.kev_to = 7.3;
  o.kev_step = 0.003;
  o.threads = 3;
  const Model model = cif_model(source() / "tests/api/data/hematite.cif", {0, 0, 3}, 7.0);
  const EnergyMap r = energy_map(model, o);
  ASSERT_TRUE(r.ok) << r.error;
  float strongest = 0;
  for (float s : r.map.strength) strongest = std::max(strongest, s);
  EXPECT_FLOAT_EQ(r.map.strongest, strongest);
  EXPECT_FLOAT_EQ(r.threshold, kDefaultThresholdShare * strongest);
  EXPECT_FLOAT_EQ(r.threshold_share, kDefaultThresholdShare);
  // Every point down to the floor is kept, as with the same threshold given in counts/s.
  o.threshold = r.threshold;
  const EnergyMap given = energy_map(model, o);
  ASSERT_TRUE(given.ok) << given.error;
  EXPECT_EQ(given.map.points(), r.map.points());
  EXPECT_EQ(given.free.size(), r.free.size());
}

TEST(ApiEnergyMap, MoreThanItsPointBudgetIsRefused) {
  MapOptions o;
  o.kev_from = 7.0;
  o.kev_to = 7.3;
  o.kev_step = 0.003;
  o.threshold = 1e-6f;
  o.max_points = 1000;
  const EnergyMap r = energy_map(cif_model(source() / "tests/api/data/hematite.cif", {0, 0, 3}, 7.0), o);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("more than 1000 event points"), std::string::npos) << r.error;
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].code, "map-too-large");
  EXPECT_EQ(r.diagnostics[0].text, r.error);
  EXPECT_EQ(r.map.points(), 0u);
}

}  // namespace
}  // namespace korva::api
