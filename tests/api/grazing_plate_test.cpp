// Grazing waves at the api: a grazing-incidence rocking curve, and the dynamical run's report of
// the steps solved in the 4N x 4N form.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "api/dynamical_run.h"
#include "api/model.h"
#include "api/rocking.h"

namespace korva::api {
namespace {

std::string text_of(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(GrazingPlate, RocksSilicon06m2FromThe011SurfaceAtGrazingIncidence) {
  // Si 0 6 -2 at Cu K-alpha1 meets the (0 1 1) surface at 5.9 mrad at its Bragg angle, 1.5 times
  // the critical angle: an asymmetric Bragg case with a grazing incident wave.
  std::string deck = text_of(KORVA_SOURCE_DIR "/examples/si004_cu.inp");
  const std::string last = "0  0  4   0.0    0. 0.0   0.1";
  ASSERT_NE(deck.find(last), std::string::npos);
  deck.replace(deck.find(last), last.size(), "0  6  -2   0.0    0. 0.0   0.1");
  const Model m = Model::from_text(deck);
  RockingOptions o;
  o.range = {0, 3000, 5};
  o.surface = std::array<double, 3>{0, 1, 1};
  o.absorption = false;
  const RockingCurve c = rocking_curve(m, o);
  ASSERT_FALSE(c.reflectivity.empty());
  EXPECT_LT(c.gamma0, 0.02);
  const auto top = std::max_element(c.reflectivity.begin(), c.reflectivity.end());
  EXPECT_GT(*top, 0.95);
  // The peak sits below the refraction shift of the 2N x 2N formula, which grazing incidence
  // makes too large.
  const double at = c.dtheta_urad[static_cast<std::size_t>(top - c.reflectivity.begin())];
  EXPECT_LT(at, c.refraction_shift_urad);
  EXPECT_GT(at, 0.5 * c.refraction_shift_urad);
}

TEST(GrazingPlate, ReportCountsTheStepsSolvedInThe4NForm) {
  const Model m = Model::from_deck(KORVA_SOURCE_DIR "/examples/si222ag2_noscan.inp");
  DynamicalOptions o;
  o.thickness_um = 20;
  o.threads = 2;
  const DynamicalResult r = dynamical_run(m, o);
  EXPECT_NE(r.report.find("Steps with a wave grazing the surface (solved in the 4N x 4N form): "), std::string::npos);
  EXPECT_EQ(r.report.find("Every step solved in the 4N x 4N form"), std::string::npos);
  o.four_n = true;
  EXPECT_NE(dynamical_run(m, o).report.find("Every step solved in the 4N x 4N form"), std::string::npos);
}

}  // namespace
}  // namespace korva::api
