// Two-beam rocking curves of a perfect crystal plate: the reflectivity of one reflection
// against the deviation from its Bragg angle, and the numbers that describe the curve.
#pragma once
#include <array>
#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "engine/dynamical_susceptibility.h"
#include "engine/nbeam_solver.h"

namespace korva {

enum class WavePolarisation { sigma, pi };

// The plate and the reflection of a rocking curve.
struct TwoBeamSetup {
  std::array<int, 3> hkl{};              // the reflection
  std::array<double, 3> surface{};       // indices of the surface's outward normal; 0 0 0: hkl itself
  double thickness = kSemiInfinite;      // Angstrom
  WavePolarisation polarisation = WavePolarisation::sigma;
  NBeamForm form = NBeamForm::automatic;  // four_n: the 4N x 4N form at every angle
};

// Where the beam meets the plate at the Bragg angle.
struct TwoBeamGeometry {
  double theta_bragg = 0;  // radians (kinematic, without refraction)
  Vec3 h{};                // the reflection's vector, 1/Angstrom
  Vec3 normal{};           // inward surface normal
  Vec3 in_plane{};         // unit vector of the scattering plane normal to h (the beam's other part)
  Vec3 sigma_axis{};       // normal of the scattering plane
  double gamma0 = 0, gammah = 0;  // direction cosines at the Bragg angle
  double asymmetry = 0;    // angle of the planes to the surface, radians
  bool laue = false;       // the reflected wave leaves through the back of the plate
};

// The geometry, or the reason there is none (the reflection beyond the wavelength's reach, a
// surface that takes no beam).
struct TwoBeamGeometryResult {
  std::optional<TwoBeamGeometry> geometry;
  std::string problem;
};
TwoBeamGeometryResult two_beam_geometry(const Susceptibilities& chi, const TwoBeamSetup& setup);

// The incident wave vector at theta_bragg + dtheta (radians).
Vec3 incident_at(const TwoBeamGeometry& g, double wavelength, double dtheta);

// The rocking curve and its numbers (angles in microradians from the Bragg angle, depths in micrometres).
struct RockingCurve {
  std::vector<double> dtheta_urad, reflectivity;
  TwoBeamGeometry geometry;
  std::complex<double> chi0, chih, chihbar;
  double polarisation_factor = 1;    // C: 1 (sigma), cos 2 theta (pi)
  double b = -1;                     // asymmetry factor gamma0 / gammah
  double darwin_width_urad = 0;      // 2 delta of the thick non-absorbing crystal
  double refraction_shift_urad = 0;  // centre of the total-reflection range
  double extinction_depth_um = 0;    // 1/e amplitude depth (Bragg) or extinction length (Laue)
  double peak_reflectivity = 0, peak_urad = 0;
  double fwhm_urad = 0;              // 0 when the curve does not fall to half its peak on both sides
  double integrated_urad = 0;        // integral of R over the range
  std::string problem;               // why the curve is not there; empty when it is
};

// The curve over dtheta (microradians from the Bragg angle).
RockingCurve rocking_curve(Susceptibilities& chi, const TwoBeamSetup& setup, const std::vector<double>& dtheta_urad);

// Peak, its position, FWHM (linear interpolation at the outermost half-maximum crossings) and
// integral (trapezoids) of a sampled curve.
struct CurveShape {
  double peak = 0, peak_at = 0, fwhm = 0, integral = 0;
};
CurveShape curve_shape(const std::vector<double>& x, const std::vector<double>& y);

}  // namespace korva
