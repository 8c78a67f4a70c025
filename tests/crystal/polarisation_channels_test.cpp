// Polarisation channels: the worked silicon 0 0 4 / 1 1 3 case of the reference notes, the
// engine's frame against the basis-free form, and the sums a beam of today's kinds sees.
#include "crystal/polarisation_channels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korva {
namespace {

constexpr double kDeg = 3.141592653589793 / 180;

// Si, a = 5.4309 A, 8.048 keV, h = 0 0 4, g = 1 1 3 at psi = 38.0047 deg (reference 1 0 0).
struct WorkedCase {
  Vector3 k0, kg, kh;
  double theta_p = 0;  // Bragg angle of 0 0 4, radians
};
WorkedCase worked_case() {
  const double a = 5.4309, K = 8.048 / 12.398419843320026, psi = 38.0047 * kDeg;
  const double th = std::asin((4 / a) / (2 * K));
  WorkedCase w;
  w.theta_p = th;
  // k0 = K (-sin th h^ + cos th (cos psi e1 - sin psi e2)), h^ = z, e1 = x, e2 = y.
  w.k0 = {K * std::cos(th) * std::cos(psi), -K * std::cos(th) * std::sin(psi), -K * std::sin(th)};
  w.kg = {w.k0[0] + 1 / a, w.k0[1] + 1 / a, w.k0[2] + 3 / a};
  w.kh = {w.k0[0], w.k0[1], w.k0[2] + 4 / a};
  return w;
}

TEST(PolarisationChannels, WorkedCaseMatrixAndChannels) {
  const WorkedCase w = worked_case();
  const TransferMatrix m = detour_matrix(w.k0, w.kg, w.kh);
  EXPECT_NEAR(m.ss, 0.84145, 2e-5);
  EXPECT_NEAR(m.sp, -0.29007, 2e-5);
  EXPECT_NEAR(m.ps, 0.10405, 2e-5);
  EXPECT_NEAR(m.pp, 0.54664, 2e-5);
  const ChannelGains g = channel_gains(m);
  const ChannelGains expected = {0.70805, 0.01083, 0.08414, 0.29881};
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(g[c], expected[c], 2e-5) << "channel " << c;
}

// The notes' table: incident state -> total, and through an analyser at Bragg angle 45 deg with
// eta = 0, 45, 90 degrees.
TEST(PolarisationChannels, WorkedCaseIncidentStatesAndAnalyser) {
  struct Row {
    const char* name;
    Stokes s;
    double total, eta0, eta45, eta90;
  };
  const Row rows[] = {
      {"sigma", {1, 0, 0}, 0.7189, 0.7080, 0.4470, 0.0108},
      {"pi", {-1, 0, 0}, 0.3830, 0.0841, 0.0329, 0.2988},
      {"unpolarised", {0, 0, 0}, 0.5509, 0.3961, 0.2400, 0.1548},
      {"linear 45", {0, 1, 0}, 0.3637, 0.1520, 0.3612, 0.2117},
      {"circular", {0, 0, 1}, 0.5509, 0.3961, 0.2400, 0.1548},
      {"P1 0.95", {0.95, 0, 0}, 0.7105, 0.6924, 0.4366, 0.0180},
  };
  const WorkedCase w = worked_case();
  const TransferMatrix m = detour_matrix(w.k0, w.kg, w.kh);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PolarisationSetup s{r.s, std::nullopt, std::nullopt};
    EXPECT_NEAR(detected_intensity(m, s), r.total, 6e-5);
    const double etas[] = {0, 45, 90}, values[] = {r.eta0, r.eta45, r.eta90};
    for (int i = 0; i < 3; ++i) {
      s.analyser = Analyser{etas[i], 45};
      EXPECT_NEAR(detected_intensity(m, s), values[i], 6e-5) << "eta " << etas[i];
    }
  }
}

// A channel of the set-up is its incident weight times that channel's gain; the four add up to
// the set-up's total when there is no P2.
TEST(PolarisationChannels, ChannelsAddUpToTheTotal) {
  const WorkedCase w = worked_case();
  const TransferMatrix m = detour_matrix(w.k0, w.kg, w.kh);
  const ChannelGains g = channel_gains(m);
  for (double P1 : {-1.0, -0.3, 0.0, 0.95, 1.0}) {
    PolarisationSetup s{{P1, 0, 0.2}, std::nullopt, std::nullopt};
    double sum = 0;
    for (int c = 0; c < 4; ++c) {
      s.channel = static_cast<Channel>(c);
      const double v = detected_intensity(m, s);
      const double weight = c < 2 ? (1 + P1) / 2 : (1 - P1) / 2;
      EXPECT_NEAR(v, weight * g[c], 1e-12);
      sum += v;
    }
    s.channel.reset();
    EXPECT_NEAR(sum, detected_intensity(m, s), 1e-12) << "P1 " << P1;
  }
}

