// The psi-energy map against single runs of the same deck, and the deck's xraylib word.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "crystal/xray_dispersion.h"
#include "engine/engine.h"
#include "run/energy_map_run.h"
#include "run/xraylib_option.h"
#include "run_fixture.h"

namespace korva::testing {
namespace {

// Silicon 2 2 2 with synchrotron radiation polarised normal to the scattering plane; the
// primary's |F| given (1.5). Events of 1 count per second and more are listed.
const char* const kSiliconDeck =
    "Si 2 2 2 map\n"
    "si_map.ps\n"
    "5.4298  5.4298  5.4298  90. 90. 90.\n"
    "1 1.5  5.43 1 1 1 58.19\n"
    "0.0024  0.0024  84.  84. 0.0\n"
    "-180. 180. -10. 0  1. 0.\n"
    "2  4  1\n"
    "Siva\n"
    "   1  1. -0.125    -0.125     -0.125\n"
    "0.0039  0.0039  0.0039  0.0    0.0    0.0\n"
    "   1  1. -0.125     0.375      0.375\n"
    "0.0039  0.0039  0.0039  0.0    0.0    0.0\n"
    "   1  1.  0.375    -0.125      0.375\n"
    "0.0039  0.0039  0.0039  0.0    0.0    0.0\n"
    "   1  1.  0.375     0.375     -0.125\n"
    "0.0039  0.0039  0.0039  0.0    0.0    0.0\n"
    "2  2  2   1.5    0. 176.0   176.1\n";

// YIG 4 4 4 (|F| computed at every energy, through the Fe K edge), radiation polarised in the
// scattering plane, psi -40..10, events of 0.01 counts per second and more listed (the
// crystal absorbs strongly above the edge).
std::string yig_deck() {
  std::string deck = example_deck("yig_noscan.inp");
  deck = with_line(deck, 3, "2 1.7  5.43 1 1 1 58.19");
  deck = with_line(deck, 5, "-40.   10. -10  0  0.01 0.");
  return with_line(deck, 18, " 4  4  4  0  0 -24.5  -23.5");
}

// One listed event of a single run: the integrated gain and loss (N_b^2 Ikorva, N_b^2 Iaufhe),
// the FWHM and psi.
struct ListedEvent {
  float gain, loss, fwhm, psi;
};
using EventKey = std::tuple<int, int, int, int>;  // h', k', l', direction

// The listed events of a run of the deck at wavelength lam with f', f'' and absorption from
// xraylib (the deck's item 4 rewritten as a synchrotron line with the word xraylib).
std::map<EventKey, ListedEvent> single_run_events(const std::string& deck, float lam, const std::string& kind,
                                                  int& ios) {
  char line[128];
  std::snprintf(line, sizeof line, "%s %.9g  5.43 1 1 1 58.19 xraylib", kind.c_str(), lam);
  const std::string run_deck_text = with_line(deck, 3, line);
  const fs::path dir = test_dir();
  textio::UnitTable units;
  units.attach_input(15, std::make_unique<DeckSource>(run_deck_text));
  units.attach_output(16, std::make_unique<textio::StringOutput>());
  RunOptions options;
  options.threads = 1;
  options.deck_directory = dir.string();
  std::map<EventKey, ListedEvent> events;
  options.on_pass = [&](const PassReport& pass) {
    for (const EventRecord& r : pass.list.records)
      events[{r.secondary[0], r.secondary[1], r.secondary[2], r.direction}] = {r.gain_integrated, r.loss_integrated,
                                                                                r.fwhm_deg, r.psi_deg};
  };
  ios = korva::korva(units, fixed_clocks(), options).status.read;
  for (int unit : {15, 16, 7, 11, 12}) units.close(unit);
  return events;
}

// The map at the deck's own threshold (its line 6), as the runs it is compared with list events.
MapResult map_of(const std::string& deck, double from, double to, double step, float threshold) {
  MapRequest rq;
  rq.deck_text = deck;
  rq.threshold = threshold;
  rq.kev_from = from;
  rq.kev_to = to;
  rq.kev_step = step;
  rq.threads = 2;
  return energy_map_run(rq);
}

bool near_relative(double a, double b, double rel, double abs_floor) {
  return std::fabs(a - b) <= rel * std::max(std::fabs(a), std::fabs(b)) + abs_floor;
}

// Every event a single run lists at the energy, and no other, is in the map with the same
// psi (0.001 degrees), gain, loss (0.5 %) and FWHM.
void expect_map_equals_runs(const std::string& deck, const MapResult& r, const std::vector<int>& energies,
                            const std::string& kind) {
  ASSERT_TRUE(r.ok()) << r.error();
  const EnergyMap& m = r.map;
  for (int e : energies) {
    SCOPED_TRACE("energy " + std::to_string(m.kev[e]) + " keV");
    int ios = 0;
    const auto listed = single_run_events(deck, m.wavelength[e], kind, ios);
    ASSERT_LE(ios, 0);
    ASSERT_FALSE(listed.empty());
    std::size_t found = 0;
    for (std::size_t i = 0; i < m.points(); ++i) {
      if (m.energy[i] != e) continue;
      const int c = m.curve[i];
      const auto it = listed.find({m.h[c], m.k[c], m.l[c], m.direction[c]});
      const bool should_list = m.strength[i] >= r.threshold && m.psi[i] > -45.0f && m.psi[i] < 185.0f &&
                               std::fabs(m.strength[i] / r.threshold - 1) > 1e-3;
      if (it == listed.end()) {
        EXPECT_FALSE(should_list && m.psi[i] > r.psi_from - 5 && m.psi[i] < r.psi_to + 5)
            << m.h[c] << " " << m.k[c] << " " << m.l[c] << " at psi " << m.psi[i] << " missing from the run";
        continue;
      }
      ++found;
      const ListedEvent& ev = it->second;
      EXPECT_NEAR(m.psi[i], ev.psi, 0.001) << m.h[c] << " " << m.k[c] << " " << m.l[c];
      EXPECT_NEAR(m.fwhm[i], ev.fwhm, 1e-4 * ev.fwhm + 1e-6);
      EXPECT_TRUE(near_relative(m.gain[i] * m.fwhm[i], ev.gain, 0.005, 1e-6 * r.threshold))
          << "gain " << m.gain[i] * m.fwhm[i] << " vs " << ev.gain;
      EXPECT_TRUE(near_relative(m.loss[i] * m.fwhm[i], ev.loss, 0.005, 1e-6 * r.threshold))
          << "loss " << m.loss[i] * m.fwhm[i] << " vs " << ev.loss;
    }
    EXPECT_EQ(found, listed.size());
  }
}

TEST(EnergyMap, SiliconEqualsSingleRunsAtManyEnergies) {
  const MapResult r = map_of(kSiliconDeck, 7.0, 9.0, 0.01, 1);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r.map.kev.size(), 201u);
  expect_map_equals_runs(kSiliconDeck, r, {0, 37, 100, 163, 200}, "1");
}

TEST(EnergyMap, IronGarnetEqualsSingleRunsBesideTheIronEdge) {
  // 7.100 .. 7.130 keV in 1 eV steps: 7.111, 7.112 and 7.113 keV lie at the Fe K edge.
  const std::string deck = yig_deck();
  const MapResult r = map_of(deck, 7.100, 7.130, 0.001, 0.01f);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r.map.kev.size(), 31u);
  // |F| of the primary follows f' and f'' of iron across the edge.
  EXPECT_GT(std::fabs(r.map.primary_f.front() - r.map.primary_f.back()), 1.0f);
  expect_map_equals_runs(deck, r, {0, 11, 12, 13, 30}, "2");
}

