// The dynamical model's psi in the run's azimuth frame: its peaks sit where the mosaic model lists the events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "api/dynamical_run.h"
#include "api/model.h"
#include "api/simulation.h"

namespace korva::api {
namespace {

// The Si 2 2 2 deck (no measured scan) over 0 .. 90 degrees, item 10 with `words` after its values.
// The primary is forbidden: every peak of its reflectivity is an event.
Model si222(const std::string& words) {
  std::ifstream f(std::string(KORVA_SOURCE_DIR) + "/examples/si222ag2_noscan.inp");
  std::string line, text;
  while (std::getline(f, line)) {
    if (line.rfind("176. 179.", 0) == 0) line = "0. 90. 50. 8  1. 0.";
    if (line.rfind("2  2  2   1.5", 0) == 0) line += " " + words;
    text += line + "\n";
  }
  return Model::read_text(text, KORVA_SOURCE_DIR "/examples");
}

// Psi of the `count` highest local maxima of the primary's reflectivity, in ascending psi.
// (Weak maxima are left out: the mosaic model does not list the weakest events.)
std::vector<double> peaks(const DynamicalResult& r, std::size_t count) {
  std::vector<std::pair<double, double>> found;  // reflectivity, psi
  for (std::size_t i = 1; i + 1 < r.psi.size(); ++i)
    if (r.reflectivity[i] >= r.reflectivity[i - 1] && r.reflectivity[i] > r.reflectivity[i + 1])
      found.push_back({r.reflectivity[i], r.psi[i]});
  std::sort(found.rbegin(), found.rend());
  found.resize(std::min(found.size(), count));
  std::vector<double> out;
  for (const auto& f : found) out.push_back(f.second);
  std::sort(out.begin(), out.end());
  return out;
}

double nearest_event(const Simulation& s, double psi) {
  double best = 1e9;
  for (const Event& e : s.events)
    if (e.wavelength_pass == 1) best = std::min(best, std::fabs(std::remainder(e.psi - psi, 360.0)));
  return best;
}

TEST(DynamicalAzimuth, PeaksSitAtTheMosaicEventsInTheChosenFrame) {
  DynamicalOptions o;
  o.thickness_um = 50;
  o.threads = 2;
  std::vector<double> built_in;
  for (const std::string words : {"", "reference=1/0/0 psi-sense=-1", "reference=0/1/-1 psi-sense=-1 psi-offset=7.5"}) {
    SCOPED_TRACE(words);
    const Model m = si222(words);
    ASSERT_TRUE(m.ok()) << m.problem();
    SimulateOptions so;
    so.threads = 2;
    const Simulation mosaic = simulate(m, so);
    ASSERT_EQ(mosaic.status, Status::Finished) << mosaic.message;
    const DynamicalResult dyn = dynamical_run(m, o);
    const std::vector<double> found = peaks(dyn, 12);
    ASSERT_EQ(found.size(), 12u);
    // The steps are 0.02 degrees apart.
    for (double psi : found) EXPECT_LT(nearest_event(mosaic, psi), 0.03) << "a peak at psi " << psi;
    if (words.empty()) {
      built_in = found;
    } else {
      EXPECT_NE(found, built_in);  // the frame does move the peaks
      EXPECT_NE(dyn.report.find("psi: reference"), std::string::npos) << dyn.report;
    }
  }
}

}  // namespace
}  // namespace korva::api
