// Where another reflection of a monochromator crystal is excited along an energy scan at a fixed
// beam azimuth: the closed form of the three-beam condition, solved for the energy.
//
// Crystal frame: hhat = unit(h), the outward normal of a symmetric crystal; r = the reference
// direction's part normal to hhat; s = hhat x r. The beam k0 = K(-sin(thB) hhat + cos(thB) u)
// with u(phi) = cos(phi) r + sin(phi) s: phi is the azimuth of the beam's in-plane direction,
// right-handed about the outward normal. Reciprocal vectors carry no 2 pi (K = 1/lambda).
#pragma once
#include <array>
#include <optional>

namespace korva {

using Vec3 = std::array<double, 3>;
// The rows of a 3 x 3 matrix.
using Mat3 = std::array<Vec3, 3>;

// The frame of one crystal at one azimuth, in Cartesian reciprocal units of its lattice
// (g = h a* + k b* + l c*; a cubic lattice: g = (h, k, l) / a).
struct GlitchFrame {
  double a = 0;    // a cubic lattice's constant, Angstrom (g = (h, k, l) / a); 0: by the basis
  Mat3 b{};        // the reciprocal basis: rows a*, b*, c*, 1/Angstrom
  Vec3 hhat{}, u{};
  double H = 0;    // |h|, 1/Angstrom
};

// The Cartesian reciprocal vector of indices g in the basis (rows a*, b*, c*).
Vec3 reciprocal_vector(const Mat3& b, const std::array<int, 3>& g);

// The frame of the crystal (reciprocal basis b) with reflection h, reference ref (the indices
// of a reciprocal-lattice vector; on a cubic lattice also those of the direction [u v w]; it
// need not be normal to h) and beam azimuth phi (degrees); none when ref is parallel to h or h
// is 0.
std::optional<GlitchFrame> glitch_frame(const Mat3& b, const std::array<int, 3>& h, const std::array<int, 3>& ref,
                                        double phi_deg);
// The same for a cubic lattice of constant a (Angstrom).
std::optional<GlitchFrame> glitch_frame(double a, const std::array<int, 3>& h, const std::array<int, 3>& ref,
                                        double phi_deg);

// One secondary reflection g on the Ewald sphere together with h.
struct GlitchPoint {
  double kev = 0;        // photon energy, keV
  double kc = 0;         // K cos(theta_B), 1/Angstrom
  double ug = 0;         // u . g, 1/Angstrom
  double gamma_g = 0;    // direction cosine of k0 + g with the inward normal -hhat
  double gamma_0 = 0;    // the same of k0 (sin theta_B)
  double theta_b = 0;    // Bragg angle of h, radians
};

// The energy at which g (indices, g != 0, h) is excited with h; none when there is none (g
// normal to the beam's in-plane direction, or no positive K cos(theta_B)).
std::optional<GlitchPoint> glitch_point(const GlitchFrame& f, const std::array<int, 3>& g);

// d alpha_g / dE at the point (1/keV), alpha_g = (K^2 - |k0 + g|^2) / K^2 the secondary's
// deviation from its Bragg condition along the scan.
double alpha_rate(const GlitchFrame& f, const GlitchPoint& p);

}  // namespace korva
