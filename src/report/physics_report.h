// Report lines that tell the user where the physics of a run may not be what the deck meant.
#pragma once
#include <string>
#include <string_view>

#include "crystal/cell_symmetry.h"
#include "crystal/lattice.h"
#include "textio/units.h"

namespace korva {

// " Warning: <text>" after an empty line, wrapped at blanks to lines of at most 92 columns.
void write_warning(std::string_view text, textio::OutputUnit& out);

// The warning texts (one line each, without "Warning:"), as the report and a run's result give them.
std::string cell_symmetry_warning(const Cell& cell, int space_group, const CellSymmetryMismatch& m);
std::string dispersion_wavelength_warning(double dispersion_at, double lambda);
std::string dispersion_zero_warning(double lambda);

// A word of the radiation line whose value does not read, after two empty lines (the run ends).
void write_radiation_word_error(int line, std::string_view word, std::string_view rule, textio::OutputUnit& out);

// Where the incident intensity of a run without reference reflections comes from: the deck's
// word incident= or the radiation's default.
void write_incident_source(bool given, bool synchrotron, textio::OutputUnit& out);

// The listing threshold of a deck with the word relative: the fraction, the strongest event
// in the psi range and drumin (counts per second).
// `capped`: drumin was raised so that a pass lists at most 600 events.
void write_relative_threshold(float fraction, float strongest, float drumin, bool capped, textio::OutputUnit& out);

// What the provisional box means, after it (primary |F| above 2).
void write_provisional_meaning(int nnn, textio::OutputUnit& out);

}  // namespace korva
