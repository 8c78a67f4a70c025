// The psi-energy map page: psi across, energy up, each event curve a line whose colour tells
// gain from loss and whose darkness tells its strength on a log scale.
#include "plot/map_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "plot/postscript_page.h"

namespace korva::plot {

namespace {

// Page geometry, cm (landscape, origin at the lower left).
constexpr float kX0 = 2.6f, kX1 = 21.6f;   // psi axis
constexpr float kY0 = 3.0f, kY1 = 17.6f;   // energy axis
// The band sits just under the frame, outside the clip put on the event curves, so it can only be
// drawn once that clip is lifted.
constexpr float kFreeBand0 = kY0 - 0.4f, kFreeBand1 = kY0 - 0.12f;  // band of the free intervals
constexpr float kLegendX = 23.6f;

// Colours of the strongest gain and loss lines; weaker lines fade towards white.
constexpr Rgb kGain{0.80f, 0.05f, 0.05f};
constexpr Rgb kLoss{0.05f, 0.20f, 0.85f};
constexpr Rgb kEdgeGrey{0.45f, 0.45f, 0.45f};
constexpr Rgb kFreeGreen{0.15f, 0.65f, 0.25f};

using Page = PostScriptPage;

// Linear map from values to page centimetres. With psi 0..90 across 2.6..21.6, a psi of 45 lands
// at 12.1. When both ends are equal, as for a map of one energy, every value goes to p0 instead of
// dividing by zero.
struct Scale {
  float v0, v1, p0, p1;  // values v0..v1 onto page p0..p1 cm
  float at(float v) const { return v1 == v0 ? p0 : p0 + (p1 - p0) * (v - v0) / (v1 - v0); }
};

// A tick step giving at most max_ticks ticks over the span.
float tick_step(float span, int max_ticks) {
  // Must stay ascending, since the first step that fits is taken: a span of 90 with 12 allowed
  // passes over 5 (18 steps) and takes 10 (9 steps).
  static const float steps[] = {0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.25f, 0.5f, 1, 2, 5, 10, 15, 20, 30, 45, 60, 90};
  for (float s : steps)
    if (span / s <= max_ticks) return s;
  return 180;
}

std::string number_text(float v, float step) {
  char buf[32];
  const int decimals = step >= 1 ? 0 : (step >= 0.1f ? 1 : 2);
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// 0..1: where strength lies between floor and the strongest event, on a log scale.
float log_share(float strength, float floor, float top) {
  // Written as negated comparisons so that a NaN also gives 0; top equal to floor would otherwise
  // divide by log(1) = 0. With floor 1 and top 100, a strength of 10 gives 0.5.
  if (!(strength > floor) || !(top > floor)) return 0;
  return std::clamp(std::log(strength / floor) / std::log(top / floor), 0.0f, 1.0f);
}

Rgb faded(Rgb c, float share) {
  // A share of 0 still keeps 12 % of the colour, so the weakest lines stay visible on white paper;
  // a share of 1 gives c itself.
  const float t = 0.12f + 0.88f * share;
  return {1 - t * (1 - c.r), 1 - t * (1 - c.g), 1 - t * (1 - c.b)};
}

struct Segment {
  float x0, y0, x1, y1, share;
  bool gain;
};

// Turns each curve's points into page segments. The points of curve c are first_point[c] up to,
// but not including, first_point[c + 1], so first_point needs one entry more than there are
// curves.
std::vector<Segment> map_segments(const MapPageInput& in, const Scale& sx, const Scale& sy, float top) {
  const EnergyMap& m = in.map;
  std::vector<Segment> out;
  for (std::size_t c = 0; c < m.curves(); ++c) {
    const int first = m.first_point[c], end = m.first_point[c + 1];
    for (int i = first; i < end; ++i) {
      const int j = i + 1;
      // Neighbours join only across consecutive energy indexes. The limit of 90 degrees stops a
      // line right across the page between, say, psi 179 and -179. Testing j < end first keeps the
      // reads within this curve.
      const bool joined = j < end && m.energy[j] == m.energy[i] + 1 && std::fabs(m.psi[j] - m.psi[i]) < 90;
      // The stronger end sets both darkness and colour for the whole segment; on a tie point i
      // decides.
      const int strong = joined && m.strength[j] > m.strength[i] ? j : i;
      const float share = log_share(m.strength[strong], in.floor, top);
      const bool gain = m.gain[strong] > m.loss[strong];
      const float x = sx.at(m.psi[i]), y = sy.at(m.kev[m.energy[i]]);
      if (joined)
        out.push_back({x, y, sx.at(m.psi[j]), sy.at(m.kev[m.energy[j]]), share, gain});
      // Where the pair is born or ends between two energies its two events meet at psi_touch.
      const float touch = sx.at(m.psi_touch[c]);
      // Drawn level at the point's own energy, in addition to any joining segment. A touch point
      // 90 degrees or more away is passed over, for the same reason as above.
      if ((m.born[i] || m.dies[i]) && std::fabs(m.psi_touch[c] - m.psi[i]) < 90)
        out.push_back({x, y, touch, y, share, gain});
      else if (!(i > first && m.energy[i - 1] == m.energy[i] - 1))
        out.push_back({x - 0.03f, y, x + 0.03f, y, share, gain});  // a lone point: a short dash
    }
  }
  // Weak segments are painted first so that strong ones end up on top where curves cross; equal
  // shares keep their curve order.
  std::stable_sort(out.begin(), out.end(), [](const Segment& a, const Segment& b) { return a.share < b.share; });
  return out;
}

void draw_axes(Page& p, const MapPageInput& in, const Scale& sx, const Scale& sy) {
  p.colour({0, 0, 0});
  p.width(0.8f);
  p.box(kX0, kY0, kX1, kY1, "stroke");
  p.font("Helvetica", 9);
  p.width(0.5f);
  const float ps = tick_step(in.psi_to - in.psi_from, 12);
  // Starts at the first multiple of the step inside the range: from -35 to 85 the step is 10 and
  // the first tick -30. The small allowance keeps the last tick when repeated adding overshoots
  // slightly.
  for (float v = std::ceil(in.psi_from / ps) * ps; v <= in.psi_to + 1e-4f; v += ps) {
    p.line(sx.at(v), kY0, sx.at(v), kY0 + 0.15f);
    p.text(sx.at(v), kY0 - 0.8f, number_text(v, ps), 1);
  }
  // Needs at least one energy; draw_map_page returns before this for an empty map.
  const float e0 = in.map.kev.front(), e1 = in.map.kev.back();
  const float es = tick_step(e1 - e0, 10);
  // The 1e-4 inside ceil keeps a first tick whose quotient comes out a rounding error above a
  // whole number.
  for (float v = std::ceil(e0 / es - 1e-4f) * es; v <= e1 + 1e-4f; v += es) {
    p.line(kX0, sy.at(v), kX0 - 0.15f, sy.at(v));
    p.text(kX0 - 0.25f, sy.at(v) - 0.1f, number_text(v, es), 2);
  }
  p.font("Helvetica", 11);
  p.text(0.5f * (kX0 + kX1), kY0 - 1.45f, "psi (degrees)", 1);
  p.text(kX0 - 1.5f, 0.5f * (kY0 + kY1), "energy (keV)", 1, 90);
}

void draw_edges(Page& p, const MapPageInput& in, const Scale& sy) {
  p.font("Helvetica", 8);
  for (const AbsorptionEdge& e : in.edges) {
    const float y = sy.at(static_cast<float>(e.kev));
    p.colour(kEdgeGrey);
    p.width(0.6f);
    p.dash("4 3");
    p.line(kX0, y, kX1, y);
    p.dash("");
    char label[48];
    std::snprintf(label, sizeof label, "%s %.3f", e.label.c_str(), e.kev);
    p.text(kX1 + 0.1f, y - 0.1f, label);
  }
}

void draw_free(Page& p, const MapPageInput& in, const Scale& sx) {
  p.colour(kFreeGreen);
  for (const FreeInterval& f : in.free) p.box(sx.at(f.from), kFreeBand0, sx.at(f.to), kFreeBand1, "fill");
  p.colour({0, 0, 0});
  p.font("Helvetica", 8);
  if (in.free.empty()) {
    p.text(kX1 + 0.45f, kFreeBand0 + 0.08f, "no psi free of events");
  } else {
    p.text(kX1 + 0.45f, kFreeBand0 + 0.08f, "free of events");
  }
  p.text(kX1 + 0.45f, kFreeBand0 - 0.27f, "above the threshold");
}

void draw_legend(Page& p, const MapPageInput& in, float top) {
  const float y0 = 8.0f, y1 = 15.0f;
  const int n = 40;
  p.font("Helvetica", 9);
  p.colour({0, 0, 0});
  p.text(kLegendX - 0.2f, y1 + 0.9f, "peak intensity", 0);
  p.text(kLegendX - 0.2f, y1 + 0.5f, "(counts/s, log)", 0);
  for (int i = 0; i < n; ++i) {
    // The share at the middle of each of the 40 bands, from 0.0125 to 0.9875.
    const float share = (i + 0.5f) / n;
    const float ya = y0 + (y1 - y0) * i / n, yb = y0 + (y1 - y0) * (i + 1) / n;
    p.colour(faded(kGain, share));
    // Each band reaches 0.01 cm into the next, so no white hairlines show between them.
    p.box(kLegendX, ya, kLegendX + 0.6f, yb + 0.01f, "fill");
    p.colour(faded(kLoss, share));
    p.box(kLegendX + 0.7f, ya, kLegendX + 1.3f, yb + 0.01f, "fill");
  }
  p.colour({0, 0, 0});
  p.text(kLegendX + 0.3f, y0 - 0.45f, "gain", 1);
  p.text(kLegendX + 1.0f, y0 - 0.45f, "loss", 1);
  auto mark = [&](float value, const char* label) {
    // A value below the floor has no place on the bar and gets no mark, and none is set when the
    // scale has no extent.
    if (!(value >= in.floor) || !(top > in.floor)) return;
    const float y = y0 + (y1 - y0) * log_share(value, in.floor, top);
    p.line(kLegendX + 1.3f, y, kLegendX + 1.5f, y);
    char text[48];
    std::snprintf(text, sizeof text, "%.3g%s", value, label);
    p.text(kLegendX + 1.6f, y - 0.1f, text);
  };
  mark(in.floor, "");
  mark(in.threshold, " thr.");
  mark(top, "");
}

void draw_heading(Page& p, const MapPageInput& in) {
  char line[256];
  p.colour({0, 0, 0});
  p.font("Helvetica-Bold", 14);
  std::snprintf(line, sizeof line, "Psi-energy map of the reflection %d %d %d", in.h, in.k, in.l);
  p.text(kX0, 19.6f, line);
  p.font("Helvetica", 10);
  std::string title = in.title;
  while (!title.empty() && title.back() == ' ') title.pop_back();
  p.text(kX0, 19.0f, title.substr(0, 100));
  // snprintf cuts the line to the buffer, so a long beam text loses its end rather than
  // overrunning.
  std::snprintf(line, sizeof line,
                "%.3f - %.3f keV in %zu energies;  psi %.1f .. %.1f;  threshold %.3g counts/s;  %s",
                in.map.kev.front(), in.map.kev.back(), in.map.kev.size(), in.psi_from, in.psi_to, in.threshold,
                in.beam.c_str());
  p.text(kX0, 18.45f, line);
  p.font("Helvetica", 8);
  p.text(kX0, 17.85f, "red: gain (detour into the primary beam), blue: loss (out of the primary beam); "
                      "dashed: absorption edges; green band: free of events above the threshold");
}

}  // namespace

void draw_map_page(const MapPageInput& in, textio::OutputUnit& out) {
  Page p(out);
  p.begin("psi-energy map");
  const EnergyMap& m = in.map;
  if (m.kev.empty()) {
    p.raw("showpage");
    return;
  }
  const Scale sx{in.psi_from, in.psi_to, kX0, kX1};
  const Scale sy{m.kev.front(), m.kev.back(), kY0, kY1};
  // Starting from the threshold keeps its mark on the legend even when every event is weaker, or
  // there are none.
  float top = in.threshold;
  for (float s : m.strength) top = std::max(top, s);
  draw_heading(p, in);
  // The clip holds for the curves alone, whose touch points may lie beyond the psi range. It must
  // be undone before the labels, free band and legend, which stand outside the frame.
  p.raw("gsave");
  p.box(kX0, kY0, kX1, kY1, "clip newpath");
  for (const Segment& s : map_segments(in, sx, sy, top)) {
    p.colour(faded(s.gain ? kGain : kLoss, s.share));
    // Squaring keeps weak lines thin: shares of 0, 0.5 and 1 give widths of 0.2, 0.475 and 1.3.
    p.width(0.2f + 1.1f * s.share * s.share);
    p.line(s.x0, s.y0, s.x1, s.y1);
  }
  p.raw("grestore");
  draw_edges(p, in, sy);
  draw_free(p, in, sx);
  draw_axes(p, in, sx, sy);
  draw_legend(p, in, top);
  p.raw("showpage");
}

}  // namespace korva::plot
