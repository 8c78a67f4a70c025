// The glitches of a double-crystal monochromator: every energy of a range at which another
// reflection of either crystal is excited, their widths and depths, the relative flux I0 they
// leave, and how their number changes with the mounting azimuth.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "engine/glitch_crystal.h"

namespace korva {

// One or two crystals of one kind and reflection, each at its beam azimuth.
struct GlitchSetup {
  const MonoCrystal& crystal;
  std::array<int, 3> h{1, 1, 1};      // the monochromator reflection
  std::array<int, 3> ref{1, 0, -1};   // the in-plane reference direction of phi = 0
  std::vector<double> phi{0.0};       // beam azimuth of each crystal, degrees (one or two)
  bool channel_cut = false;           // two crystals of one lattice (phi has one value)
  double kev_from = 0, kev_to = 0;    // the energy range, keV
  double scale = 0;                   // s: the energies are E / (1 + s) (lattice or energy scale)
  double divergence = 0;              // full angular spread of the beam in the scattering plane, radians
};

// One glitch: a secondary reflection of one crystal at its energy.
struct Glitch {
  double kev = 0;                    // keV
  int crystal = 1;                   // 1 or 2
  std::array<int, 3> g{};            // the secondary reflection, in the crystal's own indices
  // The dip as I0 shows it: the secondary's own width folded with the band the primary passes
  // at one angle (its Darwin width and the beam's divergence), with its area kept.
  double width_ev = 0;               // estimated full width of the dip, eV
  double depth = 0;                  // estimated relative depth of the dip, 0..1
  double secondary_width_ev = 0;     // the secondary's own range along the scan, eV
  double share = 0;                  // |chi_g|^2 / (|chi_g|^2 + |chi_h|^2): its share of the power
  double chi = 0;                    // |chi_g| at the energy
  double gamma_g = 0;                // direction cosine of the secondary beam with the inward normal
                                     // (below 0: it leaves through the surface)
};

// Every glitch of the setup within its range, by energy (ties by crystal and indices); empty
// when the reflection is forbidden, ref is parallel to h or the range is below the Bragg
// cut-off of h.
std::vector<Glitch> find_glitches(const GlitchSetup& setup);

// The relative flux I0(E) / I0 at the energies: the product over the glitches of both crystals
// of 1 - depth / (1 + (2 (E - E_g) / width)^2).
std::vector<double> relative_flux(const std::vector<Glitch>& glitches, const std::vector<double>& kev);

// Glitch lines closer than `merge_ev` merged: their number, and per line the combined depth.
struct GlitchLines {
  std::vector<double> kev, depth;
};
GlitchLines glitch_lines(const std::vector<Glitch>& glitches, double merge_ev = 0.1);

// The glitches of the setup against the azimuth of crystal 1 (crystal 2, when there is one,
// keeps its azimuth difference): per azimuth the number of distinct lines, the deepest line
// and the flux lost (sum of depth times width times pi / 2, eV).
struct AzimuthScan {
  std::vector<double> phi;            // degrees
  std::vector<std::int32_t> lines;
  std::vector<double> deepest, lost_ev;
};
AzimuthScan scan_azimuth(const GlitchSetup& setup, const std::vector<double>& phis, int threads = 0);

}  // namespace korva
