// Benchmark of the fit of a measured scan: its wall time in units of one whole-scan run of the
// same model, per free parameter, measured side by side in one process.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "api/fit.h"
#include "api/model.h"
#include "api/simulation.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace api = korva::api;

constexpr double kGoalPerFreeParameter = 20;  // fit time / run time / free parameters

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The fit of the silicon example's synthetic scan with these free parameters, against one run of
// the model reading the same measured scan (medians of `repeats` each, interleaved).
void report_fit(const std::vector<std::string>& free, int repeats, bool with_goal) {
  const std::string examples = std::string(KORVA_SOURCE_DIR) + "/examples/";
  const api::Model model = api::Model::from_deck(examples + "si222ag2_obs.inp");
  api::FitOptions fo;
  fo.free = free;
  fo.measured = examples + "si222ag2_fit.obs";
  fo.counting_time = 10;
  if (std::find(free.begin(), free.end(), "diverp") != free.end()) fo.start["diverp"] = 0.0036;  // a start 50 % off
  api::SimulateOptions so;
  so.measured = fo.measured;
  std::vector<double> run_s, fit_s;
  api::FitResult r;
  for (int i = 0; i < repeats; ++i) {
    auto t0 = Clock::now();
    const api::Simulation s = api::simulate(model, so);
    run_s.push_back(seconds_since(t0));
    t0 = Clock::now();
    r = api::fit(model, fo);
    fit_s.push_back(seconds_since(t0));
  }
  const double run = median(run_s), fitted = median(fit_s);
  const double figure = fitted / run / static_cast<double>(free.size());
  std::string names;
  for (const std::string& f : free) names += (names.empty() ? "" : ",") + f;
  std::printf("\nFit of examples/si222ag2_fit.obs (3001 points), free %s: %s\n", names.c_str(),
              api::fit_status_name(r.status));
  std::printf("  one whole-scan run (api::simulate)   : %8.4f s (median of %d)\n", run, repeats);
  std::printf("  the fit (api::fit)                   : %8.4f s (median of %d)\n", fitted, repeats);
  std::printf("  fit / run / free parameters          : %8.2f", figure);
  if (with_goal) std::printf("   (goal: at most %.0f per free parameter: %s)", kGoalPerFreeParameter,
                             figure <= kGoalPerFreeParameter ? "met" : "NOT met");
  std::printf("\n  Ceres: %d iterations, %d Jacobians, %d residual evaluations; runs of the model: %d\n",
              r.iterations, r.jacobian_evaluations, r.evaluations, r.model_runs);
  std::fflush(stdout);
}

}  // namespace

void report_fit_benchmarks() {
  report_fit({"psi0", "scale", "background"}, 5, true);
  // A beam value reruns the model for its trials: shown for comparison, without a goal.
  report_fit({"psi0", "scale", "background", "diverp"}, 1, false);
}
