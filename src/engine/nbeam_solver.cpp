// The N-beam eigenproblem (2N x 2N form) of a perfect plate and its boundary conditions; grazing
// waves are handed to the 4N x 4N form.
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
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 scaled(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3 sum(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 unit(const Vec3& a) { return scaled(a, 1.0 / std::sqrt(dot(a, a))); }
bool finite(const Vec3& a) { return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]); }

}  // namespace

bool nbeam_input_valid(const NBeamProblem& p) {
  const std::size_t n = p.g.size();
  if (n == 0 || p.chi.size() != n * n || !(p.k > 0) || !std::isfinite(p.k)) return false;
  if (!finite(p.k0) || !finite(p.normal) || !finite(p.sigma_axis)) return false;
  for (const Vec3& g : p.g)
    if (!finite(g)) return false;
  for (const Complex& c : p.chi)
    if (!std::isfinite(c.real()) || !std::isfinite(c.imag())) return false;
  return !std::isnan(p.thickness) && p.thickness >= 0;
}

namespace {

// A mode travels into the plate when it decays with depth or, for a real eigenvalue, when its
// power flows inwards.
bool inward(Complex q, const Vector& x, const std::vector<double>& gamma, double tolerance) {
  if (q.imag() > tolerance) return true;
  if (q.imag() < -tolerance) return false;
  double flux = 0;
  for (Eigen::Index r = 0; r < x.size(); ++r) flux += gamma[static_cast<std::size_t>(r / 2)] * std::norm(x(r));
  return flux > 0;
}

}  // namespace

std::array<Vec3, 2> polarisation_basis(const Vec3& direction, const Vec3& sigma_axis) {
  const Vec3 u = unit(direction);
  Vec3 s = sum(sigma_axis, scaled(u, -dot(sigma_axis, u)));
  if (dot(s, s) < 1e-12 * dot(sigma_axis, sigma_axis)) {
    // Travelling along the axis: any transverse direction serves.
    const Vec3 other = std::fabs(u[0]) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    s = cross(u, other);
  }
  s = unit(s);
  return {s, cross(u, s)};
}

bool any_wave_grazes(const NBeamProblem& p) {
  for (const Vec3& g : p.g)
    if (std::fabs(dot(p.normal, sum(p.k0, g)) / p.k) < kGrazingLimit) return true;
  return false;
}

NBeamSolution solve_nbeam(const NBeamProblem& p) {
  NBeamSolution out;
  if (!nbeam_input_valid(p)) {
    out.failure = NBeamFailure::bad_input;
    return out;
  }
  if (p.form == NBeamForm::four_n || any_wave_grazes(p)) return solve_nbeam_4n(p);
  const int n = static_cast<int>(p.g.size());
  const int m = 2 * n;
  const double k2 = p.k * p.k;
  std::vector<double> beta(n);
  std::vector<std::array<Vec3, 2>> basis(n);
  out.gamma.resize(n);
  for (int i = 0; i < n; ++i) {
    const Vec3& g = p.g[i];
    const Vec3 kg = sum(p.k0, g);
    // (k^2 - |k0 + g|^2) / k^2 without the cancellation of the two large squares.
    beta[i] = -(2 * dot(p.k0, g) + dot(g, g)) / k2;
    out.gamma[i] = dot(p.normal, kg) / p.k;
    basis[i] = polarisation_basis(kg, p.sigma_axis);
  }
  // q x = (2 Gamma)^-1 A x.
  Matrix a(m, m);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int s = 0; s < 2; ++s)
        for (int t = 0; t < 2; ++t) {
          Complex v;
          if (i == j) v = s == t ? p.chi[i * n + i] + beta[i] : 0.0;
          else v = p.chi[i * n + j] * dot(basis[i][s], basis[j][t]);
          a(2 * i + s, 2 * j + t) = v / (2 * out.gamma[i]);
        }
  Eigen::ComplexEigenSolver<Matrix> eigen(a);
  if (eigen.info() != Eigen::Success) {
    out.failure = NBeamFailure::singular;
    return out;
  }
  const Vector& q = eigen.eigenvalues();
  const Matrix& x = eigen.eigenvectors();
  double scale = 0;
  for (int j = 0; j < m; ++j) scale = std::max(scale, std::abs(q(j)));
  const double tolerance = 1e-9 * std::max(scale, 1e-12);

  const bool thick = std::isinf(p.thickness);
  const double t = thick ? 0.0 : p.thickness;
  const Complex phase_unit(0.0, 2 * std::numbers::pi * p.k);  // exp(2 pi i k q z)
  // Each mode is anchored where it is smallest, so that no exponential overflows.
  std::vector<int> modes;
  std::vector<double> anchor;
  for (int j = 0; j < m; ++j) {
    if (thick) {
      if (!inward(q(j), x.col(j), out.gamma, tolerance)) continue;
      anchor.push_back(0.0);
    } else {
      anchor.push_back(q(j).imag() >= 0 ? 0.0 : t);
    }
    modes.push_back(j);
  }
  std::vector<int> rows;  // the field components with a boundary condition
  for (int i = 0; i < n; ++i)
    if (!thick || out.gamma[i] > 0) {
      rows.push_back(2 * i);
      rows.push_back(2 * i + 1);
    }
  const int r = static_cast<int>(rows.size());
  if (static_cast<int>(modes.size()) != r) {
    out.failure = NBeamFailure::mode_count;
    return out;
  }
  // Field of mode column c at depth z, component row.
  auto field = [&](int c, int row, double z) {
    const int j = modes[c];
    return x(row, j) * std::exp(phase_unit * q(j) * (z - anchor[c]));
  };
  Matrix bc(r, r);
  Vector rhs = Vector::Zero(r);
  for (int e = 0; e < r; ++e) {
    const int row = rows[e];
    const int wave = row / 2;
    const double z = out.gamma[wave] > 0 ? 0.0 : t;
    for (int c = 0; c < r; ++c) bc(e, c) = field(c, row, z);
    if (wave == 0) rhs(e) = p.incident[row % 2];
  }
  Eigen::FullPivLU<Matrix> lu(bc);
  if (!lu.isInvertible()) {
    out.failure = NBeamFailure::singular;
    return out;
  }
  const Vector c = lu.solve(rhs);
  out.amplitude.assign(n, {Complex(0), Complex(0)});
  out.power.assign(n, 0.0);
  const double g0 = out.gamma[0];
  for (int i = 0; i < n; ++i) {
    const bool bragg = out.gamma[i] < 0;
    if (thick && !bragg) continue;  // absorbed in the crystal
    const double z = bragg ? 0.0 : t;
    for (int s = 0; s < 2; ++s) {
      Complex d = 0;
      for (int col = 0; col < r; ++col) d += c(col) * field(col, 2 * i + s, z);
      out.amplitude[i][s] = d;
      out.power[i] += std::norm(d) * std::fabs(out.gamma[i] / g0);
    }
  }
  for (double v : out.power)
    if (!std::isfinite(v)) {
      out.failure = NBeamFailure::singular;
      out.power.assign(n, 0.0);
      break;
    }
  return out;
}

}  // namespace korva
