// The inner flanks of a pair at the pair's midpoint, and the whole engine's scan and pass
// reports the same bit for bit on 1, 2, 3 and 15 threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "deck_fixture.h"
#include "engine/engine.h"
#include "engine/scan_profile.h"
#include "reported_run.h"

namespace korva {
namespace {

// A pair symmetric about step k0 of the grid, built as the search builds it: psi+ and psi- as
// 32-bit sums of the midpoint and BETA.
struct MidpointPair {
  ScanGrid grid;
  ScanEvent e[2];
  std::int32_t k0 = 0;
};

MidpointPair midpoint_pair(float psia, float zsw, std::int32_t nstep, std::int32_t k0, float BETA, int nnn) {
  MidpointPair p;
  p.grid = {psia, zsw, nstep};
  p.k0 = k0;
  EventPair ev;
  const float mid = p.grid.psi(k0);
  ev.psi_plus = mid + BETA;
  ev.psi_minus = mid - BETA;
  ev.beta_deg = BETA;
  EventIntensity ei;
  ei.w_in = 0.02f;
  ei.w_out = 0.03f;
  ei.fwhm = 0.05f;
  ei.m = 0.6f;
  ei.Ikorva = 2.0f;
  ei.Iaufhe = 0.5f;
  ei.Phi = 0.3f;
  ei.pint = 0.5f;
  PrimaryPass pp;
  pp.Nb = 1.0f;
  pp.Icalc = 50.0f;
  make_scan_event_pair(p.grid, nnn, ev, ei, pp, p.e);
  return p;
}

// Every pair whose midpoint is a step reaches that step with both inner flanks, and neither
// inner flank reaches the step beyond the midpoint, whatever the rounding of psi+, psi- and BETA
// (many BETA on round grids at the mirrors of a turn, both scan directions of the psi range).
TEST(EngineScanMidpoint, BothInnerFlanksEndAtTheMidpointStep) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> beta(0.05f, 89.0f);
  struct Grid {
    float psia, zsw;
    std::int32_t nstep, k0;
  };
  const Grid grids[] = {{0.0f, 100.0f, 36000, 6000},    {0.0f, 100.0f, 36000, 12000},
                        {0.0f, 100.0f, 36000, 30000},   {-180.0f, 100.0f, 36000, 6000},
                        {-180.0f, 100.0f, 36000, 30000}, {59.9f, 100.0f, 20, 10},
                        {-180.0f, 20.0f, 7200, 3600}};
  int tested = 0;
  for (const Grid& g : grids)
    for (int nnn : {0, 8})
      for (int i = 0; i < 200; ++i) {
        const MidpointPair p = midpoint_pair(g.psia, g.zsw, g.nstep, g.k0, beta(rng), nnn);
        const float at = p.grid.psi(p.k0);
        // First event: inner side below it, beyond the midpoint is k0 - 1; second: above, k0 + 1.
        for (int which = 0; which < 2; ++which) {
          const ScanEvent& e = p.e[which];
          const std::int32_t beyond = which == 0 ? p.k0 - 1 : p.k0 + 1;
          if (e.centre == p.k0) continue;  // BETA within half a step: no separate inner side
          EXPECT_NE(scan_contribution(e, nnn, p.k0, at), 0.0f)
              << "event " << which << " BETA " << e.beta << " psi " << e.psi << " step " << p.k0;
          EXPECT_EQ(scan_contribution(e, nnn, beyond, p.grid.psi(beyond)), 0.0f)
              << "event " << which << " BETA " << e.beta << " step " << beyond;
          ++tested;
        }
      }
  EXPECT_GT(tested, 5000);
}

// The vector kernel takes the same cut: a lone pair's scan equals the scalar form at the
// midpoint step and the steps beside it.
TEST(EngineScanMidpoint, KernelAgreesAtTheMidpoint) {
  for (float BETA : {10.1803293f, 44.3585815f, 59.9064827f, 0.561f}) {
    const MidpointPair p = midpoint_pair(0.0f, 100.0f, 36000, 6000, BETA, 8);
    std::vector<float> aint(p.grid.nstep + 1, 0.0f);
    const std::vector<ScanEvent> events{p.e[0], p.e[1]};
    accumulate_scan(aint, p.grid, events, 8, 1);
    for (std::int32_t k = p.k0 - 1; k <= p.k0 + 1; ++k) {
      const float expected = scan_contribution(p.e[0], 8, k, p.grid.psi(k)) + scan_contribution(p.e[1], 8, k, p.grid.psi(k));
      EXPECT_NEAR(aint[k], expected, 1e-6f * std::fabs(expected) + 1e-12f) << BETA << " " << k;
    }
  }
}

// Scan and pass reports of whole engine runs, bit for bit the same on 1, 2, 3 and 15 threads:
// the silicon example (interference on) and YIG (off).
TEST(EngineScanMidpoint, SameScanAndReportsOnAnyThreadCount) {
  struct Case {
    const char* deck;
    const char* scan_line;  // psia psie zsw1 nnn drumin zeimax, shortened for the test
  };
  const Case cases[] = {{"si222ag2.inp", nullptr}, {"yig.inp", "-180. 180. 20 0 5. 0."}};
  for (const Case& c : cases) {
    std::string deck = testing::example_deck(c.deck);
    if (c.scan_line) deck = testing::with_line(deck, 5, c.scan_line);
    std::vector<float> first_aint;
    std::string first_report;
    for (int threads : {1, 2, 3, 15}) {
      auto state = testing::set_up_deck(deck, testing::test_dir());
      ASSERT_TRUE(state) << c.deck;
      textio::StringOutput out;
      testing::run_reported(state->d, *state->calculator, out, threads);
      ASSERT_EQ(state->d.engine.outcome, EngineOutcome::Complete) << c.deck << out.text();
      if (threads == 1) {
        first_aint = state->d.aint;
        first_report = out.text();
        ASSERT_FALSE(first_aint.empty());
        continue;
      }
      ASSERT_EQ(state->d.aint.size(), first_aint.size());
      EXPECT_EQ(std::memcmp(state->d.aint.data(), first_aint.data(), first_aint.size() * sizeof(float)), 0)
          << c.deck << " on " << threads << " threads";
      EXPECT_EQ(out.text(), first_report) << c.deck << " on " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace korva
