// Report blocks of the crystal: space group, lattice, scattering tables, atoms, absorption.
#pragma once
#include <string>

#include "crystal/absorption.h"
#include "crystal/atoms.h"
#include "crystal/lattice.h"
#include "crystal/scattering.h"
#include "crystal/symmetry.h"
#include "textio/units.h"

namespace korva {

// Space-group number, centrosymmetry and symbol, then the operators four to a line.
void write_space_group(const Symmetry& symmetry, textio::OutputUnit& out);
// A chemical symbol that the atom table does not hold.
void write_unknown_symbol(const std::string& symbol, textio::OutputUnit& out);
// Lattice constants, volume and reciprocal constants.
void write_lattice_block(const Cell& cell, const CellMetric& metric, textio::OutputUnit& out);
// Per table: symbol, atoms in the cell, Z, f', f'' and the curve; then F000.
void write_scattering_block(const ScatteringTables& tables, float f000, textio::OutputUnit& out);
// Atomic position and temperature parameters of the expanded atom list.
void write_atom_block(const AtomSites& atoms, const ScatteringTables& tables, const CellMetric& metric,
                      textio::OutputUnit& out);
// The elements whose absorption cannot be computed.
void write_absorption_gaps(const LinearAbsorption& absorption, textio::OutputUnit& out);
// Density and linear absorption coefficient.
void write_density_and_absorption(float density, float mu, textio::OutputUnit& out);
// mue*radius beyond the sphere-absorption table.
void write_absorption_warning(textio::OutputUnit& out);
// Linear absorption coefficient from the dispersion correction.
void write_dispersion_absorption(float mu, textio::OutputUnit& out);

}  // namespace korva
