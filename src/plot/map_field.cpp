// The intensity field of a psi-energy map at the page's resolution: every event curve drawn into
// pixels, each pixel keeping the strongest event that crosses it.
#include "plot/map_field.h"

#include <algorithm>
#include <cmath>

namespace korva::plot {

namespace {

constexpr float kJoinLimit = 90;       // degrees: a longer step between energies is a wrap, not a line
constexpr float kLoneDashCm = 0.03f;   // half length of the dash of a point without neighbours
constexpr float kSampleStep = 0.5f;    // pixels between the stamps along a line

struct Pen {
  float radius;       // pixels
  std::uint8_t code;  // pixel code, its level ordering the strengths
};

int level_of(std::uint8_t code) { return code > kFieldLevels ? code - kFieldLevels : code; }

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
    const int level = level_of(pen.code);
    for (int iy = iy0; iy <= iy1; ++iy) {
      std::uint8_t* row = f_.code.data() + static_cast<std::size_t>(f_.height - 1 - iy) * f_.width;
      for (int ix = ix0; ix <= ix1; ++ix)
        if (level_of(row[ix]) < level || row[ix] == 0) row[ix] = pen.code;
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

MapField map_field(const EnergyMap& m, const FieldFrame& fr) {
  MapField f;
  f.width = std::max(1, fr.width);
  f.height = std::max(1, fr.height);
  f.code.assign(static_cast<std::size_t>(f.width) * f.height, 0);
  if (m.kev.empty()) return f;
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
  for (std::size_t c = 0; c < m.curves(); ++c) {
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
  return f;
}

}  // namespace korva::plot
