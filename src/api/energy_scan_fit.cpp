// A measured energy scan beside the calculated one: read from a two-column file, scaled, and
// fitted (scale, background, energy offset) by Levenberg-Marquardt.
#include "api/energy_scan_fit.h"

#include <ceres/ceres.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

namespace korva::api {

namespace {

// Reads a measured scan from text into ascending keV points and fits scale * calculated(E -
// offset) + background to it. Every stage of the fit takes the calculated curve from
// calculated_at, which interpolates linearly and gives NaN where the curve has no value. The fit
// tries offsets on a grid, solving scale and background directly at each, and with a free offset
// refines the best one with Ceres. The final parameters then give chi2, the uncertainties and the
// fitted values.
constexpr std::size_t kMaxPoints = 2'000'000;
constexpr double kEvThreshold = 1000;  // energies of a file above this are eV

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.8g", v);
  return text;
}

// False means some word is not a finite number. A blank line or one with only a # comment gives
// true with out empty, which the reader relies on to skip it.
bool numbers_of(std::string line, std::vector<double>& out) {
  out.clear();
  if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
  for (char& c : line)
    if (c == ',' || c == ';' || c == '\t') c = ' ';
  std::istringstream in(line);
  for (std::string word; in >> word;) {
    try {
      std::size_t used = 0;
      const double v = std::stod(word, &used);
      // stod stops at the first character it cannot use and would take "7.1keV" as 7.1; it also
      // accepts "nan" and "inf".
      if (used != word.size() || !std::isfinite(v)) return false;
      out.push_back(v);
    } catch (const std::exception&) {
      return false;
    }
  }
  return true;
}

// Scale and background by least squares at a fixed offset; the sum of squares.
double linear(const EnergyScan& s, const MeasuredEnergyScan& m, double offset, double& scale, double& bg, int& n) {
  // Sums of the normal equations. For calculated 1, 2, 3 and measured 12, 14, 16: det = 3 * 14 -
  // 36 = 6, scale = (3 * 88 - 6 * 42) / 6 = 2, background = (42 - 12) / 3 = 10.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  n = 0;
  for (std::size_t i = 0; i < m.kev.size(); ++i) {
    const double c = calculated_at(s, m.kev[i] - offset);
    if (!std::isfinite(c)) continue;
    sx += c;
    sy += m.intensity[i];
    sxx += c * c;
    sxy += c * m.intensity[i];
    ++n;
  }
  // Scale and bg are left unset here, so a caller must look at n or the result before using them.
  if (n < 3) return std::numeric_limits<double>::infinity();
  const double det = n * sxx - sx * sx;
  // A flat calculated curve has det 0; the scale is then 0 and the background the mean of the
  // measured points.
  scale = det > 0 ? (n * sxy - sx * sy) / det : 0;
  bg = (sy - scale * sx) / n;
  double ss = 0;
  for (std::size_t i = 0; i < m.kev.size(); ++i) {
    const double c = calculated_at(s, m.kev[i] - offset);
    if (std::isfinite(c)) ss += std::pow(m.intensity[i] - scale * c - bg, 2);
  }
  return ss;
}

// Borrows the scans and the index list, which must outlive the solve. The list is fixed beforehand
// because Ceres needs a constant number of residuals.
struct Residuals {
  const EnergyScan* s;
  const MeasuredEnergyScan* m;
  const std::vector<std::size_t>* used;
  bool operator()(double const* const* x, double* r) const {
    const double scale = x[0][0], bg = x[0][1], offset = x[0][2];
    for (std::size_t j = 0; j < used->size(); ++j) {
      const std::size_t i = (*used)[j];
      const double c = calculated_at(*s, m->kev[i] - offset);
      // False tells Ceres that the evaluation failed, so it does not take the step.
      if (!std::isfinite(c)) return false;
      r[j] = m->intensity[i] - scale * c - bg;
    }
    return true;
  }
};

}  // namespace

