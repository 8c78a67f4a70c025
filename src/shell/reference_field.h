// The window's azimuth-reference field: H K L of the reference the next runs measure psi from.
#pragma once
#include <array>
#include <string>

#include "api/model.h"

namespace korva::shell {

// Three numbers H K L (blanks or commas between them). Throws api::ValueError naming the text
// when it is not that.
std::array<double, 3> reference_of_field(const std::string& text);

// The model with the field's reference (unchanged when the field is empty or the model did not
// read). Throws api::ValueError as reference_of_field and Model::with_azimuth do.
api::Model with_reference_field(const api::Model& model, const std::string& field);

}  // namespace korva::shell
