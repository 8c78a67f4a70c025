// The dynamical model's fit: a synthetic scan with counting noise gives back its thickness and psi0.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "api/dynamical_fit.h"
#include "api/dynamical_run.h"
#include "api/model.h"

namespace korva::api {
namespace {

// The Si 2 2 2 deck about its strongest event (178.157 degrees), 1000 steps per degree.
Model si222_event() {
  std::ifstream f(std::string(KORVA_SOURCE_DIR) + "/examples/si222ag2_noscan.inp");
  std::string line, text;
  while (std::getline(f, line)) {
    // At 1000 steps per degree the 0.3 degree range has steps 0.001 degrees apart, fine enough to
    // resolve the divergence of 0.006 used below.
    if (line.rfind("176. 179.", 0) == 0) line = "178.0 178.3 1000. 8  1. 0.";
    text += line + "\n";
  }
  return Model::read_text(text, KORVA_SOURCE_DIR "/examples");
}

// The values the synthetic scan is made with and the fit must find again. The psi0 of 0.0123 is
// 12.3 steps of the scan, so it does not fall on a whole step.
struct Truth {
  double thickness = 20, psi0 = 0.0123, scale = 4e4, background = 25, divergence = 0.006;
};

// The synthetic measured scan: the fit's curve with Gaussian noise of the counting variance.
std::vector<double> synthetic(const Model& m, const Truth& t, std::vector<double>& psi) {
  // Returns the measured values and fills psi with their positions, both taken from one dynamical
  // run at the true thickness.
  DynamicalOptions o;
  o.thickness_um = t.thickness;
  const DynamicalResult r = dynamical_run(m, o);
  psi = r.psi;
  std::vector<double> y = dynamical_fit_curve(r.psi, r.reflectivity, t.psi0, t.scale, t.background, t.divergence, r.psi);
  // The fixed seed makes the engine give the same numbers on every run, so the outcome does not
  // vary from run to run.
  std::mt19937 random(12345);
  // The standard deviation is the root of the value, as for counts: a point at the background of
  // 25 gets a deviation of 5.
  for (double& v : y) v += std::sqrt(v) * std::normal_distribution<double>(0, 1)(random);
  return y;
}

TEST(DynamicalFit, RecoversThicknessAndPsi0FromANoisyScan) {
  const Model m = si222_event();
  ASSERT_TRUE(m.ok()) << m.problem();
  const Truth truth;
  DynamicalFitOptions o;
  o.measured_values = synthetic(m, truth, o.measured_psi);
  o.free = {"thickness", "psi0", "scale", "background", "divergence"};
  // The starting values are deliberately off, 8 against 20 for the thickness and 0.003 against
  // 0.006 for the divergence, so the fit has to move to pass.
  o.thickness = 8;
  o.divergence = 0.003;
  const DynamicalFitResult r = dynamical_fit(m, o);
  ASSERT_TRUE(r.ok) << r.message << "\n" << r.report;
  const FitParameter* t = r.parameter("thickness");
  const FitParameter* p = r.parameter("psi0");
  ASSERT_TRUE(t && p);
  EXPECT_NEAR(t->value, truth.thickness, 0.1 * truth.thickness) << r.report;
  // The tolerance is one step of the scan.
  EXPECT_NEAR(p->value, truth.psi0, 0.001) << r.report;
  EXPECT_NEAR(r.parameter("divergence")->value, truth.divergence, 0.002) << r.report;
  EXPECT_GT(t->uncertainty, 0);
  // Ties the error to the uncertainty the fit itself reports: with an uncertainty of 0.1 the
  // thickness may be off by 1.0 at most.
  EXPECT_LT(std::fabs(t->value - truth.thickness), 5 * t->uncertainty + 0.5) << r.report;
  // The noise has the counting variance, so a good fit weighted by that variance leaves a reduced
  // chi-square near 1.
  EXPECT_NEAR(r.reduced_chi2, 1.0, 0.3) << r.report;
  EXPECT_EQ(r.fitted.size(), r.psi.size());
}

TEST(DynamicalFit, RefusesWhatItCannotFit) {
  const Model m = si222_event();
  // The first three cases give no scan either, yet expect a message about the option itself, so
  // the options must be checked before the scan is looked for. The empty options reach that later
  // message because this deck has no measured scan.
  const struct {
    DynamicalFitOptions o;
    const char* says;
  } cases[] = {
      {[] { DynamicalFitOptions o; o.free = {"eta"}; return o; }(), "not one of thickness"},
      {[] { DynamicalFitOptions o; o.free = {"psi0", "psi0"}; return o; }(), "given twice"},
      {[] { DynamicalFitOptions o; o.thickness = -1; return o; }(), "starting thickness"},
      {[] { DynamicalFitOptions o; o.measured_psi = {1, 2}; o.measured_values = {1}; return o; }(), "differ in number"},
      {[] { DynamicalFitOptions o; o.range = std::array<double, 2>{2, 1}; return o; }(), "psi range"},
      {DynamicalFitOptions{}, "names no measured scan"},
      {[] { DynamicalFitOptions o; o.measured_psi = {178.1, 178.2}; o.measured_values = {1, 2}; return o; }(),
       "2 measured values for 4 free parameters"},
      {[] {
         DynamicalFitOptions o;
         // Fifty points are more than enough for the free parameters, so the refusal comes from
         // the values being all equal and not from their number.
         for (int i = 0; i < 50; ++i) o.measured_psi.push_back(178.0 + 0.001 * i);
         o.measured_values.assign(50, 0.0);
         return o;
       }(),
       "the measured scan is flat (every value 0 counts/s)"},
  };
  for (const auto& c : cases) {
    // A refusal comes back as a result with ok false and a message, not as an exception.
    const DynamicalFitResult r = dynamical_fit(m, c.o);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
  }
}

}  // namespace
}  // namespace korva::api