MeasuredEnergyScan read_measured_energy_scan(const std::string& path, std::string& error) {
  MeasuredEnergyScan m;
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be opened";
    return {};
  }
  std::vector<double> v;
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    const std::string where = path + ", line " + std::to_string(n) + ": ";
    if (!numbers_of(line, v)) {
      // Lines that are not numbers are passed over only until the first point is stored; after
      // that they are errors.
      if (m.kev.empty()) continue;  // a header
      error = where + "'" + line.substr(0, 60) + "': expected two numbers, energy and intensity";
      return {};
    }
    if (v.empty()) continue;
    if (v.size() != 2 || !(v[0] > 0)) {
      error = where + "'" + line.substr(0, 60) + "': expected two numbers, energy (keV, or eV above 1000) and intensity";
      return {};
    }
    // Decided line by line: 7112 becomes 7.112 keV, while 7.112 stays as it is.
    const double kev = v[0] > kEvThreshold ? v[0] / 1000 : v[0];
    if (!m.kev.empty() && !(kev > m.kev.back())) {
      error = where + "energy " + number(v[0]) + ": expected energies in ascending order";
      return {};
    }
    if (m.kev.size() >= kMaxPoints) {
      error = where + "more than " + std::to_string(kMaxPoints) + " points";
      return {};
    }
    m.kev.push_back(kev);
    m.intensity.push_back(v[1]);
  }
  if (m.kev.size() < 4) error = path + ": " + std::to_string(m.kev.size()) + " points; expected at least 4";
  return m;
}

double calculated_at(const EnergyScan& s, double kev) {
  const auto& e = s.kev;
  // Written as negated comparisons so that a NaN energy is turned away too.
  if (e.empty() || !(kev >= e.front()) || !(kev <= e.back())) return std::numeric_limits<double>::quiet_NaN();
  // b is the first energy above kev and a the one before. With energies 7.0, 7.25, 7.5, a kev of
  // 7.375 gives a = 1, b = 2, t = 0.5; at 7.5 the search runs off the end and b is held at 2,
  // giving t = 1.
  const auto it = std::upper_bound(e.begin(), e.end(), static_cast<float>(kev));
  const std::size_t b = std::min<std::size_t>(e.size() - 1, static_cast<std::size_t>(it - e.begin()));
  const std::size_t a = b > 0 ? b - 1 : 0;
  // Both neighbours must be reachable, or a value from an energy without a reflection would enter
  // the interpolation.
  if (!s.reachable[a] || !s.reachable[b]) return std::numeric_limits<double>::quiet_NaN();
  if (a == b || e[b] == e[a]) return s.intensity[a];
  const double t = (kev - e[a]) / (double(e[b]) - e[a]);
  return s.intensity[a] + t * (double(s.intensity[b]) - s.intensity[a]);
}

