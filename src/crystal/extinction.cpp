// Primary-extinction factor of a spherical mosaic block.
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

void chuk1(intensity_data& d) {
  d.extab.resize(static_cast<std::size_t>(kExtRows) * kExtCols);
  for (int i = 0; i < kExtRows; ++i)
    for (int j = 0; j < kExtCols; ++j) d.extab[i * kExtCols + j] = tables::kExtinction[i][j];
}

void chuk(const intensity_data& d, float x, float theta, float& y) {
  // Before chuk1 has filled the working table the built-in one serves.
  const bool filled = d.extab.size() == static_cast<std::size_t>(kExtRows) * kExtCols;
  auto at = [&](int i, int j) {
    return filled ? d.extab[i * kExtCols + j] : tables::kExtinction[i][j];
  };
  // Arguments outside the table take its border.
  x = clamp_to(x, 0.0f, kXMax);
  theta = clamp_to(theta, 0.0f, kThetaMax);
  int i = static_cast<int>(10.0f * x);      // 0-based row at or below x
  int j = static_cast<int>(0.2f * theta);   // 0-based column at or below theta
  if (i > kExtRows - 2) i = kExtRows - 2;
  if (j > kExtCols - 2) j = kExtCols - 2;
  const float dx = x - 0.1f * i;
  const float dt = theta - 5.0f * j;
  const float y1 = at(i, j) + (at(i, j + 1) - at(i, j)) * 0.2f * dt;
  const float y2 = at(i + 1, j) + (at(i + 1, j + 1) - at(i + 1, j)) * 0.2f * dt;
  y = y1 + 10.0f * dx * (y2 - y1);
}

}  // namespace korva
