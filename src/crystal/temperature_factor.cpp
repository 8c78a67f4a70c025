// How far the anisotropic temperature factor of an atom can grow over the reflections in reach.
#include "crystal/temperature_factor.h"

#include <algorithm>
#include <cmath>

#include "crystal/angles.h"

namespace korva {

namespace {

using Mat3 = std::array<std::array<double, 3>, 3>;

// The reciprocal metric tensor G* (1/Angstrom^2): h^T G* h = |h*|^2.
Mat3 reciprocal_tensor(const CellMetric& m) {
  const double as = m.astar, bs = m.bstar, cs = m.cstar;
  const double ab = as * bs * m.cosgastar, ac = as * cs * m.cosbestar, bc = bs * cs * m.cosalstar;
  return {{{as * as, ab, ac}, {ab, bs * bs, bc}, {ac, bc, cs * cs}}};
}

// Lower triangle L with L L^T = g (g positive definite).
Mat3 cholesky(const Mat3& g) {
  Mat3 l{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j <= i; ++j) {
      double sum = g[i][j];
      for (int k = 0; k < j; ++k) sum -= l[i][k] * l[j][k];
      l[i][j] = i == j ? std::sqrt(std::max(sum, 0.0)) : sum / l[j][j];
    }
  return l;
}

// L^-1 applied to each column of x (forward substitution).
Mat3 solve_lower(const Mat3& l, const Mat3& x) {
  Mat3 y{};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 3; ++i) {
      double sum = x[i][c];
      for (int k = 0; k < i; ++k) sum -= l[i][k] * y[k][c];
      y[i][c] = sum / l[i][i];
    }
  return y;
}

Mat3 transposed(const Mat3& a) {
  Mat3 t{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[i][j] = a[j][i];
  return t;
}

// Smallest eigenvalue of a symmetric 3x3 matrix (closed form).
double smallest_eigenvalue(const Mat3& m) {
  const double off = m[0][1] * m[0][1] + m[0][2] * m[0][2] + m[1][2] * m[1][2];
  const double q = (m[0][0] + m[1][1] + m[2][2]) / 3;
  const double d0 = m[0][0] - q, d1 = m[1][1] - q, d2 = m[2][2] - q;
  const double p = std::sqrt((d0 * d0 + d1 * d1 + d2 * d2 + 2 * off) / 6);
  if (p == 0) return q;
  const double b00 = d0 / p, b11 = d1 / p, b22 = d2 / p;
  const double b01 = m[0][1] / p, b02 = m[0][2] / p, b12 = m[1][2] / p;
  const double det = b00 * (b11 * b22 - b12 * b12) - b01 * (b01 * b22 - b12 * b02) +
                     b02 * (b01 * b12 - b11 * b02);
  const double phi = std::acos(std::clamp(det / 2, -1.0, 1.0)) / 3;
  return q + 2 * p * std::cos(phi + 2 * kPi / 3);
}

}  // namespace

double smallest_beta_exponent_per_s2(const std::array<float, 6>& bt, const CellMetric& metric) {
  const Mat3 beta{{{bt[0], bt[3], bt[4]}, {bt[3], bt[1], bt[5]}, {bt[4], bt[5], bt[2]}}};
  // With G* = L L^T and h* coordinates u = L^T h: h^T beta h / |h*|^2 = u^T M u / u^T u,
  // M = L^-1 beta L^-T, whose smallest eigenvalue is the answer.
  const Mat3 l = cholesky(reciprocal_tensor(metric));
  const Mat3 m = solve_lower(l, transposed(solve_lower(l, beta)));
  return smallest_eigenvalue(m);
}

}  // namespace korva
