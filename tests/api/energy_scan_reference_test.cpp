// The energy scan with psi measured from a given reference, sense and offset against single
// runs of the same model at that psi, at every energy across an absorption edge.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "api/energy_scan.h"
#include "api/model.h"
#include "api/simulation.h"

namespace korva::api {
namespace {

namespace fs = std::filesystem;

fs::path data() { return fs::path(KORVA_SOURCE_DIR) / "tests" / "api" / "data"; }

Model cif_model(const std::string& cif, std::array<int, 3> hkl, double kev, double threshold) {
  CifOptions c;
  c.hkl = hkl;
  char line[96];
  std::snprintf(line, sizeof line, "sync:%.9f:5.43:1,1,1:58.19", kev_to_angstrom(kev));
  c.radiation = line;
  c.page_name = "scan.ps";
  c.threshold = threshold;  // counts/s of a listed event (the run lists at most 600 a pass)
  c.psi_from = -180;
  c.psi_to = 180;
  c.steps_per_degree = 50;
  return Model::from_text(deck_from_cif((data() / cif).string(), c).text, data().string());
}

double single_run_at(const Model& model, double psi) {
  const Simulation s = simulate(model);
  EXPECT_EQ(s.status, Status::Finished) << s.message;
  for (std::size_t i = 0; i < s.psi.size(); ++i)
    if (std::fabs(s.psi[i] - psi) < 1e-4) return s.calculated[i];
  ADD_FAILURE() << "psi " << psi << " is not a step of the run";
  return 0;
}

struct Case {
  const char* name;
  const char* cif;
  std::array<int, 3> hkl, reference;
  int sense;
  double offset, psi;     // degrees
  double from, to, step;  // keV
  double threshold;       // counts/s
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EnergyScanWithReference : public ::testing::TestWithParam<Case> {};

// The scan of the model with the reference equals single runs of that model at psi P at every
// energy, and differs from the scan with the deck's own azimuth (the reference moves the events).
TEST_P(EnergyScanWithReference, EqualsSingleRunsAtThePsi) {
  const Case& c = GetParam();
  const std::array<double, 3> n{double(c.reference[0]), double(c.reference[1]), double(c.reference[2])};
  auto at = [&](double kev) { return cif_model(c.cif, c.hkl, kev, c.threshold).with_azimuth(n, c.sense, c.offset); };
  EnergyScanOptions o;
  o.psi = static_cast<float>(c.psi);
  o.kev_from = c.from;
  o.kev_to = c.to;
  o.kev_step = c.step;
  o.threads = 3;
  const EnergyScan s = energy_scan(at(c.from), o);
  ASSERT_TRUE(s.ok) << s.error;
  ASSERT_GE(s.kev.size(), 5u);
  for (std::size_t i = 0; i < s.kev.size(); ++i) {
    const double run = single_run_at(at(s.kev[i]), c.psi);
    EXPECT_NEAR(s.intensity[i], run, 2e-4 * std::fabs(run) + 1e-3) << c.name << " at " << s.kev[i] << " keV";
  }
  const EnergyScan plain = energy_scan(cif_model(c.cif, c.hkl, c.from, c.threshold), o);
  ASSERT_TRUE(plain.ok) << plain.error;
  double apart = 0;
  for (std::size_t i = 0; i < s.kev.size(); ++i)
    apart = std::max(apart, double(std::fabs(s.intensity[i] - plain.intensity[i]) / plain.intensity[i]));
  EXPECT_GT(apart, 0.01) << "the reference moves the events that cross psi";
}

INSTANTIATE_TEST_SUITE_P(
    Edges, EnergyScanWithReference,
    ::testing::Values(Case{"hematite_006_ref_100", "hematite.cif", {0, 0, 6}, {1, 0, 0}, -1, 7.5, 17.3, 7.08, 7.14, 0.005, 1.0},
                      Case{"gaas_200_ref_011", "gaas.cif", {2, 0, 0}, {0, 1, 1}, 1, -12.0, -31.06, 10.34, 10.40, 0.006, 2.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korva::api
