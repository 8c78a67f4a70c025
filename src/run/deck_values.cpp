// Values of the deck that read well but cannot describe a crystal or an experiment.
#include "run/deck_values.h"

#include <cmath>
#include <cstdio>

#include "crystal/temperature_factor.h"

namespace korva {

namespace {

// Largest site factor and |f'|, |f''| accepted (a site factor is at most 1 in a real
// structure; the bounds only keep the structure factors and intensities inside 32-bit floats).
constexpr double kMaxSiteFactor = 1000;
// Both bounds are also written out as 1000 in the rule texts of atom_problem and
// dispersion_problem, so a change here must be made there too.
constexpr double kMaxDispersion = 1000;
// Largest exponent of a growing temperature factor, exp(30) = 1.1E13: beyond it the squared
// structure factors leave the range of 32-bit floats.
constexpr double kMaxGrowingExponent = 30;
// The structure factor is cut off above sin(theta)/lambda = 6 (1/Angstrom): |h*| <= 12.
constexpr double kLargestReachedS = 12;

std::optional<ValueProblem> problem(std::string name, double value, std::string rule) {
  return ValueProblem{std::move(name), value, std::move(rule)};
}

}  // namespace

// Reports the first fault found. The tests are written as !(x > 0) because a NaN fails every
// comparison and is caught that way; infinity needs the isfinite test for the edges, while the
// angle range already excludes it.
std::optional<ValueProblem> cell_problem(const Cell& cell) {
  const char* const edge_rule = "a cell edge must be above 0 Angstrom";
  if (!(cell.a > 0) || !std::isfinite(cell.a)) return problem("a", cell.a, edge_rule);
  if (!(cell.b > 0) || !std::isfinite(cell.b)) return problem("b", cell.b, edge_rule);
  if (!(cell.c > 0) || !std::isfinite(cell.c)) return problem("c", cell.c, edge_rule);
  const char* const angle_rule = "a cell angle must lie between 0 and 180 degrees";
  if (!(cell.alpha > 0 && cell.alpha < 180)) return problem("alpha", cell.alpha, angle_rule);
  if (!(cell.beta > 0 && cell.beta < 180)) return problem("beta", cell.beta, angle_rule);
  if (!(cell.gamma > 0 && cell.gamma < 180)) return problem("gamma", cell.gamma, angle_rule);
  // Worked out only after edges and angles have passed. Angles can each be in range and still not
  // close: with alpha = beta = 30, a gamma of 100 exceeds their sum of 60. The fault lies in all
  // three, but is reported under gamma.
  const CellMetric metric = cell_metric(cell);
  if (!(metric.vol > 0) || !std::isfinite(metric.rvol))
    return problem("gamma", cell.gamma, "the three cell angles do not close a cell of positive volume");
  return std::nullopt;
}

std::optional<ValueProblem> beam_and_mosaic_problem(const Beam& beam, float rkugel_um, const Sample& sample) {
  const char* const rule = "the value must be 0 or above";
  if (!(beam.diverp >= 0) || !std::isfinite(beam.diverp)) return problem("diverp", beam.diverp, rule);
  if (!(beam.divers >= 0) || !std::isfinite(beam.divers)) return problem("divers", beam.divers, rule);
  if (!(rkugel_um >= 0) || !std::isfinite(rkugel_um)) return problem("rkugel", rkugel_um, rule);
  // Unlike the other values here, the radius may not be 0.
  if (!(sample.radius_um > 0) || !std::isfinite(sample.radius_um))
    return problem("radius", sample.radius_um, "the mosaic-block radius must be above 0 micrometres");
  if (!(sample.eta >= 0) || !std::isfinite(sample.eta)) return problem("eta", sample.eta, rule);
  return std::nullopt;
}

std::optional<ValueProblem> scan_problem(const PsiScan& scan) {
  // Equal ends are accepted, which leaves a range of a single psi.
  if (scan.psie < scan.psia) {
    char psia[32];
    std::snprintf(psia, sizeof psia, "%g", scan.psia);
    return problem("psie", scan.psie,
                   "the psi range must not end before it starts: psie at least psia (" + std::string(psia) + ")");
  }
  // Only 0 and non-finite values are refused; a negative value passes, as it carries a meaning of
  // its own.
  if (scan.zsw1 == 0 || !std::isfinite(scan.zsw1))
    return problem("zsw1", scan.zsw1, "the steps per degree must not be 0 (negative: no scan simulation)");
  return std::nullopt;
}

std::optional<ValueProblem> dispersion_problem(float fjs, float fj2s) {
  const char* const rule = "f' and f'' must lie between -1000 and 1000 electrons";
  // The bound itself is allowed, and the negated test refuses NaN and infinity as well.
  if (!(std::fabs(fjs) <= kMaxDispersion)) return problem("f'", fjs, rule);
  if (!(std::fabs(fj2s) <= kMaxDispersion)) return problem("f''", fj2s, rule);
  return std::nullopt;
}

// Checks the site factor first, then whether the temperature factor can grow too far for the
// reflections that lam_min lets in. lam_min must be above 0, as it is a divisor.
std::optional<ValueProblem> atom_problem(const AtomSites& atoms, int i, const CellMetric& metric, float lam_min) {
  const float afact = atoms.afact[i];
  if (!(std::fabs(afact) <= kMaxSiteFactor))
    return problem("afact", afact, "the site factor must lie between -1000 and 1000");
  const auto& bt = atoms.bt[i];
  // |h*| = 2 sin(theta) / lambda is at most 2 / lambda. At 1.54 Angstrom that is about 1.3; at 0.1
  // it would be 20, so the cut-off of 12 applies.
  const double s_max = std::min(2.0 / lam_min, kLargestReachedS);
  // The factor is exp(-exponent), so a negative exponent means growth, at its worst at s_max. A
  // smallest value of -0.5 per s^2 gives -72 at s_max = 12, which is refused, but only about -0.84
  // at s_max = 1.3.
  const double exponent = smallest_beta_exponent_per_s2(bt, metric) * s_max * s_max;
  if (!std::isfinite(exponent) || -exponent > kMaxGrowingExponent) {
    const char* const names[] = {"beta11", "beta22", "beta33", "beta12", "beta13", "beta23"};
    // The most negative diagonal beta, or else the largest cross term, is the one to look at.
    int worst = 0;
    // The strict comparison keeps the first of equal betas.
    for (int j = 1; j < 3; ++j)
      if (bt[j] < bt[worst]) worst = j;
    // No diagonal beta is negative, so the cross terms must be to blame. They are compared by size
    // because either sign can cause growth: with 0, -0.5, 0 the one named is beta13.
    if (bt[worst] >= 0) {
      worst = 3;
      for (int j = 4; j < 6; ++j)
        if (std::fabs(bt[j]) > std::fabs(bt[worst])) worst = j;
    }
    return problem(names[worst], bt[worst],
                   "the temperature factor exp(-(b11 h h + ... + 2 b23 k l)) of these betas grows beyond "
                   "exp(30) within the reflections in reach");
  }
  return std::nullopt;
}

std::optional<ValueProblem> primary_problem(const PrimaryReflection& primary) {
  if (primary.h == 0 && primary.k == 0 && primary.l == 0)
    return problem("h = k = l", 0, "the primary reflection 0 0 0 has no scattering vector to turn about");
  return std::nullopt;
}

// Takes the nine values row by row. Each must be finite before the determinant is formed, and
// double precision keeps rounding in its differences small.
std::optional<ValueProblem> orientation_problem(const std::array<float, 9>& ub) {
  double norm_product = 1, m[9];
  for (int i = 0; i < 9; ++i) {
    if (!std::isfinite(ub[i])) return problem("ub" + std::to_string(i + 1), ub[i], "the value must be a finite number");
    m[i] = ub[i];
  }
  // The product of the row lengths is the largest size the determinant can have, so comparing the
  // two does not depend on the scale of the matrix. A diagonal of 0.1 gives 0.001 for both and
  // passes.
  for (int r = 0; r < 3; ++r)
    norm_product *= std::sqrt(m[3 * r] * m[3 * r] + m[3 * r + 1] * m[3 * r + 1] + m[3 * r + 2] * m[3 * r + 2]);
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  // The strict test also catches a zero row, where both sides are 0.
  if (!(std::fabs(det) > 1e-9 * norm_product))
    return problem("det(ub)", det, "the orientation matrix is singular (a zero row, or rows in one plane)");
  return std::nullopt;
}

// The second wavelength counts only when the beam makes two passes. The shorter one has the larger
// reach 2 / lambda, which is the harder case for the limit in atom_problem.
float shortest_wavelength(const Beam& beam) {
  return beam.passes() == 2 ? std::min(beam.alam1, beam.alam2) : beam.alam1;
}

}  // namespace korva
