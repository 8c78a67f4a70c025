// The energy scan at one azimuth against single runs of the same crystal at every energy,
// beside and across an absorption edge; its crossings, files and refused requests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "api/energy_scan.h"
#include "api/energy_scan_fit.h"
#include "api/model.h"
#include "api/simulation.h"

namespace korva::api {
namespace {

namespace fs = std::filesystem;

fs::path data() { return fs::path(KORVA_SOURCE_DIR) / "tests" / "api" / "data"; }

fs::path test_dir() {
  const char* base = std::getenv("KORVA_TEST_TMP");
  const fs::path dir = (base ? fs::path(base) : fs::temp_directory_path()) / "api_energy_scan";
  fs::create_directories(dir);
  return dir;
}

// The CIF's reflection with synchrotron radiation at one energy (xraylib f', f'', absorption).
Model cif_model(const std::string& cif, std::array<int, 3> hkl, double kev, double threshold) {
  CifOptions c;
  c.hkl = hkl;
  char line[96];
  std::snprintf(line, sizeof line, "sync:%.9f:5.43:1,1,1:58.19", kev_to_angstrom(kev));
  c.radiation = line;
  c.page_name = "scan.ps";
  c.threshold = threshold;
  c.psi_from = -180;
  c.psi_to = 180;
  c.steps_per_degree = 50;
  return Model::from_text(deck_from_cif((data() / cif).string(), c).text, data().string());
}

// The .cal value of a single run at psi (a step of the deck's grid).
double single_run_at(const Model& model, double psi) {
  const Simulation s = simulate(model);
  EXPECT_EQ(s.status, Status::Finished) << s.message;
  for (std::size_t i = 0; i < s.psi.size(); ++i)
    if (std::fabs(s.psi[i] - psi) < 1e-4) return s.calculated[i];
  ADD_FAILURE() << "psi " << psi << " is not a step of the run";
  return 0;
}

struct EdgeCase {
  const char* name;
  const char* cif;
  std::array<int, 3> hkl;
  double psi;
  double from, to, step;  // keV
  double threshold;       // counts/s, the decks' listing threshold
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class EnergyScanEqualsRuns : public ::testing::TestWithParam<EdgeCase> {};

// At every energy of the scan (below, at and above the edge) the scan's intensity is the .cal
// value of a single run of the deck at that energy, to float precision of the summed profiles.
TEST_P(EnergyScanEqualsRuns, AtEveryEnergy) {
  const EdgeCase& c = GetParam();
  EnergyScanOptions o;
  o.psi = static_cast<float>(c.psi);
  o.kev_from = c.from;
  o.kev_to = c.to;
  o.kev_step = c.step;
  o.threads = 3;
  const EnergyScan s = energy_scan(cif_model(c.cif, c.hkl, c.from, c.threshold), o);
  ASSERT_TRUE(s.ok) << s.error;
  ASSERT_EQ(s.kev.size(), s.intensity.size());
  ASSERT_GE(s.kev.size(), 5u);
  double lo = 1e30, hi = 0;
  for (std::size_t i = 0; i < s.kev.size(); ++i) {
    ASSERT_TRUE(s.reachable[i]);
    const double run = single_run_at(cif_model(c.cif, c.hkl, s.kev[i], c.threshold), c.psi);
    EXPECT_NEAR(s.intensity[i], run, 2e-4 * std::fabs(run) + 1e-3) << c.name << " at " << s.kev[i] << " keV";
    lo = std::min(lo, run);
    hi = std::max(hi, run);
  }
  double events = 0;
  for (std::size_t i = 0; i < s.kev.size(); ++i) events = std::max(events, double(std::fabs(s.intensity[i] - s.primary_intensity[i]) / s.primary_intensity[i]));
  EXPECT_GT(events, 0.01) << "the events at psi change the intensity by more than 1 %";
  // A whole turn more is the same azimuth.
  o.psi += 360;
  const EnergyScan turned = energy_scan(cif_model(c.cif, c.hkl, c.from, c.threshold), o);
  ASSERT_TRUE(turned.ok) << turned.error;
  for (std::size_t i = 0; i < s.kev.size(); ++i) EXPECT_NEAR(turned.intensity[i], s.intensity[i], 1e-4 * s.intensity[i]);
  // The edge is in the range and moves the intensity: the comparison is not of constants.
  EXPECT_FALSE(s.edges.empty());
  EXPECT_GT(hi, 1.05 * lo);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, EnergyScanEqualsRuns,
    ::testing::Values(EdgeCase{"hematite_006_Fe_K", "hematite.cif", {0, 0, 6}, 17.3, 7.08, 7.14, 0.005, 1.0},
                      EdgeCase{"gaas_200_Ga_K", "gaas.cif", {2, 0, 0}, -31.06, 10.34, 10.40, 0.006, 2.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Every crossing is an event of a single run at its energy, of the same secondary and
// direction, at the scan's psi within what the event moves in half an energy step.
TEST(EnergyScan, CrossingsAreEventsOfSingleRunsAtThePsi) {
  EnergyScanOptions o;
  o.psi = 17.3f;
  o.kev_from = 7.0;
  o.kev_to = 7.3;
  o.kev_step = 0.01;
  o.threshold = 5.0f;
  const EnergyScan s = energy_scan(cif_model("hematite.cif", {0, 0, 6}, 7.0, 1.0), o);
  ASSERT_TRUE(s.ok) << s.error;
  ASSERT_GE(s.crossings.size(), 2u);
  for (const ScanCrossing& x : s.crossings) {
    EXPECT_GE(x.strength, 5.0f);
    const Simulation run = simulate(cif_model("hematite.cif", {0, 0, 6}, x.kev, 1.0));
    double nearest = 1e9;
    for (const Event& e : run.events)
      if (e.secondary == std::array<int, 3>{x.h, x.k, x.l} && e.direction == x.direction)
        nearest = std::min(nearest, std::fabs(e.psi - o.psi));
    EXPECT_LT(nearest, 0.05 * std::fabs(x.dpsi_dkev) * o.kev_step + 2e-3)
        << x.h << " " << x.k << " " << x.l << " at " << x.kev << " keV";
  }
}

// The CSV has a row per energy with the named columns; the page is PostScript; a file that
// cannot be written, a psi or range that cannot be used are refused with the value named.
TEST(EnergyScan, FilesAndRefusals) {
  const Model m = cif_model("gaas.cif", {2, 0, 0}, 10.3, 2.0);
  EnergyScanOptions o;
  o.psi = 10;
  o.kev_from = 10.3;
  o.kev_to = 10.4;
  o.kev_step = 0.02;
  o.csv_path = (test_dir() / "scan.csv").string();
  o.page_path = (test_dir() / "scan.ps").string();
  o.convert_page = false;
  const EnergyScan s = energy_scan(m, o);
  ASSERT_TRUE(s.ok) << s.error;
  std::ifstream csv(o.csv_path);
  std::string header, row;
  std::getline(csv, header);
  EXPECT_EQ(header.rfind("energy_kev,intensity_cps,", 0), 0u) << header;
  int rows = 0;
  while (std::getline(csv, row)) ++rows;
  EXPECT_EQ(rows, 6);
  std::ifstream page(o.page_path);
  std::string first;
  std::getline(page, first);
  EXPECT_EQ(first.rfind("%!PS", 0), 0u);

  EnergyScanOptions bad = o;
  bad.csv_path = (test_dir() / "no_such_folder" / "scan.csv").string();
  bad.page_path.clear();
  EnergyScan r = energy_scan(m, bad);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("no_such_folder"), std::string::npos) << r.error;
  bad = o;
  bad.psi = std::nanf("");
  r = energy_scan(m, bad);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("psi"), std::string::npos) << r.error;
  bad = o;
  bad.kev_to = 10.0;
  r = energy_scan(m, bad);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("energy"), std::string::npos) << r.error;
}

// A measured scan made from the calculated one (scale, background, energy offset, noise) and
// written to a file in eV gives the three values back within their uncertainties.
TEST(EnergyScanFit, RecoversScaleBackgroundAndOffset) {
  EnergyScanOptions o;
  o.psi = -31.06f;
  o.kev_from = 10.30;
  o.kev_to = 10.44;
  o.kev_step = 0.0005;
  const EnergyScan s = energy_scan(cif_model("gaas.cif", {2, 0, 0}, 10.30, 2.0), o);
  ASSERT_TRUE(s.ok) << s.error;
  const double scale = 2.5, background = 3.0, offset = 0.0013;
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0, 0.5);
  const fs::path file = test_dir() / "measured_escan.dat";
  {
    std::ofstream out(file);
    out << "# energy_ev intensity\n";
    for (double e = 10.33; e <= 10.41; e += 0.001)
      out << e * 1000 << " " << scale * calculated_at(s, e - offset) + background + noise(rng) << "\n";
  }
  std::string error;
  const MeasuredEnergyScan m = read_measured_energy_scan(file.string(), error);
  ASSERT_TRUE(error.empty()) << error;
  const EnergyScanFit f = fit_energy_scan(s, m);
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_NEAR(f.scale, scale, 4 * f.scale_sigma);
  EXPECT_NEAR(f.background, background, 4 * f.background_sigma);
  EXPECT_NEAR(f.offset_kev, offset, 4 * f.offset_sigma_kev + 1e-5);
  EXPECT_LT(f.offset_sigma_kev, 2e-4);
  EXPECT_NEAR(f.reduced_chi2, 0.25, 0.1);  // the noise's variance
  // Refused: a file with a bad line, energies out of order.
  const fs::path bad = test_dir() / "bad_escan.dat";
  std::ofstream(bad) << "10.3 5\n10.2 6\n";
  read_measured_energy_scan(bad.string(), error);
  EXPECT_NE(error.find("bad_escan.dat, line 2"), std::string::npos) << error;
}

}  // namespace
}  // namespace korva::api
