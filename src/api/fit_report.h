// The report block of a fit, as `korva fit` prints it and the window shows it.
#pragma once
#include <string>

#include "api/fit.h"

namespace korva::api {

// Status, points, chi-squared, the table of parameters (start, value, uncertainty, unit) and
// the correlation of the free ones; empty when the fit has no parameters (it stopped before
// the minimiser ran).
std::string fit_report_text(const FitResult& result);

}  // namespace korva::api
