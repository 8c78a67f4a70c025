// The fit's parameters: one table for the fit, its options, the command line, the window and
// Python.
#pragma once
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "api/model.h"

namespace korva::api {

// The lower bound the minimiser keeps a free parameter above.
enum class LowerBound {
  None,       // any value
  Zero,       // 0 or more
  AboveZero   // above a small share of its starting value (a run with a zero width is not tried)
};

// One parameter of the fit. Its name is the one word everywhere: `korva fit --free NAME` and
// `--start NAME=VALUE`, Python's `fit(free=[NAME], start={NAME: VALUE})`, the window's check
// box, FitResult::parameters and the page of the fit.
struct FitParameterInfo {
  const char* name;
  const char* unit;        // "" for none
  const char* text;        // what it is (the window, the help)
  // The deck value it sets: a beam value of item 5, the model run anew at each trial; nullptr
  // for a parameter of the fitted curve (scale * calculated(psi - psi0) + background).
  double Model::Beam::* beam;
  int deck_item;           // the deck item it is written to (0 for none)
  LowerBound bound;        // of the minimiser
  double start_min, start_max;  // accepted starting values
  bool free_by_default;    // free when none are named
};

// Curve parameters first, in the order the fit's curve takes them; a new beam parameter is
// one more line.
inline constexpr FitParameterInfo kFitParameterTable[] = {
    {"psi0", "deg", "psi offset of the measured scan", nullptr, 0, LowerBound::None, -180, 180, true},
    {"scale", "", "scale of the calculated scan", nullptr, 0, LowerBound::AboveZero, 1e-15, 1e15, true},
    {"background", "counts/s", "background", nullptr, 0, LowerBound::Zero, 0, 1e15, true},
    {"eta", "deg", "mosaic spread", &Model::Beam::eta, 5, LowerBound::AboveZero, 1e-7, 10, false},
    {"radius", "um", "mosaic block radius", &Model::Beam::block_radius, 5, LowerBound::AboveZero, 1e-4,
     1e5, false},
    {"diverp", "deg", "divergence in the scattering plane", &Model::Beam::diverp, 5,
     LowerBound::AboveZero, 1e-7, 10, false},
    {"divers", "deg", "divergence normal to it", &Model::Beam::divers, 5, LowerBound::AboveZero,
     1e-7, 10, false},
};
inline constexpr int kFitParameterCount = static_cast<int>(std::size(kFitParameterTable));

// The parameter's place in the table, -1 for a name that is not one.
constexpr int fit_parameter_index(std::string_view name) {
  for (int i = 0; i < kFitParameterCount; ++i)
    if (name == kFitParameterTable[i].name) return i;
  return -1;
}

// The names, "psi0, scale, ..., divers" (with `last` before the last one: ", " or " or ").
std::string fit_parameter_names(std::string_view last = ", ");
// The names of the parameters free by default.
std::vector<std::string> default_free_parameters();

}  // namespace korva::api
