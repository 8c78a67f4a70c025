// A polarisation set-up on the beam: the channels of an event add up to the set-up's gain,
// loss and primary intensity, a crossed channel has neither primary nor loss, and a set-up of
// the beam's own ratio keeps today's gain factor.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "engine/event_intensity.h"
#include "engine_fixture.h"

namespace korva {
namespace {

struct Pass {
  PassConstants pc;
  PrimaryPass pp;
  std::map<std::tuple<int, int, int>, EventIntensity> events;
};

Pass first_pass(const RunState& d) {
  Pass p;
  const testing::PassSetUp set_up = testing::set_up_pass(d, 1);
  p.pc = set_up.pc;
  p.pp = set_up.pp;
  StructureFactorCache sf;
  testing::search_pass_events(d, p.pc, sf, [&](const EventPair& ev) {
    p.events[{ev.hs, ev.ks, ev.ls}] = event_intensity(d.beam, d.sample, d.primary, p.pc, p.pp, ev);
    return true;
  });
  return p;
}

RunState with_setup(RunState d, const PolarisationSetup& s) {
  d.beam.pol = static_cast<float>(s.incident.P1);
  d.beam.polarisation = s;
  return d;
}

TEST(PolarisationSetup, ChannelsAddUpToTheSetUp) {
  const RunState base = testing::cubic_crystal(4, {{0, 0, 0}}, 0, 0, 2);
  for (double P1 : {0.0, 0.6, 1.0}) {
    SCOPED_TRACE(P1);
    const Stokes incident{P1, 0, 0};
    const Pass full = first_pass(with_setup(base, {incident, std::nullopt, std::nullopt}));
    Pass channels[4];
    for (int c = 0; c < 4; ++c)
      channels[c] = first_pass(with_setup(base, {incident, std::nullopt, static_cast<Channel>(c)}));
    double icalc = 0;
    for (const Pass& c : channels) icalc += c.pp.Icalc;
    EXPECT_NEAR(icalc, full.pp.Icalc, 1e-5 * full.pp.Icalc);
    ASSERT_FALSE(full.events.empty());
    for (const auto& [hkl, ei] : full.events) {
      double gain = 0, loss = 0;
      for (const Pass& c : channels) {
        gain += c.events.at(hkl).Ikorva;
        loss += c.events.at(hkl).Iaufhe;
      }
      EXPECT_NEAR(gain, ei.Ikorva, 1e-5 * std::fabs(ei.Ikorva) + 1e-30);
      EXPECT_NEAR(loss, ei.Iaufhe, 1e-5 * std::fabs(ei.Iaufhe) + 1e-30);
    }
    // The direct beam keeps its polarisation: nothing of the primary, and no loss of it, in a
    // crossed channel.
    for (int c : {1, 2}) {
      EXPECT_EQ(channels[c].pp.Icalc, 0);
      for (const auto& [hkl, ei] : channels[c].events) EXPECT_EQ(ei.Iaufhe, 0);
    }
  }
}

// A set-up that is only the beam's ratio gives the gain factor the beam's ratio gives, and a
// pure sigma beam's primary factor 1 whatever the deck's radiation.
TEST(PolarisationSetup, RatioSetUpKeepsTheGainFactor) {
  for (float P : {0.0f, 1.0f, -1.0f}) {
    RunState deck = testing::cubic_crystal(4, {{0, 0, 0}}, 0, 0, 2);
    deck.beam.pol = P;
    const Pass today = first_pass(deck);
    const Pass asked = first_pass(with_setup(deck, {{P, 0, 0}, std::nullopt, std::nullopt}));
    for (const auto& [hkl, ei] : today.events) EXPECT_NEAR(asked.events.at(hkl).p12, ei.p12, 1e-6);
  }
  const RunState tube = testing::cubic_crystal(4, {{0, 0, 0}}, 0, 0, 2);
  EXPECT_FLOAT_EQ(first_pass(with_setup(tube, {{1, 0, 0}, std::nullopt, std::nullopt})).pp.Pp, 1.0f);
  const Pass pi = first_pass(with_setup(tube, {{-1, 0, 0}, std::nullopt, std::nullopt}));
  EXPECT_NEAR(pi.pp.Pp, pi.pp.cos2theta * pi.pp.cos2theta, 1e-6);
}

}  // namespace
}  // namespace korva
