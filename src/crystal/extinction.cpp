// Primary-extinction factor of a spherical mosaic block, interpolated in the built-in table.
#include "crystal/extinction.h"

#include "crystal/tables/extinction_table.h"

namespace korva {

namespace {

constexpr float kXMax = 30.0f;      // last row of the table
constexpr float kThetaMax = 90.0f;  // last column, degrees

float clamp_to(float v, float lo, float hi) {
  if (!(v > lo)) return lo;  // also NaN
  return v > hi ? hi : v;
}

}  // namespace

float primary_extinction(float x, float theta) {
  using tables::kExtinctionCols;
  using tables::kExtinctionRows;
  const auto& t = tables::kExtinction;
  x = clamp_to(x, 0.0f, kXMax);
  theta = clamp_to(theta, 0.0f, kThetaMax);
  int i = static_cast<int>(10.0f * x);      // 0-based row at or below x
  int j = static_cast<int>(0.2f * theta);   // 0-based column at or below theta
  if (i > kExtinctionRows - 2) i = kExtinctionRows - 2;
  if (j > kExtinctionCols - 2) j = kExtinctionCols - 2;
  const float dx = x - 0.1f * i;
  const float dt = theta - 5.0f * j;
  const float y1 = t[i][j] + (t[i][j + 1] - t[i][j]) * 0.2f * dt;
  const float y2 = t[i + 1][j] + (t[i + 1][j + 1] - t[i + 1][j]) * 0.2f * dt;
  return y1 + 10.0f * dx * (y2 - y1);
}

}  // namespace korva
