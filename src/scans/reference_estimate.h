// Incident intensity from one reference reflection: the kinematic intensity formula inverted.
#pragma once
#include <cstdint>
#include <functional>

namespace korva::scans {

// The crystal routines the estimate needs, supplied by the caller.
struct CrystalFunctions {
  // |F(h, k, l)| at stl = sin(theta)/lambda (1/Angstrom).
  std::function<float(int h, int k, int l, float stl)> structure_factor_modulus;
  // Primary-extinction factor y(x, theta in degrees) of a spherical block.
  std::function<float(float x, float theta_deg)> primary_extinction;
  // Sphere absorption factor A* = 1/A for mu*R below 31.5, theta in degrees, R in cm.
  std::function<float(float muR, float theta_deg, float R_cm)> sphere_absorption;
};

// Run values the estimate uses.
struct ReferenceConstants {
  float alam1 = 0;    // first wavelength, Angstrom
  float relam = 0;    // scattering constant, cm^-1 per unit of |F|
  float rkugel = 0;   // crystal radius, cm
  float radius = 0;   // mosaic-block radius, micrometres
  float tblock = 0;   // mean path through a mosaic block, cm
  float eta = 0;      // mosaic spread, degrees
  float xsect = 0;    // crystal cross-section, cm^2
  float muer = 0;     // mu*R of the crystal
  float cos2thm = 0;  // cos 2theta of the tube monochromator
};

// Which formula: tube (CAD4 and tube observed-scan files) or synchrotron.
enum class ReferenceFormula { Tube, Synchrotron };

// One reference reflection as read from the scan file.
struct ReferenceReflection {
  std::int32_t h = 0, k = 0, l = 0;
  float theta = 0;      // Bragg angle, degrees
  float intensity = 0;  // measured intensity, counts per second
  float P = 0;          // polarisation ratio of the beam (synchrotron only)
};

// The estimate and every value of its report line.
struct ReferenceEstimate {
  std::int32_t h = 0, k = 0, l = 0;
  float theta = 0;      // degrees
  float stl = 0;        // sin(theta)/lambda, 1/Angstrom
  float intensity = 0;  // counts per second ("sum")
  float fc = 0;         // |F|
  float abs_inv = 0;    // 1/A* ("abs*")
  float alor = 0;       // Lorentz factor 1/sin(2 theta)
  float pol = 0;        // polarisation factor
  float lext = 0;       // extinction length te, micrometres
  float ypsil = 0;      // extinction factor Y
  float text = 0;       // L x Y, micrometres
  float an = 0;         // number of blocks along the path Nb
  float i0q = 0;        // the printed "I0*q"
  bool counted = false;       // enters i0sum and nref
  float contribution = 0;     // what it adds to i0sum, counts / (cm^2 s)
};

// The estimate of one reference reflection.
ReferenceEstimate estimate_reference(ReferenceFormula beam, const ReferenceReflection& r,
                                     const ReferenceConstants& c, const CrystalFunctions& fn);

}  // namespace korva::scans
