// A measured energy scan beside the calculated one: read from a two-column file, scaled, and
// fitted (scale, background, energy offset) by Levenberg-Marquardt.
#pragma once
#include <string>
#include <vector>

#include "api/energy_scan.h"

namespace korva::api {

// A measured energy scan: energies (keV; a file's energies above 1000 are read as eV) and
// intensities, ascending energies.
struct MeasuredEnergyScan {
  std::vector<double> kev, intensity;
};

// Two columns (energy, intensity; blanks, commas or tabs between them), '#' comments, a header
// of words before the first values; the message (file, line, value) in `error`.
MeasuredEnergyScan read_measured_energy_scan(const std::string& path, std::string& error);

// measured = scale * calculated(E - offset) + background.
struct EnergyScanFit {
  bool ok = false;
  std::string error;
  double scale = 1, background = 0, offset_kev = 0;
  double scale_sigma = 0, background_sigma = 0, offset_sigma_kev = 0;  // scaled by the reduced chi2
  double chi2 = 0, reduced_chi2 = 0;   // unweighted: sums of squares of counts/s
  int points = 0;                      // measured points inside the calculated range
  std::vector<double> fitted;          // at every measured energy (NaN outside the range)
};

// The calculated intensity at the energy (linear between the scan's energies); NaN outside.
double calculated_at(const EnergyScan& scan, double kev);

// The scale and background alone (offset given, least squares) when `fit_offset` is false, else
// all three; the offset is first searched over a tenth of the range either way of 0.
EnergyScanFit fit_energy_scan(const EnergyScan& scan, const MeasuredEnergyScan& measured, bool fit_offset = true);

}  // namespace korva::api
