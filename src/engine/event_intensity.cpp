// Event intensity: the primary reflection of a wavelength pass and the integrated intensities,
// widths and polarisation of each multiple-diffraction event pair.
#include "engine/event_intensity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "crystal/angles.h"
#include "crystal/extinction.h"
#include "crystal/polarisation.h"
#include "crystal/polarisation_channels.h"
#include "crystal/sphere_absorption.h"

namespace korva {

namespace {

// A* of the sphere at theta (degrees); 1 when mu*R is beyond the table.
float sphere_absorption_factor(const Sample& sample, float theta_deg) {
  if (!sample.absorption_tabulated()) return 1.0f;
  return sphere_absorption(sample.muer, theta_deg, sample.rkugel_cm).astar;
}

// A lower bound of A* over all angles. At a fixed mu R the table's A* runs linearly between its
// 5-degree columns, so its least value is at one of them; the margin covers the rounding of the
// interpolation at angles between them.
float least_sphere_absorption_factor(const Sample& sample) {
  constexpr float kColumnStep = 5.0f, kLastColumn = 90.0f;
  float least = sphere_absorption_factor(sample, 0.0f);
  for (float theta = kColumnStep; theta <= kLastColumn; theta += kColumnStep)
    least = std::min(least, sphere_absorption_factor(sample, theta));
  return least * (1.0f - 1e-5f);
}
}  // namespace

std::optional<double> primary_bragg_angle(const PrimaryReflection& primary, float lam) {
  double sin_theta = static_cast<double>(lam) * primary.stlprim;
  if (sin_theta > 1) return std::nullopt;
  return std::asin(sin_theta);
}

std::optional<float> psi_broadening(float eta, float divers, double theta) {
  double q = std::sin((eta + divers) * kRadiansPerHalfDegree) / std::cos(theta);
  if (!(std::fabs(q) <= 1)) return std::nullopt;
  return static_cast<float>(std::asin(q) * kDegreesPerRadian);
}

PrimaryPass primary_reflection(const Beam& beam, const Sample& sample, const PrimaryReflection& primary,
                               const PassConstants& pc, double theta) {
  PrimaryPass pp;
  const double lam = pc.lam, s = pc.s;
  pp.C = static_cast<float>(static_cast<double>(pc.wgt) * beam.I0 * sample.xsect *
                            kSquareDegreesPerSquareRadian);
  pp.theta = theta;
  pp.theta_deg = static_cast<float>(theta * kDegreesPerRadian);
  pp.cos_theta = std::cos(theta);
  pp.cos2theta = std::cos(2 * theta);
  pp.kp = primary_beam(static_cast<float>(theta));
  const double c2 = pp.cos2theta * pp.cos2theta;
  pp.Ap = sphere_absorption_factor(sample, pp.theta_deg);
  pp.A_least = least_sphere_absorption_factor(sample);
  pp.Pp = beam.polarisation ? static_cast<float>(detected_intensity(direct_matrix(pp.cos2theta), *beam.polarisation))
                            : beam.radkind == 1 ? 1.0f : static_cast<float>((1 + c2) * 0.5);

  const double L = sample.tblock, LA = L * 1e8;  // mean block path: cm and Angstrom
  pp.Qp = primary.f * beam.relam;
  const double tp = 1.0 / pp.Qp;
  const double delta_p = 0.5 * std::sqrt(1 + std::pow(L * (pp.Qp + sample.mu), 2)) / LA;
  const double spread = (sample.eta + beam.diverp) * kRadiansPerHalfDegree;
  const double a_max =
      std::acos((pc.k_hi * pc.k_hi + s * s - std::pow(pc.k_hi + delta_p, 2)) / (2 * pc.k_hi * s)) + spread;
  const double a_min =
      std::acos((pc.k_lo * pc.k_lo + s * s - std::pow(pc.k_lo - delta_p, 2)) / (2 * pc.k_lo * s)) - spread;
  auto dist = [&](double A) { return std::sqrt(1 / (lam * lam) + s * s - (2 * s / lam) * std::cos(A)); };
  pp.omega_range = static_cast<float>(a_max - a_min);
  pp.Lp = static_cast<float>((a_max - a_min) * (1 / lam) / (dist(a_max) - dist(a_min)));

  const double rb = sample.radius_um * 1.0e-4;  // cm
  const double lam_cm = lam * 1e-8;
  double nb = (2.0 / 3.0) * (sample.rkugel_cm / rb) * (lam_cm / L) / (sample.eta * kRadiansPerDegree + lam_cm / L);
  pp.Nb = static_cast<float>(std::max(1.0, nb));

  if (primary.f > 0.001f) {
    double ws, wt;
    if (beam.radkind == 0) {
      ws = beam.cos2thm;
      wt = c2;
    } else {
      ws = (1 + beam.pol) / 2.0;
      wt = (1 - beam.pol) / 2.0 * c2;
    }
    float y1 = primary_extinction(static_cast<float>(rb / tp), pp.theta_deg);
    if (y1 > 0.9 * tp / L) y1 = static_cast<float>(0.9 * tp / L);
    const double t2 = tp / std::fabs(pp.cos2theta);
    float y2 = primary_extinction(static_cast<float>(rb / t2), pp.theta_deg);
    if (y2 > 0.9 * t2 / L) y2 = static_cast<float>(0.9 * t2 / L);
    pp.Yp = static_cast<float>(L * (ws * y1 + wt * y2) / (ws + wt));
    pp.Rp = static_cast<float>(lam_cm * pp.Lp * static_cast<double>(pp.Qp) * pp.Qp);
    pp.Icalc = static_cast<float>(static_cast<double>(pp.C) * pp.Pp * pp.Rp * pp.Yp * pp.Nb /
                                  (pp.Ap * kDegreesPerRadian));
  }
  return pp;
}

namespace {

struct Polarisation {
  float pf1, pf2, pf13, p12, pint;
};

// The factors of a polarisation set-up: the incident sigma and pi intensities weighted, the
// direct beam's (which keeps its polarisation) through the detector's weights; the gain through
// the detour path's transfer matrix (polarisation_channels.h).
Polarisation setup_polarisation(const PolarisationSetup& setup, const EventBeams& beams, const PolarisationFactors& s,
                                const PolarisationFactors& q) {
  const std::array<double, 2> w = incident_weights(setup), t = outgoing_weights(setup);
  const double ws = w[0] * t[0], wp = w[1] * t[1];  // incident weight times detection of the kept state
  Polarisation r;
  // The depletion of the incident beam by h' enters as pf2 pf1: each polarisation's product,
  // weighted, is pf2 pf1 with pf2 the mean of polsec over the weights of pf1.
  const double direct = ws * s.polprim + wp * q.polprim;
  r.pf1 = static_cast<float>(direct);
  r.pf2 = direct > 0 ? static_cast<float>((ws * s.polprim * s.polsec + wp * q.polprim * q.polsec) / direct) : 0.0f;
  r.pf13 = static_cast<float>(ws * s.polprim * s.polcp + wp * q.polprim * q.polcp);
  const TransferMatrix detour = detour_matrix(beams);
  if (plain_ratio(setup))
    r.p12 = static_cast<float>(w[0] * s.polsec * s.polcs + w[1] * q.polsec * q.polcs);
  else
    r.p12 = static_cast<float>(detected_intensity_mirror_mean(detour, setup));
  r.pint = static_cast<float>(interference_cosine(detour, direct_matrix(beams.kp[0]), setup));  // kp[0] = cos 2 theta
  return r;
}

// The factors of the two incident polarisations (normal and parallel to the primary's
// scattering plane), weighted by the polarisation ratio of the beam, or those of the set-up
// asked for.
Polarisation event_polarisation(const Beam& beam, const PrimaryPass& pp, float theta_s, float theta_c) {
  const EventBeams beams = event_beams(pp.kp, theta_s, theta_c);
  const PolarisationFactors s = polarisation_factors(beams, 0, 0, 1);
  const PolarisationFactors q = polarisation_factors(beams, 0, 1, 0);
  if (beam.polarisation) return setup_polarisation(*beam.polarisation, beams, s, q);
  const double P = beam.pol;
  Polarisation r;
  r.pf1 = static_cast<float>(((1 + P) * s.polprim + (1 - P) * q.polprim) * 0.5);
  r.pf2 = static_cast<float>(((1 + P) * s.polsec + (1 - P) * q.polsec) * 0.5);
  r.pf13 = static_cast<float>(((1 + P) * s.polprim * s.polcp + (1 - P) * q.polprim * q.polcp) * 0.5);
  r.p12 = static_cast<float>(((1 + P) * s.polsec * s.polcs + (1 - P) * q.polsec * q.polcs) * 0.5);
  r.pint = beam.radkind == 0 ? 0.5f : (beam.radkind == 1 ? s.polcos : q.polcos);
  return r;
}

// Cosine of the azimuth difference at which a circle of radius r about a centre at distance
// cx from the axis meets the circle of radius rho, clamped to [-1, 1].
double ang_cos(double cx, double rho, double r) {
  double q = (cx * cx + rho * rho - r * r) / (2 * cx * rho);
  if (std::fabs(q) > 1) q = q > 0 ? 1 : -1;
  return q;
}

// The azimuth difference (degrees) of that cosine.
double ang(double q) { return std::acos(q) * kDegreesPerRadian; }

// A bound of every polarisation factor that enters Isel (each a weighted mean of squared lengths
// of projected unit vectors, so at most 1 but for rounding) when |pol| <= 1.
constexpr float kPolarisationBound = 1.001f;

// Gain, loss and selection value from the reflectivities, path lengths and polarisation factors.
struct Intensities {
  float Ikorva = 0, Iaufhe = 0, Isel = 0;
};
Intensities intensities(const PrimaryPass& pp, const EventIntensity& ei, double Rs, double Rc_p, double Rc_e,
                        double y_m, double y_a, double y_b, float p12, float pf13, float pf2, float pf1) {
  const double C = pp.C;
  Intensities r;
  r.Ikorva = static_cast<float>(C / std::sqrt(static_cast<double>(ei.As) * ei.Ac) * Rs * Rc_p * p12 * y_m * y_m);
  r.Iaufhe = static_cast<float>(C * (y_a * y_a * Rc_e * pf13 * pp.Rp / std::sqrt(static_cast<double>(ei.Ac) * pp.Ap) +
                                     y_b * y_b * pf2 * Rs * pf1 * pp.Rp / pp.Ap));
  const double nb2 = static_cast<double>(pp.Nb) * pp.Nb;
  r.Isel = static_cast<float>(std::max(r.Ikorva, r.Iaufhe) / ei.fwhm * nb2);
  return r;
}

bool finite_intensities(const Intensities& r, const EventIntensity& ei) {
  return std::isfinite(r.Ikorva) && std::isfinite(r.Iaufhe) && std::isfinite(r.Isel) && std::isfinite(ei.Le) &&
         ei.fwhm > 0 && std::isfinite(ei.fwhm);
}

// Widening (1/Angstrom) of the sphere's shell by the stronger of the two reflections: its
// extinction and absorption over the mean block path L (cm).
double band_widening(double Qs, double Qc, double mu, double L) {
  const double Qmax = Qc > Qs ? Qc : Qs;
  return 0.5 * std::sqrt(1 + std::pow((Qmax + mu) * L, 2)) / (L * 1e8);
}

// The cosines of the inner and outer edges of the event's width: the crossings of the circle of
// radius rho with the widened sphere at the band's longest and shortest wavelength.
struct WidthCosines {
  double lo = 0, hi = 0;
};
WidthCosines width_cosines(const PassConstants& pc, double dz2, double rho, double delta, bool case1) {
  auto e = [&](double kk) { return kk * kk < dz2 ? 0.0 : std::sqrt(kk * kk - dz2); };
  if (case1) {
    // The smaller of two angles is the arc cosine of the larger cosine (acos falls), and a
    // non-number picks the second as the comparison of the angles would: two arc cosines
    // instead of four.
    const double a = ang_cos(pc.c_lo, rho, e(pc.k_lo - delta)), b = ang_cos(pc.c_hi, rho, e(pc.k_hi + delta));
    const double cc = ang_cos(pc.c_lo, rho, e(pc.k_lo + delta)), dd = ang_cos(pc.c_hi, rho, e(pc.k_hi - delta));
    return {a > dd ? a : dd, cc < b ? cc : b};
  }
  return {ang_cos(pc.c_lo, rho, e(pc.k_lo - delta)), ang_cos(pc.c_hi, rho, e(pc.k_hi + delta))};
}

// Reflectivities of h' (event) and h'' (primary and event), and the extinction path lengths
// (cm) of the gain and loss terms.
struct Reflectivities {
  double Rs = 0, Rc_p = 0, Rc_e = 0, y_m = 0, y_a = 0, y_b = 0;
};
Reflectivities reflectivities(const PrimaryPass& pp, double lam_cm, double L, double Le, double ts, double tc,
                              bool fs_present, bool fc_present, bool fp_present) {
  Reflectivities r;
  r.Rs = fs_present ? lam_cm * Le / (ts * ts) : 0;
  double yc2 = 0;
  if (fc_present) {
    r.Rc_p = lam_cm * pp.Lp / (tc * tc);
    r.Rc_e = lam_cm * Le / (tc * tc);
    yc2 = 0.9 * L / std::sqrt(std::pow(L / tc, 2) + 1);
  }
  const double tp = fp_present ? 1.0 / pp.Qp : 0;
  double y_c = 0, y_b = 0;
  if (fp_present && fs_present) {
    y_c = 0.9 * L / std::sqrt(1 + std::pow(L * std::sqrt(tp * tp + ts * ts) / (ts * tp), 2));
    y_b = y_c;
  } else if (fp_present) {
    y_b = pp.Yp;
  } else if (fs_present) {
    y_c = 0.9 * L / std::sqrt(std::pow(L / ts, 2) + 1);
  }
  r.y_m = std::min(yc2, y_c);
  r.y_a = std::min(yc2, y_b);
  r.y_b = std::min(y_b, y_c);
  return r;
}

}  // namespace

EventIntensity event_intensity(const Beam& beam, const Sample& sample, const PrimaryReflection& primary,
                               const PassConstants& pc, const PrimaryPass& pp, const EventPair& ev) {
  return *event_intensity_above(beam, sample, primary, pc, pp, ev, -std::numeric_limits<float>::infinity());
}

std::optional<EventIntensity> event_intensity_above(const Beam& beam, const Sample& sample,
                                                    const PrimaryReflection& primary, const PassConstants& pc,
                                                    const PrimaryPass& pp, const EventPair& ev, float floor) {
  EventIntensity ei;
  const double lam = pc.lam, s = pc.s, mu = sample.mu;
  const double L = sample.tblock;
  const double lam_cm = lam * 1e-8;

  const bool fs_present = ev.Fs > 0.001f, fc_present = ev.Fc > 0.001f, fp_present = primary.f > 0.001f;
  // Without F' and F'' every reflectivity of the event is 0, and so is Isel (+0 or -0, or 0
  // where a non-number was set to it).
  if (!fs_present && !fc_present && floor >= 0) return std::nullopt;
  const double Qs = static_cast<double>(beam.relam) * ev.Fs, Qc = static_cast<double>(beam.relam) * ev.Fc;
  const double ts = fs_present ? 1 / Qs : 0, tc = fc_present ? 1 / Qc : 0;

  // Angular width of the event.
  const double delta = band_widening(Qs, Qc, mu, L);
  const double dz2 = ev.dz2, rho = ev.rho;
  const bool case1 = dz2 <= s * s / 4;
  const WidthCosines q = width_cosines(pc, dz2, rho, delta, case1);
  const double beta_lo = ang(q.lo), beta_hi = ang(q.hi);
  const double W = pp.W, beta_deg = ev.beta_deg;
  auto dist = [&](double b) {
    return std::sqrt(dz2 + ev.rho2 + pc.c * pc.c - 2 * pc.c * rho * std::cos(b * kRadiansPerDegree));
  };
  double dD;
  if (beta_lo == 0) {
    ei.w_in = 0;
    ei.w_out = static_cast<float>(W + beta_hi - beta_deg);
    ei.fwhm = static_cast<float>(2 * (W + beta_hi));
    dD = 2 * std::fabs(dist(beta_hi) - dist(0));
    if (beta_deg == 0) dD *= 0.5;
  } else {
    ei.w_in = static_cast<float>(W + (beta_deg - beta_lo));
    ei.w_out = static_cast<float>(W + (beta_hi - beta_deg));
    ei.fwhm = ei.w_in + ei.w_out;
    dD = std::fabs(dist(beta_deg - ei.w_in) - dist(beta_deg + ei.w_out));
  }
  ei.Le = static_cast<float>((kRadiansPerDegree / dD) * (1 / lam) * ei.fwhm);
  ei.m = static_cast<float>(case1 ? rho * lam / 2 : std::fabs(ev.cos_beta));

  // Reflectivities and extinction path lengths.
  const Reflectivities R = reflectivities(pp, lam_cm, L, ei.Le, ts, tc, fs_present, fc_present, fp_present);
  const double Rs = R.Rs, Rc_p = R.Rc_p, Rc_e = R.Rc_e, y_m = R.y_m, y_a = R.y_a, y_b = R.y_b;

  // Isel grows with every polarisation factor while the other terms are not negative, and falls
  // as A* of h' or h'' grows: with the factors' bound (and the least A*) in their place it bounds
  // Isel from above, and an event that stays at or below the floor even so needs no
  // polarisation factors (nor Bragg angles).
  const bool bounded = std::fabs(beam.pol) <= 1 && pp.C >= 0 && Rs >= 0 && Rc_p >= 0 && Rc_e >= 0 && pp.Rp >= 0 &&
                       pp.Ap > 0 && ei.fwhm > 0;
  const float B = kPolarisationBound;
  const bool have_angles = !std::isnan(ev.theta_s);
  if (!have_angles && bounded && pp.A_least > 0) {
    EventIntensity least = ei;
    least.As = least.Ac = pp.A_least;
    const Intensities upper = intensities(pp, least, Rs, Rc_p, Rc_e, y_m, y_a, y_b, B, B, B, B);
    if (finite_intensities(upper, least) && upper.Isel <= floor) return std::nullopt;
  }

  // Absorption of the secondary and the coupling beam.
  const float theta_s = have_angles ? ev.theta_s : bragg_angle(pc.lam, ev.hs_len_sq);
  const float theta_c = have_angles ? ev.theta_c : bragg_angle(pc.lam, ev.hc_len_sq);
  ei.As = sphere_absorption_factor(sample, static_cast<float>(theta_s * kDegreesPerRadian));
  ei.Ac = sphere_absorption_factor(sample, static_cast<float>(theta_c * kDegreesPerRadian));
  if (bounded && ei.As > 0 && ei.Ac > 0) {
    const Intensities upper = intensities(pp, ei, Rs, Rc_p, Rc_e, y_m, y_a, y_b, B, B, B, B);
    if (finite_intensities(upper, ei) && upper.Isel <= floor) return std::nullopt;
  }

  const Polarisation pol = event_polarisation(beam, pp, theta_s, theta_c);
  ei.pf1 = pol.pf1;
  ei.pf2 = pol.pf2;
  ei.pf13 = pol.pf13;
  ei.p12 = pol.p12;
  ei.pint = pol.pint;

  // Intensities.
  const Intensities r = intensities(pp, ei, Rs, Rc_p, Rc_e, y_m, y_a, y_b, ei.p12, ei.pf13, ei.pf2, ei.pf1);
  ei.Ikorva = r.Ikorva;
  ei.Iaufhe = r.Iaufhe;
  ei.Isel = r.Isel;
  // A zero-width or degenerate event carries no intensity rather than an infinity, and no
  // width that could carry a non-number into the scan.
  if (!finite_intensities(r, ei)) {
    ei.Ikorva = ei.Iaufhe = ei.Isel = 0;
    ei.w_in = ei.w_out = ei.fwhm = ei.m = 0;
  }
  ei.Phi = ev.phis + ev.phic - primary.phirad;
  return ei;
}

WidthTurn width_turn(float W) {
  const double w = W * kRadiansPerDegree;
  return {std::cos(w), std::sin(w)};
}

}  // namespace korva
