// The window's model choice and thickness field, applied to the deck of a run.
#pragma once
#include "api/model.h"
#include "shell/window_kit.h"

namespace korva::shell {

// The model with the window's choice written as the deck's words (the deck's own where the
// window leaves them empty); true when the run is in the dynamical model. Throws
// api::ValueError for a thickness that is not a number or a deck word that does not read.
bool with_window_model(const WindowKit& kit, api::Model& model);

}  // namespace korva::shell
