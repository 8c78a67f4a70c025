// The fit of a measured scan: synthetic scans made from the model recover what made them, and
// every failure says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "api/fit.h"
#include "api/fit_page.h"
#include "api/fit_report.h"
#include "api/model.h"
#include "api/simulation.h"

namespace korva::api {
namespace {

namespace fs = std::filesystem;

fs::path examples() { return fs::path(KORVA_SOURCE_DIR) / "examples"; }

fs::path test_dir() {
  const char* base = std::getenv("KORVA_TEST_TMP");
  const fs::path dir = (base ? fs::path(base) : fs::temp_directory_path()) / "api_fit";
  fs::create_directories(dir);
  return dir;
}

// What a synthetic measured scan is made with.
struct Truth {
  double psi0 = 0.0123, scale = 0.8, background = 2.5;  // deg, -, counts/s
  double counting_time = 10;                             // s per step
  unsigned seed = 1;
  bool flat = false;  // every step the same value
};

// The calculated scan of the example deck (computed once).
const Simulation& example_run() {
  static const Simulation s = simulate(Model::from_deck((examples() / "si222ag2_obs.inp").string()));
  return s;
}

double interpolated(const Simulation& s, double psi) {
  const double step = (s.psi.back() - s.psi.front()) / static_cast<double>(s.psi.size() - 1);
  const double t = std::clamp((psi - s.psi.front()) / step, 0.0, static_cast<double>(s.psi.size() - 1));
  const auto i = std::min(static_cast<std::size_t>(t), s.psi.size() - 2);
  const double f = t - static_cast<double>(i);
  return s.calculated[i] + f * (s.calculated[i + 1] - s.calculated[i]);
}

// An observed-scan file (the example's reference records, then one record per psi step) with
// Poisson counts of scale * calculated(psi - psi0) + background; returns its path.
std::string synthetic_scan(const Simulation& s, const Truth& t, const std::string& name) {
  std::ifstream example(examples() / "si222ag2.obs");
  const fs::path path = test_dir() / name;
  std::ofstream out(path);
  std::string line;
  for (int i = 0; i < 12 && std::getline(example, line); ++i) out << line << '\n';
  std::mt19937 rng(t.seed);
  for (std::size_t i = 0; i < s.psi.size(); ++i) {
    const double mean = t.scale * interpolated(s, s.psi[i] - t.psi0) + t.background;
    std::poisson_distribution<long> counts(std::max(mean, 0.0) * t.counting_time);
    const double value = t.flat ? 20.0 : static_cast<double>(counts(rng)) / t.counting_time;
    char rec[96];
    std::snprintf(rec, sizeof rec, "    2    2    2    10.313 %9.3f %12.4f     1.000\n", s.psi[i], value);
    out << rec;
  }
  return path.string();
}

FitOptions options_for(const std::string& scan, const Truth& t) {
  FitOptions o;
  o.measured = scan;
  o.counting_time = t.counting_time;
  return o;
}

Model example_model() { return Model::from_deck((examples() / "si222ag2_obs.inp").string()); }

double deviation(const FitResult& r, const std::string& name, double truth) {
  const FitParameter* p = r.parameter(name);
  return (p->value - truth) / p->uncertainty;
}

TEST(ApiFit, RecoversTheOffsetScaleAndBackgroundOfASyntheticScan) {
  const Truth t;
  const FitResult r = fit(example_model(), options_for(synthetic_scan(example_run(), t, "recover.obs"), t));
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.points, static_cast<int>(example_run().psi.size()));
  EXPECT_LT(std::abs(deviation(r, "psi0", t.psi0)), 2);
  EXPECT_LT(std::abs(deviation(r, "scale", t.scale)), 2);
  EXPECT_LT(std::abs(deviation(r, "background", t.background)), 2);
  EXPECT_NEAR(r.reduced_chi2, 1.0, 0.15);
  ASSERT_EQ(r.correlation.size(), 9u);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      EXPECT_DOUBLE_EQ(r.correlation[a * 3 + b], r.correlation[b * 3 + a]);
      EXPECT_LE(std::abs(r.correlation[a * 3 + b]), 1.0 + 1e-12);
    }
  // Scale and background share the primary level: strongly anticorrelated.
  EXPECT_LT(r.correlation[1 * 3 + 2], -0.5);
  // A range fits its points only.
  FitOptions narrow = options_for(synthetic_scan(example_run(), t, "recover.obs"), t);
  narrow.range = std::array<double, 2>{176.5, 178.5};
  const FitResult rn = fit(example_model(), narrow);
  ASSERT_TRUE(rn.ok()) << rn.message;
  EXPECT_EQ(rn.points, 2001);
  EXPECT_GT(rn.parameter("scale")->uncertainty, r.parameter("scale")->uncertainty);
}