TEST(EnergyMap, ReportsDeckErrorsAndBadRanges) {
  EXPECT_FALSE(map_of(kSiliconDeck, 9.0, 7.0, 0.01, 1).ok());
  EXPECT_FALSE(map_of(kSiliconDeck, 7.0, 9.0, 0, 1).ok());
  const MapResult bad = map_of(with_line(kSiliconDeck, 2, "0 5.4298 5.4298 90. 90. 90."), 7, 8, 0.1, 1);
  EXPECT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("third line"), std::string::npos) << bad.error();
  ASSERT_FALSE(bad.status.diagnostics.empty());
  EXPECT_EQ(bad.status.diagnostics[0].code, DiagnosticCode::DeckValue);
  EXPECT_EQ(bad.status.diagnostics[0].item, 3);
}

TEST(XraylibOption, TheWordOnTheRadiationLine) {
  EXPECT_TRUE(asks_for_xraylib("1 0.5612  5.43 1 1 1 58.19 xraylib"));
  EXPECT_TRUE(asks_for_xraylib("Cu  XRAYLIB"));
  EXPECT_TRUE(asks_for_xraylib("1.54 0.0003 1 1.54 0.0003 0.5,xraylib"));
  EXPECT_FALSE(asks_for_xraylib("1 0.5612  5.43 1 1 1 58.19"));
  EXPECT_FALSE(asks_for_xraylib("Cu xraylibs"));
}

// f'' of iron in the report of an iron garnet deck below and above the Fe K edge (7.112 keV);
// xraylib's f'' rises over about 0.1 keV around the edge (its table is smooth there), its
// attenuation coefficient jumps at the edge.
TEST(XraylibOption, IronEdgeInTheReportOfTheGarnet) {
  auto fe_fpp = [](double kev) {
    char line[96];
    std::snprintf(line, sizeof line, "2 %.7f  5.43 1 1 1 58.19 xraylib", wavelength_of_energy(kev));
    const RunResult r = run_deck(with_line(yig_deck(), 3, line), test_dir());
    EXPECT_LE(r.ios, 0);
    EXPECT_NE(r.report.find("from xraylib at"), std::string::npos);
    EXPECT_NE(r.report.find("Linear absorption coefficient (xraylib)"), std::string::npos);
    const std::size_t fe = r.report.find(" Fe3+:");
    const std::size_t at = r.report.find("f'':", fe);
    const std::size_t mu = r.report.find(':', r.report.find("coefficient (xraylib)"));
    return std::pair{std::stof(r.report.substr(at + 4, 8)), std::stof(r.report.substr(mu + 1, 10))};
  };
  const auto [below, mu_below] = fe_fpp(6.900);
  const auto [above, mu_above] = fe_fpp(7.200);
  EXPECT_LT(below, 0.7f);
  EXPECT_GT(above, 3.0f);
  EXPECT_GT(fe_fpp(7.1135).second, 2 * fe_fpp(7.1105).second);  // the attenuation jumps at the edge
  EXPECT_GT(mu_above, 2 * mu_below);
}

}  // namespace
}  // namespace korva::testing
