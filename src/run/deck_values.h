// Values of the deck that read well but cannot describe a crystal or an experiment.
#pragma once
#include <array>
#include <optional>
#include <string>

#include "crystal/atoms.h"
#include "crystal/lattice.h"
#include "engine/beam.h"
#include "engine/primary.h"
#include "engine/psi_scan.h"
#include "engine/sample.h"

namespace korva {

// The offending value, under its deck name, and the rule it breaks.
struct ValueProblem {
  std::string name;
  double value = 0;
  std::string rule;
};

// Item 3: positive edges, angles that close a cell of positive volume.
std::optional<ValueProblem> cell_problem(const Cell& cell);
// Item 5: divergences, crystal radius and mosaic spread not negative, block radius positive.
std::optional<ValueProblem> beam_and_mosaic_problem(const Beam& beam, float rkugel_um, const Sample& sample);
// Item 6: a psi range that does not end before it starts, a step count per degree that is not 0.
std::optional<ValueProblem> scan_problem(const PsiScan& scan);
// Item 8: f' and f'' of table j within what a structure factor can hold.
std::optional<ValueProblem> dispersion_problem(float fjs, float fj2s);
// Item 9, atom i: site factor within bounds and a temperature factor that stays finite up to
// the largest |h*| the shortest wavelength lam_min (Angstrom) reaches.
std::optional<ValueProblem> atom_problem(const AtomSites& atoms, int i, const CellMetric& metric, float lam_min);
// Item 10: a primary reflection other than 0 0 0.
std::optional<ValueProblem> primary_problem(const PrimaryReflection& primary);
// Item 11: an orientation matrix that is not singular.
std::optional<ValueProblem> orientation_problem(const std::array<float, 9>& ub);

// The shortest wavelength of the passes (Angstrom).
float shortest_wavelength(const Beam& beam);

}  // namespace korva
