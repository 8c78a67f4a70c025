// The fit of a monochromator's crystal azimuths and energy scale to measured glitches: the dips
// read from a list or found in an I0 spectrum, assigned to the predicted lines, and the
// azimuths and scale refined with their uncertainties.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "api/glitches.h"

namespace korva::api {

// One measured dip.
struct Dip {
  double kev = 0;        // keV
  double sigma_ev = 0;   // its uncertainty, eV
  int line = 0;          // the line of the file it came from (0: made by the program)
};

// The dips of a list file: one per line, the energy and optionally its uncertainty (both in eV,
// or both in keV: energies within 1 .. 60 are keV, within 1000 .. 60000 eV); '#' starts a
// comment. Without an uncertainty, `default_sigma_ev`. The message (file, line, value) in `error`.
std::vector<Dip> read_dip_list(const std::string& path, double default_sigma_ev, std::string& error);

// An I0 spectrum: two columns, energy (keV or eV as above) and I0, ascending energies.
struct Spectrum {
  std::vector<double> kev, i0;
};
Spectrum read_spectrum(const std::string& path, std::string& error);

// The dips of a spectrum: I0 over its running median (`window_ev` wide), minima deeper than five
// times the robust noise of that ratio (and 0.2 %), each at the centroid of its lower half, with
// the step of the spectrum as its uncertainty.
std::vector<Dip> find_dips(const Spectrum& s, double window_ev = 20);

struct GlitchFitOptions {
  GlitchOptions setup;           // crystal, lattice, hkl, reference, the nominal azimuths, channel-cut
  double window_deg = 1;         // each azimuth searched within its nominal value +- this
  bool sigma_given = true;       // the dips' uncertainties are known (else scaled by the fit's chi2)
  int max_rounds = 6;            // assignments made anew at most this often
};

// A dip with the line it was given.
struct DipAssignment {
  Dip dip;
  bool assigned = false;          // within five uncertainties (and 3 eV) of a line
  int crystal = 0;
  std::array<int, 3> g{};
  double predicted_kev = 0;
  double residual_ev = 0;         // measured - predicted
};

struct GlitchFit {
  bool ok = false;
  std::string error;
  std::vector<std::string> names;         // "azimuth1", ["azimuth2"], "scale"
  std::vector<double> value, sigma;       // degrees, degrees, 1
  std::vector<std::vector<double>> correlation;
  double chi2 = 0, reduced_chi2 = 0;
  int assigned = 0;                       // dips fitted
  std::vector<DipAssignment> dips;        // every dip, in the order given
  int rounds = 0;
  std::string termination;                // the minimiser's last word
};

GlitchFit fit_glitches(const GlitchFitOptions& options, const std::vector<Dip>& dips);

}  // namespace korva::api
