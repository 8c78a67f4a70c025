// The polyline primitives of the plotter: a scan, a shifted scan with gaps, a wrapping curve.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "plot/plotter.h"
#include "plot/polyline_text.h"

namespace korva::plot {

namespace {

// A value of a measured scan at or above this marks a step without a value.
constexpr float kMissing = 1.0e20f;

}  // namespace

void Plotter::put_polyline(std::span<const float> xs, std::span<const float> ys, PageField field, int width,
                           int per_line, bool repeat_first, bool shared_ys) {
  if (ended_)
    return;
  const std::size_t n = std::min(xs.size(), ys.size());
  const FieldRange range = field_range(field);
  // The buffer only grows, so that its memory serves the next polyline.
  const std::size_t room = PolylineText::room(n, width);
  if (polyline_.size() < room)
    polyline_.resize(room);
  if (shared_ys && !y_fields_)
    y_fields_ = std::make_unique<FieldMemo>();
  PolylineText text(polyline_.data(), width, per_line, repeat_first, shared_ys ? y_fields_.get() : nullptr);
  for (std::size_t i = 0; i < n; ++i) {
    // page_points of both, with the field's range taken once
    const float x = range.fit(xs[i] * kPointsPerCm), y = range.fit(ys[i] * kPointsPerCm);
    if (std::isnan(x) || std::isnan(y))
      continue;
    text.add(x, y);
  }
  const char* end = text.finish();
  page_->put(std::string_view(polyline_.data(), static_cast<std::size_t>(end - polyline_.data())));
}

void Plotter::line(float dx, std::span<const float> yarr) {
  std::vector<float> xs(yarr.size());
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = 1.0f + static_cast<float>(i) * dx;
  put_polyline(xs, yarr, kCoord8, 8, 4, false);
}

// The records are those of (F8.1, F8.1, " m"), then (F8.1, F8.1, " l") for every further point,
// then ("st"): a polyline of one group a line.
void Plotter::line2(float dx, std::span<const float> yarr, std::int32_t shift) {
  if (ended_)
    return;
  const auto n = static_cast<std::int64_t>(yarr.size());
  const std::int64_t first = shift < 0 ? 0 : shift;
  const std::int64_t last = shift < 0 ? n + shift : n;  // positions first .. last-1
  std::vector<float> xs, ys;
  xs.reserve(yarr.size());
  ys.reserve(yarr.size());
  for (std::int64_t p = first; p < last; ++p) {
    const float y = yarr[static_cast<std::size_t>(p - shift)];
    if (!(y < kMissing))
      continue;  // a step without a value (NaN counts as one)
    xs.push_back(static_cast<float>(p) * dx + 1.0f);
    ys.push_back(y);
  }
  put_polyline(xs, ys, kCoord8, 8, 1, false);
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
    put_polyline(xarr.first(n), yarr.first(n), kCoord6, 6, 5, true, true);
    return;
  }
  put_polyline(xarr.first(k), yarr.first(k), kCoord6, 6, 5, true, true);
  put_polyline(xarr.subspan(k, n - k), yarr.subspan(k, n - k), kCoord6, 6, 5, true, true);
}

}  // namespace korva::plot
