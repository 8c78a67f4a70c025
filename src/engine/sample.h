// The crystal sample: sphere and mosaic model, and its absorption.
#pragma once

namespace korva {

struct Sample {
  float rkugel_cm = 0;   // radius of the crystal sphere, cm (read in micrometres)
  float radius_um = 0;   // mosaic-block radius, micrometres
  float eta = 0;         // mosaic spread, degrees
  float tblock = 0;      // mean path through a mosaic block, cm (4/3 of the block radius)
  float xsect = 0;       // cross-section of the sphere, cm^2
  float vsample = 0;     // volume of the sphere, cm^3
  float mu = 0;          // linear absorption coefficient, cm^-1
  float density = 0;     // g/cm^3
  float muer = 0;        // mu times the sphere radius

  bool absorption_tabulated() const { return muer < 31.5f; }  // last row of the A* table
};

}  // namespace korva
