// The event curves of a psi-energy map as comma-separated values, one line per point.
#pragma once
#include <cstddef>
#include <string>

#include "engine/energy_map.h"

namespace korva {

// Header and one line per point: indices of h' and h - h', direction, energy (keV),
// wavelength (Angstrom), psi (degrees), gain, loss and strength (counts/s), FWHM (degrees).
std::string map_csv_header();
// The lines of points first .. end-1 appended to out.
void append_map_csv_lines(const EnergyMap& map, std::size_t first, std::size_t end, std::string& out);
// Both begin with a comment line "# psi: reference H K L, sense +1, offset 0.000 deg" when the
// map was computed with a reference, sense or offset.
// The whole text (a small map; files are written by write_map_csv).
std::string map_csv(const EnergyMap& map);

// A CSV file name that asks for gzip compression (it ends in .gz).
bool csv_wants_gzip(const std::string& name);

// Writes the map's CSV to path as it is formatted, a block of points at a time (the blocks
// formatted side by side on `threads` threads, 0: one per core), gzip-compressed when asked
// (each block one gzip member: the file reads as one stream with gunzip, zcat or Python).
// The message on failure, empty on success.
std::string write_map_csv(const EnergyMap& map, const std::string& path, bool gzip, int threads = 0);

}  // namespace korva
