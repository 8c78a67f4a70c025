// Cell, cell metric, reciprocal lengths and the centring expansion of the atom list.
#pragma once
#include "crystal/atoms.h"

namespace korva {

// The cell of the deck: edges in Angstrom, angles in degrees.
struct Cell {
  float a = 0, b = 0, c = 0;
  float alpha = 0, beta = 0, gamma = 0;
};

// Direct volume and the reciprocal constants derived from the cell.
struct CellMetric {
  float vol = 0, rvol = 0;                    // Angstrom^3, 1/Angstrom^3
  float astar = 0, bstar = 0, cstar = 0;      // 1/Angstrom
  float cosalstar = 0, cosbestar = 0, cosgastar = 0;
  float alstar = 0, bestar = 0, gastar = 0;   // degrees, for the report
};

CellMetric cell_metric(const Cell& cell);

// |d*|^2 of (h, k, l), 1/Angstrom^2.
double reciprocal_length_sq(const CellMetric& m, int h, int k, int l);

// Appends the centring copies of every atom for the lattice letter (A, B, C, I, F; others
// add none). Formerly `bravai`.
void expand_centring(AtomSites& atoms, char lattice_letter);

}  // namespace korva
