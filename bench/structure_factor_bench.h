// Structure-factor benchmark: the fast path against the plain scalar summation over the same
// reflections, in the same run.
#pragma once
#include <string>

namespace korva::bench {

// Prints microseconds per reflection of both, their ratio and the largest relative difference,
// for the crystal of the deck file (all reflections with stl <= smax, 1/Angstrom, then the
// reflections of an engine run in the engine's order) and for a P1 cell of `atoms` atoms (the
// engine's order with the scan of geometry_deck at Cu K-alpha).
void report_structure_factors(const std::string& deck_file, double smax);
void report_p1_structure_factors(int atoms, double smax, const std::string& geometry_deck);

}  // namespace korva::bench
