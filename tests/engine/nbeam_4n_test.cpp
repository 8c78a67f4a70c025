// The 4N x 4N form of the plate: Fresnel reflection of a single grazing wave, energy conservation
// with grazing waves, grazing-incidence diffraction, and agreement with the 2N x 2N form where no
// wave grazes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>

#include "deck_fixture.h"
#include "engine/dynamical_scan.h"
#include "engine/nbeam_solver.h"
#include "engine/two_beam.h"

namespace korva {
namespace {

using Complex = std::complex<double>;

constexpr double kLambda = 1.540559;      // Angstrom
constexpr double kChi0 = -1.5158e-5;      // silicon at 8 keV without absorption
constexpr double kChiH = -9.1e-6;         // a 2 2 0-like coupling, real (centrosymmetric, no absorption)

// One wave entering at glancing angle alpha (radians) through the surface z = 0.
NBeamProblem single_wave(double alpha, Complex chi0, double thickness) {
  NBeamProblem p;
  p.k = 1 / kLambda;
  p.k0 = {0, p.k * std::cos(alpha), p.k * std::sin(alpha)};
  p.normal = {0, 0, 1};
  p.sigma_axis = {1, 0, 0};
  p.g = {Vec3{0, 0, 0}};
  p.chi = {chi0};
  p.thickness = thickness;
  return p;
}

// Grazing-incidence diffraction: h = 2 2 0 of silicon lies in the surface, the incident wave
// meets the surface at alpha and the h planes at the Bragg angle plus dtheta (radians, in the
// surface plane).
NBeamProblem grazing_incidence(double alpha, double dtheta, double thickness) {
  NBeamProblem p;
  p.k = 1 / kLambda;
  const double h = std::sqrt(8.0) / 5.4309;
  const double kt = p.k * std::cos(alpha);
  const double theta = std::asin(h / (2 * kt)) + dtheta;
  p.k0 = {-kt * std::sin(theta), kt * std::cos(theta), p.k * std::sin(alpha)};
  p.normal = {0, 0, 1};
  p.g = {Vec3{0, 0, 0}, Vec3{h, 0, 0}};
  p.sigma_axis = {0, 0, 1};  // normal of the scattering plane: the surface normal
  p.chi = {kChi0, kChiH, kChiH, kChi0};
  p.thickness = thickness;
  return p;
}

double total(const NBeamSolution& s) {
  double sum = 0;
  for (double v : s.power) sum += v;
  return sum;
}

TEST(NBeam4N, ReflectsASingleWaveAsFresnelSays) {
  const double critical = std::sqrt(-kChi0);
  for (double ratio : {0.3, 0.9, 1.1, 2.0, 5.0}) {
    const double alpha = ratio * critical;
    const NBeamSolution s = solve_nbeam(single_wave(alpha, kChi0, kSemiInfinite));
    ASSERT_TRUE(s.ok()) << ratio;
    EXPECT_TRUE(s.four_n);
    const double g = std::sin(alpha);
    const Complex root = std::sqrt(Complex(g * g + kChi0, 0));
    const double fresnel = std::norm((g - root) / (g + root));
    EXPECT_NEAR(s.reflected[0], fresnel, 1e-9) << ratio;
    if (ratio < 1) {
      EXPECT_NEAR(s.reflected[0], 1.0, 1e-9);
    }
    // A finite plate without absorption: what is not reflected is transmitted.
    for (double t : {1e3, 1e5}) {
      const NBeamSolution f = solve_nbeam(single_wave(alpha, kChi0, t));
      ASSERT_TRUE(f.ok());
      EXPECT_NEAR(f.reflected[0] + f.transmitted[0], 1.0, 1e-9) << ratio << " " << t;
    }
  }
}

TEST(NBeam4N, ConservesEnergyInGrazingIncidenceDiffraction) {
  const double critical = std::sqrt(-kChi0);
  for (double ratio : {0.5, 1.0, 3.0})
    for (double t : {1e4, 1e6})
      for (const std::array<Complex, 2>& pol : {std::array<Complex, 2>{1.0, 0.0}, std::array<Complex, 2>{0.0, 1.0}}) {
        double peak = 0;
        for (double d = -60e-6; d <= 60e-6; d += 2e-6) {
          NBeamProblem p = grazing_incidence(ratio * critical, d, t);
          p.incident = pol;
          const NBeamSolution s = solve_nbeam(p);
          ASSERT_TRUE(s.ok()) << ratio << " " << t << " " << d;
          ASSERT_TRUE(s.four_n);
          ASSERT_NEAR(total(s), 1.0, 1e-9) << ratio << " " << t << " " << d;
          peak = std::max(peak, s.power[1]);
        }
        EXPECT_GT(peak, 0.2) << ratio << " " << t;  // the diffracted wave does take power
      }
}

TEST(NBeam4N, ThickGrazingIncidenceReflectsEverythingBelowTheCriticalAngle) {
  // Semi-infinite, no absorption, incident and diffracted wave both below the critical angle:
  // nothing propagates into the crystal, so all power leaves through the surface.
  const double alpha = 0.3 * std::sqrt(-kChi0);
  for (double d : {-2e-6, 0.0, 2e-6}) {
    const NBeamSolution s = solve_nbeam(grazing_incidence(alpha, d, kSemiInfinite));
    ASSERT_TRUE(s.ok()) << d;
    EXPECT_NEAR(s.reflected[0] + s.reflected[1], 1.0, 1e-9) << d;
  }
}

TEST(NBeam4N, EqualsThe2NFormWhereNoWaveGrazes) {
  // Grazing-incidence geometry opened up until no wave grazes, finite and thick, sigma and pi,
  // with absorption. The two forms differ by the second-order terms the 2N x 2N form drops: the
  // q^2 beside 2 gamma q, the exit waves' direction cosine sqrt(gamma^2 + beta) beside gamma and
  // the surfaces' specular reflection, all of relative size about (|chi_0| + |beta|) / gamma^2.
  for (double alpha : {0.05, 0.2, 0.6}) {
    double largest = 0, size = 0;
    for (double t : {1e4, kSemiInfinite})
      for (int pol = 0; pol < 2; ++pol)
        for (double d = -80e-6; d <= 80e-6; d += 4e-6) {
          NBeamProblem p = grazing_incidence(alpha, d, t);
          p.chi = {Complex(kChi0, 3.6e-7), Complex(kChiH, 3.4e-7), Complex(kChiH, 3.4e-7), Complex(kChi0, 3.6e-7)};
          p.incident = pol == 0 ? std::array<Complex, 2>{1.0, 0.0} : std::array<Complex, 2>{0.0, 1.0};
          const NBeamSolution two = solve_nbeam(p);
          p.form = NBeamForm::four_n;
          const NBeamSolution four = solve_nbeam(p);
          ASSERT_TRUE(two.ok() && four.ok()) << alpha << " " << t << " " << d;
          ASSERT_FALSE(two.four_n);
          ASSERT_TRUE(four.four_n);
          const double beta = std::fabs(-(2 * (p.k0[0] * p.g[1][0]) + p.g[1][0] * p.g[1][0]) / (p.k * p.k));
          size = std::max(size, (std::fabs(kChi0) + beta) / (four.gamma[1] * four.gamma[1]));
          for (std::size_t i = 0; i < 2; ++i) largest = std::max(largest, std::fabs(four.power[i] - two.power[i]));
        }
    std::printf("alpha %.2f: largest |P4N - P2N| %.3g, (|chi0| + |beta|) / gamma^2 %.3g\n", alpha, largest, size);
    EXPECT_LT(largest, size) << alpha;
  }
}

TEST(NBeam4N, GrazingIncidenceCurveTendsToThe2NCurveAwayFromGrazing) {
  // The diffracted power of the 4N form at a glancing angle alpha against the 2N form at the same
  // alpha: the two part at grazing and meet as alpha grows, as 1 / alpha^2.
  auto difference = [](double alpha) {
    double worst = 0;
    for (double d = -60e-6; d <= 60e-6; d += 2e-6) {
      NBeamProblem p = grazing_incidence(alpha, d, kSemiInfinite);
      p.chi = {Complex(kChi0, 3.6e-7), Complex(kChiH, 3.4e-7), Complex(kChiH, 3.4e-7), Complex(kChi0, 3.6e-7)};
      p.form = NBeamForm::four_n;
      const double four = solve_nbeam(p).power[1];
      p.form = NBeamForm::automatic;
      const NBeamSolution two = solve_nbeam(p);
      const double two_n = two.four_n ? 0.0 : two.power[1];
      worst = std::max(worst, std::fabs(four - two_n));
    }
    return worst;
  };
  const double near = difference(0.05), mid = difference(0.2), far = difference(0.8);
  std::printf("largest |P4N - P2N| of the diffracted wave: %.3g (alpha 0.05), %.3g (0.2), %.3g (0.8)\n", near, mid, far);
  EXPECT_GT(near, 4 * mid);
  EXPECT_GT(mid, 4 * far);
}

TEST(NBeam4N, SymmetricBraggCurveOfBothFormsAgrees) {
  // Si 0 0 4 at Cu K-alpha1, thick, with absorption: no wave grazes (gamma = 0.57); the forms
  // agree to the second-order terms, of relative size (|chi_0| + |beta_h|) / gamma^2.
  NBeamProblem p;
  p.k = 1 / kLambda;
  const double h = 4 / 5.4309;
  const double theta = std::asin(h * kLambda / 2);
  p.normal = {0, 0, 1};
  p.sigma_axis = {1, 0, 0};
  p.g = {Vec3{0, 0, 0}, Vec3{0, 0, -h}};
  p.chi = {Complex(kChi0, 3.575e-7), Complex(-7.7541e-6, 3.3573e-7), Complex(-7.7541e-6, 3.3573e-7),
           Complex(kChi0, 3.575e-7)};
  double largest = 0, largest_size = 0;
  for (double d = -40e-6; d <= 80e-6; d += 1e-6) {
    p.k0 = {0, p.k * std::cos(theta + d), p.k * std::sin(theta + d)};
    p.form = NBeamForm::automatic;
    const double two = solve_nbeam(p).power[1];
    p.form = NBeamForm::four_n;
    const NBeamSolution four = solve_nbeam(p);
    ASSERT_TRUE(four.ok());
    const double beta = std::fabs(-(2 * p.k0[2] * p.g[1][2] + h * h) / (p.k * p.k));
    const double size = (std::fabs(kChi0) + beta) / (four.gamma[1] * four.gamma[1]);
    largest = std::max(largest, std::fabs(four.power[1] - two));
    largest_size = std::max(largest_size, size);
  }
  std::printf("Si 0 0 4: largest |R4N - R2N| %.3g, (|chi0| + |beta|) / gamma^2 %.3g\n", largest, largest_size);
  EXPECT_LT(largest, largest_size);
}

// GaAs 0 0 2 from its (0 0 1) surface at Cu K-alpha1: its 1 1 1 wave grazes the surface
// near its event.
std::string gaas002_deck() {
  std::string atoms;
  const char* fcc[4] = {"0.0 0.0 0.0", "0.0 0.5 0.5", "0.5 0.0 0.5", "0.5 0.5 0.0"};
  const char* shifted[4] = {"0.25 0.25 0.25", "0.25 0.75 0.75", "0.75 0.25 0.75", "0.75 0.75 0.25"};
  for (int i = 0; i < 4; ++i) atoms += std::string("   1  1. ") + fcc[i] + "\n0.004 0.004 0.004 0.0 0.0 0.0\n";
  for (int i = 0; i < 4; ++i) atoms += std::string("   2  1. ") + shifted[i] + "\n0.004 0.004 0.004 0.0 0.0 0.0\n";
  return "GaAs\ngaas.ps\n5.6533 5.6533 5.6533 90. 90. 90.\n1 1.540559 3.1356 1 1 1 58.19\n"
         "0.0024  0.0024  84.  84. 0.0\n0. 360. 10. 8  1. 0.\n1  8  2\nGa        0.0       0.0\n"
         "As        0.0       0.0\n" +
         atoms + "0 0 2   0.0    0. 0.0   0.1\n";
}

TEST(NBeam4N, ScanWithAGrazingSecondaryConservesEnergy) {
  const auto state = testing::set_up_deck(gaas002_deck(), {});
  ASSERT_TRUE(state);
  const RunState& d = state->d;
  Susceptibilities chi(d.cell, d.symmetry, d.atoms, d.tables, d.beam.alam1, {.absorption = false});
  DynamicalScanSetup s;
  s.plate.hkl = {0, 0, 2};
  s.plate.thickness = 10e4;
  s.frame = plate_azimuth_frame(chi, d.metric, d.primary);
  for (double p = -180; p <= 180; p += 0.02) s.psi_deg.push_back(p);
  s.max_beams = 6;
  for (WavePolarisation pol : {WavePolarisation::sigma, WavePolarisation::pi}) {
    s.plate.polarisation = pol;
    const DynamicalScan scan = dynamical_scan(chi, s);
    ASSERT_TRUE(scan.problem.empty()) << scan.problem;
    EXPECT_GT(scan.grazing_steps, 0);
    for (std::size_t i = 0; i < s.psi_deg.size(); ++i) {
      double sum = 0;
      for (std::size_t e = scan.powers.first[i]; e < scan.powers.first[i + 1]; ++e) sum += scan.powers.power[e];
      ASSERT_NEAR(sum, 1.0, 1e-9) << "psi " << s.psi_deg[i] << ", N " << scan.beam_count[i];
    }
  }
}

TEST(NBeam4N, RefusesAnIncidentWaveThatDoesNotEnter) {
  NBeamProblem p = single_wave(-0.01, kChi0, kSemiInfinite);
  EXPECT_EQ(solve_nbeam_4n(p).failure, NBeamFailure::bad_input);
  p = single_wave(0.01, Complex(NAN, 0), kSemiInfinite);
  EXPECT_EQ(solve_nbeam_4n(p).failure, NBeamFailure::bad_input);
}

}  // namespace
}  // namespace korva
