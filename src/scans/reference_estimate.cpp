// Incident intensity from one reference reflection: the kinematic intensity formula inverted.
#include "scans/reference_estimate.h"

#include <algorithm>
#include <cmath>

namespace korva::scans {

namespace {

constexpr float kRad = 0.0174533f;     // radians per degree
constexpr float kDeg = 57.29578f;      // degrees per radian
constexpr float kMicro = 1.0e-4f;      // micrometres to cm
constexpr float kAngstrom = 1.0e-8f;   // Angstrom to cm
constexpr float kMuRLimit = 31.5f;     // last row of the sphere-absorption table
constexpr float kCountedF = 2.0f;      // tube: weaker references are listed only
constexpr float kAbsentF = 0.001f;     // |F| at or below this: an absent reflection

float polarisation(ReferenceFormula beam, float cos2, float cos2thm, float P) {
  if (beam == ReferenceFormula::Tube) return (cos2 * cos2 + cos2thm) / (1.0f + cos2thm);
  return ((1.0f - P) * cos2 * cos2 + (1.0f + P)) * 0.5f;
}

// y(rb / t), not above 0.9 t / L.
float capped_extinction(const CrystalFunctions& fn, float rb, float t, float L, float theta) {
  float y = fn.primary_extinction(rb / t, theta);
  const float cap = 0.9f * t / L;
  if (y > cap) y = cap;
  return y;
}

// Number of mosaic blocks along the path, at least 1.
float blocks_along_path(const ReferenceConstants& c, float rb, float L) {
  const float lc = c.alam1 * kAngstrom;
  float nb = (lc / L) * ((2.0f / 3.0f) * c.rkugel / rb) / (c.eta * kRad + lc / L);
  if (nb < 1.0f) nb = 1.0f;
  return nb;
}

}  // namespace

ReferenceEstimate estimate_reference(ReferenceFormula beam, const ReferenceReflection& r,
                                     const ReferenceConstants& c, const CrystalFunctions& fn) {
  ReferenceEstimate e;
  e.h = r.h;
  e.k = r.k;
  e.l = r.l;
  e.theta = r.theta;
  e.intensity = r.intensity;

  const float th = r.theta * kRad;
  const float cos2 = std::cos(2.0f * th);
  e.alor = 1.0f / std::sin(2.0f * th);
  e.pol = polarisation(beam, cos2, c.cos2thm, r.P);
  e.stl = std::sin(th) / c.alam1;
  e.fc = fn.structure_factor_modulus(r.h, r.k, r.l, e.stl);
  // An absent reflection is never counted; its lengths and quotient are shown as for |F| at
  // the absence threshold, so that they stay finite (1/|F| of |F| = 0 has no value).
  const float F = std::max(e.fc, kAbsentF);
  const float A = c.muer < kMuRLimit ? fn.sphere_absorption(c.muer, r.theta, c.rkugel) : 1.0f;
  e.abs_inv = 1.0f / A;

  // Extinction of the sigma and pi components.
  const float t = 1.0f / (c.relam * F);
  const float rb = c.radius * kMicro;
  const float L = c.tblock;
  const float y1 = capped_extinction(fn, rb, t, L, r.theta);
  const float t2 = (1.0f / std::fabs(cos2)) / (c.relam * F);
  const float y2 = capped_extinction(fn, rb, t2, L, r.theta);
  if (beam == ReferenceFormula::Tube)
    e.ypsil = (c.cos2thm * y1 + cos2 * cos2 * y2) / (cos2 * cos2 + c.cos2thm);
  else
    e.ypsil = (0.5f * (1.0f + r.P) * y1 + 0.5f * (1.0f - r.P) * cos2 * cos2 * y2) / e.pol;

  // Integrated reflectivity times the extinction-weighted path.
  const float sp = std::sqrt(e.pol);
  const float te = 1.0f / (c.relam * F * sp);
  const float RY = (c.alam1 * kAngstrom * e.alor * c.relam * F * sp) * (L / te) * e.ypsil;
  e.lext = te * 10000.0f;
  e.text = L * e.ypsil * 10000.0f;
  e.an = blocks_along_path(c, rb, L);

  if (beam == ReferenceFormula::Tube) {
    e.i0q = A * r.intensity / ((e.an * kDeg) * (RY * 1.5f));
    e.counted = e.fc >= kCountedF;
    if (e.counted) e.contribution = e.i0q / c.xsect;
  } else {
    e.i0q = A * r.intensity * kRad / (e.an * RY);
    // An absent reflection reflects nothing: its quotient has no finite value.
    e.counted = e.fc > kAbsentF;
    if (e.counted) e.contribution = A * r.intensity / (e.an * kDeg * RY * c.xsect);
  }
  return e;
}

}  // namespace korva::scans
