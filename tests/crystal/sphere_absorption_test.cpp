// Sphere absorption factor: table interpolation, its derivative and the border of the table.
#include "crystal/sphere_absorption.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korva {
namespace {

constexpr float kR = 0.01f;  // sphere radius, cm

TEST(SphereAbsorption, GridPointsAndInterpolation) {
  struct Case {
    const char* name;
    float muR, theta, astar, tbar_over_r;
  };
  const Case cases[] = {
      // tbar = (R / A*) g (P' - P): slope of the interval above the lower grid row
      {"muR = 0: A* = 1, tbar = 10 (1.161 - 1) R", 0.0f, 0.0f, 1.0f, 1.61f},
      {"grid point muR 1, theta 45", 1.0f, 45.0f, 3.505f, 10.0f * (3.871f - 3.505f) / 3.505f},
      {"muR 10 exactly: rows 10.0 and 10.5, g = 2", 10.0f, 0.0f, 1333.0f,
       2.0f * (1544.0f - 1333.0f) / 1333.0f},
      {"theta 17: columns 15 and 20, weight 0.4", 1.0f, 17.0f, 4.031f + 0.4f * (3.963f - 4.031f),
       10.0f * ((4.574f + 0.4f * (4.480f - 4.574f)) - (4.031f + 0.4f * (3.963f - 4.031f))) /
           (4.031f + 0.4f * (3.963f - 4.031f))},
      {"muR 1.05 halfway between rows", 1.05f, 0.0f, 0.5f * (4.124f + 4.704f),
       10.0f * (4.704f - 4.124f) / (0.5f * (4.124f + 4.704f))},
      {"muR 31.4: rows 31.0 and 31.5", 31.4f, 0.0f, 39720.0f + 0.8f * (41670.0f - 39720.0f),
       2.0f * (41670.0f - 39720.0f) / (39720.0f + 0.8f * (41670.0f - 39720.0f))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SphereAbsorption a = sphere_absorption(c.muR, c.theta, kR);
    EXPECT_NEAR(a.astar, c.astar, 2e-5f * c.astar);
    EXPECT_NEAR(a.tbar, c.tbar_over_r * kR, 1e-3f * c.tbar_over_r * kR);
  }
}

// Beyond the last column (theta = 90) and the last row (mu R = 31.5) the border values serve.
TEST(SphereAbsorption, BorderOfTheTable) {
  struct Case {
    const char* name;
    float muR, theta, astar;
  };
  const Case cases[] = {
      {"theta 90: last column", 1.0f, 90.0f, 3.008f},
      {"theta 90, muR 31.5: last corner", 31.5f, 90.0f, 84.01f},
      {"beyond both", 50.0f, 120.0f, 84.01f},
      {"muR 31.5, theta 0", 31.5f, 0.0f, 41670.0f},
      {"negative arguments: first row and column", -2.0f, -10.0f, 1.0f},
      {"NaN", std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SphereAbsorption a = sphere_absorption(c.muR, c.theta, kR);
    EXPECT_NEAR(a.astar, c.astar, 1e-5f * c.astar);
    EXPECT_TRUE(std::isfinite(a.tbar));
  }
}

}  // namespace
}  // namespace korva
