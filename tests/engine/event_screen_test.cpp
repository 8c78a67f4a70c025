// The event screen settles only pairs that the exact path leaves unused, with the same number of
// events in the scan's range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "deck_fixture.h"
#include "engine/event_list.h"
#include "engine/event_screen.h"

namespace korva {
namespace {

struct ScreenCounts {
  long pairs = 0, settled = 0;
};

// Every crossing pair of the first pass, screened a batch at a time; each settled pair is checked
// against the exact path: not added to the scan, not listed, and its events in range as counted.
ScreenCounts check_screen(const RunState& d, StructureFactorCalculator& calculator) {
  const testing::PassSetUp p = testing::set_up_pass(d, 1);
  // The kernel's tables and orbit index for the pass's reflections, as the engine builds them.
  calculator.refresh({p.pc.hmax + std::abs(d.primary.h), p.pc.kmax + std::abs(d.primary.k),
                      p.pc.lmax + std::abs(d.primary.l)});
  const ReciprocalMetric g = reciprocal_metric(d.metric);
  const ReferenceDirection ref = reference_direction(g, d.primary);
  const PsiFrame frame{0, d.beam.radkind, d.scan.psia};
  const bool scan_on = d.scan.zsw1 > 0 && d.scan.nstep >= 0;
  const ScreenConstants k = screen_constants(d.beam, d.sample, d.primary, p.pc, p.pp, d.scan, frame, ref, g,
                                             unused_isel(d.scan, scan_on, true), unused_isel(d.scan, scan_on, false));
  StructureFactorCache sf;
  ScreenCounts counts;
  std::vector<PairCrossing> crossings;
  std::vector<PairFactors> factors;
  auto batch = std::make_unique<ScreenBatch>();
  std::int8_t screened[kScreenBatch];
  auto check_batch = [&] {
    screen_pairs(k, *batch, crossings.size(), screened);
    for (std::size_t i = 0; i < crossings.size(); ++i) {
      ++counts.pairs;
      if (screened[i] < 0) continue;
      ++counts.settled;
      const EventPair ev = make_event_pair_geometry(ref, frame, g, p.pc, crossings[i], factors[i]);
      const bool in_plus = event_in_range(d.scan, ev.psi_plus), in_minus = event_in_range(d.scan, ev.psi_minus);
      const EventIntensity ei = event_intensity(d.beam, d.sample, d.primary, p.pc, p.pp, [&] {
        EventPair e = ev;
        set_bragg_angles(e, p.pc);
        return e;
      }());
      const bool added = scan_on && ei.Isel > d.scan.dru001;
      const bool listed = (in_plus || in_minus) && event_strong(d.scan, ei.Isel);
      ASSERT_EQ(screened[i], int(in_plus) + int(in_minus)) << ev.hs << ' ' << ev.ks << ' ' << ev.ls;
      ASSERT_FALSE(added || listed) << ev.hs << ' ' << ev.ks << ' ' << ev.ls << " Isel " << ei.Isel;
    }
    crossings.clear();
    factors.clear();
  };
  search_crossings(d.primary, g, p.pc, 0, search_rows(p.pc), [&](const PairCrossing& x) {
    const std::size_t i = crossings.size();
    const PairFactors f = pair_structure_factors(d.primary, g, sf, calculator, x);
    put_crossing(*batch, i, x, f);
    crossings.push_back(x);
    factors.push_back(f);
    if (crossings.size() == kScreenBatch) check_batch();
    return !::testing::Test::HasFatalFailure();
  });
  check_batch();
  return counts;
}

// The first n pairs of the first pass with their exact angles.
std::vector<EventPair> first_pairs(const RunState& d, StructureFactorCalculator& calculator, std::size_t n) {
  const testing::PassSetUp p = testing::set_up_pass(d, 1);
  StructureFactorCache sf;
  std::vector<EventPair> pairs;
  const ReciprocalMetric g = reciprocal_metric(d.metric);
  search_row_range_with(d.primary, reference_direction(g, d.primary), PsiFrame{0, d.beam.radkind, d.scan.psia}, g,
                        p.pc, sf, calculator, 0, search_rows(p.pc), [&](const EventPair& ev) {
                          pairs.push_back(ev);
                          return pairs.size() < n;
                        });
  return pairs;
}

// The example decks (YIG over a partial range with Ag radiation, silicon), the Cu test deck with a
// mosaic spread, and variations: a polarised beam folded into 0..360, the range's ends on event
// psi values, the scan off, a threshold of 0 (every event added), a negative threshold, and a
// polarisation outside -1..1 (no bound: only absent pairs settled).
TEST(EventScreen, SettledPairsAreOnlyCounted) {
  struct Case {
    std::string deck, variation;
    double least_share;  // of the pairs settled
  };
  const std::string yig_cu = testing::slurp(std::filesystem::path(KORVA_SOURCE_DIR) / "tests/engine/data/yig_cu_mosaic.inp");
  for (const Case& c : {Case{"yig.inp", "", 0.8}, Case{"si222ag2_obs.inp", "", 0.5}, Case{"", "", 0.5},
                        Case{"yig.inp", "huber", 0.8}, Case{"yig.inp", "ends on events", 0.5},
                        Case{"yig.inp", "scan off", 0.8}, Case{"yig.inp", "threshold 1e-4", 0.3},
                        Case{"yig.inp", "threshold 1e-6", 0.3}, Case{"yig.inp", "threshold 1e-8", 0.3}, Case{"yig.inp", "threshold 0", 0.3},
                        Case{"yig.inp", "negative threshold", 0.0}, Case{"yig.inp", "no bound", 0.3}}) {
    SCOPED_TRACE(c.deck + " " + c.variation);
    auto s = testing::set_up_deck(c.deck.empty() ? yig_cu : testing::example_deck(c.deck), testing::test_dir());
    ASSERT_TRUE(s);
    RunState& d = s->d;
    if (c.variation == "huber") {
      d.beam.radkind = 1;
      d.beam.pol = 0.9f;
      d.scan.psia = 10;
      d.scan.psie = 200;
    } else if (c.variation == "ends on events") {
      // The range's ends 5 degrees beyond the psi values of two pairs, as the exact path has them.
      const std::vector<EventPair> two = first_pairs(d, *s->calculator, 2);
      ASSERT_EQ(two.size(), 2u);
      d.scan.psia = std::min(two[0].psi_plus, two[0].psi_minus) - 5;
      d.scan.psie = std::max(two[1].psi_plus, two[1].psi_minus) + 5;
      ASSERT_LT(d.scan.psia, d.scan.psie);
    } else if (c.variation == "scan off") {
      d.scan.zsw1 = 0;
    } else if (c.variation.rfind("threshold 1e", 0) == 0) {
      d.scan.drumin = std::stof(c.variation.substr(10));
      d.scan.dru001 = 0.01f * d.scan.drumin;
    } else if (c.variation == "threshold 0") {
      d.scan.drumin = d.scan.dru001 = 0;
    } else if (c.variation == "negative threshold") {
      d.scan.drumin = -1;
      d.scan.dru001 = -0.01f;
    } else if (c.variation == "no bound") {
      d.beam.radkind = 1;
      d.beam.pol = 1.5f;
    }
    const ScreenCounts n = check_screen(d, *s->calculator);
    ASSERT_GT(n.pairs, 1000);
    EXPECT_GE(n.settled, c.least_share * n.pairs) << n.settled << " of " << n.pairs;
  }
}


// Screened one at a time with a floor just below its own exact Isel, no pair is settled: the bound
// never falls below the exact selection value, also where it is tight (no absorption, a beam
// polarised in the primary's scattering plane or normal to it, or unpolarised).
TEST(EventScreen, BoundNeverBelowTheExactSelectionValue) {
  double tightest = 1e30;  // the least ratio of the bound to Isel
  for (float pol : {1.0f, -1.0f, 0.0f}) {
    SCOPED_TRACE(::testing::Message() << "pol " << pol);
    auto s = testing::set_up_deck(testing::example_deck("si222ag2_obs.inp"), testing::test_dir());
    ASSERT_TRUE(s);
    RunState& d = s->d;
    d.beam.radkind = 1;
    d.beam.pol = pol;
    d.sample.muer = 0;
    const testing::PassSetUp p = testing::set_up_pass(d, 1);
    const ReciprocalMetric g = reciprocal_metric(d.metric);
    const ReferenceDirection ref = reference_direction(g, d.primary);
    const PsiFrame frame{0, d.beam.radkind, d.scan.psia};
    StructureFactorCache sf;
    auto batch = std::make_unique<ScreenBatch>();
    long checked = 0;
    search_crossings(d.primary, g, p.pc, 0, search_rows(p.pc), [&](const PairCrossing& x) {
      const PairFactors f = pair_structure_factors(d.primary, g, sf, *s->calculator, x);
      EventPair ev = make_event_pair_geometry(ref, frame, g, p.pc, x, f);
      set_bragg_angles(ev, p.pc);
      const float Isel = event_intensity(d.beam, d.sample, d.primary, p.pc, p.pp, ev).Isel;
      if (!(Isel > 0)) return true;
      *batch = {};
      put_crossing(*batch, 0, x, f);
      std::int8_t screened[1];
      // The smallest floor that still settles the pair, found by halving, lies above Isel.
      double lo = 0, hi = 1e30 * Isel;
      for (int step = 0; step < 200 && hi - lo > 1e-9 * hi; ++step) {
        const double mid = 0.5 * (lo + hi);
        const float floor = static_cast<float>(mid);
        ScreenConstants k = screen_constants(d.beam, d.sample, d.primary, p.pc, p.pp, d.scan, frame, ref, g, floor, floor);
        screen_pairs(k, *batch, 1, screened);
        (screened[0] >= 0 ? hi : lo) = mid;
      }
      ++checked;
      tightest = std::min(tightest, hi / Isel);
      EXPECT_GE(hi, Isel) << ev.hs << ' ' << ev.ks << ' ' << ev.ls;
      return !::testing::Test::HasFailure();
    });
    EXPECT_GT(checked, 1000);
  }
  EXPECT_LT(tightest, 1.01);  // the bound is tight somewhere: the check above has teeth
}

}  // namespace
}  // namespace korva
