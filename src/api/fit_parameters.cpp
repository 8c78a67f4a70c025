// The fit's parameters: one table for the fit, its options, the command line, the window and
// Python.
#include "api/fit_parameters.h"

namespace korva::api {

std::string fit_parameter_names(std::string_view last) {
  std::string names;
  for (int i = 0; i < kFitParameterCount; ++i) {
    if (i > 0) names += i + 1 == kFitParameterCount ? std::string(last) : std::string(", ");
    names += kFitParameterTable[i].name;
  }
  return names;
}

std::vector<std::string> default_free_parameters() {
  std::vector<std::string> names;
  for (const FitParameterInfo& p : kFitParameterTable)
    if (p.free_by_default) names.emplace_back(p.name);
  return names;
}

}  // namespace korva::api
