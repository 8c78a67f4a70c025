// The expansion of the outer tails against a double-precision direct sum of the same events:
// random and adversarial event sets (first and last step, widths 1E-5 to 10 degrees, many events
// in one step, the interference term on and off), and the same bits for any number of threads.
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
  double far = 0;                    // largest error of the expansion's far field, of its scale
  std::int64_t expanded = 0;         // event-steps taken by the expansion
};

// Both sums of the events against the double sum at every step, relative to the largest sum of
// |contributions| at a step (the size that the 32-bit rounding of a step follows); and the far
// field of the expansion, before its rounding to 32 bits, against the double sum of the same
// event-steps.
Check check(const ScanGrid& grid, const std::vector<ScanEvent>& events, int nnn) {
  Check c;
  std::vector<float> fast(grid.nstep + 1, 0.0f), direct = fast;
  accumulate_scan(fast, grid, events, nnn, 1);
  accumulate_scan(direct, grid, events, nnn, 1, {}, nullptr, false);
  const std::size_t n = static_cast<std::size_t>(grid.nstep) + 1;
  std::vector<double> ref(n, 0.0), mag(n, 0.0), far_ref(n, 0.0), far_mag(n, 0.0), far(n, 0.0), t(n);
  TailSum up(grid, 1), down(grid, -1);
  for (int k = 0; k <= grid.nstep; ++k) t[k] = (static_cast<double>(grid.psi(k)) - grid.psia) * grid.zsw;
  for (const ScanEvent& e : events) {
    c.expanded += expanded_steps(grid, e);
    if (e.tail_level >= 0)
      (e.first ? up : down).add(e, outer_tail_series(e, nnn, grid.zsw), (double(e.psi) - grid.psia) * grid.zsw);
    for (int k = 0; k <= grid.nstep; ++k) {
      const double v = event_contribution_double(e, nnn, k, grid.psi(k));
      ref[k] += v;
      mag[k] += std::fabs(v);
      if (e.tail_level >= 0 && (e.first ? k > e.d_end : k < e.d_begin)) {
        far_ref[k] += v;
        far_mag[k] += std::fabs(v);
      }
    }
  }
  up.evaluate(t, far);
  down.evaluate(t, far);
  double scale = 0, far_scale = 0;
  for (std::size_t k = 0; k < n; ++k) {
    scale = std::max(scale, mag[k]);
    far_scale = std::max(far_scale, far_mag[k]);
  }
  if (scale == 0) scale = 1;
  if (far_scale == 0) far_scale = 1;
  for (std::size_t k = 0; k < n; ++k) {
    c.expansion = std::max(c.expansion, std::fabs(fast[k] - ref[k]) / scale);
    c.direct = std::max(c.direct, std::fabs(direct[k] - ref[k]) / scale);
    c.far = std::max(c.far, std::fabs(far[k] - far_ref[k]) / far_scale);
  }
  return c;
}

// The expansion's own error far below the 32-bit rounding, the scan no further from the double
// sum than the direct 32-bit sum and one more rounding of a step.
void expect_exact(const Check& c, const std::string& what) {
  EXPECT_LT(c.far, 1e-9) << what;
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
  make_scan_events(grid, nnn, ev, ei, pp, events);
}

std::vector<ScanEvent> random_events(const ScanGrid& grid, int nnn, int pairs, float wmin, float wmax,
                                     unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float lo = grid.psia - 5, hi = grid.psi(grid.nstep) + 5;
  std::vector<ScanEvent> events;
  for (int i = 0; i < pairs; ++i) {
    const float a = lo + (hi - lo) * unit(rng), b = a - 30 * unit(rng);
    auto width = [&] { return wmin * std::pow(wmax / wmin, unit(rng)); };
    add_pair(grid, nnn,
             {a, b, i % 9 == 0 ? 0.0f : width(), width(), unit(rng), 100 * unit(rng), 100 * unit(rng),
              6 * unit(rng), unit(rng), 80 * unit(rng)},
             events);
  }
  return events;
}

TEST(EngineScanExpansion, RandomEventsAgreeWithTheDoubleSum) {
  const ScanGrid grid{-180.0f, 100.0f, 36000};
  for (int nnn : {0, 8}) {
    const auto events = random_events(grid, nnn, 150, 0.002f, 0.05f, 3 + nnn);
    const Check c = check(grid, events, nnn);
    EXPECT_GT(c.expanded, 0);
    expect_exact(c, "nnn " + std::to_string(nnn));
  }
}

TEST(EngineScanExpansion, AdversarialEventSets) {
  const ScanGrid grid{-10.0f, 410.0f, 8200};  // -10 .. 10 degrees
  const float first = grid.psi(0), last = grid.psi(grid.nstep);
  struct Case {
    const char* name;
    std::vector<Pair> pairs;
  };
  std::vector<Case> cases = {
      {"at the first and last step",
       {{first, first - 2, 0.01f, 0.01f, 0.5f, 40, 10, 1.0f, 0.7f, 30},
        {last + 2, last, 0.01f, 0.01f, 0.5f, 40, 10, 2.0f, 0.7f, 30},
        {last, first, 0.003f, 0.02f, 0.8f, 60, 30, 4.0f, 0.4f, 50}}},
      {"narrowest widths",
       {{1.0f, -1.0f, 1e-5f, 1e-5f, 0.9f, 50, 20, 0.3f, 0.9f, 40}, {3.0f, 2.5f, 1e-5f, 2e-5f, 1.0f, 80, 60, 5.0f, 1, 10}}},
      {"widest widths",
       {{2.0f, -3.0f, 10.0f, 10.0f, 0.7f, 50, 20, 0.3f, 0.9f, 40}, {6.0f, 5.5f, 3.0f, 10.0f, 1.0f, 80, 60, 5.0f, 1, 10}}},
      {"loss held near the peak", {{0.0f, -4.0f, 0.01f, 0.01f, 1.0f, 90, 90, 2.5f, 1.0f, 0.5f}}},
      {"no primary level (the loss held at every step)", {{1.0f, -2.0f, 0.01f, 0.02f, 0.6f, 30, 20, 1.5f, 0.8f, 0.0f}}},
  };
  for (int nnn : {0, 8})
    for (const Case& c : cases) {
      std::vector<ScanEvent> events;
      for (const Pair& p : c.pairs) add_pair(grid, nnn, p, events);
      expect_exact(check(grid, events, nnn), std::string(c.name) + " nnn " + std::to_string(nnn));
    }
}

TEST(EngineScanExpansion, ManyEventsInOneStep) {
  const ScanGrid grid{0.0f, 410.0f, 8200};
  std::vector<ScanEvent> events;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < 4000; ++i)
    add_pair(grid, 8,
             {10.0f + 0.002f * unit(rng), 9.0f, 0.003f, 0.002f + 0.01f * unit(rng), unit(rng), 10 * unit(rng),
              10 * unit(rng), 6 * unit(rng), unit(rng), 20},
             events);
  const Check r = check(grid, events, 8);
  EXPECT_GT(r.expanded, 0);
  expect_exact(r, "one step");
}

TEST(EngineScanExpansion, ShortScansAreSummedDirectly) {
  const ScanGrid grid{0.0f, 100.0f, 4000};
  const auto events = random_events(grid, 8, 20, 0.002f, 0.05f, 9);
  for (const ScanEvent& e : events) EXPECT_EQ(expanded_steps(grid, e), 0);
}

TEST(EngineScanExpansion, SameBitsForAnyNumberOfThreads) {
  const ScanGrid grid{-180.0f, 100.0f, 36000};
  const auto events = random_events(grid, 8, 400, 0.001f, 0.5f, 17);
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