// The uncertainties are standard uncertainties: about 68 % of the fits of independent scans
// lie within one of them, about 95 % within two; with the counting time given and without it
// (estimated from the residuals, which must then find it too).
TEST(ApiFit, UncertaintiesCoverTheTruthOverManyScans) {
  constexpr int kScans = 50;
  const Truth base;
  const char* names[3] = {"psi0", "scale", "background"};
  const double truth[3] = {base.psi0, base.scale, base.background};
  for (const bool given : {true, false}) {
    int within1[3] = {}, within2[3] = {};
    double time_sum = 0;
    for (int k = 0; k < kScans; ++k) {
      Truth t = base;
      t.seed = 1000 + static_cast<unsigned>(k);
      FitOptions o = options_for(synthetic_scan(example_run(), t, "coverage.obs"), t);
      if (!given) o.counting_time.reset();
      const FitResult r = fit(example_model(), o);
      ASSERT_TRUE(r.ok()) << "seed " << t.seed << ": " << r.message;
      ASSERT_EQ(r.counting_source, given ? CountingTime::Given : CountingTime::Estimated);
      time_sum += r.counting_time;
      for (int p = 0; p < 3; ++p) {
        const double d = std::abs(deviation(r, names[p], truth[p]));
        within1[p] += d < 1;
        within2[p] += d < 2;
      }
    }
    const char* how = given ? "given time" : "estimated time";
    for (int p = 0; p < 3; ++p) {
      if (std::getenv("KORVA_FIT_COVERAGE"))
        std::printf("%s, %s: %d of %d within 1 sigma, %d within 2\n", how, names[p], within1[p], kScans, within2[p]);
      // Binomial spread of 50 draws: 68 % +- 20 % and 95 % +- 9 % at three standard deviations.
      EXPECT_GE(within1[p], 24) << how << ": " << names[p];
      EXPECT_LE(within1[p], 44) << how << ": " << names[p];
      EXPECT_GE(within2[p], 43) << how << ": " << names[p];
    }
    // The estimate of one scan of 301 points scatters by about 8 %; the mean of 50 by about 1 %.
    if (std::getenv("KORVA_FIT_COVERAGE")) std::printf("%s: mean counting time %.3f s\n", how, time_sum / kScans);
    EXPECT_NEAR(time_sum / kScans, base.counting_time, 0.05 * base.counting_time) << how;
  }
}

