// Primary-extinction factor of a spherical mosaic block.
#pragma once

namespace korva {

// y(x, theta) from the built-in table: x = block radius / extinction length, theta in
// degrees; arguments beyond the table take its border. Formerly `chuk`.
float primary_extinction(float x, float theta_deg);

}  // namespace korva
