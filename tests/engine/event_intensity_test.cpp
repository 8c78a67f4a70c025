// Event intensity: primary reflection of a pass and the branches of the event formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>

#include "crystal/sphere_absorption.h"
#include "engine/event_intensity.h"
#include "engine/psi_geometry.h"
#include "engine/scan_profile.h"
#include "engine_fixture.h"

namespace korva {
namespace {

struct Pass {
  PassConstants pc;
  PrimaryPass pp;
  std::map<std::tuple<int, int, int>, EventPair> pairs;
};

Pass first_pass(const RunState& d) {
  Pass p;
  const testing::PassSetUp set_up = testing::set_up_pass(d, 1);
  p.pc = set_up.pc;
  p.pp = set_up.pp;
  StructureFactorCache sf;
  testing::search_pass_events(d, p.pc, sf, [&](const EventPair& ev) {
    p.pairs[{ev.hs, ev.ks, ev.ls}] = ev;
    return true;
  });
  return p;
}

EventIntensity intensity_of(const RunState& d, const Pass& p, const EventPair& ev) {
  return event_intensity(d.beam, d.sample, d.primary, p.pc, p.pp, ev);
}

TEST(EngineEventIntensity, AllowedPrimaryAndEvent) {
  auto d = testing::cubic_crystal(4, {{0, 0, 0}}, 0, 0, 2);
  auto p = first_pass(d);
  EXPECT_GT(p.pp.Icalc, 0);
  EXPECT_GT(p.pp.Lp, 0);
  EXPECT_GE(p.pp.Nb, 1);
  EXPECT_GT(p.pp.Ap, 1);  // mu R = 0.1
  EXPECT_GT(p.pp.W, 0);
  auto ei = intensity_of(d, p, p.pairs.at({1, 0, 0}));
  EXPECT_GT(ei.Ikorva, 0);
  EXPECT_GT(ei.Iaufhe, 0);
  EXPECT_GT(ei.fwhm, 0);
  EXPECT_FLOAT_EQ(ei.fwhm, ei.w_in + ei.w_out);
  EXPECT_FLOAT_EQ(ei.pint, 0.5f);  // tube
  EXPECT_NEAR(ei.Isel, std::max(ei.Ikorva, ei.Iaufhe) / ei.fwhm * p.pp.Nb * p.pp.Nb,
              1e-5 * ei.Isel);
  EXPECT_GE(ei.m, 0);
  EXPECT_LE(ei.m, 1);
}

TEST(EngineEventIntensity, ForbiddenPrimaryKeepsOnlyTheDetour) {
  auto d = testing::cubic_crystal(4, {{0, 0, 0}}, 0, 0, 2);
  d.primary.f = 0;
  auto p = first_pass(d);
  EXPECT_EQ(p.pp.Icalc, 0);
  EXPECT_EQ(p.pp.Rp, 0);
  EXPECT_GT(p.pp.Lp, 0);
  std::size_t with_detour = 0;
  for (const auto& [t, ev] : p.pairs) {
    auto ei = intensity_of(d, p, ev);
    EXPECT_EQ(ei.Iaufhe, 0);
    EXPECT_TRUE(std::isfinite(ei.Isel));
    if (ei.Ikorva > 0) ++with_detour;
  }
  EXPECT_GT(with_detour, p.pairs.size() / 2);
}

TEST(EngineEventIntensity, AbsentSecondaryOrCoupling) {
  auto d = testing::cubic_crystal(4, {{0, 0, 0}, {0.5f, 0.5f, 0.5f}}, 0, 0, 1);
  d.primary.f = 5;  // primary from the deck
  auto p = first_pass(d);
  auto code2 = intensity_of(d, p, p.pairs.at({1, 0, 0}));
  EXPECT_EQ(code2.Ikorva, 0);
  EXPECT_GT(code2.Iaufhe, 0);  // the coupling term with y_a = min(y'', Y_p) remains
  auto code3 = intensity_of(d, p, p.pairs.at({1, 0, 1}));
  EXPECT_EQ(code3.Ikorva, 0);
  EXPECT_GT(code3.Iaufhe, 0);  // second term only
  // Both absent and a forbidden primary: nothing at all.
  d.primary.f = 0;
  auto q = first_pass(d);
  auto none = intensity_of(d, q, q.pairs.at({1, 0, 0}));
  EXPECT_EQ(none.Ikorva, 0);
  EXPECT_EQ(none.Iaufhe, 0);
  EXPECT_EQ(none.Isel, 0);
}

TEST(EngineEventIntensity, StrongAbsorptionUsesFactorOne) {
  auto d = testing::cubic_crystal(4, {{0, 0, 0}}, 0, 0, 2);
  d.sample.mu = 4000;
  d.sample.muer = d.sample.mu * d.sample.rkugel_cm;  // 40: beyond the table
  auto p = first_pass(d);
  EXPECT_EQ(p.pp.Ap, 1);
  auto ei = intensity_of(d, p, p.pairs.at({1, 0, 0}));
  EXPECT_EQ(ei.As, 1);
  EXPECT_EQ(ei.Ac, 1);
}

TEST(EngineEventIntensity, BlockFactorNeverBelowOne) {
  auto d = testing::cubic_crystal(4, {{0, 0, 0}}, 0, 0, 2);
  d.sample.rkugel_cm = 0.5e-4f;  // crystal smaller than a block
  d.sample.xsect = 3.1415927f * d.sample.rkugel_cm * d.sample.rkugel_cm;
  auto p = first_pass(d);
  EXPECT_EQ(p.pp.Nb, 1);
}

TEST(EngineEventIntensity, UndefinedBraggAngleOrBroadening) {
  auto d = testing::cubic_crystal(4, {{0, 0, 0}}, 0, 0, 2);
  EXPECT_FALSE(primary_bragg_angle(d.primary, 4.5f));  // 4.5 * 0.25 > 1
  const std::optional<double> theta = primary_bragg_angle(d.primary, 3.99f);  // near 86 degrees
  ASSERT_TRUE(theta);
  EXPECT_FALSE(psi_broadening(5, 5, *theta));
  const std::optional<float> W = psi_broadening(0.01f, 0.01f, *theta);
  ASSERT_TRUE(W);
  EXPECT_GT(*W, 0.02f);  // broadened by 1 / cos(theta)
}

// A degenerate event (here: a width that is not a number) carries neither intensity nor a
// width, so that even with a negative drumin it adds no non-number to the scan.
TEST(EngineEventIntensity, DegenerateEventCarriesNothingIntoTheScan) {
  auto d = testing::cubic_crystal(4, {{0, 0, 0}}, 0, 0, 2);
  auto p = first_pass(d);
  const EventPair ev = p.pairs.at({1, 0, 0});
  p.pp.W = std::nanf("");
  auto ei = intensity_of(d, p, ev);
  EXPECT_EQ(ei.Ikorva, 0);
  EXPECT_EQ(ei.Iaufhe, 0);
  EXPECT_EQ(ei.Isel, 0);
  EXPECT_EQ(ei.fwhm, 0);

  const ScanGrid grid{-10.0f, 10.0f, 200};
  std::vector<ScanEvent> events;
  make_scan_events(grid, 8, ev, ei, p.pp, events);
  for (const ScanEvent& e : events)
    for (int k = 0; k <= grid.nstep; ++k)
      EXPECT_TRUE(std::isfinite(scan_contribution(e, 8, k, grid.psi(k)))) << "step " << k;
}

bool same_intensity(const EventIntensity& a, const EventIntensity& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// With a floor, an event is left without intensities only when its Isel is at or below the
// floor; otherwise it gets the same intensities as without. Every pair of a crystal with
// polarised beams (the bound of the polarisation factors at work), and of a body-centred one
// (F' and F'' absent together), at floors just below, at and just above its own Isel; each pair
// also without its Bragg angles (the bound with the least absorption factor at work), with weak
// and strong absorption.
TEST(EngineEventIntensity, FloorLeavesOutOnlyEventsAtOrBelowIt) {
  struct Case {
    float pol, muR;
  };
  for (const Case c : {Case{0.0f, 0.1f}, Case{0.8f, 3.0f}, Case{-1.0f, 0.1f}, Case{0.5f, 3.0f}}) {
    SCOPED_TRACE(::testing::Message() << "pol " << c.pol << " mu R " << c.muR);
    auto d = c.pol == 0.5f ? testing::cubic_crystal(7, {{0, 0, 0}, {0.5f, 0.5f, 0.5f}}, 1, 1, 2)
                           : testing::cubic_crystal(7, {{0, 0, 0}, {0.25f, 0.3f, 0.1f}}, 1, 1, 2);
    d.beam.radkind = 1;
    d.beam.pol = c.pol;
    d.sample.muer = c.muR;
    const Pass p = first_pass(d);
    ASSERT_GT(p.pairs.size(), 50u);
    int left_out = 0;
    for (const auto& [hkl, ev] : p.pairs) {
      const EventIntensity full = intensity_of(d, p, ev);
      EventPair bare = ev;
      bare.theta_s = bare.theta_c = std::nanf("");
      for (const EventPair* pair : {&ev, static_cast<const EventPair*>(&bare)}) {
        for (float floor : {std::nextafter(full.Isel, 0.0f), full.Isel, 2 * full.Isel, 1e6f * full.Isel}) {
          const auto above = event_intensity_above(d.beam, d.sample, d.primary, p.pc, p.pp, *pair, floor);
          if (above) {
            EXPECT_TRUE(same_intensity(*above, full));
          } else {
            EXPECT_LE(full.Isel, floor);
            ++left_out;
          }
        }
        const float just_below = std::nextafter(full.Isel, 0.0f);
        const auto below = event_intensity_above(d.beam, d.sample, d.primary, p.pc, p.pp, *pair, just_below);
        EXPECT_TRUE(below || full.Isel == 0);
      }
    }
    EXPECT_GT(left_out, 0);
  }
}

// The least absorption factor bounds the factor at every angle from below.
TEST(EngineEventIntensity, LeastAbsorptionFactorBoundsEveryAngle) {
  for (float muR : {0.0f, 0.1f, 3.0f, 12.3f, 31.4f, 40.0f}) {
    auto d = testing::cubic_crystal(7, {{0, 0, 0}}, 1, 1, 2);
    d.sample.muer = muR;
    const PrimaryPass pp = first_pass(d).pp;
    for (float theta = 0; theta <= 90.0f; theta += 0.37f)
      EXPECT_LE(pp.A_least, d.sample.absorption_tabulated()
                                ? sphere_absorption(muR, theta, d.sample.rkugel_cm).astar
                                : 1.0f)
          << "mu R " << muR << " theta " << theta;
  }
}

}  // namespace
}  // namespace korva
