// Sphere absorption (stub until built).
#include "crystal/sphere_absorption.h"

namespace korva {
void absor1(float, float& astar, float& tbar, float, float) { astar = 1; tbar = 0; }
}  // namespace korva
