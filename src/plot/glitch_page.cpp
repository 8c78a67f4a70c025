// The glitch page of a monochromator: the relative I0 against energy with every glitch marked
// (by crystal) and, for a scan of the mounting azimuth, the number of glitch lines against it.
#include "plot/glitch_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plot/postscript_page.h"

namespace korva::plot {

namespace {

// Page geometry, cm (landscape, origin at the lower left).
constexpr float kX0 = 2.8f, kX1 = 21.6f;
constexpr float kFluxTop = 17.0f, kFluxBottomAlone = 4.2f, kFluxBottomWithScan = 10.4f;
constexpr float kScan0 = 2.6f, kScan1 = 8.6f;
constexpr double kMaxTicks = 100;
constexpr std::size_t kMaxLabels = 40;
constexpr float kLabelGap = 0.25f;  // cm between labels
constexpr std::size_t kMaxCurvePoints = 20000;  // the I0 curve thinned to this many (its minima kept)

constexpr Rgb kCrystal1{0.80f, 0.05f, 0.05f};
constexpr Rgb kCrystal2{0.05f, 0.20f, 0.85f};

// Linear map of values v0..v1 onto page positions p0..p1 in cm. It does not clamp, so a value
// outside the range lands outside the panel; equal ends give p0 instead of a division by zero.
struct Scale {
  double v0, v1;
  float p0, p1;
  float at(double v) const { return v1 == v0 ? p0 : static_cast<float>(p0 + (p1 - p0) * (v - v0) / (v1 - v0)); }
};

std::string tick_text(double v, double step) {
  char buf[32];
  const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
  if (std::fabs(v) < 0.5 * step) v = 0;
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Calls draw for each whole multiple of step within lo..hi. With 7.03..8.01 and step 0.1, first is
// 71 and last is 80, giving ticks at 7.1 to 8.0. Multiplying n by the step keeps rounding errors
// from adding up.
template <class Draw>
void each_tick(double lo, double hi, double step, Draw draw) {
  if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi)) return;
  // The tolerance of a millionth of a step keeps a tick that rounding has put just outside an end
  // of the axis.
  const double first = std::ceil(lo / step - 1e-6), last = std::floor(hi / step + 1e-6);
  // Written as a negation so that a count that is not a number also draws nothing.
  if (!(last - first < kMaxTicks)) return;
  for (double n = first; n <= last; ++n) draw(n * step, step);
}

// Leaves its own colour, pen width and font set on the page, so whatever is drawn afterwards has
// to choose its own.
void frame(PostScriptPage& p, const Scale& sx, const Scale& sy, float y0, float y1, const char* xlabel,
           const char* ylabel) {
  p.colour({0, 0, 0});
  p.width(0.8f);
  p.box(kX0, y0, kX1, y1, "stroke");
  p.width(0.5f);
  p.font("Helvetica", 9);
  each_tick(sx.v0, sx.v1, nice_step(sx.v1 - sx.v0, 10), [&](double v, double step) {
    p.line(sx.at(v), y0, sx.at(v), y0 + 0.15f);
    p.text(sx.at(v), y0 - 0.45f, tick_text(v, step), 1);
  });
  each_tick(sy.v0, sy.v1, nice_step(sy.v1 - sy.v0, 6), [&](double v, double step) {
    p.line(kX0, sy.at(v), kX0 + 0.15f, sy.at(v));
    p.text(kX0 - 0.15f, sy.at(v) - 0.1f, tick_text(v, step), 2);
  });
  p.font("Helvetica", 10);
  p.text(0.5f * (kX0 + kX1), y0 - 0.95f, xlabel, 1);
  p.text(kX0 - 1.5f, 0.5f * (y0 + y1), ylabel, 1, 90);
}

// Every n-th point with the lowest of each group kept, so that no dip is lost.
void thinned(const std::vector<double>& kev, const std::vector<double>& flux, const Scale& sx, const Scale& sy,
             std::vector<float>& x, std::vector<float>& y) {
  // Rounded up, so the limit holds: 50000 points give groups of 3 and 16667 points drawn.
  const std::size_t group = std::max<std::size_t>(1, (kev.size() + kMaxCurvePoints - 1) / kMaxCurvePoints);
  for (std::size_t i = 0; i < kev.size(); i += group) {
    std::size_t low = i;
    for (std::size_t j = i; j < std::min(kev.size(), i + group); ++j)
      if (flux[j] < flux[low]) low = j;
    // The lowest point keeps its own energy, so a dip stays in line with its glitch mark.
    x.push_back(sx.at(kev[low]));
    y.push_back(sy.at(std::clamp(flux[low], sy.v0, sy.v1)));
  }
}

// Needs at least one energy, and a flux value for every energy.
void draw_flux(PostScriptPage& p, const GlitchPageInput& in, float y0) {
  const Scale sx{in.kev.front(), in.kev.back() > in.kev.front() ? in.kev.back() : in.kev.front() + 1e-3, kX0, kX1};
  double lo = 1;
  for (double f : in.flux) lo = std::min(lo, f);
  // Rounds down to a tenth with at least 0.05 of room under the deepest dip, but not below zero: a
  // minimum of 0.87 gives 0.8, and 0.83 gives 0.7.
  lo = std::max(0.0, std::floor(lo * 10 - 0.5) / 10);
  const Scale sy{lo, 1.02, y0, kFluxTop};
  // Glitch marks above the curve: red crystal 1, blue crystal 2, longer for deeper.
  p.width(0.4f);
  for (const Glitch& g : in.glitches) {
    p.colour(g.crystal == 1 ? kCrystal1 : kCrystal2);
    const float x = sx.at(g.kev);
    // The crystals have separate rows: at depth 1 a mark is 0.65 cm long, so one of crystal 1 ends
    // at 0.70 cm, just under the row of crystal 2. The square root keeps shallow glitches visible.
    const float base = g.crystal == 1 ? kFluxTop + 0.05f : kFluxTop + 0.75f;
    p.line(x, base, x, base + 0.1f + 0.55f * static_cast<float>(std::sqrt(g.depth)));
  }
  std::vector<float> x, y;
  thinned(in.kev, in.flux, sx, sy, x, y);
  p.colour({0, 0, 0});
  p.width(0.6f);
  if (x.size() >= 2) p.polyline(x, y);
  // The deepest glitches labelled with their reflection (and how many more share the line),
  // none closer than a label's height to one drawn before.
  std::vector<std::size_t> order(in.glitches.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Deepest first, so that where labels compete for room the deeper glitch gets it; equal depths
  // keep their input order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return in.glitches[a].depth > in.glitches[b].depth; });
  p.font("Helvetica", 5.5f);
  std::vector<float> placed;
  for (std::size_t n = 0; n < order.size() && placed.size() < kMaxLabels; ++n) {
    const Glitch& g = in.glitches[order[n]];
    const float x = sx.at(g.kev);
    if (std::any_of(placed.begin(), placed.end(), [x](float q) { return std::fabs(q - x) < kLabelGap; })) continue;
    // Starts at -1 because the loop also counts g itself. Three glitches within 0.1 eV, of either
    // crystal, end at 2 and the label reads "+2".
    int more = -1;
    for (const Glitch& other : in.glitches)
      if (std::fabs(other.kev - g.kev) * 1000 <= 0.1) ++more;
    char label[48];
    if (more > 0) std::snprintf(label, sizeof label, "%d %d %d +%d", g.g[0], g.g[1], g.g[2], more);
    else std::snprintf(label, sizeof label, "%d %d %d", g.g[0], g.g[1], g.g[2]);
    p.colour(g.crystal == 1 ? kCrystal1 : kCrystal2);
    p.text(x + 0.04f, y0 + 0.1f, label, 0, 90);
    placed.push_back(x);
  }
  frame(p, sx, sy, y0, kFluxTop, "energy (keV)", "relative I0");
}

void draw_scan(PostScriptPage& p, const AzimuthScan& s) {
  if (s.phi.empty()) return;
  const Scale sx{s.phi.front(), s.phi.back() > s.phi.front() ? s.phi.back() : s.phi.front() + 1, kX0, kX1};
  // Starting from 1 keeps a height for the axis when no azimuth has any glitch lines.
  double top = 1;
  for (std::int32_t n : s.lines) top = std::max(top, double(n));
  const Scale sy{0, top * 1.05, kScan0, kScan1};
  std::vector<float> x, y;
  for (std::size_t i = 0; i < s.phi.size(); ++i) {
    x.push_back(sx.at(s.phi[i]));
    y.push_back(sy.at(s.lines[i]));
  }
  p.colour({0, 0, 0});
  p.width(0.7f);
  // A scan of a single azimuth has no line to draw and is shown as a dot.
  if (x.size() >= 2) p.polyline(x, y);
  else p.dots(x, y, 0.05f);
  frame(p, sx, sy, kScan0, kScan1, "azimuth of crystal 1 (degrees)", "glitch lines");
}

}  // namespace

void draw_glitch_page(const GlitchPageInput& in, textio::OutputUnit& out) {
  PostScriptPage p(out);
  p.begin("monochromator glitches");
  p.colour({0, 0, 0});
  p.font("Helvetica-Bold", 14);
  p.text(kX0, 19.6f, "Glitches of the monochromator");
  p.font("Helvetica", 10);
  p.text(kX0, 19.0f, in.heading.substr(0, 140));
  char line[160];
  std::snprintf(line, sizeof line, "%zu glitches; marks above the curve: crystal 1 (red), crystal 2 (blue), longer for deeper",
                in.glitches.size());
  p.font("Helvetica", 8);
  p.text(kX0, 18.5f, line);
  // draw_flux reads the first and last energy, so it is skipped when there are none; the scan
  // panel does not depend on it.
  if (!in.kev.empty()) draw_flux(p, in, in.scan ? kFluxBottomWithScan : kFluxBottomAlone);
  if (in.scan) draw_scan(p, *in.scan);
  // showpage puts out the finished page, so all drawing has to come before it.
  p.raw("showpage");
}

}  // namespace korva::plot
