// The energy-scan page: the calculated primary intensity at one psi against energy, the events
// that cross that psi marked at their energies, the absorption edges drawn.
#include "plot/energy_scan_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plot/postscript_page.h"

namespace korva::plot {

namespace {

// Page geometry, cm (landscape, origin at the lower left).
constexpr float kX0 = 2.8f, kX1 = 21.6f;   // energy axis
constexpr float kY0 = 4.2f, kY1 = 17.0f;   // intensity axis
constexpr float kMarks0 = 2.9f, kMarks1 = 3.6f;  // band of the event marks under the axis
constexpr double kMaxTicks = 100;
constexpr std::size_t kMaxLabels = 30;     // events labelled with their indices, strongest first

constexpr Rgb kCurve{0.0f, 0.0f, 0.0f};
constexpr Rgb kPrimary{0.55f, 0.55f, 0.55f};
constexpr Rgb kGain{0.80f, 0.05f, 0.05f};
constexpr Rgb kLoss{0.05f, 0.20f, 0.85f};
constexpr Rgb kEdge{0.35f, 0.55f, 0.35f};
constexpr Rgb kMeasured{0.85f, 0.45f, 0.0f};

// The same linear map for both axes, in float like the scan's data. A range of no width maps to
// p0, which avoids dividing by zero.
struct Scale {
  float v0, v1, p0, p1;  // values v0..v1 onto page p0..p1 cm
  float at(float v) const { return v1 == v0 ? p0 : p0 + (p1 - p0) * (v - v0) / (v1 - v0); }
};

std::string tick_text(float v, double step) {
  char buf[32];
  const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
  // When the intensity axis starts at 0, its first tick arrives as negative zero and would print
  // with a minus sign; anything within half a step of zero is set to plain 0.
  if (std::fabs(v) < 0.5 * step) v = 0;
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Calls draw(value, step) at the multiples of step inside lo..hi. A step that is zero, negative or
// NaN, or a range end that is not finite, draws nothing.
template <class Draw>
void each_tick(float lo, float hi, double step, Draw draw) {
  if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi)) return;
  // The slack absorbs float rounding of the range ends: 7.1 keV is stored as about 7.0999999, and
  // with a step of 0.1 a plain floor would stop at 70 and lose the tick at 7.1.
  const double first = std::ceil(lo / step - 1e-4), last = std::floor(hi / step + 1e-4);
  if (!(last - first < kMaxTicks)) return;
  // Each tick is computed from its whole number n, so rounding errors do not add up along the
  // axis.
  for (double n = first; n <= last; ++n) draw(static_cast<float>(n * step), step);
}

void draw_axes(PostScriptPage& p, const Scale& sx, const Scale& sy) {
  p.colour({0, 0, 0});
  p.width(0.8f);
  p.box(kX0, kY0, kX1, kY1, "stroke");
  p.width(0.5f);
  p.font("Helvetica", 9);
  each_tick(sx.v0, sx.v1, nice_step(sx.v1 - sx.v0, 10), [&](float v, double step) {
    p.line(sx.at(v), kY0, sx.at(v), kY0 + 0.15f);
    p.text(sx.at(v), kY0 - 0.45f, tick_text(v, step), 1);
  });
  each_tick(sy.v0, sy.v1, nice_step(sy.v1 - sy.v0, 8), [&](float v, double step) {
    p.line(kX0, sy.at(v), kX0 + 0.15f, sy.at(v));
    p.text(kX0 - 0.15f, sy.at(v) - 0.1f, tick_text(v, step), 2);
  });
  p.font("Helvetica", 11);
  p.text(0.5f * (kX0 + kX1), kMarks0 - 0.9f, "energy (keV)", 1);
  p.text(kX0 - 1.7f, 0.5f * (kY0 + kY1), "intensity (counts/s)", 1, 90);
}

// The curve in runs of reachable energies.
void draw_curve(PostScriptPage& p, const EnergyScanPageInput& in, const std::vector<float>& values, const Scale& sx,
                const Scale& sy) {
  std::vector<float> x, y;
  // Draws the run collected so far and empties it, so the next run is not joined to it across the
  // gap. Reachable flags 1 1 0 1 give a line of two points, a gap and a single dot. On an empty
  // run it does nothing, so several unreachable energies in a row are harmless.
  auto flush = [&] {
    if (x.size() >= 2) p.polyline(x, y);
    if (x.size() == 1) p.dots(x, y, 0.03f);
    x.clear();
    y.clear();
  };
  for (std::size_t i = 0; i < in.kev.size(); ++i) {
    if (!in.reachable[i] || !std::isfinite(values[i])) {
      flush();
      continue;
    }
    x.push_back(sx.at(in.kev[i]));
    y.push_back(sy.at(std::clamp(values[i], sy.v0, sy.v1)));
  }
  // A run that lasts to the final energy meets no gap to end it, so it is drawn here.
  flush();
}

// Energies are not compared with the axis here, so in.edges must hold only edges within the
// scanned range.
void draw_edges(PostScriptPage& p, const EnergyScanPageInput& in, const Scale& sx) {
  p.font("Helvetica", 8);
  for (const AbsorptionEdge& e : in.edges) {
    const float x = sx.at(static_cast<float>(e.kev));
    p.colour(kEdge);
    p.width(0.6f);
    p.dash("4 3");
    p.line(x, kY0, x, kY1);
    p.dash("");
    char label[48];
    std::snprintf(label, sizeof label, "%s %.3f", e.label.c_str(), e.kev);
    p.text(x - 0.08f, kY1 - 0.2f, label, 2, 90);
  }
}

// A tick under the axis per crossing (red gain, blue loss, longer for stronger), the strongest
// labelled with their secondary's indices.
void draw_crossings(PostScriptPage& p, const EnergyScanPageInput& in, const Scale& sx) {
  // The longest tick stands for the larger of the threshold and the strongest crossing. With a
  // threshold of 10 and strengths 40 and 10, top is 40, the shares are 1 and 0.25, and the ticks
  // are 0.70 and 0.425 cm long.
  float top = in.threshold;
  for (const ScanCrossing& c : in.crossings) top = std::max(top, c.strength);
  std::vector<std::size_t> order(in.crossings.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return in.crossings[a].strength > in.crossings[b].strength; });
  p.width(0.5f);
  for (const ScanCrossing& c : in.crossings) {
    const float share = top > 0 ? std::clamp(c.strength / top, 0.0f, 1.0f) : 1.0f;
    // Equal gain and loss count as a gain.
    p.colour(c.gain >= c.loss ? kGain : kLoss);
    const float x = sx.at(c.kev);
    p.line(x, kMarks1, x, kMarks1 - (0.15f + 0.55f * std::sqrt(share)));
    // The dotted line carries the crossing up through the plot; the pattern is reset after it so
    // that the next tick is solid again.
    p.dash("1 2");
    p.line(x, kY0, x, kY1);
    p.dash("");
  }
  p.font("Helvetica", 6);
  p.colour({0, 0, 0});
  std::vector<float> placed;  // labels no closer than a label's height
  for (std::size_t n = 0; n < order.size() && placed.size() < kMaxLabels; ++n) {
    const ScanCrossing& c = in.crossings[order[n]];
    const float x = sx.at(c.kev);
    if (std::any_of(placed.begin(), placed.end(), [x](float q) { return std::fabs(q - x) < 0.25f; })) continue;
    char label[48];
    std::snprintf(label, sizeof label, "%d %d %d", c.h, c.k, c.l);
    p.text(x + 0.05f, kY0 + 0.1f, label, 0, 90);
    placed.push_back(x);
  }
}

