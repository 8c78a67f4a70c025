// Least-squares fit of the dynamical model's psi scan to a measured scan: the plate's thickness,
// psi0, scale, background and the beam's divergence.
#pragma once
#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "api/dynamical_run.h"
#include "api/fit.h"
#include "api/model.h"

namespace korva::api {

// The fitted curve is
//   y(psi) = scale * (R * G)(psi - psi0) + background
// with R the primary's reflectivity of the dynamical model at each of the deck's psi steps (its
// integrated reflectivity, microradians, with rocking) for a plate of the given thickness, G a
// normalised Gaussian in psi of FWHM `divergence` (degrees; the beam's divergence seen in psi),
// interpolated linearly between the steps. The weights are those of counting statistics: the
// variance of a value is the curve's value (at least 1E-3 of the mean measured value), from the
// measured values in a first round and from the first round's curve in a second.
struct DynamicalFitOptions {
  // Free parameters, any of thickness, psi0, scale, background, divergence.
  std::vector<std::string> free = {"thickness", "psi0", "scale", "background"};
  // Starting values; when not set: thickness from the options' (else the deck's) thickness,
  // else 10 micrometres (a free thickness then starts from the best of a log grid from a quarter
  // to four times it); psi0 the best shift of the measured against the calculated scan within
  // 50 steps; scale and background from a straight-line fit there; divergence 0.
  std::optional<double> thickness, psi0, scale, background, divergence;
  std::optional<std::array<double, 2>> range;  // psi from..to (degrees); the whole scan when not set
  std::string measured;                        // FILE[#SELECTOR] in place of the deck's measured scan
  // A measured scan given as values (psi in degrees on the deck's steps, counts per second) in
  // place of a file; used when not empty.
  std::vector<double> measured_psi, measured_values;
  DynamicalOptions dynamical;                  // the plate, the wave, the window (thickness: see above)
  int max_iterations = 50;
  const std::atomic<bool>* stop = nullptr;     // a stop from another thread ends the fit
};

struct DynamicalFitResult {
  bool ok = false;
  std::string message;                   // why it is not ok, else empty
  std::vector<FitParameter> parameters;  // thickness (um), psi0 (deg), scale, background, divergence (deg)
  double chi2 = 0, reduced_chi2 = 0;
  int points = 0, iterations = 0, model_runs = 0;
  std::vector<double> psi, measured, fitted;  // within the range
  std::string report;                    // the result as text
  const FitParameter* parameter(const std::string& name) const;
};

// Fits; never throws for what the data or the model say (that is in ok and message); options
// out of their ranges give a message before anything runs.
DynamicalFitResult dynamical_fit(const Model& model, const DynamicalFitOptions& options);

// The calculated curve scale * (R * G)(psi - psi0) + background at the psi values `at`, from R
// on the uniform steps `psi` (degrees): the fit's model, for tests and synthetic scans.
std::vector<double> dynamical_fit_curve(const std::vector<double>& psi, const std::vector<double>& reflectivity,
                                        double psi0, double scale, double background, double divergence_deg,
                                        const std::vector<double>& at);

}  // namespace korva::api
