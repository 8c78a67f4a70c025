// Event search: psi positions worked out by hand, the rejection tests and the extinction codes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "crystal/spacegroup.h"
#include "engine/event_search.h"
#include "engine/psi_geometry.h"
#include "engine_fixture.h"

namespace korva {
namespace {

using Triple = std::tuple<int, int, int>;

std::map<Triple, EventPair> all_pairs(const RunState& d, const PassConstants& pc) {
  StructureFactorCache sf;
  std::map<Triple, EventPair> pairs;
  testing::search_pass_events(d, pc, sf, [&](const EventPair& ev) {
    pairs[{ev.hs, ev.ks, ev.ls}] = ev;
    return true;
  });
  return pairs;
}

// Cubic a = 4, primary 0 0 2, lambda 1.5: s = 0.5, k = 2/3, c = sqrt(k^2 - s^2/4).
// h' = (1 0 0): p = 0, rho = 0.25, cos(beta) = rho^2 / (2 c rho) = 0.2022600, beta = 78.33085;
// reference direction r = (1 0 0), q = r x h = (0 -2 0).
TEST(EngineEventSearch, PsiPositionsByHand) {
  auto d = testing::cubic_crystal(4, {{0, 0, 0}}, 0, 0, 2);
  double theta = std::asin(1.5 * d.primary.stlprim);
  auto pc = pass_constants(d.cell, d.primary, reciprocal_metric(d.metric), {1, 1.5f, 0.0003f, 1.0f}, theta);
  auto pairs = all_pairs(d, pc);
  const double beta = 78.33085353;
  struct { Triple t; double plus, minus; } cases[] = {
      {{1, 0, 0}, beta, -beta},                 // az = 0 (along r)
      {{0, 1, 0}, -90 + beta, -90 - beta},      // h'.q < 0: az = -90
      {{0, -1, 0}, 90 + beta, 90 - beta},       // az = +90
      {{-1, 0, 0}, 180 + beta - 360, 180 - beta},  // psi+ folded from 258.33
      {{1, 0, 1}, 90, -90},                     // p = s/2: beta = 90 exactly
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(pairs.count(c.t)) << std::get<0>(c.t) << std::get<1>(c.t) << std::get<2>(c.t);
    const auto& ev = pairs[c.t];
    EXPECT_NEAR(ev.psi_plus, c.plus, 2e-3);
    EXPECT_NEAR(ev.psi_minus, c.minus, 2e-3);
    EXPECT_EQ(ev.hc, -std::get<0>(c.t));
    EXPECT_EQ(ev.lc, 2 - std::get<2>(c.t));
  }
  EXPECT_NEAR(pairs[Triple(1, 0, 0)].cos_beta, 0.2022600f, 1e-6);
  // Points on the rotation axis are never events: h'' is never (0 0 0).
  for (int l = -6; l <= 6; ++l) EXPECT_FALSE(pairs.count({0, 0, l}));
  // Bounds: trunc(2 a / lambda) = 5.
  EXPECT_EQ(pc.hmax, 5);
  // Every pair found lies inside the limiting sphere and off the axis.
  auto g = reciprocal_metric(d.metric);
  for (const auto& [t, ev] : pairs) {
    EXPECT_LE(g.length_sq(std::get<0>(t), std::get<1>(t), std::get<2>(t)), pc.limit);
    EXPECT_GE(ev.rho2, 1e-6);
    EXPECT_LE(std::fabs(ev.cos_beta), 1.0f);
  }
}

TEST(EngineEventSearch, NarrowBandCollapses) {
  auto d = testing::cubic_crystal(4, {{0, 0, 0}}, 0, 0, 2);
  double theta = std::asin(1.5 * d.primary.stlprim);
  auto pc = pass_constants(d.cell, d.primary, reciprocal_metric(d.metric), {1, 1.5f, 0.0f, 1.0f}, theta);
  EXPECT_DOUBLE_EQ(pc.k_lo, pc.k);
  EXPECT_DOUBLE_EQ(pc.k_hi, pc.k);
  EXPECT_NEAR(pc.c_lo, pc.c, 1e-12);
  EXPECT_NEAR(pc.c_hi, pc.c, 1e-12);
}

// Body-centred point atoms: F = 0 for h + k + l odd. With a primary 0 0 1 given in the deck
// (|F| 5), h' = 1 0 0 is absent (code 2) and h' = 1 0 1 meets an absent coupling -1 0 0 (code 3).
TEST(EngineEventSearch, ExtinctionCodes) {
  auto d = testing::cubic_crystal(4, {{0, 0, 0}, {0.5f, 0.5f, 0.5f}}, 0, 0, 1);
  d.primary.f = 5;
  double theta = std::asin(1.5 * d.primary.stlprim);
  auto pc = pass_constants(d.cell, d.primary, reciprocal_metric(d.metric), {1, 1.5f, 0.0003f, 1.0f}, theta);
  auto pairs = all_pairs(d, pc);
  ASSERT_TRUE(pairs.count({1, 0, 0}));
  ASSERT_TRUE(pairs.count({1, 0, 1}));
  ASSERT_TRUE(pairs.count({1, 1, 0}));
  EXPECT_EQ(pairs[Triple(1, 0, 0)].extcode, 2);
  EXPECT_EQ(pairs[Triple(1, 0, 1)].extcode, 3);
  EXPECT_EQ(pairs[Triple(1, 1, 0)].extcode, 3);  // coupling -1 -1 1 is odd
  EXPECT_NEAR(pairs[Triple(1, 0, 1)].Fs, 20.0f, 1e-4);
}

TEST(EngineEventSearch, GeometricSumsComputedOncePerOrbit) {
  auto d = testing::cubic_crystal(4, {{0, 0, 0}}, 0, 0, 2);
  d.symmetry = select_space_group(221);  // m-3m: orbits of up to 48 reflections
  double theta = std::asin(1.5 * d.primary.stlprim);
  auto pc = pass_constants(d.cell, d.primary, reciprocal_metric(d.metric), {1, 1.5f, 0.0003f, 1.0f}, theta);
  const ReciprocalMetric g = reciprocal_metric(d.metric);
  StructureFactorCalculator calculator = testing::calculator_of(d);
  StructureFactorCache sf;
  auto search = [&] {
    return search_events(d.primary, reference_direction(g, d.primary), PsiFrame{0, 0, -180}, g, pc, sf, calculator,
                         [](const EventPair&) { return true; });
  };
  const long pairs = search();
  ASSERT_GT(pairs, 0);
  // h' and h'' = h - h' of every pair, each from the sums of its orbit: far fewer sums than calls.
  EXPECT_EQ(static_cast<long>(sf.size()), 2 * pairs);
  EXPECT_LT(static_cast<long>(4 * sf.representatives()), 2 * pairs);
  const std::size_t before = sf.representatives();
  search();
  EXPECT_EQ(sf.representatives(), before);
}

// Mirror-image and symmetry-equivalent events of a cubic crystal, for the CAD4 folding
// (-180..180) and the HUBER folding of synchrotron radiation (0..360).
struct FoldCase {
  const char* name;
  int radkind;
  float psia;
};

class EngineMirrorEvents : public ::testing::TestWithParam<FoldCase> {};

// The difference of two psi values on the circle, degrees in -180..180.
double circle_difference(double a, double b) { return std::remainder(a - b, 360.0); }

// Primary 1 1 0: the reference direction (-1 1 0) and h* span the mirror plane z = 0, so an
// h' in that plane (-4 5 0) has its azimuth at 180 degrees exactly and its two events at
// opposite psi; h' and its mirror image (h k -l) have their events at opposite psi.
TEST_P(EngineMirrorEvents, InPlaneAndMirroredSecondariesSitAtOppositePsi) {
  auto d = testing::cubic_crystal(12.38f, {{0, 0, 0}}, 1, 1, 0);
  // The deck's rounded degree factor leaves "90 degree" angles 1e-7 off square, which near a
  // tangential crossing moves an event by 1e-4 degrees; the mirror test takes the exact square.
  d.metric.cosalstar = d.metric.cosbestar = d.metric.cosgastar = 0;
  d.beam.radkind = GetParam().radkind;
  d.scan.psia = GetParam().psia;
  const double theta = std::asin(1.5 * d.primary.stlprim);
  const auto pc = pass_constants(d.cell, d.primary, reciprocal_metric(d.metric), {1, 1.5f, 0.0003f, 1.0f}, theta);
  auto pairs = all_pairs(d, pc);
  ASSERT_TRUE(pairs.count({-4, 5, 0}));
  const EventPair& in_plane = pairs[Triple(-4, 5, 0)];
  EXPECT_LT(std::fabs(circle_difference(in_plane.psi_plus, -in_plane.psi_minus)), 1e-4)
      << in_plane.psi_plus << " " << in_plane.psi_minus;
  int mirrored = 0;
  for (const auto& [t, ev] : pairs) {
    const auto [h, k, l] = t;
    if (l <= 0 || !pairs.count({h, k, -l})) continue;
    const EventPair& image = pairs[Triple(h, k, -l)];
    EXPECT_LT(std::fabs(circle_difference(ev.psi_plus, -image.psi_minus)), 1e-4) << h << k << l;
    EXPECT_LT(std::fabs(circle_difference(ev.psi_minus, -image.psi_plus)), 1e-4) << h << k << l;
    ++mirrored;
  }
  EXPECT_GT(mirrored, 100);
}

// Primary 0 0 2, reference (1 0 0): h' = (0 1 1) and (0 -1 1) are equivalent under the mirror
// y -> -y and cross at the same moment (psi 0), as (1 0 1) and (-1 0 1) do at psi 90.
TEST_P(EngineMirrorEvents, EquivalentSecondariesCoincide) {
  auto d = testing::cubic_crystal(4, {{0, 0, 0}}, 0, 0, 2);
  d.beam.radkind = GetParam().radkind;
  d.scan.psia = GetParam().psia;
  const double theta = std::asin(1.5 * d.primary.stlprim);
  const auto pc = pass_constants(d.cell, d.primary, reciprocal_metric(d.metric), {1, 1.5f, 0.0003f, 1.0f}, theta);
  auto pairs = all_pairs(d, pc);
  for (const Triple& t : {Triple(0, 1, 1), Triple(0, -1, 1), Triple(1, 0, 1), Triple(-1, 0, 1)})
    ASSERT_TRUE(pairs.count(t));
  EXPECT_LT(std::fabs(circle_difference(pairs[Triple(0, 1, 1)].psi_plus, pairs[Triple(0, -1, 1)].psi_minus)), 1e-4);
  EXPECT_LT(std::fabs(circle_difference(pairs[Triple(0, 1, 1)].psi_plus, 0)), 1e-4);
  EXPECT_LT(std::fabs(circle_difference(pairs[Triple(1, 0, 1)].psi_plus, pairs[Triple(-1, 0, 1)].psi_minus)), 1e-4);
  EXPECT_LT(std::fabs(circle_difference(pairs[Triple(1, 0, 1)].psi_plus, 90)), 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Folds, EngineMirrorEvents,
                         ::testing::Values(FoldCase{"Tube", 0, -180}, FoldCase{"Synchrotron", 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The search's vector kernel gives the crossings of a triple-at-a-time search, in the same
// order and equal to the bit, over whole index boxes of five cells (oblique ones among them, one
// with rows longer than a chunk) and the origin's row.
TEST(EngineEventSearch, VectorCrossingsEqualTheScalarTestsToTheBit) {
  struct Case {
    Cell cell;
    int h, k, l;
  };
  for (const Case& c : {Case{{4, 4, 4, 90, 90, 90}, 0, 0, 2}, Case{{5.1f, 6.3f, 7.7f, 71, 97, 113}, 1, -2, 3},
                        Case{{3.2f, 3.2f, 5.2f, 90, 90, 120}, 1, 1, 0}, Case{{9.5f, 4.1f, 6.6f, 90, 104, 90}, 0, 3, 0},
                        Case{{3.1f, 3.3f, 400, 88, 93, 90}, 1, 0, 100}}) {
    auto d = testing::cubic_crystal(4, {{0, 0, 0}}, c.h, c.k, c.l);
    d.cell = c.cell;
    d.metric = cell_metric(d.cell);
    d.primary.stlprim = static_cast<float>(std::sqrt(reciprocal_length_sq(d.metric, c.h, c.k, c.l)) / 2);
    const PassConstants pc = testing::set_up_pass(d, 1).pc;
    const ReciprocalMetric g = reciprocal_metric(d.metric);
    const auto gp = g.lower(c.h, c.k, c.l);
    std::vector<PairCrossing> scalar;
    for (int hs = -pc.hmax; hs <= pc.hmax; ++hs)
      for (int ks = -pc.kmax; ks <= pc.kmax; ++ks)
        for (int ls = -pc.lmax; ls <= pc.lmax; ++ls) {
          if (hs == 0 && ks == 0 && ls == 0) continue;
          const double p = (gp[0] * hs + gp[1] * ks + gp[2] * ls) / pc.s;
          if (p < pc.p_lo || p > pc.p_hi) continue;
          const double len_sq = g.length_sq(hs, ks, ls);
          if (len_sq > pc.limit) continue;
          const double rho2 = len_sq - p * p;
          if (rho2 < 1e-6) continue;
          const double rho = std::sqrt(rho2), dz2 = (pc.s / 2 - p) * (pc.s / 2 - p), rp2 = pc.k * pc.k - dz2;
          const double cos_beta = (pc.c * pc.c + rho2 - rp2) / (2 * pc.c * rho);
          if (std::fabs(cos_beta) > 1) continue;
          scalar.push_back({hs, ks, ls, p, len_sq, rho2, rho, dz2, rp2, cos_beta});
        }
    std::vector<PairCrossing> vector;
    search_crossings(d.primary, g, pc, 0, search_rows(pc), [&](const PairCrossing& x) {
      vector.push_back(x);
      return true;
    });
    ASSERT_EQ(vector.size(), scalar.size());
    EXPECT_GT(scalar.size(), 100u);
    const auto bits = [](const PairCrossing& x) {
      return std::make_tuple(x.hs, x.ks, x.ls, std::bit_cast<std::uint64_t>(x.p), std::bit_cast<std::uint64_t>(x.len_sq),
                             std::bit_cast<std::uint64_t>(x.rho2), std::bit_cast<std::uint64_t>(x.rho),
                             std::bit_cast<std::uint64_t>(x.dz2), std::bit_cast<std::uint64_t>(x.rp2),
                             std::bit_cast<std::uint64_t>(x.cos_beta));
    };
    for (std::size_t i = 0; i < scalar.size(); ++i) ASSERT_EQ(bits(vector[i]), bits(scalar[i])) << "crossing " << i;
  }
}

}  // namespace
}  // namespace korva

namespace korva {
namespace {

// The l' range of a row holds every triple that passes the height and limiting-sphere tests, in
// cells with and without oblique axes, with primaries along and across the axes.
TEST(EngineEventSearch, RowReachHoldsEveryTripleTheTestsPass) {
  struct Case {
    Cell cell;
    int h, k, l;
  };
  for (const Case& c : {Case{{4, 4, 4, 90, 90, 90}, 0, 0, 2}, Case{{5.1f, 6.3f, 7.7f, 71, 97, 113}, 1, -2, 3},
                        Case{{3.2f, 3.2f, 5.2f, 90, 90, 120}, 1, 1, 0}, Case{{9.5f, 4.1f, 6.6f, 90, 104, 90}, 0, 3, 0}}) {
    auto d = testing::cubic_crystal(4, {{0, 0, 0}}, c.h, c.k, c.l);
    d.cell = c.cell;
    d.metric = cell_metric(d.cell);
    d.primary.stlprim = static_cast<float>(std::sqrt(reciprocal_length_sq(d.metric, c.h, c.k, c.l)) / 2);
    const testing::PassSetUp p = testing::set_up_pass(d, 1);
    const ReciprocalMetric g = reciprocal_metric(d.metric);
    const auto gp = g.lower(c.h, c.k, c.l);
    long passed = 0;
    for (int hs = -p.pc.hmax; hs <= p.pc.hmax; ++hs)
      for (int ks = -p.pc.kmax; ks <= p.pc.kmax; ++ks) {
        const IndexRange r = row_reach(g, gp, p.pc, hs, ks);
        for (int ls = -p.pc.lmax; ls <= p.pc.lmax; ++ls) {
          const double pl = (gp[0] * hs + gp[1] * ks + gp[2] * ls) / p.pc.s;
          if (pl < p.pc.p_lo || pl > p.pc.p_hi || g.length_sq(hs, ks, ls) > p.pc.limit) continue;
          ++passed;
          ASSERT_TRUE(ls >= r.lo && ls <= r.hi) << hs << ' ' << ks << ' ' << ls;
        }
      }
    EXPECT_GT(passed, 100);
  }
}

}  // namespace
}  // namespace korva
