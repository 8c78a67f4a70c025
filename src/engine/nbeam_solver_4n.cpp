// The N-beam eigenproblem in its 4N x 4N form (no approximation of the normal component of the
// wave vectors), with the specular vacuum waves of every wave in the boundary conditions.
#include "engine/nbeam_solver.h"

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>

#include <cmath>
#include <numbers>

namespace korva {

namespace {

using Complex = std::complex<double>;
using Matrix = Eigen::Matrix<Complex, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<Complex, Eigen::Dynamic, 1>;

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 sum(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// Normal component (units of k) of the vacuum waves of a wave: sqrt(gamma^2 + beta), the root
// with Re >= 0, or +i times a root when the vacuum wave is evanescent (it then decays away from
// the surface on either side).
Complex vacuum_gamma(double gamma, double beta) { return std::sqrt(Complex(gamma * gamma + beta, 0.0)); }

// A mode travels into a semi-infinite crystal when it decays with depth or, for a real eigenvalue,
// when its power flows inwards: the flux of wave g is (gamma_g + Re q) |D_g|^2.
bool inward(Complex q, const Vector& x, const std::vector<double>& gamma, double tolerance) {
  if (q.imag() > tolerance) return true;
  if (q.imag() < -tolerance) return false;
  double flux = 0;
  for (Eigen::Index r = 0; r < x.size(); ++r)
    flux += (gamma[static_cast<std::size_t>(r / 2)] + q.real()) * std::norm(x(r));
  return flux > 0;
}

// Newton steps on the quadratic P(q) x = (q^2 + 2 q Gamma - A) x = 0 for one eigenpair of the
// linearised problem: its large roots near -2 gamma set the scale of the 4N x 4N matrix, so the
// small roots come out with an absolute error that the phase (2 pi k q t) of a thick plate magnifies.
void refine(Complex& q, Eigen::Ref<Vector> x, const Matrix& a, const std::vector<double>& gamma) {
  const Eigen::Index m = x.size();
  for (int step = 0; step < 2; ++step) {
    Matrix pq = -a;
    Vector dp(m);
    for (Eigen::Index r = 0; r < m; ++r) {
      const double g = gamma[static_cast<std::size_t>(r / 2)];
      pq(r, r) += q * q + 2.0 * q * g;
      dp(r) = 2.0 * q + 2.0 * g;
    }
    Eigen::PartialPivLU<Matrix> lu(pq);
    const Vector u = lu.solve(dp.cwiseProduct(x));
    const Complex denominator = x.dot(u);  // x^H u
    if (!(std::abs(denominator) > 0) || !std::isfinite(std::abs(denominator))) return;
    const Complex next = q - x.squaredNorm() / denominator;
    if (!std::isfinite(next.real()) || !std::isfinite(next.imag())) return;
    q = next;
    x = u / u.norm();
  }
}

}  // namespace

// Each wave g carries, besides its crystal modes, two vacuum waves at each surface with normal
// components +-k gv_g. The field components D_g^a and their normal derivatives are continuous at
// both surfaces (the tangential E and H of a wave whose D is tangential; the polarisation
// components are matched in the wave's own sigma/pi basis, which the first-order equations use).
NBeamSolution solve_nbeam_4n(const NBeamProblem& p) {
  NBeamSolution out;
  out.four_n = true;
  if (!nbeam_input_valid(p)) {
    out.failure = NBeamFailure::bad_input;
    return out;
  }
  const int n = static_cast<int>(p.g.size());
  const int m = 2 * n;
  const double k2 = p.k * p.k;
  std::vector<double> beta(n);
  std::vector<Complex> gv(n);
  std::vector<std::array<Vec3, 2>> basis(n);
  out.gamma.resize(n);
  for (int i = 0; i < n; ++i) {
    const Vec3& g = p.g[i];
    const Vec3 kg = sum(p.k0, g);
    beta[i] = -(2 * dot(p.k0, g) + dot(g, g)) / k2;
    out.gamma[i] = dot(p.normal, kg) / p.k;
    gv[i] = vacuum_gamma(out.gamma[i], beta[i]);
    basis[i] = polarisation_basis(kg, p.sigma_axis);
  }
  if (!(out.gamma[0] > 0)) {
    out.failure = NBeamFailure::bad_input;
    out.failed_wave = 0;
    return out;
  }
  Matrix a(m, m);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int s = 0; s < 2; ++s)
        for (int t = 0; t < 2; ++t) {
          if (i == j) a(2 * i + s, 2 * j + t) = s == t ? p.chi[i * n + i] + beta[i] : 0.0;
          else a(2 * i + s, 2 * j + t) = p.chi[i * n + j] * dot(basis[i][s], basis[j][t]);
        }
  // q^2 x + 2 q Gamma x - A x = 0 as q [x; y] = [[0, I], [A, -2 Gamma]] [x; y] with y = q x.
  Matrix big = Matrix::Zero(2 * m, 2 * m);
  for (int r = 0; r < m; ++r) {
    big(r, m + r) = 1.0;
    big(m + r, m + r) = -2 * out.gamma[r / 2];
  }
  big.bottomLeftCorner(m, m) = a;
  Eigen::ComplexEigenSolver<Matrix> eigen(big);
  if (eigen.info() != Eigen::Success) {
    out.failure = NBeamFailure::singular;
    return out;
  }
  Vector q = eigen.eigenvalues();
  Matrix x = eigen.eigenvectors().topRows(m);
  for (int j = 0; j < 2 * m; ++j) {
    const double norm = x.col(j).norm();
    if (!(norm > 0)) {
      out.failure = NBeamFailure::singular;
      return out;
    }
    x.col(j) /= norm;
    refine(q(j), x.col(j), a, out.gamma);
  }
  double scale = 0;
  for (int j = 0; j < 2 * m; ++j) scale = std::max(scale, std::abs(q(j)));
  const double tolerance = 1e-9 * std::max(scale, 1e-12);

