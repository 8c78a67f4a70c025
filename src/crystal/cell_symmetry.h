// Whether a cell has the shape the space group's operators demand (a cubic group needs a = b = c, ...).
#pragma once
#include <optional>
#include <string>

#include "crystal/lattice.h"
#include "crystal/symmetry.h"

namespace korva {

// Relative tolerance of the metric test: the cell's metric tensor G must be left unchanged by
// every rotation R of the group, |R^T G R - G| <= kCellSymmetryTolerance * max |G_ij|. It lets
// a cell pass whose edges agree to about 0.1 % and whose angles agree to about 0.05 degrees.
inline constexpr double kCellSymmetryTolerance = 1.0e-3;

// The crystal system the operators imply and what it asks of the cell.
struct CellSymmetryMismatch {
  std::string system;     // "cubic", "hexagonal", ...
  std::string condition;  // "a = b = c, alpha = beta = gamma = 90"
  double deviation = 0;   // the largest |R^T G R - G| / max |G_ij| found
};

// The crystal system of the group's stored operators (the inversion adds no rotation).
std::string crystal_system(const Symmetry& symmetry);

// None when every operator keeps the cell's metric within the tolerance.
std::optional<CellSymmetryMismatch> cell_symmetry_mismatch(const Cell& cell, const Symmetry& symmetry);

}  // namespace korva
