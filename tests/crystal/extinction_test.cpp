// Primary-extinction factor: interpolation in the built-in table, clamped at its border.
#include "crystal/extinction.h"

#include <gtest/gtest.h>

#include <limits>

#include "crystal/tables/extinction_table.h"

namespace korva {
namespace {

TEST(Extinction, Interpolation) {
  const auto& t = tables::kExtinction;
  struct Case {
    const char* name;
    float x, theta, y;
  };
  // Rows step by 0.1 in x and columns by 5 degrees. So x 1.0 is row 10, and theta 12.5 lies midway
  // between columns 2 and 3, the mean of the two entries read here.
  const Case cases[] = {
      {"x 0, theta 0", 0.0f, 0.0f, 1.0f},
      {"x 0, theta 12.5", 0.0f, 12.5f, 1.0f},
      {"x 0, theta 63", 0.0f, 63.0f, 1.0f},
      {"x 1.0, theta 0", 1.0f, 0.0f, 0.470f},
      {"x 0.25, theta 0: halfway 0.969 and 0.931", 0.25f, 0.0f, 0.950f},
      {"x 1.0, theta 12.5: halfway 10 and 15 degrees", 1.0f, 12.5f, 0.5f * (t[10][2] + t[10][3])},
      {"x 1.5, theta 45", 1.5f, 45.0f, 0.292f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(primary_extinction(c.x, c.theta), c.y, 1e-5f);
  }
}

// Outside the table the border values serve; nothing outside its 301 x 19 values is read.
TEST(Extinction, ArgumentsOutsideTheTableTakeItsBorder) {
  // A NaN compares false with everything and has no defined conversion to an integer index, so it
  // must be caught before an index is formed; the expected value is that of x 0.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float x, theta, y;
  };
  // Each argument is clamped by itself: x 45 gives the value of x 30, and x 100 with theta 200
  // gives the corner entry 0.028.
  const Case cases[] = {
      {"x 30, theta 0", 30.0f, 0.0f, 0.012f},
      {"x 45, theta 0", 45.0f, 0.0f, 0.012f},
      {"x 30, theta 90", 30.0f, 90.0f, 0.028f},
      {"x 1.0, theta 90", 1.0f, 90.0f, 0.421f},
      {"x 100, theta 200", 100.0f, 200.0f, 0.028f},
      {"negative x and theta", -1.0f, -30.0f, 1.0f},
      {"NaN", nan, nan, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(primary_extinction(c.x, c.theta), c.y, 1e-5f);
  }
}

}  // namespace
}  // namespace korva
