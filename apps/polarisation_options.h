// The polarisation options of `korva` and `korva map`: one set of texts and help, read by
// run/polarisation_option.h.
#pragma once
#include <string>

#include <CLI/CLI.hpp>

namespace korva {

struct PolarisationTexts {
  std::string polarisation, analyser, channel;
};

void add_polarisation_options(CLI::App& app, PolarisationTexts& texts);

}  // namespace korva
