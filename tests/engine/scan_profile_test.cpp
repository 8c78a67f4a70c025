// Scan simulation: profile shape and area, inner cut, interference limits, vector against
// scalar form, and bit-identical results for any number of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "engine/scan_profile.h"

namespace korva {
namespace {

struct Setup {
  ScanGrid grid{-10.0f, 20.0f, 400};  // -10 .. 10 degrees
  EventPair ev;
  EventIntensity ei;
  PrimaryPass pp;
};

Setup isolated_pair(float psi_plus, float psi_minus, float w_in, float w_out) {
  Setup s;
  s.ev.psi_plus = psi_plus;
  s.ev.psi_minus = psi_minus;
  s.ev.beta_deg = (psi_plus - psi_minus) / 2;
  s.ei.w_in = w_in;
  s.ei.w_out = w_out;
  s.ei.fwhm = w_in + w_out;
  s.ei.m = 0.4f;
  s.ei.Ikorva = 3.0f;
  s.ei.Iaufhe = 1.0f;
  s.ei.Phi = 0.7f;
  s.ei.pint = 0.5f;
  s.pp.Nb = 1.5f;
  s.pp.Icalc = 60.0f;
  return s;
}

std::vector<float> scalar_scan(const ScanGrid& grid, const std::vector<ScanEvent>& events, int nnn) {
  std::vector<float> aint(grid.nstep + 1, 0.0f);
  for (const auto& e : events)
    for (int k = 0; k <= grid.nstep; ++k) aint[k] += scan_contribution(e, nnn, k, grid.psi(k));
  return aint;
}

double sum(const std::vector<float>& v) {
  double s = 0;
  for (float x : v) s += x;
  return s;
}

TEST(EngineScanProfile, IsolatedEventHasUnitArea) {
  // psi- far outside the range: only the first event's profile is seen.
  auto s = isolated_pair(0.0f, -200.0f, 0.05f, 0.08f);
  s.ev.beta_deg = 100;
  std::vector<ScanEvent> events;
  make_scan_events(s.grid, 0, s.ev, s.ei, s.pp, events);
  events.pop_back();
  std::vector<float> aint(s.grid.nstep + 1, 0.0f);
  accumulate_scan(aint, s.grid, events, 0, 1);
  const double expected = s.grid.zsw * s.pp.Nb * s.pp.Nb * (s.ei.Ikorva - s.ei.Iaufhe);
  EXPECT_NEAR(sum(aint), expected, 0.05 * expected);  // Lorentzian tails beyond the range
  // Both flanks meet at the peak value at the centre.
  const auto& e = events[0];
  EXPECT_NEAR(scan_contribution(e, 0, e.centre, e.psi),
              s.pp.Nb * s.pp.Nb * (s.ei.Ikorva - s.ei.Iaufhe) * e.peak, 1e-4);
}

TEST(EngineScanProfile, InnerFlankEndsAtBeta) {
  // BETA smaller than a step: each event reaches its inner side only within BETA.
  auto s = isolated_pair(0.02f, -0.02f, 0.05f, 0.05f);
  std::vector<ScanEvent> events;
  make_scan_events(s.grid, 0, s.ev, s.ei, s.pp, events);
  ASSERT_EQ(events.size(), 2u);
  const auto& first = events[0];
  for (int k = 0; k <= s.grid.nstep; ++k) {
    float x = s.grid.psi(k) - first.psi;
    bool inner = k <= first.centre;
    float c = scan_contribution(first, 0, k, s.grid.psi(k));
    if (inner && std::fabs(x) > s.ev.beta_deg) { EXPECT_EQ(c, 0.0f) << k; }
    if (!inner) { EXPECT_GT(c, 0.0f) << k; }  // no cut-off on the outer side
  }
}

TEST(EngineScanProfile, LossClampAndForbiddenPrimary) {
  auto s = isolated_pair(0.5f, -0.5f, 0.05f, 0.05f);
  s.ei.Iaufhe = 1000;  // loss far above the primary level near the centre
  std::vector<ScanEvent> events;
  make_scan_events(s.grid, 8, s.ev, s.ei, s.pp, events);
  const auto& e = events[0];
  const float ip = s.pp.Icalc / s.pp.Nb;
  const float at_centre = scan_contribution(e, 8, e.centre, e.psi);
  EXPECT_FLOAT_EQ(at_centre, e.nb2 * (e.ikorva * e.peak - ip));
  // nnn = 0 subtracts the loss in full.
  EXPECT_FLOAT_EQ(scan_contribution(e, 0, e.centre, e.psi), e.nb2 * (e.ikorva - e.iaufhe) * e.peak);
  // Forbidden primary: I_p = 0, A = 0, J = 0: only N_b^2 U.
  s.pp.Icalc = 0;
  events.clear();
  make_scan_events(s.grid, 8, s.ev, s.ei, s.pp, events);
  for (int k : {events[0].centre - 3, events[0].centre, events[0].centre + 7}) {
    float x = s.grid.psi(k);
    ScanEvent only_gain = events[0];
    only_gain.iaufhe = 0;
    EXPECT_FLOAT_EQ(scan_contribution(events[0], 8, k, x), scan_contribution(only_gain, 0, k, x));
  }
}

TEST(EngineScanProfile, DegenerateWidthsStayFinite) {
  struct { float w_in, w_out; } cases[] = {{0.0f, 0.06f}, {0.04f, 0.0f}, {0.0f, 0.0f}};
  for (const auto& c : cases) {
    auto s = isolated_pair(1.0f, -1.0f, c.w_in, c.w_out);
    std::vector<ScanEvent> events;
    make_scan_events(s.grid, 8, s.ev, s.ei, s.pp, events);
    std::vector<float> aint(s.grid.nstep + 1, 0.0f);
    accumulate_scan(aint, s.grid, events, 8, 2);
    for (float v : aint) ASSERT_TRUE(std::isfinite(v)) << c.w_in << " " << c.w_out;
    // Without interference each event keeps its area (the profiles lie well inside the range).
    std::vector<float> plain(s.grid.nstep + 1, 0.0f);
    events.clear();
    make_scan_events(s.grid, 0, s.ev, s.ei, s.pp, events);
    accumulate_scan(plain, s.grid, events, 0, 1);
    const double expected = 2 * s.grid.zsw * s.pp.Nb * s.pp.Nb * (s.ei.Ikorva - s.ei.Iaufhe);
    if (c.w_in > 0 || c.w_out > 0) {
      // flat inner plateau (w_in = 0) adds the plateau between the events
      if (c.w_out == 0) { EXPECT_NEAR(sum(plain), expected, 0.1 * expected); }
    } else {
      EXPECT_NEAR(sum(plain), expected, 1e-3 * expected);  // spikes at the two centre steps
    }
  }
}

TEST(EngineScanProfile, EventOutsideTheRange) {
  // psi+ above psie: the outer tail still reaches the range, the inner flank only within BETA.
  auto s = isolated_pair(12.0f, 11.0f, 0.3f, 0.3f);
  std::vector<ScanEvent> events;
  make_scan_events(s.grid, 0, s.ev, s.ei, s.pp, events);
  std::vector<float> aint(s.grid.nstep + 1, 0.0f);
  accumulate_scan(aint, s.grid, events, 0, 1);
  EXPECT_GT(aint[s.grid.nstep], 0.0f);  // tail of the second event's outer flank
  auto far = isolated_pair(40.0f, 39.5f, 0.3f, 0.3f);
  events.clear();
  make_scan_events(far.grid, 0, far.ev, far.ei, far.pp, events);
  // Inner flank of the first event cut at 39.75; its outer side lies above psie.
  for (int k = 0; k <= far.grid.nstep; k += 37) EXPECT_EQ(scan_contribution(events[0], 0, k, far.grid.psi(k)), 0.0f);
}

std::vector<ScanEvent> random_events(const ScanGrid& grid, int nnn, int pairs, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> psi(grid.psia - 3, grid.psi(grid.nstep) + 3), width(0.0f, 0.3f),
      unit(0.0f, 1.0f);
  std::vector<ScanEvent> events;
  for (int i = 0; i < pairs; ++i) {
    float a = psi(rng), b = a - 4 * unit(rng);
    auto s = isolated_pair(a, b, i % 7 == 0 ? 0.0f : width(rng) + 0.01f, width(rng) + 0.01f);
    s.grid = grid;
    s.ei.m = unit(rng);
    s.ei.Ikorva = 100 * unit(rng);
    s.ei.Iaufhe = 100 * unit(rng);
    s.ei.Phi = 6 * unit(rng);
    s.pp.Icalc = 80 * unit(rng);
    make_scan_events(grid, nnn, s.ev, s.ei, s.pp, events);
  }
  return events;
}

TEST(EngineScanProfile, VectorisedMatchesScalarForm) {
  ScanGrid grid{-20.0f, 10.0f, 400};
  for (int nnn : {0, 8}) {
    auto events = random_events(grid, nnn, 60, 7);
    std::vector<float> aint(grid.nstep + 1, 0.0f);
    accumulate_scan(aint, grid, events, nnn, 1);
    auto ref = scalar_scan(grid, events, nnn);
    double scale = 0;
    for (float v : ref) scale = std::max(scale, std::fabs(double(v)));
    for (int k = 0; k <= grid.nstep; ++k) ASSERT_NEAR(aint[k], ref[k], 1e-4 * scale) << nnn << " " << k;
  }
}

TEST(EngineScanProfile, SameBitsForAnyNumberOfThreads) {
  ScanGrid grid{-180.0f, 100.0f, 36000};
  auto events = random_events(grid, 8, 300, 11);
  std::vector<float> one(grid.nstep + 1, 1.5f), two = one, three = one;
  accumulate_scan(one, grid, events, 8, 1);
  accumulate_scan(two, grid, events, 8, 2);
  accumulate_scan(three, grid, events, 8, 3);
  EXPECT_EQ(std::memcmp(one.data(), two.data(), one.size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(one.data(), three.data(), one.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace korva
