// The page of a fit: header, measured and fitted scans, and the residual panel beneath.
#include "plot/fit_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "plot/postscript_page.h"

namespace korva::plot {

namespace {

// Page geometry, cm (landscape, origin at the lower left).
constexpr float kX0 = 2.9f, kX1 = 27.6f;          // psi axis of both panels
constexpr float kMainY0 = 7.2f;                   // bottom of the measured and fitted scans
constexpr float kResY0 = 2.1f, kResY1 = 6.4f;     // residuals
constexpr float kHeadingY = 19.9f;                // first line of the header
constexpr float kLineGap = 0.5f;                  // between header lines
constexpr float kLegendGap = 0.75f;               // from the header's last line to the legend
constexpr float kPanelGap = 0.3f;                 // from the legend to the scan panel
constexpr float kTick = 0.18f;                    // tick length
constexpr double kMaxTicks = 100;                 // more ticks than this along an axis: none drawn
constexpr float kParameterColumn = 6.4f;          // width of one fitted value in the header
constexpr int kParametersPerRow = 4;
constexpr std::size_t kErrorBarsUpTo = 200;       // points drawn with error bars

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kMeasured{0.15f, 0.15f, 0.15f};
constexpr Rgb kFitted{0.85f, 0.10f, 0.10f};
constexpr Rgb kResidual{0.10f, 0.25f, 0.70f};
constexpr Rgb kGuide{0.55f, 0.55f, 0.55f};
constexpr Rgb kProblem{0.80f, 0.05f, 0.05f};

// Symbols of the Symbol font (its encoding).
constexpr const char* kPsi = "y";
constexpr const char* kChi = "c";
constexpr const char* kSigma = "s";
constexpr const char* kMu = "m";
constexpr const char* kPlusMinus = "\xB1";
constexpr const char* kTimes = "\xB4";
constexpr const char* kMinus = "-";

constexpr float kTextSize = 10;    // points: header lines and axis labels
constexpr float kTickSize = 9;     // points: tick values
constexpr float kHeadingSize = 14;

TextRun roman(std::string text, float size = kTextSize) { return {std::move(text), "Helvetica", size, 0}; }
TextRun bold(std::string text, float size = kTextSize) { return {std::move(text), "Helvetica-Bold", size, 0}; }
TextRun greek(std::string text, float size = kTextSize) { return {std::move(text), "Symbol", size, 0}; }
TextRun lowered(std::string text, float size = kTextSize) {
  return {std::move(text), "Helvetica", 0.7f * size, -0.25f * size};
}
TextRun raised(std::string text, float size = kTextSize) {
  return {std::move(text), "Helvetica", 0.7f * size, 0.4f * size};
}

using Runs = std::vector<TextRun>;

void append(Runs& to, const Runs& more) { to.insert(to.end(), more.begin(), more.end()); }

// psi0 as the Greek letter with a subscript 0; the other names as they are.
Runs parameter_name(const std::string& name, float size = kTextSize) {
  if (name == "psi0") return {greek(kPsi, size), lowered("0", size)};
  return {roman(name, size)};
}

// Micrometres with the Greek mu; the other units as they are.
Runs unit_text(const std::string& unit, float size = kTextSize) {
  if (unit.empty()) return {};
  if (unit == "um") return {roman(" ", size), greek(kMu, size), roman("m", size)};
  return {roman(" " + unit, size)};
}

std::string number6(double v) {
  if (!std::isfinite(v)) return "not finite";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Value and uncertainty as texts, the uncertainty to two significant digits.
std::pair<std::string, std::string> rounded_pair(double value, double uncertainty) {
  if (!(uncertainty > 0) || !std::isfinite(uncertainty) || !std::isfinite(value)) return {number6(value), ""};
  const int exponent = static_cast<int>(std::floor(std::log10(uncertainty)));
  const int decimals = std::clamp(1 - exponent, 0, 12);
  char v[48], u[48];
  std::snprintf(v, sizeof v, "%.*f", decimals, value);
  std::snprintf(u, sizeof u, "%.*f", decimals, uncertainty);
  if (std::string(v).find_first_not_of("-0.") == std::string::npos)  // no "-0.00"
    std::snprintf(v, sizeof v, "%.*f", decimals, 0.0);
  return {v, u};
}

// "name = value ± uncertainty unit" of one free parameter.
Runs fitted_value(const FitPageParameter& p) {
  Runs r = parameter_name(p.name);
  if (!p.determined) {
    r.push_back(roman(" = " + number6(p.value)));
    append(r, unit_text(p.unit));
    r.push_back(roman("  (undetermined)"));
    return r;
  }
  const auto [value, uncertainty] = rounded_pair(p.value, p.uncertainty);
  r.push_back(roman(" = " + value));
  if (!uncertainty.empty()) {
    r.push_back(roman(" "));
    r.push_back(greek(kPlusMinus));
    r.push_back(roman(" " + uncertainty));
  }
  append(r, unit_text(p.unit));
  return r;
}

struct Scale {
  double v0, v1;  // values v0..v1 onto the page p0..p1 (cm)
  float p0, p1;
  float at(double v) const { return static_cast<float>(p0 + (p1 - p0) * (v - v0) / (v1 - v0)); }
};

// The range of the values (and of value +- sigma when sigma is given), with a margin of
// 5 % on either side; a span of 1 around a single value.
std::array<double, 2> value_range(const FitPageInput& in, bool with_sigma) {
  double lo = INFINITY, hi = -INFINITY;
  auto take = [&](double v) {
    if (!std::isfinite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  for (std::size_t i = 0; i < in.measured.size(); ++i) {
    const double s = with_sigma && i < in.sigma.size() && std::isfinite(in.sigma[i]) ? in.sigma[i] : 0;
    take(in.measured[i] - s);
    take(in.measured[i] + s);
  }
  for (double v : in.fitted) take(v);
  if (!(lo <= hi)) return {0, 1};
  if (hi - lo < 1e-9 * std::max(1.0, std::abs(hi))) return {lo - 0.5, hi + 0.5};
  const double margin = 0.05 * (hi - lo);
  return {lo - margin, hi + margin};
}

std::array<double, 2> psi_range(const std::vector<double>& psi) {
  double lo = INFINITY, hi = -INFINITY;
  for (double v : psi)
    if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
  if (!(lo <= hi)) return {0, 1};
  if (hi == lo) return {lo - 0.5, hi + 0.5};
  return {lo, hi};
}

std::vector<float> on_page(const std::vector<double>& values, const Scale& s) {
  std::vector<float> out;
  out.reserve(values.size());
  for (double v : values) out.push_back(std::isfinite(v) ? s.at(v) : NAN);
  return out;
}

// Ticks on both vertical sides of a panel with their values on the left.
void value_ticks(PostScriptPage& p, const Scale& sy, double step) {
  p.font("Helvetica", kTickSize);
  const double lo = std::min(sy.v0, sy.v1), hi = std::max(sy.v0, sy.v1);
  const double first = std::ceil(lo / step - 1e-9), last = std::floor(hi / step + 1e-9);
  if (!(last - first <= kMaxTicks)) return;  // a step too fine for the values (or none): no ticks
  for (double n = first; n <= last; ++n) {
    const double v = n * step;
    const float y = sy.at(v);
    p.line(kX0, y, kX0 + kTick, y);
    p.line(kX1, y, kX1 - kTick, y);
    p.text(kX0 - 0.15f, y - 0.11f, tick_text(v, step), 2);
  }
}

// psi ticks at the top and bottom of a panel; their values under it when labelled.
void psi_ticks(PostScriptPage& p, const Scale& sx, double step, float y0, float y1, bool labelled) {
  p.font("Helvetica", kTickSize);
  const double first = std::ceil(sx.v0 / step - 1e-9), last = std::floor(sx.v1 / step + 1e-9);
  if (!(last - first <= kMaxTicks)) return;
  for (double n = first; n <= last; ++n) {
    const double v = n * step;
    const float x = sx.at(v);
    p.line(x, y0, x, y0 + kTick);
    p.line(x, y1, x, y1 - kTick);
    if (labelled) p.text(x, y0 - 0.5f, tick_text(v, step), 1);
  }
}

void frame(PostScriptPage& p, float y0, float y1) {
  p.colour(kBlack);
  p.width(0.8f);
  p.box(kX0, y0, kX1, y1, "stroke");
  p.width(0.5f);
}

// A number as %.<digits>g; "not finite" in place of inf or nan.
std::string finite_text(double v, int digits) {
  if (!std::isfinite(v)) return "not finite";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

// Draws the header; returns the height of its last line (cm).
float draw_header(PostScriptPage& p, const FitPageInput& in) {
  char line[160];
  p.colour(kBlack);
  std::snprintf(line, sizeof line, "Fit of the calculated to the measured scan, reflection %d %d %d", in.h, in.k, in.l);
  p.runs(kX0, kHeadingY, {bold(line, kHeadingSize)});
  if (!in.problem.empty()) {
    p.colour(kProblem);
    p.runs(kX1, kHeadingY, {bold(in.problem, 11)}, 2);
    p.colour(kBlack);
  }
  std::string title = in.title;
  while (!title.empty() && title.back() == ' ') title.pop_back();
  float y = kHeadingY - 0.6f;
  p.runs(kX0, y, {bold("deck  "), roman(in.deck + (title.empty() ? "" : "   " + title.substr(0, 80)))});
  y -= kLineGap;
  const auto [psi_lo, psi_hi] = psi_range(in.psi);
  std::snprintf(line, sizeof line, "   %zu points, ", in.psi.size());
  Runs measured{bold("measured  "), roman(in.measured_file + line), greek(kPsi)};
  std::snprintf(line, sizeof line, " %.3f .. %.3f deg", psi_lo, psi_hi);
  measured.push_back(roman(line));
  if (!in.counting.empty()) measured.push_back(roman(", counting time " + in.counting));
  p.runs(kX0, y, measured);

  // The fitted values, kParametersPerRow to a row.
  y -= kLineGap + 0.1f;
  int column = 0;
  for (const FitPageParameter& q : in.parameters) {
    if (!q.free) continue;
    if (column == kParametersPerRow) column = 0, y -= kLineGap;
    p.runs(kX0 + kParameterColumn * static_cast<float>(column++), y, fitted_value(q));
  }
  // Reduced chi-squared and the held values.
  y -= kLineGap;
  std::snprintf(line, sizeof line, " = %s   (", finite_text(in.reduced_chi2, 4).c_str());
  Runs chi{roman("reduced "), greek(kChi), raised("2"), roman(line), greek(kChi), raised("2")};
  std::snprintf(line, sizeof line, " = %s for %d degrees of freedom)", finite_text(in.chi2, 6).c_str(),
                in.degrees_of_freedom);
  chi.push_back(roman(line));
  bool first_held = true;
  for (const FitPageParameter& q : in.parameters) {
    if (q.free) continue;
    chi.push_back(roman(first_held ? ";   held: " : ", "));
    first_held = false;
    append(chi, parameter_name(q.name));
    chi.push_back(roman(" " + number6(q.value)));
    append(chi, unit_text(q.unit));
  }
  p.runs(kX0, y, chi);
  return y;
}

// Above the scan panel, from its left side: a measured point, then the fitted line.
void draw_legend(PostScriptPage& p, float legend_y) {
  const float y = legend_y + 0.12f;  // middle of the text's lower-case letters
  p.colour(kMeasured);
  const std::vector<float> dx{kX0 + 0.2f}, dy{y};
  p.dots(dx, dy, 0.05f);
  p.colour(kFitted);
  p.width(1.2f);
  p.line(kX0 + 2.3f, y, kX0 + 3.1f, y);
  p.width(0.5f);
  p.colour(kBlack);
  p.runs(kX0 + 0.45f, legend_y, {roman("measured")});
  p.runs(kX0 + 3.3f, legend_y,
         {roman("fitted:  scale "), greek(kTimes), roman(" calculated("), greek(kPsi), roman(" "), greek(kMinus),
          roman(" "), greek(kPsi), lowered("0"), roman(") + background")});
}

void draw_scans(PostScriptPage& p, const FitPageInput& in, const Scale& sx, float top) {
  const bool bars = in.psi.size() <= kErrorBarsUpTo && in.sigma.size() == in.measured.size();
  const auto [lo, hi] = value_range(in, bars);
  const Scale sy{lo, hi, kMainY0, top};
  const std::vector<float> x = on_page(in.psi, sx);
  p.raw("gsave");
  p.box(kX0, kMainY0, kX1, top, "clip newpath");
  p.colour(kMeasured);
  if (bars) {
    p.width(0.6f);
    for (std::size_t i = 0; i < in.psi.size(); ++i) {
      if (!std::isfinite(in.measured[i]) || !std::isfinite(in.sigma[i])) continue;
      p.line(x[i], sy.at(in.measured[i] - in.sigma[i]), x[i], sy.at(in.measured[i] + in.sigma[i]));
    }
  }
  p.dots(x, on_page(in.measured, sy), bars ? 0.05f : 0.022f);
  p.colour(kFitted);
  p.width(1.1f);
  p.polyline(x, on_page(in.fitted, sy));
  p.raw("grestore");
  frame(p, kMainY0, top);
  value_ticks(p, sy, nice_step(hi - lo, 7));
  p.font("Helvetica", kTextSize);
  p.runs(kX0 - 1.4f, 0.5f * (kMainY0 + top), {roman("intensity (counts/s)")}, 1, 90);
}

void draw_residuals(PostScriptPage& p, const FitPageInput& in, const Scale& sx) {
  const ResidualAxis axis = residual_axis(in.residuals);
  const Scale sy{-axis.limit, axis.limit, kResY0, kResY1};
  p.raw("gsave");
  p.box(kX0, kResY0, kX1, kResY1, "clip newpath");
  p.colour(kGuide);
  p.width(0.8f);
  p.line(kX0, sy.at(0), kX1, sy.at(0));
  p.colour(kResidual);
  p.dots(on_page(in.psi, sx), on_page(in.residuals, sy), in.psi.size() <= kErrorBarsUpTo ? 0.05f : 0.022f);
  p.raw("grestore");
  frame(p, kResY0, kResY1);
  value_ticks(p, sy, axis.step);
  p.runs(kX0 - 1.4f, 0.5f * (kResY0 + kResY1),
         {roman("(measured "), greek(kMinus), roman(" fitted) / "), greek(kSigma)}, 1, 90);
}

}  // namespace

std::string value_with_uncertainty(double value, double uncertainty, const std::string& pm) {
  const auto [v, u] = rounded_pair(value, uncertainty);
  return u.empty() ? v : v + pm + u;
}

ResidualAxis residual_axis(const std::vector<double>& residuals) {
  double largest = 0;
  for (double r : residuals)
    if (std::isfinite(r)) largest = std::max(largest, std::abs(r));
  const double want = std::max(3.0, 1.05 * largest);
  ResidualAxis a;
  a.step = nice_step(2 * want, 6);
  a.limit = std::ceil(want / a.step - 1e-9) * a.step;
  return a;
}

void draw_fit_page(const FitPageInput& in, textio::OutputUnit& out) {
  PostScriptPage p(out);
  p.begin("fit of the calculated to the measured scan");
  const float legend_y = draw_header(p, in) - kLegendGap;
  const float top = legend_y - kPanelGap;
  const auto [psi_lo, psi_hi] = psi_range(in.psi);
  const Scale sx{psi_lo, psi_hi, kX0, kX1};
  draw_legend(p, legend_y);
  draw_scans(p, in, sx, top);
  draw_residuals(p, in, sx);
  const double step = nice_step(psi_hi - psi_lo, 12);
  p.colour(kBlack);
  psi_ticks(p, sx, step, kMainY0, top, false);
  psi_ticks(p, sx, step, kResY0, kResY1, true);
  p.runs(0.5f * (kX0 + kX1), kResY0 - 1.2f, {greek(kPsi), roman(" (degrees)")}, 1);
  p.raw("showpage");
}

}  // namespace korva::plot
