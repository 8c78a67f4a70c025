// The inner flanks' far parts by local expansions against a double-precision direct sum of the
// same events: random events with the interference term on and off, events at the first and last
// step, a cut just beyond the near zone, very many events in one step, and the same bits for any
// number of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "engine/scan_profile.h"

namespace korva {
namespace {

struct Check {
  double expansion = 0, direct = 0;  // largest error of each scan against the double sum, of the scale
  double inner = 0;                  // largest error of the inner flanks' part, of its own scale
  std::int64_t inner_steps = 0;      // event-steps of inner flanks taken by the expansion
};

// The scan with the expansion and the direct 32-bit scan against the double sum at every step,
// relative to the largest sum of |contributions| at a step; and the local expansions of the inner
// flanks alone, in double before any rounding to 32 bits, against the double sum of the same
// event-steps.
Check check(const ScanGrid& grid, const std::vector<ScanEvent>& events, int nnn) {
  Check c;
  const std::size_t n = static_cast<std::size_t>(grid.nstep) + 1;
  std::vector<float> fast(n, 0.0f), direct = fast;
  accumulate_scan(fast, grid, events, nnn, 1);
  accumulate_scan(direct, grid, events, nnn, 1, {}, nullptr, false);
  std::vector<double> ref(n, 0.0), mag(n, 0.0), inner_ref(n, 0.0), inner_mag(n, 0.0), inner(n, 0.0), t(n);
  for (int k = 0; k <= grid.nstep; ++k) t[k] = (static_cast<double>(grid.psi(k)) - grid.psia) * grid.zsw;
  TailSum up(grid, 1), down(grid, -1);
  const std::int64_t top = (static_cast<std::int64_t>(n) + 63) / 64 * 64 - 1;
  for (const ScanEvent& e : events) {
    if (e.x_begin <= e.x_end) {
      c.inner_steps += std::min(e.x_end, grid.nstep) - e.x_begin + 1;
      (e.first ? down : up)
          .add_inner(e, inner_flank_series(e, nnn, grid.zsw), (double(e.psi) - grid.psia) * grid.zsw, 0, top + 1, top);
    }
    for (int k = 0; k <= grid.nstep; ++k) {
      const double v = event_contribution_double(e, nnn, k, grid.psi(k));
      ref[k] += v;
      mag[k] += std::fabs(v);
      if (k >= e.x_begin && k <= e.x_end) {
        inner_ref[k] += v;
        inner_mag[k] += std::fabs(v);
      }
    }
  }
  up.evaluate(t, inner);
  down.evaluate(t, inner);
  double scale = 0, inner_scale = 0;
  for (std::size_t k = 0; k < n; ++k) {
    scale = std::max(scale, mag[k]);
    inner_scale = std::max(inner_scale, inner_mag[k]);
  }
  if (scale == 0) scale = 1;
  if (inner_scale == 0) inner_scale = 1;
  for (std::size_t k = 0; k < n; ++k) {
    c.expansion = std::max(c.expansion, std::fabs(fast[k] - ref[k]) / scale);
    c.direct = std::max(c.direct, std::fabs(direct[k] - ref[k]) / scale);
    c.inner = std::max(c.inner, std::fabs(inner[k] - inner_ref[k]) / inner_scale);
  }
  return c;
}

// The expansion's own error far below the 32-bit rounding, the scan no further from the double
// sum than the direct 32-bit sum and one more rounding of a step.
void expect_exact(const Check& c, const std::string& what) {
  EXPECT_LT(c.inner, 1e-9) << what;
  EXPECT_LT(c.expansion, c.direct + 1.2e-7) << what;
}

struct Pair {
  float psi_plus, psi_minus, w_in, w_out, m, ik, ia, phase, pint, icalc;
};

void add_pair(const ScanGrid& grid, int nnn, const Pair& p, std::vector<ScanEvent>& events) {
  EventPair ev;
  ev.psi_plus = p.psi_plus;
  ev.psi_minus = p.psi_minus;
  ev.beta_deg = (p.psi_plus - p.psi_minus) / 2;
  EventIntensity ei;
  ei.w_in = p.w_in;
  ei.w_out = p.w_out;
  ei.fwhm = p.w_in + p.w_out;
  ei.m = p.m;
  ei.Ikorva = p.ik;
  ei.Iaufhe = p.ia;
  ei.Phi = p.phase;
  ei.pint = p.pint;
  PrimaryPass pp;
  pp.Nb = 1.3f;
  pp.Icalc = p.icalc;
  const std::size_t first = events.size();
  make_scan_events(grid, nnn, ev, ei, pp, events);
  // The engine leaves the inner flanks to the direct sum; here every one that can be is planned
  // for the expansion, however few steps its boxes take.
  for (std::size_t i = first; i < events.size(); ++i) plan_inner_flank(grid, nnn, events[i], 0);
}

std::vector<ScanEvent> random_events(const ScanGrid& grid, int nnn, int pairs, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float lo = grid.psia - 5, hi = grid.psi(grid.nstep) + 5;
  std::vector<ScanEvent> events;
  for (int i = 0; i < pairs; ++i) {
    const float a = lo + (hi - lo) * unit(rng), b = a - 60 * unit(rng);
    auto width = [&] { return 0.002f * std::pow(25.0f, unit(rng)); };
    add_pair(grid, nnn,
             {a, b, i % 9 == 0 ? 0.0f : width(), width(), unit(rng), 100 * unit(rng), 100 * unit(rng),
              6 * unit(rng), unit(rng), 80 * unit(rng)},
             events);
  }
  return events;
}

TEST(EngineScanInnerFlank, RandomEventsAgreeWithTheDoubleSum) {
  const ScanGrid grid{-180.0f, 100.0f, 36000};
  for (int nnn : {0, 8}) {
    const auto events = random_events(grid, nnn, 150, 3 + nnn);
    const Check c = check(grid, events, nnn);
    EXPECT_GT(c.inner_steps, 0);
    expect_exact(c, "nnn " + std::to_string(nnn));
  }
}

TEST(EngineScanInnerFlank, AdversarialEventSets) {
  const ScanGrid grid{-10.0f, 410.0f, 8200};  // -10 .. 10 degrees
  const float first = grid.psi(0), last = grid.psi(grid.nstep);
  const float step = 1 / grid.zsw;
  struct Case {
    const char* name;
    std::vector<Pair> pairs;
    bool expanded;  // some inner steps go to the expansion
  };
  std::vector<Case> cases = {
      {"at the first and last step",
       {{last, first, 0.003f, 0.02f, 0.8f, 60, 30, 4.0f, 0.4f, 50},
        {first + 4, first, 0.002f, 0.01f, 0.5f, 40, 10, 1.0f, 0.7f, 30},
        {last, last - 4, 0.002f, 0.01f, 0.5f, 40, 10, 2.0f, 0.7f, 30}},
       true},
      // Near zone 16 R = 16 w_in (0.01 degrees: 66 steps, a leaf and more); cuts one and two
      // leaves beyond it, and the pair's midpoint on a step.
      {"cut just beyond the near zone",
       {{1.0f, 1.0f - 2 * 200 * step, 0.0025f, 0.003f, 0.7f, 50, 20, 0.3f, 0.9f, 40},
        {4.0f, 4.0f - 2 * 260 * step, 0.0025f, 0.003f, 0.7f, 50, 20, 2.3f, 0.9f, 40},
        {-3.0f, -3.0f - 2 * 330 * step, 0.0025f, 0.003f, 0.7f, 50, 20, 4.3f, 0.9f, 40}},
       true},
      {"widest widths", {{2.0f, -3.0f, 3.0f, 10.0f, 0.7f, 50, 20, 0.3f, 0.9f, 40}}, false},
      // With the interference term the held loss puts the near zone beyond the cut.
      {"loss held near the peak", {{5.0f, -6.0f, 0.01f, 0.01f, 1.0f, 90, 90, 2.5f, 1.0f, 0.5f}}, false},
  };
  for (int nnn : {0, 8})
    for (const Case& c : cases) {
      std::vector<ScanEvent> events;
      for (const Pair& p : c.pairs) add_pair(grid, nnn, p, events);
      const Check r = check(grid, events, nnn);
      if (c.expanded) {
        EXPECT_GT(r.inner_steps, 0) << c.name;
      }
      expect_exact(r, std::string(c.name) + " nnn " + std::to_string(nnn));
    }
}

TEST(EngineScanInnerFlank, PlannedStepsLieInsideTheCutAndBeyondTheNearZone) {
  const ScanGrid grid{-180.0f, 100.0f, 36000};
  const auto events = random_events(grid, 8, 300, 29);
  int planned = 0;
  for (const ScanEvent& e : events) {
    if (e.x_begin > e.x_end) continue;
    ++planned;
    EXPECT_EQ(e.x_begin % 64, 0);
    EXPECT_EQ((e.x_end + 1) % 64, 0);
    for (std::int32_t k : {e.x_begin, std::min(e.x_end, grid.nstep)}) {
      EXPECT_FALSE(std::fabs(grid.psi(k) - e.psi) > e.beta) << k;
      EXPECT_EQ(e.first ? k <= e.centre : k > e.centre, true) << k;
      EXPECT_GE(std::fabs(static_cast<double>(k) - e.centre), 64);
    }
  }
  EXPECT_GT(planned, 0);
}

TEST(EngineScanInnerFlank, ManyEventsInOneStep) {
  const ScanGrid grid{0.0f, 410.0f, 8200};
  std::vector<ScanEvent> events;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < 4000; ++i)
    add_pair(grid, 8,
             {15.0f + 0.002f * unit(rng), 9.0f, 0.002f + 0.003f * unit(rng), 0.002f + 0.01f * unit(rng), unit(rng),
              10 * unit(rng), 10 * unit(rng), 6 * unit(rng), unit(rng), 20},
             events);
  const Check r = check(grid, events, 8);
  EXPECT_GT(r.inner_steps, 0);
  expect_exact(r, "one step");
}

TEST(EngineScanInnerFlank, SameBitsForAnyNumberOfThreads) {
  const ScanGrid grid{-180.0f, 100.0f, 36000};
  const auto events = random_events(grid, 8, 400, 17);
  std::vector<float> one(grid.nstep + 1, 1.5f), two = one, three = one, fifteen = one;
  accumulate_scan(one, grid, events, 8, 1);
  accumulate_scan(two, grid, events, 8, 2);
  accumulate_scan(three, grid, events, 8, 3);
  accumulate_scan(fifteen, grid, events, 8, 15);
  EXPECT_EQ(std::memcmp(one.data(), two.data(), one.size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(one.data(), three.data(), one.size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(one.data(), fifteen.data(), one.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace korva
