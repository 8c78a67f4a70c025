// Polarisation channels of a multiple-diffraction event: the 2x2 transfer matrix of a path from
// the incident (sigma, pi) to the outgoing (sigma', pi') wave, and what a set-up detects of it.
#include "crystal/polarisation_channels.h"

#include <algorithm>
#include <cmath>

#include "crystal/angles.h"

namespace korva {

namespace {

constexpr double kRadiansPerDegreeExact = kPi / 180;

Vector3 cross(const Vector3& a, const Vector3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vector3 unit(const Vector3& a) {
  const double n = std::sqrt(dot(a, a));
  return {a[0] / n, a[1] / n, a[2] / n};
}
// The transverse part of v for the unit direction k: (1 - k k^T) v.
Vector3 transverse(const Vector3& k, const Vector3& v) {
  const double c = dot(k, v);
  return {v[0] - c * k[0], v[1] - c * k[1], v[2] - c * k[2]};
}

// A real symmetric 2x2 matrix [[a, b], [b, d]].
struct Symmetric2 {
  double a = 0, b = 0, d = 0;
};

// The real part of the incident coherency matrix for unit intensity; its imaginary part (P3)
// adds nothing to an intensity through a real transfer matrix.
Symmetric2 incident_coherency(const Stokes& s) { return {(1 + s.P1) / 2, s.P2 / 2, (1 - s.P1) / 2}; }

// M rho M^T.
Symmetric2 transferred(const TransferMatrix& m, const Symmetric2& r) {
  const double r1s = r.a * m.ss + r.b * m.sp, r1p = r.b * m.ss + r.d * m.sp;  // row sigma' of M rho
  const double r2s = r.a * m.ps + r.b * m.pp, r2p = r.b * m.ps + r.d * m.pp;  // row pi' of M rho
  return {r1s * m.ss + r1p * m.sp, r1s * m.ps + r1p * m.pp, r2s * m.ps + r2p * m.pp};
}

// The detector's weights on the outgoing coherency matrix: e e^T + cos^2(2 theta_A) f f^T for
// the analyser, the identity without one, the outgoing polarisation of a channel.
Symmetric2 detector_weights(const PolarisationSetup& setup) {
  if (setup.channel) {
    const bool sigma_out = *setup.channel == Channel::SigmaSigma || *setup.channel == Channel::PiSigma;
    return sigma_out ? Symmetric2{1, 0, 0} : Symmetric2{0, 0, 1};
  }
  if (!setup.analyser) return {1, 0, 1};
  const double eta = setup.analyser->eta_deg * kRadiansPerDegreeExact;
  const double c2 = std::cos(2 * setup.analyser->theta_deg * kRadiansPerDegreeExact);
  const double w = c2 * c2;  // share of the wave along f_A that the analyser reflects
  const double ce = std::cos(eta), se = std::sin(eta);
  return {ce * ce + w * se * se, (1 - w) * ce * se, se * se + w * ce * ce};
}

// The incident coherency matrix the set-up weighs: a channel keeps its incident polarisation.
Symmetric2 weighed_incident(const PolarisationSetup& setup) {
  const Symmetric2 r = incident_coherency(setup.incident);
  if (!setup.channel) return r;
  const bool sigma_in = *setup.channel == Channel::SigmaSigma || *setup.channel == Channel::SigmaPi;
  return sigma_in ? Symmetric2{r.a, 0, 0} : Symmetric2{0, 0, r.d};
}

// tr(A R) for symmetric A and R.
double trace_product(const Symmetric2& a, const Symmetric2& r) { return a.a * r.a + 2 * a.b * r.b + a.d * r.d; }

}  // namespace

TransferMatrix detour_matrix(const Vector3& k0, const Vector3& kg, const Vector3& kh) {
  const Vector3 u0 = unit(k0), ug = unit(kg), uh = unit(kh);
  const Vector3 sigma = unit(cross(u0, uh));
  const Vector3 pi0 = cross(u0, sigma), pih = cross(uh, sigma);
  const Vector3 ts = transverse(ug, sigma), tp = transverse(ug, pi0);
  return {dot(sigma, ts), dot(sigma, tp), dot(pih, ts), dot(pih, tp)};
}

TransferMatrix detour_matrix(const EventBeams& beams) { return detour_matrix({1, 0, 0}, beams.ks, beams.kp); }

TransferMatrix direct_matrix(double cos2theta) { return {1, 0, 0, cos2theta}; }

ChannelGains channel_gains(const TransferMatrix& m) {
  return {m.ss * m.ss, m.ps * m.ps, m.sp * m.sp, m.pp * m.pp};
}

double detected_intensity(const TransferMatrix& m, const PolarisationSetup& setup) {
  return trace_product(detector_weights(setup), transferred(m, weighed_incident(setup)));
}

double detected_intensity_mirror_mean(const TransferMatrix& m, const PolarisationSetup& setup) {
  const TransferMatrix mirrored{m.ss, -m.sp, -m.ps, m.pp};
  return (detected_intensity(m, setup) + detected_intensity(mirrored, setup)) / 2;
}

namespace {

// tr(A M rho D^T): the weight of the product of the detour's and the direct wave's amplitudes.
double interference_weight(const TransferMatrix& m, const TransferMatrix& d, const PolarisationSetup& setup) {
  const Symmetric2 r = weighed_incident(setup), a = detector_weights(setup);
  const double mr11 = m.ss * r.a + m.sp * r.b, mr12 = m.ss * r.b + m.sp * r.d;  // M rho
  const double mr21 = m.ps * r.a + m.pp * r.b, mr22 = m.ps * r.b + m.pp * r.d;
  const double n11 = mr11 * d.ss + mr12 * d.sp, n12 = mr11 * d.ps + mr12 * d.pp;  // M rho D^T
  const double n21 = mr21 * d.ss + mr22 * d.sp, n22 = mr21 * d.ps + mr22 * d.pp;
  return a.a * n11 + a.b * (n12 + n21) + a.d * n22;
}

}  // namespace

double interference_cosine(const TransferMatrix& detour, const TransferMatrix& direct, const PolarisationSetup& setup) {
  const TransferMatrix mirrored{detour.ss, -detour.sp, -detour.ps, detour.pp};
  const double x = (interference_weight(detour, direct, setup) + interference_weight(mirrored, direct, setup)) / 2;
  const double norm = detected_intensity(direct, setup) * detected_intensity_mirror_mean(detour, setup);
  if (!(norm > 0)) return 0;
  return std::clamp(x / std::sqrt(norm), -1.0, 1.0);
}

std::array<double, 2> incident_weights(const PolarisationSetup& setup) {
  const Symmetric2 r = weighed_incident(setup);
  return {r.a, r.d};
}

std::array<double, 2> outgoing_weights(const PolarisationSetup& setup) {
  const Symmetric2 a = detector_weights(setup);
  return {a.a, a.d};
}

bool plain_ratio(const PolarisationSetup& setup) {
  return setup.incident.P2 == 0 && !setup.analyser && !setup.channel;
}

}  // namespace korva
