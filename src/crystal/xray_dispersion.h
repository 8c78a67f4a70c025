// Energy-dependent anomalous dispersion (f', f'') and absorption of the elements, from xraylib.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "crystal/scattering.h"

namespace korva {

inline constexpr double kHcKeVAngstrom = 12.398419843;  // h c, keV Angstrom
// The classical electron radius r_e, Angstrom, as the reports were always computed with it (the
// CODATA value 2.8179403262e-5 differs in the seventh digit, which moves printed figures).
inline constexpr double kClassicalElectronRadius = 2.817938e-5;

// Photon energy (keV) of a wavelength (Angstrom), and back.
inline double energy_of_wavelength(double lambda) { return kHcKeVAngstrom / lambda; }
inline double wavelength_of_energy(double kev) { return kHcKeVAngstrom / kev; }

// f' and f'' (electrons) of one element; f'' is positive (f = f0 + f' + i f'').
struct Dispersion {
  float fp = 0, fpp = 0;
};

// f', f'' of atomic number z at the energy (keV); none when xraylib has no value there (or
// its library cannot be opened).
std::optional<Dispersion> element_dispersion(int z, double kev);

// f', f'' of every table (by its atomic number) at the energy; the first table xraylib has
// no value for is named in `failed_table` (0-based) and the result is empty.
struct TableDispersion {
  std::vector<float> fp, fpp;  // per table
  int failed_table = -1;
  bool ok() const { return failed_table < 0; }
};
TableDispersion table_dispersion(const ScatteringTables& tables, double kev);

// Linear attenuation coefficient (cm^-1, total cross-sections) and density (g/cm^3) of the
// cell content at the energy (keV), cell volume in Angstrom^3; none when an element has no
// value.
struct CellAttenuation {
  float mu = 0, density = 0;
};
std::optional<CellAttenuation> cell_attenuation(const ScatteringTables& tables, double kev, float vol);

// An absorption edge of an element of the crystal.
struct AbsorptionEdge {
  int z = 0;
  std::string label;  // e.g. "Fe K"
  double kev = 0;
};

// The K and L1..L3 edges of the tables' elements between from_kev and to_kev, by energy;
// each element once even when several tables have it; none without xraylib's library.
std::vector<AbsorptionEdge> absorption_edges(const ScatteringTables& tables, double from_kev, double to_kev);

}  // namespace korva