// Without a counting time the fit takes it from the file or estimates it, and recovers what
// made the bundled example scans (the truth written in their headers) and the scan of the
// issue counted 10 s per step.
TEST(ApiFit, WithoutACountingTimeTheKnownValuesAreRecovered) {
  struct Case {
    const char* deck;
    const char* measured;  // in place of the deck's, "" for none
    double psi0, scale, background;  // the truth (background: before any the reader takes off)
    CountingTime source;
    double time;  // s per step; the estimate within 25 %
  };
  const Case cases[] = {
      {"si222ag2_obs.inp", "", 0.0318, 0.8, 2.5, CountingTime::Estimated, 10},
      {"si222ag2_hasylab.inp", "", 0.0318, 0.8, 2.5, CountingTime::Estimated, 100},
      {"yig.inp", "", 0.085, 0.9, 3, CountingTime::Estimated, 14.563},
      {"si222ag2_spec.inp", "", 0.0318, 3.1905, 2.4926, CountingTime::File, 10},
      {"si222ag2_nexus.inp", "", 0.0318, 3.1905, 2.4926, CountingTime::File, 10},
      // Read without its time column the scan is in counts per 10 s step: a step is its counts.
      {"si222ag2_spec.inp", "si222ag2.spec#3,monitor=Monitor", 0.0318, 31.905, 24.926, CountingTime::File, 1},
  };
  for (const Case& c : cases) {
    FitOptions o;
    if (*c.measured != '\0') o.measured = (examples() / c.measured).string();
    const FitResult r = fit(Model::from_deck((examples() / c.deck).string()), o);
    ASSERT_TRUE(r.ok()) << c.deck << ": " << r.message;
    EXPECT_EQ(r.counting_source, c.source) << c.deck;
    EXPECT_NEAR(r.counting_time, c.time, 0.25 * c.time) << c.deck;
    EXPECT_LT(std::abs(deviation(r, "psi0", c.psi0)), 2) << c.deck;
    EXPECT_LT(std::abs(deviation(r, "scale", c.scale)), 2) << c.deck;
    EXPECT_LT(std::abs(deviation(r, "background", c.background - r.background_subtracted)), 2) << c.deck;
  }
  const Truth t{0.012, 1.7, 3.0, 10, 31};
  FitOptions o = options_for(synthetic_scan(example_run(), t, "issue.obs"), t);
  o.counting_time.reset();
  const FitResult r = fit(example_model(), o);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.counting_text.rfind("estimated from the residuals: ", 0), 0u) << r.counting_text;
  EXPECT_NEAR(r.counting_time, 10, 2.5);
  EXPECT_NEAR(r.reduced_chi2, 1, 1e-6);
  EXPECT_LT(std::abs(deviation(r, "psi0", t.psi0)), 2);
  EXPECT_LT(std::abs(deviation(r, "scale", t.scale)), 2);
  EXPECT_LT(std::abs(deviation(r, "background", t.background)), 2);
  // A wrong counting time moves no value: only the uncertainties (by the root of the factor).
  o.counting_time = 1;
  const FitResult wrong = fit(example_model(), o);
  ASSERT_TRUE(wrong.ok()) << wrong.message;
  for (const char* name : {"psi0", "scale", "background"}) {
    EXPECT_NEAR(wrong.parameter(name)->value, r.parameter(name)->value, 1e-3 * r.parameter(name)->uncertainty) << name;
    EXPECT_NEAR(wrong.parameter(name)->uncertainty, r.parameter(name)->uncertainty * std::sqrt(r.counting_time),
                0.01 * wrong.parameter(name)->uncertainty)
        << name;
  }
}

TEST(ApiFit, StartingValuesHalfOffStillConverge) {
  const Truth t;
  FitOptions o = options_for(synthetic_scan(example_run(), t, "start.obs"), t);
  o.start["psi0"] = t.psi0 * 1.5;
  o.start["scale"] = t.scale * 0.5;
  o.start["background"] = t.background * 1.5;
  const FitResult r = fit(example_model(), o);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_LT(std::abs(deviation(r, "psi0", t.psi0)), 2);
  EXPECT_LT(std::abs(deviation(r, "scale", t.scale)), 2);
  EXPECT_LT(std::abs(deviation(r, "background", t.background)), 2);
}

