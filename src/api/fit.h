// Weighted least-squares fit of the calculated psi scan to the measured scan of a model.
#pragma once
#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "api/model.h"
#include "api/simulation.h"

namespace korva::api {

// The fitted curve is
//   y(psi) = scale * calculated(psi - psi0) + background        (counts per second)
// where calculated is the run's calculated scan (the values of the .cal file, the primary
// level included), interpolated linearly between its steps. psi0 (degrees), scale and
// background (counts per second) act on the scan only; eta, radius, diverp and divers are
// deck items (item 5) and change the run itself, so each of their trials runs the model anew.
//
// The measured values are taken as counts per second, each step counted for counting_time
// seconds, so that a step holds N = value * counting_time counts (Poisson statistics). The
// weighted sum is Mighell's chi-squared, sum of (N + min(N, 1) - t y)^2 / (N + 1): weights from
// the counts like sqrt(N) but without their bias to low values, and defined for N = 0. With
// an unknown counting time (the default 1 s) the weights are right only relative to each
// other: the reduced chi-squared is then off by the factor 1 / counting_time and the
// uncertainties (taken from the covariance, not rescaled) by its square root.
struct FitOptions {
  // Free parameters, any of psi0, scale, background, eta, radius, diverp, divers.
  std::vector<std::string> free = {"psi0", "scale", "background"};
  std::optional<std::array<double, 2>> range;  // psi from..to (degrees); the whole scan when not set
  double counting_time = 1;                    // seconds per step
  std::string measured;                        // FILE[#SELECTOR] in place of the deck's measured scan
  // Starting values; when not set: psi0 from the run's best shift of the measured against
  // the calculated scan, scale and background from a straight-line fit at that psi0, the
  // beam values from the deck.
  std::optional<double> psi0, scale, background, eta, radius, diverp, divers;
  int max_iterations = 100;
  int threads = 0;                             // threads of each run (0: every core)
  const std::atomic<bool>* stop = nullptr;     // a stop from another thread: ends the fit (Stopped)
  ProgressCallback progress;                   // the progress of each run of the model
};

enum class FitStatus {
  Ok,
  NoMeasuredScan,   // the model has no measured scan (or none within the range)
  FlatScan,         // every measured value is the same: nothing to fit to
  RunFailed,        // the model's run ended with an error
  BadOptions,       // an unknown parameter name, an empty range, a bad counting time
  AtBound,          // a parameter ended on its bound
  Undetermined,     // the data cannot determine a parameter (singular covariance)
  NotConverged,     // the minimiser stopped before it converged
  Stopped           // stopped from outside (FitOptions::stop)
};

struct FitParameter {
  std::string name;      // psi0, scale, background, eta, radius, diverp, divers
  std::string unit;      // deg, "", counts/s, um
  double start = 0;      // starting value
  double value = 0;      // fitted value
  bool free = false;     // fitted (else held at start)
  bool determined = true;   // the data determine it; when false, uncertainty is 0 and meaningless
  double uncertainty = 0;   // standard uncertainty from the covariance (free and determined only)
  bool at_bound = false;    // ended on its lower bound
};

struct FitResult {
  FitStatus status = FitStatus::Ok;
  std::string message;             // why it is not Ok, else empty
  bool ok() const { return status == FitStatus::Ok; }
  std::vector<FitParameter> parameters;       // all seven, the free ones first in the order given
  std::vector<std::string> free;              // names of the free parameters, in correlation order
  // Correlation of the free parameters (row-major, free.size() squared); 0 off the diagonal
  // for an undetermined parameter, never NaN.
  std::vector<double> correlation;
  double chi2 = 0, reduced_chi2 = 0;   // weighted sum of squares, and per degree of freedom
  int points = 0, iterations = 0;
  double counting_time = 1;
  std::string termination;           // what the minimiser said
  // The scan within the range: psi (degrees), measured, fitted and weighted residuals
  // ((measured - fitted) / sigma), with sigma the standard uncertainty of each measured value
  // from counting statistics (counts per second).
  std::vector<double> psi, measured, fitted, residuals, sigma;
  std::string deck;            // the deck's file ("" for a deck given as text)
  std::string measured_file;   // the measured scan fitted
  // What the fit cost: evaluations of all residuals (those of the numeric derivatives
  // included), Jacobians the minimiser asked for, and runs of the model.
  int evaluations = 0, jacobian_evaluations = 0, model_runs = 0;
  // The model with the fitted beam item (the deck as it was when no beam value is free).
  std::optional<Model> model;

  const FitParameter* parameter(const std::string& name) const;
};

// Fits; never throws for what the data or the model say (that is in status and message).
FitResult fit(const Model& model, const FitOptions& options = {});

// The fitted deck text: the model's deck with the fitted beam item and a title saying what
// was fitted ("fitted: eta radius ..." in the first 80 characters).
std::string fitted_deck_text(const FitResult& result);

// Writes the fitted deck whole or not at all (a temporary file renamed over the path).
// Throws Error when the file cannot be written.
void write_fitted_deck(const FitResult& result, const std::string& path);

const char* fit_status_name(FitStatus status);

}  // namespace korva::api
