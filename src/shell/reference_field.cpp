// The window's azimuth-reference field: H K L of the reference the next runs measure psi from.
#include "shell/reference_field.h"

#include <optional>
#include <sstream>

namespace korva::shell {

std::array<double, 3> reference_of_field(const std::string& text) {
  std::string spaced = text;
  for (char& c : spaced)
    if (c == ',') c = ' ';
  std::istringstream in(spaced);
  std::array<double, 3> n{};
  std::string rest;
  if (!(in >> n[0] >> n[1] >> n[2]) || (in >> rest))
    throw api::ValueError("the azimuth reference '" + text + "' is not three numbers H K L");
  return n;
}

api::Model with_reference_field(const api::Model& model, const std::string& field) {
  if (field.empty() || !model.ok()) return model;
  return model.with_azimuth(reference_of_field(field), std::nullopt, std::nullopt);
}

}  // namespace korva::shell
