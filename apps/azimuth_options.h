// The options that set how psi is measured (--reference, --psi-sense, --psi-offset), for every command that runs the engine.
#pragma once
#include <optional>
#include <vector>

#include <CLI/CLI.hpp>

#include "api/model.h"

namespace korva {

struct AzimuthOptions {
  std::vector<double> reference;  // H K L when given
  std::optional<int> sense;
  std::optional<double> offset;   // degrees
};

// Adds the three options to a command.
void add_azimuth_options(CLI::App& app, AzimuthOptions& options);

// The model with the options' azimuth (unchanged when none is given). Throws api::ValueError
// for a reference that is zero or parallel to h, and the like.
api::Model with_azimuth_options(const api::Model& model, const AzimuthOptions& options);

}  // namespace korva
