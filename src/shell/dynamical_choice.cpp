// The window's model choice and thickness field, applied to the deck of a run.
#include "shell/dynamical_choice.h"

#include <cmath>
#include <cstdlib>

#include "api/model_words.h"

namespace korva::shell {

// Lays the window's non-empty entries over the words read from the deck, so either can be
// overridden alone, and writes the merged words back into the model.
bool with_window_model(const WindowKit& kit, api::Model& model) {
  api::DeckModelWords words = api::deck_model_words(model);
  const std::string choice = kit.run_model();
  const std::string thickness = kit.run_thickness();
  // With nothing chosen the model is not rewritten and the deck's own word decides.
  if (choice.empty() && thickness.empty()) return words.model == "dynamical";
  if (!choice.empty()) words.model = choice;
  if (!thickness.empty()) {
    char* end = nullptr;
    const double v = std::strtod(thickness.c_str(), &end);
    // The end test refuses trailing text such as "5 um", which strtod alone reads as 5.
    if (end != thickness.c_str() + thickness.size() || !std::isfinite(v) || !(v > 0))
      throw api::ValueError("the thickness '" + thickness + "' is not a number of micrometres above 0");
    words.thickness_um = v;
  }
  model = api::with_model_words(model, words);
  return words.model == "dynamical";
}

}  // namespace korva::shell
