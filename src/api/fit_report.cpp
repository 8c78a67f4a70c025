// The report block of a fit, as `korva fit` prints it and the window shows it.
#include "api/fit_report.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "api/fit_parameters.h"

namespace korva::api {

namespace {

// Appends one printf-formatted piece (at most 255 characters).
void add(std::string& out, const char* format, ...) {
  char buf[256];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts a longer piece at 255 characters and still ends it with a zero, so text of free
  // length is appended with += instead of through here.
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  out += buf;
}

// A number as %.<digits>g, "-" when it is not finite (never "inf" or "nan").
std::string shown(double v, int digits) {
  if (!std::isfinite(v)) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

std::string uncertainty_text(const FitParameter& p) {
  // Held comes first because determined is true by default and says nothing about a parameter that
  // was not fitted.
  if (!p.free) return "(held)";
  if (!p.determined) return "undetermined";
  return shown(p.uncertainty, 4);
}

}  // namespace

std::string fit_report_text(const FitResult& r) {
  std::string out;
  if (r.parameters.empty()) return out;
  add(out, "Fit of the calculated to the measured scan: %s\n", fit_status_name(r.status));
  add(out, "  points %d   free parameters %zu   iterations %d   rounds of reweighting %d\n", r.points, r.free.size(),
      r.iterations, r.rounds);
  // The counting text and the note can be of any length, so they bypass add and its limit.
  out += "  counting time: " + r.counting_text + "\n";
  if (!r.note.empty()) out += "  note: " + r.note + "\n";
  // With an estimated counting time the reduced chi-squared is 1 by construction, so the line says
  // that it does not judge the fit.
  add(out, "  chi2 %s   reduced chi2 %s%s\n\n", shown(r.chi2, 6).c_str(), shown(r.reduced_chi2, 6).c_str(),
      r.counting_source == CountingTime::Estimated ? " (1 by the estimated counting time: no test of the fit)" : "");
  add(out, "  %-11s %14s %14s %14s  %s\n", "parameter", "start", "value", "uncertainty", "unit");
  for (const FitParameter& p : r.parameters)
    add(out, "  %-11s %14s %14s %14s  %s%s\n", p.name.c_str(), shown(p.start, 7).c_str(), shown(p.value, 7).c_str(),
        uncertainty_text(p).c_str(), p.unit.c_str(), p.at_bound ? "   at its bound" : "");
  // The correlation is row-major with n columns, in the order of r.free: with 3 free parameters,
  // row 1 and column 2 are element 5. It must hold n * n values.
  const std::size_t n = r.free.size();
  add(out, "\n  correlation ");
  for (const std::string& f : r.free) add(out, "%11s", f.c_str());
  add(out, "\n");
  for (std::size_t a = 0; a < n; ++a) {
    add(out, "  %-11s ", r.free[a].c_str());
    for (std::size_t b = 0; b < n; ++b) {
      // Both lookups are used without a null check, so every name in r.free must also be in
      // r.parameters.
      const FitParameter* pa = r.parameter(r.free[a]);
      const FitParameter* pb = r.parameter(r.free[b]);
      // The stored 0 of an undetermined pair would read as "not correlated", so a dash is printed.
      // The diagonal still shows its number.
      if (a != b && (!pa->determined || !pb->determined)) add(out, "%11s", "-");
      else if (!std::isfinite(r.correlation[a * n + b])) add(out, "%11s", "-");
      else add(out, "%11.4f", r.correlation[a * n + b]);
    }
    add(out, "\n");
  }
  std::vector<std::string> curve;  // "psi0, scale and background"
  // Taking the names from the table keeps the closing sentence right when a curve parameter is
  // added.
  for (const FitParameterInfo& p : kFitParameterTable)
    if (p.deck_item == 0) curve.emplace_back(p.name);
  std::string names;
  for (std::size_t i = 0; i < curve.size(); ++i)
    names += (i == 0 ? "" : i + 1 == curve.size() ? " and " : ", ") + curve[i];
  out += "\n  " + names + " are not deck items: a fitted deck keeps only the beam values\n";
  return out;
}

}  // namespace korva::api
