// The polyline primitives of the plotter: a scan, a shifted scan with gaps, a wrapping curve.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "plot/plotter.h"
#include "plot/polyline_text.h"

namespace korva::plot {

namespace {

// A value of a measured scan at or above this marks a step without a value.
constexpr float kMissing = 1.0e20f;

}  // namespace

void Plotter::put_polyline(std::span<const float> xs, std::span<const float> ys, PageField field, int width,
                           int per_line, bool repeat_first) {
  if (ended_)
    return;
  const std::size_t n = std::min(xs.size(), ys.size());
  const FieldRange range = field_range(field);
  polyline_.clear();
  polyline_.reserve(n * (2 * static_cast<std::size_t>(width) + 3) + 32);
  PolylineText text(polyline_, width, per_line, repeat_first);
  for (std::size_t i = 0; i < n; ++i) {
    // page_points of both, with the field's range taken once
    const float x = range.fit(xs[i] * kPointsPerCm), y = range.fit(ys[i] * kPointsPerCm);
    if (std::isnan(x) || std::isnan(y))
      continue;
    text.add(x, y);
  }
  text.finish();
  page_->put(polyline_);
}

void Plotter::line(float dx, std::span<const float> yarr) {
  std::vector<float> xs(yarr.size());
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = 1.0f + static_cast<float>(i) * dx;
  put_polyline(xs, yarr, kCoord8, 8, 4, false);
}

void Plotter::line2(float dx, std::span<const float> yarr, std::int32_t shift) {
  static const textio::Layout move(R"(F8.1, F8.1, " m")");
  static const textio::Layout draw(R"(F8.1, F8.1, " l")");
  static const textio::Layout stroke(R"("st")");
  if (ended_)
    return;
  const auto n = static_cast<std::int64_t>(yarr.size());
  const std::int64_t first = shift < 0 ? 0 : shift;
  const std::int64_t last = shift < 0 ? n + shift : n;  // positions first .. last-1
  bool started = false;
  for (std::int64_t p = first; p < last; ++p) {
    const float y = yarr[static_cast<std::size_t>(p - shift)];
    if (!(y < kMissing))
      continue;  // a step without a value (NaN counts as one)
    const float x = static_cast<float>(p) * dx + 1.0f;
    if (put_point(started ? draw : move, x, y, kCoord8))
      started = true;
  }
  put(stroke, {});
}

void Plotter::line1(std::span<const float> xarr, std::span<const float> yarr, float xlen) {
  if (ended_)
    return;
  const std::size_t n = std::min(xarr.size(), yarr.size());
  // k: the last point that jumps more than 0.8 xlen from the one before (0-based; n: none).
  std::size_t k = n;
  for (std::size_t i = 1; i < n; ++i)
    if (std::fabs(xarr[i] - xarr[i - 1]) > 0.8f * xlen)
      k = i;
  if (k == n) {
    put_polyline(xarr.first(n), yarr.first(n), kCoord6, 6, 5, true);
    return;
  }
  put_polyline(xarr.first(k), yarr.first(k), kCoord6, 6, 5, true);
  put_polyline(xarr.subspan(k, n - k), yarr.subspan(k, n - k), kCoord6, 6, 5, true);
}

}  // namespace korva::plot
