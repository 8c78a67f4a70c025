// Space-group selection from the built-in table and the texts of its operator listing.
#pragma once
#include <string>

#include "crystal/symmetry.h"

namespace korva {

// Operators, centrosymmetry and symbol of table entry nr (1..230), translations normalised
// to the fractions of the listing. Formerly `raumgr`.
Symmetry select_space_group(int nr);

// Lattice multiplicity of a lattice letter: 2 for A, B, C, I; 4 for F; else 1.
int lattice_multiplicity(char letter);

// Three-character text of a translation in the listing ("1/2", "   ", "***" ...), and the
// value it stands for (t itself when no fraction matches).
std::string translation_text(float t);
float normalised_translation(float t);

// Two-character term of a rotation element for coordinate 'x', 'y' or 'z' ("+x", "-y", "  ").
std::string matrix_term(float s, char coordinate);

}  // namespace korva