// Reads the first and last energy, so it must not be called with an empty kev;
// draw_energy_scan_page returns before that.
void draw_heading(PostScriptPage& p, const EnergyScanPageInput& in) {
  char line[256];
  p.colour({0, 0, 0});
  p.font("Helvetica-Bold", 14);
  std::snprintf(line, sizeof line, "Energy scan of the reflection %d %d %d at psi = %.3f", in.h, in.k, in.l, in.psi);
  p.text(kX0, 19.6f, line);
  p.font("Helvetica", 10);
  std::string title = in.title;
  while (!title.empty() && title.back() == ' ') title.pop_back();
  p.text(kX0, 19.0f, title.substr(0, 100));
  std::snprintf(line, sizeof line, "%.4f - %.4f keV in %zu energies;  events crossing psi above %.3g counts/s: %zu;  %s",
                in.kev.front(), in.kev.back(), in.kev.size(), in.threshold, in.crossings.size(), in.beam.c_str());
  p.text(kX0, 18.45f, line);
  p.font("Helvetica", 8);
  p.text(kX0, 17.85f, "black: calculated intensity at psi; grey: the primary alone; "
                      "red / blue marks: events (gain / loss) crossing psi; dashed green: absorption edges; "
                      "orange: measured (scaled)");
}

}  // namespace

