// Weighted least-squares fit of the calculated psi scan to the measured scan of a model.
#pragma once
#include <array>
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/fit_parameters.h"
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
// The measured values are counts per second (or counts), a step holding N = value x t counts
// for an exposure t (seconds for counts per second): Poisson statistics, so that the variance
// of a value is y / t with y the fitted curve. The fit is that of the Poisson likelihood,
// reached by reweighting: each round of the minimiser weighs the steps by t / y of the curve
// of the round before, until the values stay put. Neither the values nor their weights
// relative to each other depend on t; the uncertainties and chi-squared do. t is
//   - given (FitOptions::counting_time), the same for every step;
//   - else taken from the file where it tells it: SPEC and NeXus scans read with a time column
//     (time=) give counts per second and their counting times, those read without one give
//     counts (t = 1; with a monitor, its share of the mean monitor);
//   - else estimated from the scatter of the residuals: t = (points - free) / sum of
//     (value - y)^2 / y, so that the reduced chi-squared is 1 and the uncertainties are those
//     of a model that describes the data to within counting statistics.
struct FitOptions {
  // Free parameters: names of kFitParameterTable (api/fit_parameters.h), psi0, scale and
  // background when not set.
  std::vector<std::string> free = default_free_parameters();
  std::optional<std::array<double, 2>> range;  // psi from..to (degrees); the whole scan when not set
  std::optional<double> counting_time;         // seconds per step; not set: see above
  std::string measured;                        // FILE[#SELECTOR] in place of the deck's measured scan
  // Starting values by parameter name; for one not given: psi0 from the run's best shift of the
  // measured against the calculated scan, scale and background from a straight-line fit at
  // that psi0, the beam values from the deck.
  std::map<std::string, double> start;
  int max_iterations = 100;                    // of each round of the minimiser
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
  Stopped,          // stopped from outside (FitOptions::stop)
  NotFinite         // chi-squared, a value or an uncertainty came out infinite or not a number
};

// Where the counting time of the weights comes from.
enum class CountingTime { Given, File, Estimated };

struct FitParameter {
  std::string name;      // of kFitParameterTable
  std::string unit;      // the table's: deg, "", counts/s, um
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
  std::vector<FitParameter> parameters;       // all of the table, the free ones first in the order given
  std::vector<std::string> free;              // names of the free parameters, in correlation order
  // Correlation of the free parameters (row-major, free.size() squared); 0 off the diagonal
  // for an undetermined parameter, never NaN.
  std::vector<double> correlation;
  double chi2 = 0, reduced_chi2 = 0;   // weighted sum of squares, and per degree of freedom
  int points = 0, iterations = 0;
  // The counting time of the weights (seconds per step; for a file's times their mean), where
  // it comes from, and that as the report says it ("estimated from the residuals: 9.7 s").
  double counting_time = 1;
  CountingTime counting_source = CountingTime::Given;
  std::string counting_text;
  int rounds = 0;                    // rounds of reweighting
  // A starting value the fit chose itself, the background the scan reader took off; else empty.
  std::string note;
  double background_subtracted = 0;  // counts/s the reader took off every value (tube scans)
  std::string termination;           // what the minimiser said (for developers: never shown)
  std::string bad_option;            // BadOptions: the option (counting_time, range, free, ...)
  // The scan within the range: psi (degrees), measured, fitted and weighted residuals
  // ((measured - fitted) / sigma), with sigma the standard uncertainty of each measured value
  // from counting statistics, sqrt(fitted / t) (counts per second).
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

// Fits; never throws for what the data, the model or the options say (that is in status and
// message; options out of their ranges give BadOptions before anything runs).
FitResult fit(const Model& model, const FitOptions& options = {});

// Why the options cannot be used ("" when they can): a parameter name that is not one of the
// table, a non-finite or absurd number (the message names the option and its accepted range).
// `option` is set to the option's name (counting_time, range, free, start, max_iterations,
// threads, or the parameter of a starting value out of its range).
std::string fit_options_problem(const FitOptions& options, std::string* option = nullptr);

// The fitted deck text: the model's deck with the fitted beam item and a title saying what
// was fitted ("fitted: eta radius ..." in the first 80 characters).
std::string fitted_deck_text(const FitResult& result);

// Writes the fitted deck whole or not at all (a temporary file renamed over the path).
// Throws Error when the file cannot be written.
void write_fitted_deck(const FitResult& result, const std::string& path);

const char* fit_status_name(FitStatus status);

}  // namespace korva::api
