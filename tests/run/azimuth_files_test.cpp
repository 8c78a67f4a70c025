// The azimuth frame in the map CSV: a comment line before the header when one was chosen.
#include <gtest/gtest.h>

#include "run/map_csv.h"
#include "run_fixture.h"

namespace korva::testing {
namespace {

EnergyMap one_point_map() {
  EnergyMap m;
  m.kev = {7.0f};
  m.wavelength = {1.771219f};
  m.h = {1}; m.k = {1}; m.l = {-1};
  m.hc = {1}; m.kc = {1}; m.lc = {3};
  m.direction = {1};
  m.first_point = {0, 1};
  m.curve = {0}; m.energy = {0}; m.psi = {12.5f}; m.gain = {1}; m.loss = {0}; m.strength = {1}; m.fwhm = {0.01f};
  return m;
}

TEST(AzimuthFiles, MapCsvStartsWithTheFrameOnlyWhenOneIsGiven) {
  EnergyMap m = one_point_map();
  EXPECT_EQ(map_csv(m).rfind(map_csv_header(), 0), 0u);  // today's header first
  m.azimuth = AzimuthChoice{std::array<double, 3>{1, -1, 0}, -1, 2.5};
  const std::string text = map_csv(m);
  EXPECT_EQ(text.rfind("# psi: reference 1 -1 0, sense -1, offset 2.500 deg\n" + map_csv_header(), 0), 0u) << text;
  const fs::path dir = test_dir();
  ASSERT_EQ(write_map_csv(m, (dir / "m.csv").string(), false, 2), "");
  EXPECT_EQ(slurp(dir / "m.csv"), text);
}

}  // namespace
}  // namespace korva::testing
