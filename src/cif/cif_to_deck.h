// Turning a CIF's crystal and the user's choices into an input deck.
#pragma once
#include <string>
#include <vector>

#include "cif/cif_crystal.h"
#include "cif/deck_content.h"
#include "cif/deck_settings.h"
#include "cif/deck_symmetry.h"

namespace korva::cif {

struct Conversion {
  DeckContent deck;
  std::vector<std::string> notes;     // what was decided for the user (stderr)
  std::vector<std::string> warnings;  // what the user should look at (stderr)
};

// Beam and crystal defaults of deck item 5 for a radiation.
std::array<double, 5> default_beam(const RadiationChoice& radiation);

// Throws CifError for an element without a table, more operators than the deck holds, or
// a primary reflection that cannot be formed or reached.
Conversion convert_crystal(const CifCrystal& crystal, const DeckSettings& settings,
                           const TableGroups& tables);

}  // namespace korva::cif
