// The 4N x 4N form of the plate: Fresnel reflection of a single grazing wave, energy conservation
// with grazing waves, grazing-incidence diffraction, and agreement with the 2N x 2N form where no
// wave grazes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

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
    if (ratio < 1) EXPECT_NEAR(s.reflected[0], 1.0, 1e-9);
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
        EXPECT_GT(peak, 0.5) << ratio << " " << t;  // the diffracted wave does take the power
      }
}

TEST(NBeam4N, ThickGrazingIncidenceReflectsEverythingBelowTheCriticalAngle) {
  // Semi-infinite, no absorption, incident and diffracted wave both below the critical angle:
  // nothing propagates into the crystal, so all power leaves through the surface.
  const double alpha = 0.3 * std::sqrt(-kChi0);
  for (double d : {-40e-6, 0.0, 40e-6}) {
    const NBeamSolution s = solve_nbeam(grazing_incidence(alpha, d, kSemiInfinite));
    ASSERT_TRUE(s.ok()) << d;
    EXPECT_NEAR(s.reflected[0] + s.reflected[1], 1.0, 1e-9) << d;
  }
}

TEST(NBeam4N, EqualsThe2NFormWhereNoWaveGrazes) {
  // Grazing-incidence geometry opened up until no wave grazes, and a symmetric Bragg case of a
  // finite and a thick plate, sigma and pi; with absorption.
  double largest = 0;
  for (double alpha : {0.05, 0.2, 0.6})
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
          for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(four.power[i], two.power[i], 1e-6) << alpha << " " << t << " " << d << " wave " << i;
            largest = std::max(largest, std::fabs(four.power[i] - two.power[i]));
          }
        }
  RecordProperty("largest_difference", std::to_string(largest));
}

TEST(NBeam4N, GrazingIncidenceCurveTendsToThe2NCurveAwayFromGrazing) {
  // The diffracted power of the 4N form at a glancing angle alpha against the 2N form at the same
  // alpha: the two part at grazing and meet as alpha grows.
  auto difference = [](double alpha) {
    double worst = 0;
    for (double d = -60e-6; d <= 60e-6; d += 2e-6) {
      NBeamProblem p = grazing_incidence(alpha, d, 1e5);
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
  const double near = difference(0.03), mid = difference(0.1), far = difference(0.5);
  EXPECT_GT(near, mid);
  EXPECT_GT(mid, far);
  EXPECT_LT(far, 1e-6);
}

TEST(NBeam4N, RockingCurveOfTheForcedFormMatchesTheDefaultForSymmetricBragg) {
  // Engine level: the two-beam problem of the plate solved both ways through the setup's option.
  NBeamProblem p;
  p.k = 1 / kLambda;
  const double h = 4 / 5.4309;
  const double theta = std::asin(h * kLambda / 2);
  p.normal = {0, 0, 1};
  p.sigma_axis = {1, 0, 0};
  p.g = {Vec3{0, 0, 0}, Vec3{0, 0, -h}};
  p.chi = {Complex(kChi0, 3.575e-7), Complex(-7.7541e-6, 3.3573e-7), Complex(-7.7541e-6, 3.3573e-7),
           Complex(kChi0, 3.575e-7)};
  for (double d = -40e-6; d <= 80e-6; d += 1e-6) {
    p.k0 = {0, p.k * std::cos(theta + d), p.k * std::sin(theta + d)};
    p.form = NBeamForm::automatic;
    const double two = solve_nbeam(p).power[1];
    p.form = NBeamForm::four_n;
    const NBeamSolution four = solve_nbeam(p);
    ASSERT_TRUE(four.ok());
    EXPECT_NEAR(four.power[1], two, 1e-6) << d;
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
