// The intensity field of a psi-energy map at the page's resolution: every event curve drawn into
// pixels, each pixel keeping the strongest event that crosses it.
#include "plot/map_field.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace korva::plot {

namespace {

constexpr float kJoinLimit = 90;       // degrees: a longer step between energies is a wrap, not a line
constexpr float kLoneDashCm = 0.03f;   // half length of the dash of a point without neighbours
constexpr float kSampleStep = 0.5f;    // pixels between the stamps along a line
constexpr std::size_t kPointsPerThread = 20000;  // fewer points are drawn on one thread

struct Pen {
  float radius;       // pixels
  std::uint8_t code;  // pixel code, its level ordering the strengths
};

int level_of(std::uint8_t code) { return code > kFieldLevels ? code - kFieldLevels : code; }

// The stronger level wins, of two equal ones the loss: the field is the same in any drawing order.
bool stronger(std::uint8_t a, std::uint8_t b) {
  const int la = level_of(a), lb = level_of(b);
  return la > lb || (la == lb && a > b);
}

class Canvas {
public:
  explicit Canvas(MapField& f) : f_(f) {}

  // A line from (x0, y0) to (x1, y1), pixels from the lower left.
  void line(float x0, float y0, float x1, float y1, const Pen& pen) {
    if (!clip(x0, y0, x1, y1, pen.radius)) return;
    const float len = std::hypot(x1 - x0, y1 - y0);
    const int steps = static_cast<int>(std::ceil(len / kSampleStep));
    for (int s = 0; s <= steps; ++s) {
      const float t = steps == 0 ? 0.0f : static_cast<float>(s) / steps;
      stamp(x0 + t * (x1 - x0), y0 + t * (y1 - y0), pen);
    }
  }

private:
  void stamp(float cx, float cy, const Pen& pen) {
    const int ix0 = std::max(0, static_cast<int>(std::floor(cx - pen.radius)));
    const int ix1 = std::min(f_.width - 1, static_cast<int>(std::floor(cx + pen.radius)));
    const int iy0 = std::max(0, static_cast<int>(std::floor(cy - pen.radius)));
    const int iy1 = std::min(f_.height - 1, static_cast<int>(std::floor(cy + pen.radius)));
    for (int iy = iy0; iy <= iy1; ++iy) {
      std::uint8_t* row = f_.code.data() + static_cast<std::size_t>(f_.height - 1 - iy) * f_.width;
      for (int ix = ix0; ix <= ix1; ++ix)
        if (stronger(pen.code, row[ix])) row[ix] = pen.code;
    }
  }

  // The part of the line within the field widened by r (Liang-Barsky); false when none.
  bool clip(float& x0, float& y0, float& x1, float& y1, float r) const {
    const float dx = x1 - x0, dy = y1 - y0;
    float t0 = 0, t1 = 1;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {x0 + r, f_.width + r - x0, y0 + r, f_.height + r - y0};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0) {
        if (q[i] < 0) return false;
        continue;
      }
      const float t = q[i] / p[i];
      if (p[i] < 0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
      if (t0 > t1) return false;
    }
    x1 = x0 + t1 * dx;
    y1 = y0 + t1 * dy;
    x0 = x0 + t0 * dx;
    y0 = y0 + t0 * dy;
    return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
  }

  MapField& f_;
};

}  // namespace

float log_share(float strength, float floor, float top) {
  if (!(strength > floor) || !(top > floor)) return 0;
  return std::clamp(std::log(strength / floor) / std::log(top / floor), 0.0f, 1.0f);
}

namespace {

// The curves first .. end-1 drawn into f.
void draw_curves(const EnergyMap& m, const FieldFrame& fr, std::size_t first_curve, std::size_t end_curve,
                 MapField& f) {
  Canvas canvas(f);
  const float e0 = m.kev.front(), e1 = m.kev.back();
  const float span = fr.psi_to - fr.psi_from;
  auto x_of = [&](float psi) { return span > 0 ? (psi - fr.psi_from) / span * f.width : 0.0f; };
  auto y_of = [&](int e) { return e1 > e0 ? (m.kev[e] - e0) / (e1 - e0) * f.height : 0.0f; };
  auto pen_of = [&](int point) {
    const float share = log_share(m.strength[point], fr.floor, fr.top);
    const int level = 1 + std::min(kFieldLevels - 1, static_cast<int>(share * kFieldLevels));
    const bool gain = m.gain[point] > m.loss[point];
    const float width_pt = 0.2f + 1.1f * share * share;
    return Pen{std::max(0.5f, 0.5f * width_pt * fr.pixels_per_point),
               static_cast<std::uint8_t>(gain ? level : kFieldLevels + level)};
  };
  const float dash = kLoneDashCm * fr.pixels_per_cm;
  for (std::size_t c = first_curve; c < end_curve; ++c) {
    const int first = m.first_point[c], end = m.first_point[c + 1];
    for (int i = first; i < end; ++i) {
      const int j = i + 1;
      const bool joined = j < end && m.energy[j] == m.energy[i] + 1 && std::fabs(m.psi[j] - m.psi[i]) < kJoinLimit;
      const int strong = joined && m.strength[j] > m.strength[i] ? j : i;
      const Pen pen = pen_of(strong);
      const float x = x_of(m.psi[i]), y = y_of(m.energy[i]);
      if (joined) canvas.line(x, y, x_of(m.psi[j]), y_of(m.energy[j]), pen);
      // Where the pair is born or ends between two energies its two events meet at psi_touch.
      if ((m.born[i] || m.dies[i]) && std::fabs(m.psi_touch[c] - m.psi[i]) < kJoinLimit)
        canvas.line(x, y, x_of(m.psi_touch[c]), y, pen);
      else if (!(i > first && m.energy[i - 1] == m.energy[i] - 1))
        canvas.line(x - dash, y, x + dash, y, pen);
    }
  }
}

MapField blank_field(const FieldFrame& fr) {
  MapField f;
  f.width = std::max(1, fr.width);
  f.height = std::max(1, fr.height);
  f.code.assign(static_cast<std::size_t>(f.width) * f.height, 0);
  return f;
}

}  // namespace

MapField map_field(const EnergyMap& m, const FieldFrame& fr, int threads) {
  MapField f = blank_field(fr);
  if (m.kev.empty() || m.curves() == 0) return f;
  // Bands of curves side by side, each into a field of its own; a pixel keeps the strongest.
  const std::size_t points = m.points();
  const int t = std::max(1, std::min<int>(threads, static_cast<int>(points / kPointsPerThread) + 1));
  std::vector<MapField> parts(t - 1, MapField{});
  std::vector<std::size_t> bounds(t + 1, m.curves());
  bounds[0] = 0;
  for (int b = 1, c = 0; b < t; ++b) {  // curves split at equal shares of the points
    while (c < static_cast<int>(m.curves()) && m.first_point[c] < static_cast<std::int64_t>(points * b / t)) ++c;
    bounds[b] = c;
  }
  std::vector<std::thread> pool;
  for (int b = 1; b < t; ++b)
    pool.emplace_back([&, b] {
      parts[b - 1] = blank_field(fr);
      draw_curves(m, fr, bounds[b], bounds[b + 1], parts[b - 1]);
    });
  draw_curves(m, fr, bounds[0], bounds[1], f);
  for (std::thread& th : pool) th.join();
  for (const MapField& p : parts)
    for (std::size_t i = 0; i < f.code.size(); ++i)
      if (stronger(p.code[i], f.code[i])) f.code[i] = p.code[i];
  return f;
}

}  // namespace korva::plot
