// The dynamical model's page: the primary's reflectivity against psi, the secondaries marked.
#include "plot/dynamical_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plot/postscript_page.h"

namespace korva::plot {

namespace {

// Page geometry, cm (landscape, origin at the lower left).
constexpr float kX0 = 2.8f, kX1 = 21.6f;         // psi axis
constexpr float kY0 = 4.2f, kY1 = 17.0f;         // reflectivity axis
// The longest mark, 0.15 + 0.55 cm, fills this band exactly, so these heights and the lengths in
// draw_marks must change together.
constexpr float kMarks0 = 2.9f, kMarks1 = 3.6f;  // band of the wave marks under the axis
constexpr double kMaxTicks = 100;
constexpr std::size_t kMaxLabels = 30;           // waves labelled with their indices, strongest first

constexpr Rgb kCurve{0.0f, 0.0f, 0.0f};
constexpr Rgb kTwoBeam{0.55f, 0.55f, 0.55f};
constexpr Rgb kMark{0.80f, 0.05f, 0.05f};

// Linear map from data values to page positions. An empty range (v0 == v1) gives p0 instead of a
// division by zero; with values 0..1 on 4.2..17.0 cm, 0.5 lands at 10.6 cm.
struct Scale {
  double v0, v1;
  float p0, p1;  // values v0..v1 onto page p0..p1 cm
  float at(double v) const { return v1 == v0 ? p0 : static_cast<float>(p0 + (p1 - p0) * (v - v0) / (v1 - v0)); }
};

std::string tick_text(double v, double step) {
  char buf[32];
  const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : step >= 0.001 ? 3 : 4;
  // For an axis starting at 0, each_tick takes the ceiling of -1e-4, which is negative zero;
  // without this line that tick would be labelled "-0.0".
  if (std::fabs(v) < 0.5 * step) v = 0;
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

template <class Draw>
void each_tick(double lo, double hi, double step, Draw draw) {
  if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi)) return;
  // The slack of 1e-4 step keeps ticks that lie on the ends of the range: 0.3 / 0.1 gives
  // 2.9999999999999996, and a plain floor would lose the tick at 0.3.
  const double first = std::ceil(lo / step - 1e-4), last = std::floor(hi / step + 1e-4);
  // The negated test also stops on NaN. A difference of 100 or more draws no ticks at all, not the
  // first hundred.
  if (!(last - first < kMaxTicks)) return;
  for (double n = first; n <= last; ++n) draw(n * step, step);
}

void draw_axes(PostScriptPage& p, const Scale& sx, const Scale& sy, bool integrated) {
  p.colour({0, 0, 0});
  p.width(0.8f);
  p.box(kX0, kY0, kX1, kY1, "stroke");
  p.width(0.5f);
  p.font("Helvetica", 9);
  each_tick(sx.v0, sx.v1, nice_step(sx.v1 - sx.v0, 10), [&](double v, double step) {
    p.line(sx.at(v), kY0, sx.at(v), kY0 + 0.15f);
    p.text(sx.at(v), kY0 - 0.45f, tick_text(v, step), 1);
  });
  each_tick(sy.v0, sy.v1, nice_step(sy.v1 - sy.v0, 8), [&](double v, double step) {
    p.line(kX0, sy.at(v), kX0 + 0.15f, sy.at(v));
    p.text(kX0 - 0.15f, sy.at(v) - 0.1f, tick_text(v, step), 2);
  });
  p.font("Helvetica", 11);
  p.text(0.5f * (kX0 + kX1), kMarks0 - 0.9f, "psi (deg)", 1);
  p.text(kX0 - 1.7f, 0.5f * (kY0 + kY1),
         integrated ? "integrated reflectivity (microradians)" : "reflectivity of the primary", 1, 90);
}

// A tick under the axis per excited run of a secondary (longer for a larger change of the
// primary), the strongest labelled with their indices.
void draw_marks(PostScriptPage& p, const DynamicalPageInput& in, const Scale& sx) {
  // The marks are const input, so their indices are sorted instead; the stable sort leaves equal
  // shares in input order.
  std::vector<std::size_t> order(in.marks.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return in.marks[a].share > in.marks[b].share; });
  p.width(0.5f);
  p.colour(kMark);
  for (const DynamicalMark& m : in.marks) {
    const float x = sx.at(m.psi);
    // The square root keeps weak marks visible: a share of 0.25 gives 0.15 + 0.275 = 0.425 cm, a
    // share of 1 gives 0.70 cm.
    p.line(x, kMarks1, x, kMarks1 - static_cast<float>(0.15 + 0.55 * std::sqrt(std::clamp(m.share, 0.0, 1.0))));
  }
  p.font("Helvetica", 6);
  p.colour({0, 0, 0});
  std::vector<float> placed;  // labels no closer than a label's height
  for (std::size_t n = 0; n < order.size() && placed.size() < kMaxLabels; ++n) {
    const DynamicalMark& m = in.marks[order[n]];
    const float x = sx.at(m.psi);
    // A label too near a placed one is dropped, not moved. Going from the strongest down, the
    // stronger wave keeps its label, and dropped labels do not count towards kMaxLabels.
    if (std::any_of(placed.begin(), placed.end(), [x](float q) { return std::fabs(q - x) < 0.25f; })) continue;
    char label[48];
    std::snprintf(label, sizeof label, "%d %d %d", m.h, m.k, m.l);
    p.text(x + 0.05f, kY0 + 0.1f, label, 0, 90);
    placed.push_back(x);
  }
}