// The two-beam path keeps the polarisation: cos^2 2 theta in pi-pi', nothing across.
TEST(PolarisationChannels, DirectPathOfThePrimary) {
  const WorkedCase w = worked_case();
  const double c2 = std::cos(2 * w.theta_p);
  EXPECT_NEAR(c2, 0.35627, 1e-5);
  const ChannelGains g = channel_gains(direct_matrix(c2));
  EXPECT_DOUBLE_EQ(g[0], 1);
  EXPECT_DOUBLE_EQ(g[1], 0);
  EXPECT_DOUBLE_EQ(g[2], 0);
  EXPECT_NEAR(g[3], 0.12693, 1e-5);
  PolarisationSetup tube{};
  EXPECT_NEAR(detected_intensity(direct_matrix(c2), tube), (1 + c2 * c2) / 2, 1e-15);
}

// The engine's event frame (incident along x, beams from the three Bragg angles) gives the
// worked case's channels, and its old factors are the channel sums of sigma and pi incidence.
TEST(PolarisationChannels, EngineFrameAgreesWithTheBasisFreeForm) {
  const WorkedCase w = worked_case();
  auto angle = [](const Vector3& a, const Vector3& b) {
    const double c = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) /
                     std::sqrt((a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) * (b[0] * b[0] + b[1] * b[1] + b[2] * b[2]));
    return std::acos(c);
  };
  const float thP = static_cast<float>(w.theta_p);
  const float thS = static_cast<float>(angle(w.k0, w.kg) / 2), thC = static_cast<float>(angle(w.kg, w.kh) / 2);
  const EventBeams beams = event_beams(primary_beam(thP), thS, thC);
  const ChannelGains g = channel_gains(detour_matrix(beams));
  const ChannelGains expected = channel_gains(detour_matrix(w.k0, w.kg, w.kh));
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(g[c], expected[c], 2e-6) << "channel " << c;

  const PolarisationFactors s = polarisation_factors(beams, 0, 0, 1), q = polarisation_factors(beams, 0, 1, 0);
  EXPECT_NEAR(s.polsec * s.polcs, g[0] + g[1], 1e-6);
  EXPECT_NEAR(q.polsec * q.polcs, g[2] + g[3], 1e-6);

  // The interference cosine of a sigma and a pi beam is the old one of that state; in one
  // channel with a direct wave the two waves are parallel (+-1).
  const TransferMatrix m = detour_matrix(beams), d = direct_matrix(std::cos(2.0 * thP));
  EXPECT_NEAR(interference_cosine(m, d, {{1, 0, 0}, std::nullopt, std::nullopt}), s.polcos, 1e-6);
  EXPECT_NEAR(interference_cosine(m, d, {{-1, 0, 0}, std::nullopt, std::nullopt}), q.polcos, 1e-6);
  EXPECT_NEAR(std::fabs(interference_cosine(m, d, {{0, 0, 0}, std::nullopt, Channel::SigmaSigma})), 1, 1e-12);
  EXPECT_EQ(interference_cosine(m, d, {{0, 0, 0}, std::nullopt, Channel::SigmaPi}), 0);
}

// The two events of a pair are mirror images in the primary's scattering plane: P2 and a turned
// analyser change sign between them, the mean keeps the rest.
TEST(PolarisationChannels, MirrorMeanDropsTheSideDependentTerms) {
  const WorkedCase w = worked_case();
  const TransferMatrix m = detour_matrix(w.k0, w.kg, w.kh);
  Vector3 kg_mirror = w.kg, k0 = w.k0, kh = w.kh;
  // The primary plane holds k0 and kh; mirror kg in it.
  const Vector3 n = {k0[1] * kh[2] - k0[2] * kh[1], k0[2] * kh[0] - k0[0] * kh[2], k0[0] * kh[1] - k0[1] * kh[0]};
  const double nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  const double c = 2 * (kg_mirror[0] * n[0] + kg_mirror[1] * n[1] + kg_mirror[2] * n[2]) / nn;
  for (int i = 0; i < 3; ++i) kg_mirror[i] -= c * n[i];
  const TransferMatrix mm = detour_matrix(k0, kg_mirror, kh);
  const PolarisationSetup setups[] = {{{0, 1, 0}, std::nullopt, std::nullopt},
                                      {{0.3, -0.5, 0.1}, Analyser{30, 40}, std::nullopt},
                                      {{1, 0, 0}, Analyser{45, 45}, std::nullopt}};
  for (const PolarisationSetup& s : setups) {
    const double mean = (detected_intensity(m, s) + detected_intensity(mm, s)) / 2;
    EXPECT_NEAR(detected_intensity_mirror_mean(m, s), mean, 1e-12);
    EXPECT_NEAR(detected_intensity_mirror_mean(mm, s), mean, 1e-12);
  }
  // Without P2 and with the analyser at 0 or 90 degrees both events see the same.
  const PolarisationSetup plain{{0.4, 0, 0}, Analyser{90, 30}, std::nullopt};
  EXPECT_NEAR(detected_intensity(m, plain), detected_intensity(mm, plain), 1e-12);
}

}  // namespace
}  // namespace korva
