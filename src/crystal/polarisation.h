// Polarisation factors of a multiple-diffraction event for one incident polarisation.
#pragma once

namespace korva {

// Bragg angles in radians; (e1, e2, e3) the incident polarisation vector.
void polfa(float thP, float thS, float thC, float e1, float e2, float e3, float& polprim,
           float& polsec, float& polcp, float& polcs, float& polcos);

}  // namespace korva
