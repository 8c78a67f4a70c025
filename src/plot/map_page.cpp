// The psi-energy map page: psi across, energy up, the event curves drawn as an image at the
// page's resolution, their colour telling gain from loss and their darkness their strength.
#include "plot/map_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "plot/azimuth_text.h"
#include "plot/map_field.h"
#include "plot/postscript_image.h"
#include "plot/postscript_page.h"

namespace korva::plot {

namespace {

// Page geometry, cm (landscape, origin at the lower left).
constexpr float kX0 = 2.6f, kX1 = 21.6f;   // psi axis
constexpr float kY0 = 3.0f, kY1 = 17.6f;   // energy axis
constexpr float kFreeBand0 = kY0 - 0.4f, kFreeBand1 = kY0 - 0.12f;  // band of the free intervals
constexpr float kLegendX = 23.6f;
constexpr float kFieldDpi = 150;  // pixels per inch of the intensity field
constexpr double kMaxTicks = 100;  // more ticks than this along an axis: none drawn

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

// A tick step giving at most max_ticks ticks over the span (a nice step beyond the table).
float tick_step(float span, int max_ticks) {
  static const float steps[] = {0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.25f, 0.5f, 1, 2, 5, 10, 15, 20, 30, 45, 60, 90, 180};
  for (float s : steps)
    if (span / s <= max_ticks) return s;
  return static_cast<float>(nice_step(span, max_ticks));
}

std::string number_text(float v, float step) {
  char buf[32];
  const int decimals = step >= 1 ? 0 : (step >= 0.1f ? 1 : 2);
  if (std::fabs(v) < 0.5f * step) v = 0;  // the tick at zero reads 0, never -0
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// The ticks of step `step` within lo..hi (a small tolerance at both ends), counted as whole
// multiples of the step so that the count is bounded whatever the values.
template <class Draw>
void each_tick(float lo, float hi, float step, float tolerance, Draw draw) {
  if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi)) return;
  const double first = std::ceil(double(lo) / step - tolerance / step), last = std::floor((double(hi) + tolerance) / step);
  if (!(last - first < kMaxTicks)) return;
  for (double n = first; n <= last; ++n) draw(static_cast<float>(n * step));
}

Rgb faded(Rgb c, float share) {
  // A share of 0 still keeps 12 % of the colour, so the weakest lines stay visible on white paper;
  // a share of 1 gives c itself.
  const float t = 0.12f + 0.88f * share;
  return {1 - t * (1 - c.r), 1 - t * (1 - c.g), 1 - t * (1 - c.b)};
}

// White, then the gain levels and the loss levels of the field, palest first.
IndexedImage field_image(const MapField& f) {
  IndexedImage image;
  image.width = f.width;
  image.height = f.height;
  image.pixels = f.code;
  image.palette.push_back({1, 1, 1});
  for (const Rgb& c : {kGain, kLoss})
    for (int level = 1; level <= kFieldLevels; ++level) image.palette.push_back(faded(c, (level - 0.5f) / kFieldLevels));
  return image;
}

void draw_field(Page& p, const MapPageInput& in, float top) {
  FieldFrame frame;
  frame.psi_from = in.psi_from;
  frame.psi_to = in.psi_to;
  frame.floor = in.floor;
  frame.top = top;
  frame.pixels_per_cm = kFieldDpi / 2.54f;
  frame.pixels_per_point = kFieldDpi / 72.0f;
  frame.width = static_cast<int>(std::lround((kX1 - kX0) * frame.pixels_per_cm));
  frame.height = static_cast<int>(std::lround((kY1 - kY0) * frame.pixels_per_cm));
  draw_indexed_image(p, field_image(map_field(in.map, frame, in.threads)), kX0, kY0, kX1, kY1);
}

void draw_axes(Page& p, const MapPageInput& in, const Scale& sx, const Scale& sy) {
  p.colour({0, 0, 0});
  p.width(0.8f);
  p.box(kX0, kY0, kX1, kY1, "stroke");
  p.font("Helvetica", 9);
  p.width(0.5f);
  const float ps = tick_step(in.psi_to - in.psi_from, 12);
  each_tick(in.psi_from, in.psi_to, ps, 1e-4f, [&](float v) {
    p.line(sx.at(v), kY0, sx.at(v), kY0 + 0.15f);
    p.text(sx.at(v), kY0 - 0.8f, number_text(v, ps), 1);
  });
  const float e0 = in.map.kev.front(), e1 = in.map.kev.back();
  const float es = tick_step(e1 - e0, 10);
  each_tick(e0, e1, es, 1e-4f * es, [&](float v) {
    p.line(kX0, sy.at(v), kX0 - 0.15f, sy.at(v));
    p.text(kX0 - 0.25f, sy.at(v) - 0.1f, number_text(v, es), 2);
  });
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
  if (in.map.azimuth.given()) title = title.substr(0, 100) + "   (" + azimuth_frame_summary(in.map.azimuth) + ")";
  p.text(kX0, 19.0f, title.substr(0, 160));
  char share[48] = "";
  if (in.threshold_share > 0)
    std::snprintf(share, sizeof share, " (%.3g %% of the strongest)", 100.0 * in.threshold_share);
  std::snprintf(line, sizeof line,
                "%.3f - %.3f keV in %zu energies;  psi %.1f .. %.1f;  threshold %.3g counts/s%s;  %s",
                in.map.kev.front(), in.map.kev.back(), in.map.kev.size(), in.psi_from, in.psi_to, in.threshold,
                share, in.beam.c_str());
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
  float top = in.threshold;
  for (float s : m.strength) top = std::max(top, s);
  draw_heading(p, in);
  draw_field(p, in, top);
  draw_edges(p, in, sy);
  draw_free(p, in, sx);
  draw_axes(p, in, sx, sy);
  draw_legend(p, in, top);
  p.raw("showpage");
}

}  // namespace korva::plot
