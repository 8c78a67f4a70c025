// The answer of a psi-energy map in numbers: psi intervals free of strong events over the whole
// energy range, and the strong event curves.
#pragma once
#include <vector>

#include "engine/energy_map.h"

namespace korva {

// A psi interval (degrees) with no event above the threshold at any energy of the map.
// An end that is not the map's own border lies the clearance (a multiple of half the FWHM) away
// from an event at some energy (or from the psi where an event pair is born or ends).
struct FreeInterval {
  float from = 0, to = 0;
  bool from_border = false, to_border = false;  // the end is the border of the psi window
  float width() const { return to - from; }
};

// Half widths (FWHM / 2) an interval keeps from every strong event by default.
inline constexpr float kDefaultClearance = 1.0f;

// The free intervals within psi_from..psi_to (degrees), widest first. An event covers its psi
// at every energy where its strength (I_sel) reaches the threshold, and the psi it sweeps to
// the next energy when it reaches the threshold at either of the two, both widened by
// `clearance` times half its FWHM: every end lies at least that far from every strong event.
std::vector<FreeInterval> free_intervals(const EnergyMap& map, float threshold, float psi_from, float psi_to,
                                         float clearance = kDefaultClearance);

// A curve that reaches the threshold somewhere in the range.
struct StrongCurve {
  int curve = 0;
  float peak = 0;             // largest strength (counts/s)
  bool peak_is_gain = false;  // at the peak, the gain (Ikorva) is above the loss (Iaufhe)
  float peak_kev = 0;         // energy of the peak
  bool at_first = false, at_last = false;  // it exists at the first / the last energy
  float psi_first = 0, psi_last = 0;       // its psi there (degrees)
};

// The curves reaching the threshold with a psi inside psi_from..psi_to at some energy,
// strongest first.
std::vector<StrongCurve> strong_curves(const EnergyMap& map, float threshold, float psi_from, float psi_to);

}  // namespace korva
