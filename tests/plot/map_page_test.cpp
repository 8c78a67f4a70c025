// The psi-energy map page: a whole PostScript page with the curves, edges and free band.
#include <gtest/gtest.h>

#include "plot/map_page.h"

namespace korva::plot {
namespace {

// Two energies, one curve of two points (a gain above the threshold) and one lone loss point.
EnergyMap small_map() {
  EnergyMap m;
  m.kev = {7.0f, 7.2f};
  m.wavelength = {1.77f, 1.72f};
  m.h = {1, 2}; m.k = {1, 0}; m.l = {1, 0};
  m.hc = {1, 0}; m.kc = {1, 2}; m.lc = {1, 2};
  m.direction = {1, 2};
  m.psi_touch = {10, 40};
  m.first_point = {0, 2, 3};
  m.curve = {0, 0, 1};
  m.energy = {0, 1, 1};
  m.psi = {12, 14, 41};
  m.gain = {50, 60, 0};
  m.loss = {1, 1, 5};
  m.strength = {50, 60, 5};
  m.fwhm = {0.1f, 0.1f, 0.2f};
  m.born = {0, 0, 1};
  m.dies = {0, 0, 0};
  return m;
}

TEST(MapPage, WholePageWithCurvesEdgesAndFreeBand) {
  const EnergyMap m = small_map();
  textio::StringOutput page;
  draw_map_page({m, "Fe test (a) b\\c", 4, 4, 4, "synchrotron", -20, 60, 10, 0.1f, {{26, "Fe K", 7.112}},
                 {{15, 60, false, true}}},
                page);
  const std::string& ps = page.text();
  EXPECT_EQ(ps.rfind("%!PS", 0), 0u);
  EXPECT_NE(ps.find("showpage"), std::string::npos);
  EXPECT_NE(ps.find("(Fe K 7.112) "), std::string::npos);
  EXPECT_NE(ps.find("Fe test \\(a\\) b\\\\c"), std::string::npos);  // escaped for PostScript
  EXPECT_NE(ps.find("reflection 4 4 4"), std::string::npos);
  // The field is one image; the text around its data holds no value that is not a number.
  const std::size_t data = ps.find("RunLengthDecode filter"), data_end = ps.find("~>");
  ASSERT_NE(data, std::string::npos);
  ASSERT_NE(data_end, std::string::npos);
  const std::string text = ps.substr(0, data) + ps.substr(data_end);
  EXPECT_EQ(text.find("nan"), std::string::npos);
  EXPECT_EQ(text.find("inf"), std::string::npos);
}

TEST(MapPage, EmptyMapIsAnEmptyPage) {
  EnergyMap m;
  textio::StringOutput page;
  draw_map_page({m, "", 1, 1, 1, "", 0, 1, 1, 0.01f, {}, {}}, page);
  EXPECT_NE(page.text().find("showpage"), std::string::npos);
}

}  // namespace
}  // namespace korva::plot
