// Absorption factor A* and mean path of a sphere, interpolated in the built-in table.
#pragma once

namespace korva {

// muR in [0, 31.5), theta in degrees; tbar in the unit of R.
void absor1(float muR, float& astar, float& tbar, float theta, float R);

}  // namespace korva