void draw_heading(PostScriptPage& p, const DynamicalPageInput& in) {
  char line[256];
  p.colour({0, 0, 0});
  p.font("Helvetica-Bold", 14);
  std::snprintf(line, sizeof line, "Psi scan of the reflection %d %d %d in the dynamical model", in.h, in.k, in.l);
  p.text(kX0, 19.6f, line);
  p.font("Helvetica", 10);
  std::string title = in.title;
  while (!title.empty() && title.back() == ' ') title.pop_back();
  p.text(kX0, 19.0f, title.substr(0, 100));
  p.text(kX0, 18.45f, in.plate.substr(0, 140));
  p.font("Helvetica", 8);
  p.text(kX0, 17.85f, "black: the primary (perfect-crystal plate, N-beam solution); grey: the two-beam value; "
                      "red marks: secondary waves excited");
}

}  // namespace

// The first and last psi become the ends of the axis, so psi must ascend. Later drawing covers
// earlier: marks, two-beam line, curve, then axes, which keeps the frame and ticks on top.
void draw_dynamical_page(const DynamicalPageInput& in, textio::OutputUnit& out) {
  PostScriptPage p(out);
  p.begin("dynamical psi scan");
  // This return also guards front() and back() below and the indexing of value by psi's index.
  if (in.psi.empty() || in.value.size() != in.psi.size()) {
    p.raw("showpage");
    return;
  }
  const bool two_beam = std::isfinite(in.two_beam);
  // The range starts from zero, so the reflectivity axis includes 0 even when all values lie well
  // above it.
  double lo = two_beam ? std::min(0.0, in.two_beam) : 0.0, hi = two_beam ? in.two_beam : 0.0;
  for (double v : in.value)
    if (std::isfinite(v)) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  // With no finite value, or only zeros, the range would be empty; it becomes 0..1 before the
  // headroom is added.
  if (!(hi > lo)) hi = lo + 1;
  hi += 0.05 * (hi - lo);
  // A single step has no width, so the axis is stretched by 0.001 degrees.
  const double x0 = in.psi.front(), x1 = in.psi.back() > x0 ? in.psi.back() : x0 + 1e-3;
  const Scale sx{x0, x1, kX0, kX1};
  const Scale sy{lo, hi, kY0, kY1};
  draw_heading(p, in);
  draw_marks(p, in, sx);
  if (two_beam) {
    p.width(0.6f);
    p.colour(kTwoBeam);
    p.dash("4 3");
    p.line(kX0, sy.at(in.two_beam), kX1, sy.at(in.two_beam));
    p.dash("");
  }
  std::vector<float> x, y;
  x.reserve(in.psi.size());
  y.reserve(in.psi.size());
  for (std::size_t i = 0; i < in.psi.size(); ++i) {
    x.push_back(sx.at(in.psi[i]));
    // A step without a finite value still gets an entry, so that x and y stay paired.
    y.push_back(std::isfinite(in.value[i]) ? sy.at(std::clamp(in.value[i], lo, hi)) : NAN);
  }
  p.width(0.9f);
  p.colour(kCurve);
  if (x.size() >= 2) p.polyline(x, y);
  else p.dots(x, y, 0.03f);
  draw_axes(p, sx, sy, in.integrated);
  p.raw("showpage");
}

}  // namespace korva::plot