EnergyScanFit fit_energy_scan(const EnergyScan& s, const MeasuredEnergyScan& m, bool fit_offset) {
  EnergyScanFit f;
  if (s.kev.size() < 2) {
    f.error = "the calculated scan has fewer than 2 energies";
    return f;
  }
  const double span = double(s.kev.back()) - s.kev.front();
  const double step = span / double(s.kev.size() - 1);
  // The start: the offset on the scan's own grid within a tenth of the range, scale and
  // background by least squares there.
  double best = std::numeric_limits<double>::infinity(), scale = 1, bg = 0;
  int n = 0;
  // A range of 0.5 keV in steps of 0.004 gives 12.5, rounded up to 13, so 27 offsets are tried.
  // Without a free offset only k = 0 is.
  const int steps = fit_offset ? static_cast<int>(std::ceil(0.1 * span / step)) : 0;
  for (int k = -steps; k <= steps; ++k) {
    double sc, b;
    int used;
    const double ss = linear(s, m, k * step, sc, b, used);
    // Compared per point, because the number of points on the curve changes with the offset and a
    // plain sum would favour offsets that push points off it. Testing used first also keeps unset
    // sc and b out.
    if (used >= 4 && ss / used < best) {
      best = ss / used;
      f.offset_kev = k * step;
      scale = sc;
      bg = b;
      n = used;
    }
  }
  if (!std::isfinite(best)) {
    f.error = "fewer than 4 measured points lie within the calculated energies " + number(s.kev.front()) + " .. " +
              number(s.kev.back()) + " keV";
    return f;
  }
  f.scale = scale;
  f.background = bg;
  std::vector<std::size_t> used;
  // For a range of 0.5 and a step of 0.004 the margin is 0.054, while the solver may move the
  // offset by 0.05 at most.
  const double margin = fit_offset ? 0.1 * span + step : 0;  // the points that stay inside while the offset moves
  for (std::size_t i = 0; i < m.kev.size(); ++i)
    if (m.kev[i] - f.offset_kev >= s.kev.front() + margin && m.kev[i] - f.offset_kev <= s.kev.back() - margin &&
        std::isfinite(calculated_at(s, m.kev[i] - f.offset_kev)))
      used.push_back(i);
  const int np = fit_offset ? 3 : 2;
  if (fit_offset && used.size() >= 4) {
    std::vector<double> x{f.scale, f.background, f.offset_kev};
    // The cost function owns the Residuals and the problem owns the cost function, so neither is
    // deleted here.
    auto* fn = new ceres::DynamicNumericDiffCostFunction<Residuals, ceres::CENTRAL>(new Residuals{&s, &m, &used});
    fn->AddParameterBlock(3);
    fn->SetNumResiduals(static_cast<int>(used.size()));
    ceres::Problem problem;
    problem.AddResidualBlock(fn, nullptr, x.data());
    problem.SetParameterLowerBound(x.data(), 2, f.offset_kev - 0.1 * span);
    problem.SetParameterUpperBound(x.data(), 2, f.offset_kev + 0.1 * span);
    ceres::Solver::Options so;
    so.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    so.linear_solver_type = ceres::DENSE_QR;
    so.logging_type = ceres::SILENT;
    so.num_threads = 1;
    ceres::Solver::Summary summary;
    ceres::Solve(so, &problem, &summary);
    // Otherwise the best grid offset and its scale and background stand.
    if (summary.IsSolutionUsable()) {
      f.scale = x[0];
      f.background = x[1];
      f.offset_kev = x[2];
    }
  } else {
    // Reached with a fixed offset, or when too few points lie inside the margin. The offset no
    // longer moves, so every point with a calculated value is used.
    linear(s, m, f.offset_kev, f.scale, f.background, n);
    used.clear();
    for (std::size_t i = 0; i < m.kev.size(); ++i)
      if (std::isfinite(calculated_at(s, m.kev[i] - f.offset_kev))) used.push_back(i);
  }
  f.points = static_cast<int>(used.size());
  // With as many parameters as points, the division for the reduced chi2 would be by zero.
  if (f.points <= np) {
    f.error = std::to_string(f.points) + " measured points within the calculated energies; more than " +
              std::to_string(np) + " are needed";
    return f;
  }
  // Uncertainties from the Jacobian, scaled by the reduced chi2 (the points' errors are not known).
  Eigen::MatrixXd J(f.points, np);
  // A hundredth of the grid step, so the difference below mostly stays within one interpolation
  // interval.
  const double h = std::max(step * 1e-2, 1e-9);
  for (int j = 0; j < f.points; ++j) {
    const double e = m.kev[used[j]];
    const double c = calculated_at(s, e - f.offset_kev);
    J(j, 0) = c;
    J(j, 1) = 1;
    if (np == 3) {
      const double c1 = calculated_at(s, e - f.offset_kev - h), c2 = calculated_at(s, e - f.offset_kev + h);
      // Raising the offset lowers the energy looked up, hence the minus sign. Where one side has
      // no value, the point adds nothing to the offset's column.
      J(j, 2) = std::isfinite(c1) && std::isfinite(c2) ? -f.scale * (c2 - c1) / (2 * h) : 0;
    }
    f.chi2 += std::pow(m.intensity[used[j]] - f.scale * c - f.background, 2);
  }
  f.reduced_chi2 = f.chi2 / (f.points - np);
  // The pseudo-inverse also copes with a singular matrix, as when a flat curve makes scale and
  // background indistinguishable.
  const Eigen::MatrixXd C = (J.transpose() * J).completeOrthogonalDecomposition().pseudoInverse() * f.reduced_chi2;
  f.scale_sigma = std::sqrt(std::max(0.0, C(0, 0)));
  f.background_sigma = std::sqrt(std::max(0.0, C(1, 1)));
  if (np == 3) f.offset_sigma_kev = std::sqrt(std::max(0.0, C(2, 2)));
  f.fitted.resize(m.kev.size());
  // Covers all measured points, in step with m.kev; those without a calculated value get NaN.
  for (std::size_t i = 0; i < m.kev.size(); ++i)
    f.fitted[i] = f.scale * calculated_at(s, m.kev[i] - f.offset_kev) + f.background;
  f.ok = true;
  return f;
}

}  // namespace korva::api
