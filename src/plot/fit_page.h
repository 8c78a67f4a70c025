// The page of a fit: measured scan (points) with the fitted scan (line), the residuals in
// standard uncertainties in a panel beneath, and a header with the fitted values.
#pragma once
#include <string>
#include <vector>

#include "textio/units.h"

namespace korva::plot {

struct FitPageParameter {
  std::string name;          // psi0, scale, background, eta, radius, diverp, divers
  std::string unit;          // deg, "", counts/s, um
  double value = 0;
  double uncertainty = 0;    // standard uncertainty (free and determined only)
  bool free = false;
  bool determined = true;
};

// Everything the page shows, as values of the fit.
struct FitPageInput {
  std::string deck;           // the deck's file name
  std::string measured_file;  // the measured scan's file name
  std::string title;          // the deck's title
  int h = 0, k = 0, l = 0;    // primary reflection
  std::string problem;        // shown in red when the fit cannot be trusted; empty when it can
  std::vector<FitPageParameter> parameters;  // free ones first
  double chi2 = 0, reduced_chi2 = 0;
  int degrees_of_freedom = 0;
  std::string counting;       // the counting time and where it comes from ("given: 10 s per step")
  // The points fitted: psi (degrees), measured and fitted (counts per second), the measured
  // values' standard uncertainties (counts per second) and the residuals (in those).
  std::vector<double> psi, measured, sigma, fitted, residuals;
};

// Draws the whole page (landscape, like the scan and map pages).
void draw_fit_page(const FitPageInput& in, textio::OutputUnit& page);

// "value ± uncertainty" with the uncertainty to two significant digits and the value to the
// same decimal place ("0.8001 ± 0.0060"); the value alone (6 digits) without an uncertainty.
// pm is the text put between the two.
std::string value_with_uncertainty(double value, double uncertainty, const std::string& pm = " +- ");

// Half height of the residual panel, in standard uncertainties: at least 3, and every
// residual (that is a number) within it, a whole number of tick steps.
struct ResidualAxis {
  double limit = 3;  // the panel spans -limit..limit
  double step = 1;   // between ticks
};
ResidualAxis residual_axis(const std::vector<double>& residuals);

}  // namespace korva::plot
