// The model a deck asks for: the words model=, thickness= and surface= of its primary-reflection
// line (item 10), read and written.
#pragma once
#include <array>
#include <optional>
#include <string>

#include "api/model.h"

namespace korva::api {

struct DeckModelWords {
  std::string model = "mosaic";                  // "mosaic" or "dynamical"
  std::optional<double> thickness_um;            // the dynamical model's plate; none: semi-infinite
  std::optional<std::array<double, 3>> surface;  // its surface's outward normal; none: the primary's
};

// The words of the deck's item 10 (the defaults where a word is absent, or the deck has no item
// 10). ValueError naming the deck, the line and the word when a value does not read.
DeckModelWords deck_model_words(const Model& model);

// A new model with these words on its item 10 in place of its own (none written for the defaults).
Model with_model_words(const Model& model, const DeckModelWords& words);

}  // namespace korva::api
