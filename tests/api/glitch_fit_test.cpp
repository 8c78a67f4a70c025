// The fit of crystal azimuths and the energy scale to glitches: synthetic dip lists with noise,
// missing and spurious dips, two crystals, an I0 spectrum, and the coverage of its uncertainties.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "api/glitch_fit.h"

namespace korva::api {
namespace {

namespace fs = std::filesystem;

fs::path test_dir() {
  const char* base = std::getenv("KORVA_TEST_TMP");
  const fs::path dir = (base ? fs::path(base) : fs::temp_directory_path()) / "api_glitch_fit";
  fs::create_directories(dir);
  return dir;
}

struct Truth {
  std::vector<double> phi;
  double scale;
  bool channel_cut = false;
};

// The true glitches between 5.5 and 11 keV.
std::vector<Glitch> truth_glitches(const Truth& t) {
  GlitchOptions o;
  o.azimuth = t.phi;
  o.scale = t.scale;
  o.channel_cut = t.channel_cut;
  o.kev_from = 5.5;
  o.kev_to = 11;
  o.kev_step = 0.01;
  const GlitchResult r = glitches(o);
  EXPECT_TRUE(r.ok) << r.error;
  return r.glitches;
}

// One dip per distinct line (lines within 0.1 eV are one dip), with Gaussian noise of sigma,
// a share of them left out and a few dips that are no glitch.
std::vector<Dip> synthetic_dips(const Truth& t, double sigma_ev, double missing, int spurious, std::mt19937& rng) {
  std::normal_distribution<double> noise(0, sigma_ev);
  std::uniform_real_distribution<double> u(0, 1), where(5.6, 10.9);
  std::vector<Dip> out;
  const GlitchLines lines = glitch_lines(truth_glitches(t), 0.1);
  for (double kev : lines.kev)
    if (u(rng) >= missing) out.push_back({kev + noise(rng) / 1000, sigma_ev, 0});
  for (int i = 0; i < spurious; ++i) out.push_back({where(rng), sigma_ev, 0});
  return out;
}

GlitchFitOptions start(const std::vector<double>& phi, double window = 1) {
  GlitchFitOptions o;
  o.setup.azimuth = phi;
  o.window_deg = window;
  return o;
}

// One crystal: the azimuth and scale come back within four of their uncertainties, with 30 %
// of the dips missing and three spurious ones left unassigned.
TEST(GlitchFit, OneCrystalWithNoiseMissingAndSpuriousDips) {
  std::mt19937 rng(7);
  const Truth t{{12.137}, 1.3e-4};
  const std::vector<Dip> dips = synthetic_dips(t, 0.05, 0.3, 3, rng);
  const GlitchFit f = fit_glitches(start({12.0}), dips);
  ASSERT_TRUE(f.ok) << f.error;
  ASSERT_EQ(f.names, (std::vector<std::string>{"azimuth1", "scale"}));
  EXPECT_NEAR(f.value[0], t.phi[0], 4 * f.sigma[0]);
  EXPECT_NEAR(f.value[1], t.scale, 4 * f.sigma[1]);
  EXPECT_LT(f.sigma[0], 2e-3);
  EXPECT_LT(f.sigma[1], 5e-6);
  EXPECT_GE(f.assigned, static_cast<int>(dips.size()) - 3 - 2);
  EXPECT_LT(f.reduced_chi2, 2.0);
  for (const DipAssignment& d : f.dips)
    if (d.assigned) {
      EXPECT_LT(std::fabs(d.residual_ev), 5 * 0.05);
    }
}

// Two crystals at different azimuths: both azimuths and the scale.
TEST(GlitchFit, TwoCrystals) {
  std::mt19937 rng(11);
  const Truth t{{12.08, 47.31}, -0.9e-4};
  const std::vector<Dip> dips = synthetic_dips(t, 0.05, 0.2, 0, rng);
  const GlitchFit f = fit_glitches(start({12.0, 47.5}, 0.5), dips);
  ASSERT_TRUE(f.ok) << f.error;
  ASSERT_EQ(f.value.size(), 3u);
  EXPECT_NEAR(f.value[0], t.phi[0], 4 * f.sigma[0]);
  EXPECT_NEAR(f.value[1], t.phi[1], 4 * f.sigma[1]);
  EXPECT_NEAR(f.value[2], t.scale, 4 * f.sigma[2]);
  bool both = false;
  for (const DipAssignment& d : f.dips) both = both || (d.assigned && d.crystal == 2);
  EXPECT_TRUE(both);
}

// The uncertainties cover: over many noisy lists about 68 % of the fits lie within one
// uncertainty of the truth, for the azimuth and for the scale.
TEST(GlitchFit, CoverageOfTheUncertainties) {
  std::mt19937 rng(2027);
  const Truth t{{21.7}, 0.6e-4};
  const int trials = 150;
  int phi_in = 0, scale_in = 0, ok = 0;
  for (int n = 0; n < trials; ++n) {
    const std::vector<Dip> dips = synthetic_dips(t, 0.1, 0.25, 0, rng);
    const GlitchFit f = fit_glitches(start({21.6}, 0.3), dips);
    if (!f.ok) continue;
    ++ok;
    phi_in += std::fabs(f.value[0] - t.phi[0]) <= f.sigma[0];
    scale_in += std::fabs(f.value[1] - t.scale) <= f.sigma[1];
  }
  ASSERT_EQ(ok, trials);
  // 68.3 % of 150 is 102, binomial sd 5.7: within three of them.
  EXPECT_NEAR(phi_in, 102, 18);
  EXPECT_NEAR(scale_in, 102, 18);
}

// The dips of an I0 spectrum (the predicted relative I0 with noise) give the azimuth and scale.
TEST(GlitchFit, DipsFoundInAnI0Spectrum) {
  GlitchOptions o;
  o.azimuth = {12.137};
  o.scale = 1.3e-4;
  o.kev_from = 6.0;
  o.kev_to = 10.0;
  o.kev_step = 0.0002;
  const GlitchResult truth = glitches(o);
  ASSERT_TRUE(truth.ok);
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0, 0.002);
  Spectrum s;
  s.kev = truth.kev;
  for (double v : truth.flux) s.i0.push_back(1e5 * v * (1 + noise(rng)));
  const std::vector<Dip> dips = find_dips(s);
  ASSERT_GE(dips.size(), 15u);
  GlitchFitOptions f0 = start({12.0});
  f0.sigma_given = false;
  const GlitchFit f = fit_glitches(f0, dips);
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_NEAR(f.value[0], 12.137, std::max(4 * f.sigma[0], 1e-3));
  EXPECT_NEAR(f.value[1], 1.3e-4, std::max(4 * f.sigma[1], 3e-6));
}

// Files: eV or keV, an uncertainty or the default; a bad line is named with its number.
TEST(GlitchFit, DipListFiles) {
  const fs::path good = test_dir() / "dips.txt";
  std::ofstream(good) << "# dips\n5732.6 0.05\n\n8.30994\n";
  std::string error;
  const std::vector<Dip> d = read_dip_list(good.string(), 0.2, error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(d.size(), 2u);
  EXPECT_DOUBLE_EQ(d[0].kev, 5.7326);
  EXPECT_DOUBLE_EQ(d[0].sigma_ev, 0.05);
  EXPECT_DOUBLE_EQ(d[1].sigma_ev, 0.2);
  EXPECT_EQ(d[1].line, 4);
  const fs::path bad = test_dir() / "bad.txt";
  std::ofstream(bad) << "5732.6\n700 0.1\n";
  read_dip_list(bad.string(), 0.2, error);
  EXPECT_NE(error.find("bad.txt, line 2"), std::string::npos) << error;
  const fs::path words = test_dir() / "words.txt";
  std::ofstream(words) << "energy sigma\n";
  read_dip_list(words.string(), 0.2, error);
  EXPECT_NE(error.find("line 1"), std::string::npos) << error;
  const GlitchFit none = fit_glitches(start({0.0}), {});
  EXPECT_FALSE(none.ok);
}

}  // namespace
}  // namespace korva::api
