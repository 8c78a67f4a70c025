// Absorption factor A* and mean path of a sphere, interpolated in the built-in table.
#pragma once

namespace korva {

struct SphereAbsorption {
  float astar = 1;  // absorption factor A* (1/transmission)
  float tbar = 0;   // mean path, in the unit of the radius
};

// mu R in [0, 31.5] (beyond: the border of the table), theta in degrees, R the sphere radius.
// Formerly `absor1`.
SphereAbsorption sphere_absorption(float muR, float theta_deg, float R);

}  // namespace korva
