// Absorption factor A* and mean path of a sphere, interpolated in the built-in table.
#include "crystal/sphere_absorption.h"

#include "crystal/tables/sphere_absorption_table.h"

namespace korva {

namespace {

constexpr float kMuRMax = 31.5f;    // last row of the table
constexpr float kThetaMax = 90.0f;  // last column of the table, degrees

// Brings v into [lo, hi]; NaN goes to lo.
float clamp_to(float v, float lo, float hi) {
  if (!(v > lo)) return lo;
  return v > hi ? hi : v;
}

}  // namespace

SphereAbsorption sphere_absorption(float muR, float theta, float R) {
  const auto& t = tables::kSphereAbsorption;
  // Arguments at or beyond the last row or column take the border of the table.
  muR = clamp_to(muR, 0.0f, kMuRMax);
  theta = clamp_to(theta, 0.0f, kThetaMax);

  // Column: grid angle at or below theta (5-degree steps).
  const int tens = static_cast<int>(theta / 10.0f);
  float theta_g = 10.0f * tens + 5.0f * static_cast<int>((theta - 10.0f * tens) / 5.0f);
  if (theta_g >= kThetaMax) theta_g = kThetaMax - 5.0f;  // theta = 90: last column
  const int c = static_cast<int>(theta_g / 5.0f);        // 0-based
  const float wt = 0.2f * (theta - theta_g);

  // Row: steps of 0.1 below mu R = 10, of 0.5 from 10 on.
  int r;
  float m0, g;
  if (muR < 10.0f) {
    int i = static_cast<int>(10.0f * muR);
    if (i > 99) i = 99;  // 10 muR rounded up to 100 just below mu R = 10
    m0 = 0.1f * i;
    r = i;
    g = 10.0f;
  } else {
    int i = static_cast<int>(2.0f * (muR - 10.0f));
    if (i > 42) i = 42;  // mu R = 31.5: last interval
    m0 = 10.0f + 0.5f * i;
    r = i + 100;
    g = 2.0f;
  }

  const float p = t[r][c] - (t[r][c] - t[r][c + 1]) * wt;
  const float p1 = t[r + 1][c] - (t[r + 1][c] - t[r + 1][c + 1]) * wt;
  SphereAbsorption a;
  a.astar = p - g * (p - p1) * (muR - m0);
  a.tbar = (R / a.astar) * g * (p1 - p);
  return a;
}

}  // namespace korva
