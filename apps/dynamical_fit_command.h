// korva fit --model dynamical: the dynamical model's fit of a deck's measured scan.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "azimuth_options.h"

namespace korva {

struct DynamicalFitCommand {
  std::string deck, measured;
  std::vector<std::string> free;    // empty: thickness, psi0, scale, background
  std::vector<double> range;        // A B, or empty
  std::vector<std::string> starts;  // NAME=VALUE
  std::optional<double> thickness;  // micrometres: held (or the start when thickness is free)
  int threads = 0, max_iterations = 50;
  AzimuthOptions azimuth;
};

// Runs the fit and prints its result; the exit status (0 fitted, 1 failed, 2 a wrong option).
int run_dynamical_fit(const DynamicalFitCommand& c);

}  // namespace korva
