// The fit's parameter table: names, defaults and what the options check against it.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "api/fit.h"
#include "api/fit_parameters.h"

namespace korva::api {
namespace {

// Walks the fit's parameter table row by row to check the rules its rows must keep, then gives
// starting values to the options check and compares the exact message and the option it blames.
// The expected texts spell out parameter names and limits, so a change to those has to be made
// here as well.
TEST(FitParameters, TableNamesAreOneWordEachAndCurveParametersComeFirst) {
  std::set<std::string> names;
  bool beam_seen = false;
  for (const FitParameterInfo& p : kFitParameterTable) {
    const std::string name = p.name;
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_LE(name.size(), 11u) << name << ": wider than the name column of the fit's report and help";
    // One word on the command line (NAME=VALUE, comma lists) and a Python name.
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(name[0]))) << name;
    for (char c : name) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_') << name;
    EXPECT_EQ(fit_parameter_index(name), static_cast<int>(&p - kFitParameterTable));
    EXPECT_LT(p.start_min, p.start_max) << name;
    // A beam member and a positive deck_item go together: a row has both or neither.
    EXPECT_EQ(p.beam != nullptr, p.deck_item > 0) << name;
    if (p.beam != nullptr) beam_seen = true;
    // Once a row with a beam member has been seen, a later row without one fails, as beam_seen is
    // not reset.
    EXPECT_TRUE(p.beam != nullptr || !beam_seen) << name << ": a curve parameter after a beam one";
  }
  EXPECT_EQ(fit_parameter_index("banana"), -1);
  EXPECT_EQ(default_free_parameters(), (std::vector<std::string>{"psi0", "scale", "background"}));
  EXPECT_EQ(FitOptions{}.free, default_free_parameters());
  EXPECT_EQ(fit_parameter_names(" or "), "psi0, scale, background, eta, radius, diverp or divers");
}

TEST(FitParameters, OptionsAreCheckedAgainstTheTable) {
  struct Case {
    std::map<std::string, double> start;
    const char* option;
    const char* message;
  } cases[] = {
      {{{"phi", 1.0}}, "start", "'phi' is not a parameter; expected psi0, scale, background, eta, radius, diverp or "
                                "divers"},
      {{{"divers", 11.0}}, "divers", "the starting value of divers must be from 1e-07 to 10 deg, not 11"},
      {{{"scale", 1e16}}, "scale", "the starting value of scale must be from 1e-15 to 1e+15, not 1e+16"},
      {{{"radius", 50.0}, {"psi0", -0.5}}, "", ""},
  };
  // An unknown name is blamed on start, a known one on itself: divers at 11 is above its limit of
  // 10, so option becomes divers. The last case is within the limits and must leave both message
  // and option empty.
  for (const Case& c : cases) {
    FitOptions o;
    o.start = c.start;
    std::string option;
    EXPECT_EQ(fit_options_problem(o, &option), c.message);
    EXPECT_EQ(option, c.option);
  }
}

}  // namespace
}  // namespace korva::api
