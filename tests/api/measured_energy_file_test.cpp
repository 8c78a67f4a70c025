// Measured energy scans from SPEC and two-column files beside the calculated one: the energy
// column by name, keV or eV, a counter and a monitor, the fit as for two columns; refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "api/energy_scan.h"
#include "api/energy_scan_fit.h"
#include "api/measured_energy_file.h"
#include "api/model.h"

namespace korva::api {
namespace {

namespace fs = std::filesystem;

fs::path test_dir() {
  const char* base = std::getenv("KORVA_TEST_TMP");
  const fs::path dir = (base ? fs::path(base) : fs::temp_directory_path()) / "api_measured_energy_file";
  fs::create_directories(dir);
  return dir;
}

Model gaas_model() {
  const fs::path data = fs::path(KORVA_SOURCE_DIR) / "tests" / "api" / "data";
  CifOptions c;
  c.hkl = {2, 0, 0};
  char line[96];
  std::snprintf(line, sizeof line, "sync:%.9f:5.43:1,1,1:58.19", kev_to_angstrom(10.30));
  c.radiation = line;
  c.page_name = "scan.ps";
  c.threshold = 2.0;
  c.psi_from = -180;
  c.psi_to = 180;
  c.steps_per_degree = 50;
  return Model::from_text(deck_from_cif((data / "gaas.cif").string(), c).text, data.string());
}

EnergyScanOptions scan_options() {
  EnergyScanOptions o;
  o.psi = -31.06f;
  o.kev_from = 10.30;
  o.kev_to = 10.44;
  o.kev_step = 0.0005;
  o.threads = 3;
  return o;
}

constexpr double kScale = 2.5, kBackground = 3.0, kOffset = 0.0013;  // keV

// The measured points (keV, counts/s) made from the calculated scan, with noise.
struct Points {
  std::vector<double> kev, value, monitor;
};
Points measured_points(const EnergyScan& s) {
  Points p;
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0, 0.5);
  for (int i = 0; i <= 80; ++i) {
    const double e = 10.33 + 0.001 * i;
    p.kev.push_back(e);
    p.value.push_back(kScale * calculated_at(s, e - kOffset) + kBackground + noise(rng));
    p.monitor.push_back(1e5 * (1 - 0.002 * i));  // the beam falls during the scan
  }
  return p;
}

// A SPEC file: scan 1 a psi scan, scan 2 the energy scan with the columns named, in the unit
// and order asked for; the detector counts are the values times monitor / mean monitor.
std::string spec_file(const Points& p, const std::string& energy_label, double unit, bool descending) {
  double mean = 0;
  for (double m : p.monitor) mean += m / double(p.monitor.size());
  std::string text = "#F escan.spec\n#E 1704067200\n\n#S 1  ascan  Psi 0 1 2 1\n#L Psi  Detector\n0 5\n0.5 6\n1 7\n\n";
  text += "#S 2  Escan  10.33 10.41 80 1\n#L " + energy_label + "  Monitor  Seconds  Detector\n";
  char line[160];
  for (std::size_t k = 0; k < p.kev.size(); ++k) {
    const std::size_t i = descending ? p.kev.size() - 1 - k : k;
    std::snprintf(line, sizeof line, "%.6f %.0f 1 %.9g\n", p.kev[i] * unit, p.monitor[i], p.value[i] * p.monitor[i] / mean);
    text += line;
  }
  return text;
}

// SPEC files (the energy column by either name, keV or eV, either order, monitor-normalised)
// and two columns of the same points give one fit, which recovers scale, background, offset.
TEST(MeasuredEnergyFile, SpecScansFitAsTwoColumnsDo) {
  const Model model = gaas_model();
  const EnergyScan calculated = energy_scan(model, scan_options());
  ASSERT_TRUE(calculated.ok) << calculated.error;
  const Points p = measured_points(calculated);
  const fs::path columns = test_dir() / "escan.dat";
  {
    std::ofstream out(columns);
    for (std::size_t i = 0; i < p.kev.size(); ++i) out << p.kev[i] << " " << p.value[i] << "\n";
  }
  EnergyScanOptions o = scan_options();
  o.fit_offset = true;
  o.measured_path = columns.string();
  const EnergyScan two = energy_scan(model, o);
  ASSERT_TRUE(two.ok) << two.error;
  ASSERT_TRUE(two.measured);
  const MeasuredComparison& t = *two.measured;
  EXPECT_NEAR(t.scale, kScale, 4 * t.scale_sigma);
  EXPECT_NEAR(t.background, kBackground, 4 * t.background_sigma);
  EXPECT_NEAR(t.offset_kev, kOffset, 4 * t.offset_sigma_kev + 1e-5);
  struct Case {
    const char* label;
    double unit;
    bool descending;
  };
  for (const Case& c : {Case{"Energy", 1, false}, Case{"mono_energy", 1000, true}, Case{"ENERGY", 1000, false}}) {
    const fs::path spec = test_dir() / (std::string("escan_") + c.label + ".spec");
    std::ofstream(spec) << spec_file(p, c.label, c.unit, c.descending);
    o.measured_path = spec.string() + "#2,monitor=Monitor";
    const EnergyScan s = energy_scan(model, o);
    ASSERT_TRUE(s.ok) << c.label << ": " << s.error;
    const MeasuredComparison& m = *s.measured;
    EXPECT_EQ(m.points, t.points) << c.label;
    EXPECT_NEAR(m.scale, t.scale, 1e-3 * t.scale) << c.label;
    EXPECT_NEAR(m.background, t.background, 1e-3 * std::fabs(t.background) + 1e-3) << c.label;
    EXPECT_NEAR(m.offset_kev, t.offset_kev, 2e-6) << c.label;  // the 1 meV grid of the readers
  }
}

// What cannot be read is refused with the file, the column or scan and what was expected.
TEST(MeasuredEnergyFile, Refusals) {
  const Model model = gaas_model();
  const EnergyScan calculated = energy_scan(model, scan_options());
  ASSERT_TRUE(calculated.ok) << calculated.error;
  const Points p = measured_points(calculated);
  const fs::path spec = test_dir() / "refused.spec";
  std::ofstream(spec) << spec_file(p, "Emono", 1, false);
  const fs::path far = test_dir() / "far.spec";
  std::ofstream(far) << spec_file(Points{{7.1, 7.2, 7.3, 7.4, 7.5}, {1, 2, 3, 4, 5}, {1, 1, 1, 1, 1}}, "energy", 1, false);
  const fs::path columns = test_dir() / "refused.dat";
  std::ofstream(columns) << "10.33 1\n10.34 2\n10.35 3\n10.36 4\n";
  struct Case {
    std::string name;
    std::vector<std::string> named;  // in the message
  };
  const std::vector<Case> cases = {
      {spec.string() + "#2", {"refused.spec", "\"energy\"", "\"mono_energy\"", "axis="}},
      {spec.string() + "#2,axis=Psi", {"refused.spec", "Psi"}},
      {spec.string() + "#9,axis=Emono", {"refused.spec", "9"}},
      {spec.string() + "#2,axis=Emono,counter=Counts", {"refused.spec", "Counts"}},
      {far.string() + "#2", {"far.spec", "10.3 .. 10.44 keV"}},
      {columns.string() + "#2", {"refused.dat", "neither"}},
      {(test_dir() / "missing.spec").string() + "#2", {"missing.spec", "no such file"}},
  };
  for (const Case& c : cases) {
    std::string error;
    read_measured_energy_file(c.name, 10.30, 10.44, error);
    ASSERT_FALSE(error.empty()) << c.name;
    for (const std::string& n : c.named) EXPECT_NE(error.find(n), std::string::npos) << c.name << ": " << error;
  }
  std::string error;  // the column named with axis= is read
  const MeasuredEnergyScan m = read_measured_energy_file(spec.string() + "#2,axis=Emono", 10.30, 10.44, error);
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(m.kev.size(), p.kev.size());
}

}  // namespace
}  // namespace korva::api
