// Polarisation channels of a multiple-diffraction event: the 2x2 transfer matrix of a path from
// the incident (sigma, pi) to the outgoing (sigma', pi') wave, and what a set-up detects of it.
#pragma once
#include <array>
#include <optional>

#include "crystal/polarisation.h"

namespace korva {

// The incident polarisation as Stokes-Poincare parameters in the basis (sigma0, pi0) of the
// primary's scattering plane: P1 = (I_sigma - I_pi) / I, P2 = (I_+45 - I_-45) / I (from sigma
// towards pi), P3 the circular degree. Sigma (1, 0, 0), pi (-1, 0, 0), unpolarised (0, 0, 0),
// linear at eta (cos 2 eta, sin 2 eta, 0). P1^2 + P2^2 + P3^2 <= 1.
struct Stokes {
  double P1 = 0, P2 = 0, P3 = 0;
};

// A crystal analyser behind the sample: its sigma_A (the normal of its scattering plane) at eta
// (degrees) from sigma_h towards pi_h, and its Bragg angle (degrees). eta = 0 passes the sigma'
// channel, eta = 90 the pi' channel; at a Bragg angle of 45 degrees the other one is stopped.
struct Analyser {
  double eta_deg = 0;
  double theta_deg = 45;
};

// The four channels, incident -> outgoing.
enum class Channel { SigmaSigma = 0, SigmaPi = 1, PiSigma = 2, PiPi = 3 };

// What the instrument sends in and detects: the incident Stokes parameters and either an
// analyser or one channel (or neither: every outgoing polarisation is counted).
struct PolarisationSetup {
  Stokes incident;
  std::optional<Analyser> analyser;
  std::optional<Channel> channel;
};

// The transfer matrix of a path: rows the outgoing sigma', pi', columns the incident sigma, pi
// (dimensionless amplitude ratios).
struct TransferMatrix {
  double ss = 0, sp = 0;  // sigma' <- sigma, sigma' <- pi
  double ps = 0, pp = 0;  // pi' <- sigma, pi' <- pi
};

// Squared moduli of the transfer matrix per channel, in the order of Channel:
// sigma->sigma', sigma->pi', pi->sigma', pi->pi'.
using ChannelGains = std::array<double, 4>;

using Vector3 = std::array<double, 3>;

// Detour path 0 -> g -> h for the directions of the incident (k0), intermediate (kg) and outgoing
// (kh) waves (any lengths, not parallel): M_ab = e_h^a . (1 - kg kg^T) . e_0^b with
// sigma0 = sigma_h = unit(k0 x kh) and pi_j = k_j x sigma_j.
TransferMatrix detour_matrix(const Vector3& k0, const Vector3& kg, const Vector3& kh);
// The same for an event in the frame of polarisation.h: incident along x, primary beam kp,
// secondary beam ks.
TransferMatrix detour_matrix(const EventBeams& beams);
// The direct (two-beam) path of the primary with cos 2 theta: diag(1, cos 2 theta).
TransferMatrix direct_matrix(double cos2theta);

ChannelGains channel_gains(const TransferMatrix& m);

// The share of unit incident intensity that the set-up detects after the path: tr(A M rho M^T)
// with rho the coherency matrix of the incident Stokes parameters and A the analyser's or the
// channel's weights.
double detected_intensity(const TransferMatrix& m, const PolarisationSetup& setup);
// The mean of detected_intensity over the path and its mirror image in the primary's scattering
// plane (sigma components reversed). The event search gives each pair of events one secondary
// beam on one side of that plane, while the two events of a pair lie on opposite sides: the
// terms of P2 and of an analyser turned off 0 or 90 degrees change sign between them and drop
// out of the mean; every other term is the same for both.
double detected_intensity_mirror_mean(const TransferMatrix& m, const PolarisationSetup& setup);

// The cosine of the interference of the detour wave with the direct wave as the set-up sees it:
// tr(A M rho D^T) / sqrt(tr(A D rho D^T) tr(A M rho M^T)), D the direct path's matrix, with
// the detour terms taken as the mean over the path and its mirror image (see above); in
// [-1, 1], 0 when the set-up sees no direct or no detour wave. For a sigma beam it is the
// cosine between the detour's and the direct wave's polarisations.
double interference_cosine(const TransferMatrix& detour, const TransferMatrix& direct, const PolarisationSetup& setup);

// Weights of the incident sigma and pi intensities (rho_11, rho_22) for the set-up: a channel
// keeps only its incident polarisation.
std::array<double, 2> incident_weights(const PolarisationSetup& setup);
// Transmission of an outgoing sigma' and pi' wave (the detector's weights) along a path that
// keeps the polarisation (the direct beam): 1, 1 without analyser or channel.
std::array<double, 2> outgoing_weights(const PolarisationSetup& setup);

// Whether the set-up only weighs the incident sigma and pi intensities (no P2, analyser or
// channel), as a beam with a polarisation ratio P1 does.
bool plain_ratio(const PolarisationSetup& setup);

}  // namespace korva