// intensity, primary and reachable are indexed by kev's index and must be at least as long; kev
// must ascend, as its ends become the axis. The order of drawing sets what covers what: edges and
// crossings lie behind the curves, the grey primary under the black intensity, measured points
// over both, the frame on top.
void draw_energy_scan_page(const EnergyScanPageInput& in, textio::OutputUnit& out) {
  PostScriptPage p(out);
  p.begin("energy scan");
  if (in.kev.empty()) {
    p.raw("showpage");
    return;
  }
  float lo = 0, hi = 0;
  // Lets the first finite value replace the initial zeros, so hi can end below zero when all
  // values are negative; lo is then brought down to at most 0 separately.
  bool any = false;
  for (std::size_t i = 0; i < in.kev.size(); ++i) {
    if (!in.reachable[i]) continue;
    for (float v : {in.intensity[i], in.primary[i]}) {
      if (!std::isfinite(v)) continue;
      lo = any ? std::min(lo, v) : v;
      hi = any ? std::max(hi, v) : v;
      any = true;
    }
  }
  lo = std::min(lo, 0.0f);
  // Without a reachable finite value, or with only zeros, the axis becomes 0..1 before the
  // headroom of 5 % is added.
  if (!(hi > lo)) hi = lo + 1;
  hi += 0.05f * (hi - lo);
  // A single energy would give an axis of no width, so it is widened by 0.001 keV.
  const float e0 = in.kev.front(), e1 = in.kev.back() > e0 ? in.kev.back() : e0 + 1e-3f;
  const Scale sx{e0, e1, kX0, kX1};
  const Scale sy{lo, hi, kY0, kY1};
  draw_heading(p, in);
  draw_edges(p, in, sx);
  draw_crossings(p, in, sx);
  p.width(0.6f);
  p.colour(kPrimary);
  draw_curve(p, in, in.primary, sx, sy);
  p.width(0.9f);
  p.colour(kCurve);
  draw_curve(p, in, in.intensity, sx, sy);
  if (in.measured_kev && in.measured) {
    std::vector<float> x, y;
    for (std::size_t i = 0; i < in.measured_kev->size(); ++i) {
      const float e = (*in.measured_kev)[i], v = (*in.measured)[i];
      // The fitted offset can shift a measured point off the axis; such points are left out, and
      // the negated test drops NaN energies too.
      if (!(e >= sx.v0 && e <= sx.v1) || !std::isfinite(v)) continue;
      x.push_back(sx.at(e));
      // The intensity range comes from the calculated curves alone, so a measured point above it
      // is drawn on the top edge of the frame.
      y.push_back(sy.at(std::clamp(v, sy.v0, sy.v1)));
    }
    p.colour(kMeasured);
    p.dots(x, y, 0.035f);
  }
  draw_axes(p, sx, sy);
  p.raw("showpage");
}

}  // namespace korva::plot