  const bool thick = std::isinf(p.thickness);
  const double t = thick ? 0.0 : p.thickness;
  const Complex phase_unit(0.0, 2 * std::numbers::pi * p.k);
  std::vector<int> modes;
  std::vector<double> anchor;
  for (int j = 0; j < 2 * m; ++j) {
    if (thick) {
      if (!inward(q(j), x.col(j), out.gamma, tolerance)) continue;
      anchor.push_back(0.0);
    } else {
      anchor.push_back(q(j).imag() >= 0 ? 0.0 : t);
    }
    modes.push_back(j);
  }
  const int r = static_cast<int>(modes.size());
  if (r != (thick ? m : 2 * m)) {
    out.failure = NBeamFailure::mode_count;
    return out;
  }
  auto field = [&](int c, int row, double z) {
    const int j = modes[c];
    return x(row, j) * std::exp(phase_unit * q(j) * (z - anchor[c]));
  };
  // Entrance, per component: D = I + R and (gamma + q) D = gv (I - R), so
  // sum_j c_j (gamma + q_j + gv) x_j = 2 gv I. Exit: D = T and (gamma + q) D = gv T, so
  // sum_j c_j (gamma + q_j - gv) x_j(t) = 0.
  Matrix bc(r, r);
  Vector rhs = Vector::Zero(r);
  for (int row = 0; row < m; ++row) {
    const int wave = row / 2;
    for (int c = 0; c < r; ++c) bc(row, c) = (out.gamma[wave] + q(modes[c]) + gv[wave]) * field(c, row, 0.0);
    if (wave == 0) rhs(row) = 2.0 * gv[0] * p.incident[row % 2];
    if (!thick)
      for (int c = 0; c < r; ++c)
        bc(m + row, c) = (out.gamma[wave] + q(modes[c]) - gv[wave]) * field(c, row, t);
  }
  Eigen::FullPivLU<Matrix> lu(bc);
  if (!lu.isInvertible()) {
    out.failure = NBeamFailure::singular;
    return out;
  }
  const Vector c = lu.solve(rhs);
  out.amplitude.assign(n, {Complex(0), Complex(0)});
  out.power.assign(n, 0.0);
  out.reflected.assign(n, 0.0);
  out.transmitted.assign(n, 0.0);
  const double g0 = gv[0].real();
  for (int i = 0; i < n; ++i) {
    for (int s = 0; s < 2; ++s) {
      Complex d0 = 0, dt = 0;
      for (int col = 0; col < r; ++col) {
        d0 += c(col) * field(col, 2 * i + s, 0.0);
        if (!thick) dt += c(col) * field(col, 2 * i + s, t);
      }
      const Complex reflected = d0 - (i == 0 ? p.incident[s] : Complex(0));
      out.reflected[i] += std::norm(reflected) * gv[i].real() / g0;
      out.transmitted[i] += std::norm(dt) * gv[i].real() / g0;
      out.amplitude[i][s] = out.gamma[i] < 0 ? reflected : dt;
    }
    out.power[i] = out.reflected[i] + out.transmitted[i];
  }
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(out.power[i]) || !std::isfinite(out.reflected[i]) || !std::isfinite(out.transmitted[i])) {
      out.failure = NBeamFailure::singular;
      out.power.assign(n, 0.0);
      out.reflected.assign(n, 0.0);
      out.transmitted.assign(n, 0.0);
      break;
    }
  return out;
}

}  // namespace korva
