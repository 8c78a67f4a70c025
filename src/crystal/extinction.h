// Primary-extinction factor of a spherical mosaic block.
#pragma once
#include "run/intensity_data.h"

namespace korva {

// Copies the built-in table into the run's working table.
void chuk1(intensity_data& d);
// y(x, theta in degrees), clamped to the table's border.
void chuk(const intensity_data& d, float x, float theta, float& y);

}  // namespace korva
