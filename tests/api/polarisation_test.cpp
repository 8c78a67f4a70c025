// Polarisation channels through the interface: every example deck's factor is the sum of its
// event's channels; asking for the deck's own polarisation changes nothing; a channel run and
// a map of one channel; options that cannot be read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "api/energy_map.h"
#include "api/model.h"
#include "api/simulation.h"

namespace korva::api {
namespace {

namespace fs = std::filesystem;

fs::path examples() { return fs::path(KORVA_SOURCE_DIR) / "examples"; }

// Fixed clocks: two runs of one deck give the same report.
SimulateOptions fixed_clocks() {
  SimulateOptions o;
  o.calendar = [] { return DateTime{2027, 1, 3, 12, 0, 0}; };
  o.seconds = [] { return 0.0; };
  return o;
}

std::string printed(double v) {
  char text[16];
  std::snprintf(text, sizeof text, "%6.2f", v);
  return text;
}

TEST(ApiPolarisation, ChannelSumIsTodaysFactorOnEveryExampleDeck) {
  int decks = 0;
  std::size_t events = 0;
  for (const auto& entry : fs::directory_iterator(examples())) {
    if (entry.path().extension() != ".inp") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const Simulation s = simulate(Model::from_deck(entry.path().string()));
    ASSERT_EQ(s.status, Status::Finished) << s.message;
    ++decks;
    for (const Event& e : s.events) {
      EXPECT_NEAR(e.channel_sum, e.polarisation, 2e-5) << "event " << e.secondary[0] << e.secondary[1] << e.secondary[2];
      EXPECT_EQ(printed(e.channel_sum), printed(e.polarisation));
      for (double g : {e.gain_sigma_sigma, e.gain_sigma_pi, e.gain_pi_sigma, e.gain_pi_pi}) {
        EXPECT_GE(g, 0);
        EXPECT_LE(g, 1 + 1e-9);
      }
    }
    events += s.events.size();
  }
  EXPECT_GE(decks, 10);
  EXPECT_GT(events, 100u);
}

// The deck's own polarisation asked for leaves the report as it is; --channels only adds a
// block at its end.
TEST(ApiPolarisation, TheDecksOwnPolarisationChangesNothing) {
  struct Case {
    const char* deck;
    const char* own;
  };
  for (const Case& c : {Case{"yig_ops.inp", "unpolarised"}, Case{"si222ag2_obs.inp", "sigma"}}) {
    SCOPED_TRACE(c.deck);
    const Model model = Model::from_deck((examples() / c.deck).string());
    const Simulation today = simulate(model, fixed_clocks());
    SimulateOptions own = fixed_clocks();
    own.polarisation = c.own;
    EXPECT_EQ(simulate(model, own).report, today.report);
    SimulateOptions channels = fixed_clocks();
    channels.channels = true;
    const Simulation with_block = simulate(model, channels);
    ASSERT_GT(with_block.report.size(), today.report.size());
    EXPECT_EQ(with_block.report.substr(0, today.report.size()), today.report);
    EXPECT_NE(with_block.report.find("sigma-pi'", today.report.size()), std::string::npos);
    EXPECT_EQ(with_block.calculated, today.calculated);
  }
}

// A crossed channel of a sigma beam: no primary, only the detour's gains, every value finite;
// its events' factor is their sigma -> pi' gain.
TEST(ApiPolarisation, CrossedChannelRun) {
  const Model model = Model::from_deck((examples() / "si222ag2_obs.inp").string());
  SimulateOptions o;
  o.channel = "sigma-pi";
  const Simulation s = simulate(model, o);
  ASSERT_EQ(s.status, Status::Finished) << s.message;
  ASSERT_FALSE(s.primary.intensity.empty());
  EXPECT_EQ(s.primary.intensity[0], 0);
  for (double v : s.calculated) {
    ASSERT_TRUE(std::isfinite(v));
    EXPECT_GE(v, 0);
  }
  for (const Event& e : s.events) {
    EXPECT_NEAR(e.polarisation, e.gain_sigma_pi, 2e-5);
    EXPECT_NEAR(e.channel_sum, e.gain_sigma_pi, 1e-12);
    EXPECT_EQ(e.loss, 0);
  }
  EXPECT_NE(s.report.find("channel sigma-pi"), std::string::npos);
}

// Linear polarisation at 45 degrees: the pair's factor is the mean of its sigma and pi
// incidence (the P2 terms of the two mirror-image events cancel).
TEST(ApiPolarisation, LinearFortyFiveDegreesIsTheMeanOfSigmaAndPi) {
  const Model model = Model::from_deck((examples() / "si222ag2_noscan.inp").string());
  SimulateOptions o;
  o.polarisation = "45";
  const Simulation s = simulate(model, o);
  ASSERT_EQ(s.status, Status::Finished) << s.message;
  ASSERT_FALSE(s.events.empty());
  for (const Event& e : s.events) {
    const double mean = (e.gain_sigma_sigma + e.gain_sigma_pi + e.gain_pi_sigma + e.gain_pi_pi) / 2;
    EXPECT_NEAR(e.channel_sum, mean, 1e-9);
    EXPECT_NEAR(e.polarisation, mean, 2e-5);
  }
}

// A beam polarised in the scattering plane (radiation kind 2) has the unpolarised primary
// factor (1 + cos^2 2 theta) / 2; asking for pi gives it cos^2 2 theta, the events as before.
TEST(ApiPolarisation, PiAskedForOnAPiBeamGivesThePrimaryItsFactor) {
  const Model sigma = Model::from_deck((examples() / "si222ag2_noscan.inp").string());
  std::string text = sigma.text();
  const std::size_t line = text.find("\n1 0.5612");
  ASSERT_NE(line, std::string::npos);
  text[line + 1] = '2';
  const Model pi = Model::from_text(text, examples().string());
  const Simulation today = simulate(pi);
  SimulateOptions o;
  o.polarisation = "pi";
  const Simulation asked = simulate(pi, o);
  ASSERT_EQ(today.status, Status::Finished) << today.message;
  const double c2 = std::pow(std::cos(2 * today.primary.bragg_angle[0] * 3.141592653589793 / 180), 2);
  EXPECT_NEAR(asked.primary.intensity[0] / today.primary.intensity[0], c2 / ((1 + c2) / 2), 1e-4);
  ASSERT_EQ(asked.events.size(), today.events.size());
  for (std::size_t i = 0; i < today.events.size(); ++i) {
    EXPECT_NEAR(asked.events[i].polarisation, today.events[i].polarisation, 1e-6);
    EXPECT_NEAR(today.events[i].channel_sum, today.events[i].gain_pi_sigma + today.events[i].gain_pi_pi, 1e-12);
  }
}

TEST(ApiPolarisation, OptionsThatCannotBeUsed) {
  const Model model = Model::from_deck((examples() / "si222ag2_noscan.inp").string());
  struct Case {
    const char *polarisation, *analyser, *channel, *says;
  };
  const Case cases[] = {
      {"sideways", "", "", "polarisation 'sideways'"},
      {"0.8,0.8,0", "", "", "at most 1"},
      {"nan", "", "", "polarisation 'nan'"},
      {"400", "", "", "-360 to 360"},
      {"", "30,90", "", "analyser '30,90'"},
      {"", "30,d=0.1", "", "spacing 0.1 Angstrom cannot be reached"},
      {"", "", "sigma", "channel 'sigma'"},
      {"", "0", "pi-pi", "exclude each other"},
  };
  for (const Case& c : cases) {
    SimulateOptions o;
    o.polarisation = c.polarisation;
    o.analyser = c.analyser;
    o.channel = c.channel;
    try {
      simulate(model, o);
      ADD_FAILURE() << c.says << ": no error";
    } catch (const ValueError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

// The map of one channel: the beam line names the set-up; a crossed channel of a sigma beam
// maps no loss.
TEST(ApiPolarisation, MapOfOneChannel) {
  const Model model = Model::from_deck((examples() / "si222_map.inp").string());
  MapOptions o;
  o.kev_from = 8.0;
  o.kev_to = 8.1;
  o.kev_step = 0.05;
  o.threads = 2;
  o.channel = "sigma-pi";
  const EnergyMap m = energy_map(model, o);
  ASSERT_TRUE(m.ok) << m.error;
  EXPECT_EQ(m.beam, "synchrotron, sigma, channel sigma-pi");
  ASSERT_GT(m.map.curves(), 0u);
  for (float v : m.map.primary_intensity) EXPECT_EQ(v, 0);
  MapOptions bad = o;
  bad.channel = "up-down";
  const EnergyMap refused = energy_map(model, bad);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("channel 'up-down'"), std::string::npos) << refused.error;
}

}  // namespace
}  // namespace korva::api