// A beam value changes the run: a scan made with another divergence is fitted from a start
// 50 % off, and the fitted deck, read and run again, gives the fitted curve.
TEST(ApiFit, BeamValuesAreFittedAndTheFittedDeckReproducesTheCurve) {
  const Model model = example_model();
  Model::Beam truth_beam = model.beam();
  truth_beam.diverp = 0.003;
  const Simulation truth_run = simulate(model.with_beam(truth_beam));
  const Truth t;
  FitOptions o = options_for(synthetic_scan(truth_run, t, "beam.obs"), t);
  o.free = {"psi0", "scale", "background", "diverp"};
  o.start["diverp"] = 0.0045;
  const FitResult r = fit(model, o);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_LT(std::abs(deviation(r, "diverp", 0.003)), 2);
  EXPECT_LT(std::abs(deviation(r, "psi0", t.psi0)), 2);
  EXPECT_LT(std::abs(deviation(r, "scale", t.scale)), 2);

  const fs::path deck = test_dir() / "fitted.inp";
  fs::remove(deck);
  write_fitted_deck(r, deck.string());
  const Model fitted = Model::from_deck(deck.string());
  EXPECT_EQ(fitted.title().rfind("fitted: psi0 scale background diverp", 0), 0u) << fitted.title();
  EXPECT_FLOAT_EQ(static_cast<float>(fitted.beam().diverp), static_cast<float>(r.parameter("diverp")->value));
  SimulateOptions again_options;
  again_options.measured = o.measured;
  const Simulation again = simulate(fitted, again_options);
  const double psi0 = r.parameter("psi0")->value, scale = r.parameter("scale")->value;
  const double background = r.parameter("background")->value;
  for (std::size_t i = 0; i < r.psi.size(); i += 50)
    EXPECT_NEAR(scale * interpolated(again, r.psi[i] - psi0) + background, r.fitted[i], 1e-3 * r.fitted[i]) << r.psi[i];
  // Only the fitted deck and the scans are in the folder: no temporary file left.
  for (const auto& e : fs::directory_iterator(test_dir()))
    EXPECT_EQ(e.path().extension().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(ApiFit, FailuresSayWhy) {
  const Truth t;
  {  // no measured scan
    const FitResult r = fit(Model::from_deck((examples() / "si222ag2_noscan.inp").string()));
    EXPECT_EQ(r.status, FitStatus::NoMeasuredScan);
    EXPECT_NE(r.message.find("no measured scan"), std::string::npos) << r.message;
  }
  {  // flat
    Truth flat = t;
    flat.flat = true;
    const FitResult r = fit(example_model(), options_for(synthetic_scan(example_run(), flat, "flat.obs"), flat));
    EXPECT_EQ(r.status, FitStatus::FlatScan);
    EXPECT_NE(r.message.find("flat"), std::string::npos) << r.message;
  }
  {  // background below zero: it ends on its bound
    Truth below = t;
    below.background = -4;
    below.scale = 1.2;
    const FitResult r = fit(example_model(), options_for(synthetic_scan(example_run(), below, "bound.obs"), below));
    EXPECT_EQ(r.status, FitStatus::AtBound) << r.message;
    EXPECT_TRUE(r.parameter("background")->at_bound);
    EXPECT_NE(r.message.find("background"), std::string::npos) << r.message;
  }
  {  // too few iterations
    FitOptions o = options_for(synthetic_scan(example_run(), t, "iterations.obs"), t);
    o.start["scale"] = t.scale * 0.5;
    o.start["psi0"] = 0.03;
    o.max_iterations = 1;
    const FitResult r = fit(example_model(), o);
    EXPECT_EQ(r.status, FitStatus::NotConverged) << r.message;
    EXPECT_NE(r.message.find("did not converge"), std::string::npos) << r.message;
  }
  {  // blocks of 1 nm: the calculated scan no longer depends on psi0, radius or scale apart
     // from background, and the fit cannot determine them
    FitOptions o = options_for(synthetic_scan(example_run(), t, "undetermined.obs"), t);
    o.free = {"psi0", "scale", "background", "radius"};
    o.start["radius"] = 0.001;
    const FitResult r = fit(example_model(), o);
    EXPECT_EQ(r.status, FitStatus::Undetermined) << r.message;
    const FitParameter* radius = r.parameter("radius");
    ASSERT_NE(radius, nullptr);
    EXPECT_FALSE(radius->determined);
    for (double c : r.correlation) EXPECT_FALSE(std::isnan(c));
    for (const FitParameter& p : r.parameters) EXPECT_FALSE(std::isnan(p.uncertainty)) << p.name;
  }
  {  // a scan of another reflection: both are named
    std::ifstream in(synthetic_scan(example_run(), t, "other.obs"));
    const fs::path other = test_dir() / "other_reflection.obs";
    std::ofstream out(other);
    for (std::string line; std::getline(in, line);)
      out << (line.rfind("    2    2    2 ", 0) == 0 ? "    4    0    0 " + line.substr(16) : line) << '\n';
    out.close();
    FitOptions o;
    o.measured = other.string();
    const FitResult r = fit(example_model(), o);
    EXPECT_EQ(r.status, FitStatus::NoMeasuredScan);
    EXPECT_NE(r.message.find("reflection 4 0 0, not of the deck's primary reflection 2 2 2"), std::string::npos)
        << r.message;
  }
}

// Options are refused before anything runs, with the option and its accepted range named.
TEST(ApiFit, OptionsOutOfTheirRangesAreRefused) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    void (*set)(FitOptions&, double);
    double value;
    const char* option;
    const char* message;
  };
  const Case cases[] = {
      {[](FitOptions& o, double) { o.free = {"psi0", "banana"}; }, 0, "free", "unknown parameter 'banana': the parameters are psi0, scale"},
      {[](FitOptions& o, double) { o.free = {"psi0", "psi0"}; }, 0, "free", "given twice"},
      {[](FitOptions& o, double) { o.free = {}; }, 0, "free", "no free parameter"},
      {[](FitOptions& o, double v) { o.counting_time = v; }, 0, "counting_time", "from 0.001 to 1e+06 s per step, not 0"},
      {[](FitOptions& o, double v) { o.counting_time = v; }, 1e300, "counting_time", "not 1e+300"},
      {[](FitOptions& o, double v) { o.counting_time = v; }, inf, "counting_time", "not inf"},
      {[](FitOptions& o, double v) { o.range = std::array<double, 2>{v, 177}; }, 178, "range", "must end after it starts"},
      {[](FitOptions& o, double v) { o.range = std::array<double, 2>{176, v}; }, nan, "range", "from -3600 to 3600 deg"},
      {[](FitOptions& o, double v) { o.max_iterations = static_cast<int>(v); }, -1, "max_iterations", "from 1 to 100000"},
      {[](FitOptions& o, double v) { o.threads = static_cast<int>(v); }, -1, "threads", "from 0 to 4096"},
      {[](FitOptions& o, double v) { o.start["scale"] = v; }, 0, "scale", "the starting value of scale must be from 1e-15"},
      {[](FitOptions& o, double v) { o.start["scale"] = v; }, 1e300, "scale", "not 1e+300"},
      {[](FitOptions& o, double v) { o.start["background"] = v; }, -1, "background", "from 0 to 1e+15 counts/s"},
      {[](FitOptions& o, double v) { o.start["psi0"] = v; }, nan, "psi0", "from -180 to 180 deg"},
      {[](FitOptions& o, double v) { o.start["eta"] = v; }, 0, "eta", "from 1e-07 to 10 deg"},
      {[](FitOptions& o, double v) { o.start["radius"] = v; }, 1e9, "radius", "from 0.0001 to 100000 um"},
  };
  for (const Case& c : cases) {
    FitOptions o;
    c.set(o, c.value);
    std::string option;
    EXPECT_NE(fit_options_problem(o, &option).find(c.message), std::string::npos) << fit_options_problem(o);
    EXPECT_EQ(option, c.option) << c.message;
    const FitResult r = fit(example_model(), o);
    EXPECT_EQ(r.status, FitStatus::BadOptions) << c.message;
    EXPECT_EQ(r.model_runs, 0) << c.message;  // refused before the model ran
  }
}

// Whatever a result holds, its report and page show no inf or nan.
TEST(ApiFit, ReportAndPageNeverShowNumbersThatAreNotFinite) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  FitResult r;
  r.status = FitStatus::NotFinite;
  r.free = {"psi0", "scale"};
  r.parameters = {{"psi0", "deg", 0, nan, true, true, inf, false}, {"scale", "", inf, 1, true, true, 0.1, false}};
  r.correlation = {1, inf, -inf, 1};
  r.chi2 = inf;
  r.reduced_chi2 = nan;
  r.counting_time = inf;
  r.psi = {176, 177};
  r.measured = r.fitted = r.sigma = r.residuals = {1, 2};
  const std::regex foreign(R"(\binf\b|\bnan\b)", std::regex::icase);
  const std::string report = fit_report_text(r);
  EXPECT_FALSE(std::regex_search(report, foreign)) << report;
  EXPECT_FALSE(std::regex_search(fit_page_text(r), foreign));
}

}  // namespace
}  // namespace korva::api
