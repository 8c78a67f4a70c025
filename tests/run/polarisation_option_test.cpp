// The polarisation options read in one place: every accepted form, the deck's own ratio left
// alone, and an analyser's reflection at the beam's wavelength.
#include "run/polarisation_option.h"

#include <gtest/gtest.h>

#include <cmath>

#include "run/korva.h"
#include "run_fixture.h"

namespace korva {
namespace {

namespace fs = std::filesystem;

TEST(PolarisationOption, IncidentForms) {
  struct Case {
    const char* text;
    Stokes s;
  };
  const Case cases[] = {{"sigma", {1, 0, 0}},        {" PI ", {-1, 0, 0}},        {"unpolarized", {0, 0, 0}},
                        {"circular", {0, 0, 1}},     {"circular-", {0, 0, -1}},   {"45", {0, 1, 0}},
                        {"-45", {0, -1, 0}},         {"90", {-1, 0, 0}},          {"0.3, 0.4 ,0", {0.3, 0.4, 0}},
                        {"1.0000000001,0,0", {1, 0, 0}}};
  for (const Case& c : cases) {
    std::string problem;
    const PolarisationRequest r = read_polarisation_request(c.text, "", "", problem);
    ASSERT_TRUE(problem.empty()) << c.text << ": " << problem;
    ASSERT_TRUE(r.incident) << c.text;
    EXPECT_NEAR(r.incident->P1, c.s.P1, 1e-12) << c.text;
    EXPECT_NEAR(r.incident->P2, c.s.P2, 1e-12) << c.text;
    EXPECT_NEAR(r.incident->P3, c.s.P3, 1e-12) << c.text;
  }
}

TEST(PolarisationOption, AnalyserAndChannelForms) {
  std::string problem;
  PolarisationRequest r = read_polarisation_request("", "pi", "", problem);
  ASSERT_TRUE(r.analyser);
  EXPECT_EQ(r.analyser->eta_deg, 90);
  EXPECT_EQ(r.analyser->theta_deg, 45);
  r = read_polarisation_request("", "-30, 40", "", problem);
  EXPECT_EQ(r.analyser->eta_deg, -30);
  EXPECT_EQ(r.analyser->theta_deg, 40);
  r = read_polarisation_request("", "10,d=2.5", "", problem);
  EXPECT_EQ(r.analyser->d_spacing, 2.5);
  EXPECT_FALSE(r.analyser->theta_deg);
  r = read_polarisation_request("", "", "Sigma-Pi'", problem);
  EXPECT_EQ(r.channel, Channel::SigmaPi);
  for (const char* bad : {"x", "10,0", "10,90", "10,d=-1", "10,20,30", "400"}) {
    read_polarisation_request("", bad, "", problem);
    EXPECT_NE(problem.find("analyser"), std::string::npos) << bad;
  }
}

TEST(PolarisationOption, AppliedToTheBeam) {
  Beam sync;
  sync.radkind = 1;
  sync.pol = 1;
  sync.alam1 = 1.0f;
  std::string problem;
  // The deck's own ratio leaves the beam alone; another state sets the set-up and pol.
  ASSERT_TRUE(apply_polarisation(sync, read_polarisation_request("sigma", "", "", problem), problem));
  EXPECT_FALSE(sync.polarisation);
  Beam b = sync;
  ASSERT_TRUE(apply_polarisation(b, read_polarisation_request("pi", "", "", problem), problem));
  ASSERT_TRUE(b.polarisation);
  EXPECT_EQ(b.pol, -1);
  // Only an analyser: the deck's incident state, the Bragg angle from the spacing.
  b = sync;
  ASSERT_TRUE(apply_polarisation(b, read_polarisation_request("", "0,d=1", "", problem), problem));
  EXPECT_EQ(b.polarisation->incident.P1, 1);
  EXPECT_NEAR(b.polarisation->analyser->theta_deg, 30, 1e-9);
  b = sync;
  EXPECT_FALSE(apply_polarisation(b, read_polarisation_request("", "0,d=0.4", "", problem), problem));
  EXPECT_NE(problem.find("cannot be reached"), std::string::npos);
  EXPECT_FALSE(b.polarisation);
}

// A run given a request its beam cannot take (the interface refuses it before) ends with an
// error and the message, and writes no page.
TEST(PolarisationOption, ARunThatCannotTakeTheRequestEndsWithItsMessage) {
  const fs::path dir = testing::test_dir();
  textio::UnitTable units;
  units.attach_input(15, std::make_unique<testing::DeckSource>(testing::example_deck("si222ag2_noscan.inp")));
  units.attach_output(16, std::make_unique<textio::StringOutput>());
  RunOptions options;
  options.threads = 1;
  options.deck_directory = dir.string();
  std::string problem;
  options.polarisation = read_polarisation_request("", "0,d=0.1", "", problem);
  ASSERT_TRUE(problem.empty());
  const RunResult result = korva(units, testing::fixed_clocks(), options);
  const std::string failure = result.status.message();
  const std::string report = static_cast<textio::StringOutput*>(units.output(16))->text();
  EXPECT_TRUE(result.status.failed());
  EXPECT_NE(failure.find("cannot be reached"), std::string::npos) << failure;
  EXPECT_NE(report.find("cannot be reached"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace korva
