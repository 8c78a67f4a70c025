// The fit of a monochromator's crystal azimuths and energy scale to measured glitches: the dips
// read from a list or found in an I0 spectrum, assigned to the predicted lines, and the
// azimuths and scale refined with their uncertainties.
#include "api/glitch_fit.h"

#include <ceres/ceres.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/glitch_prediction.h"

namespace korva::api {

namespace {

constexpr double kGate = 5;            // a dip farther than this many uncertainties from a line is not assigned
constexpr double kGateFloorEv = 3;     // ... and never closer than this, eV, while the azimuth is searched
constexpr double kFinalFloorEv = 0;    // after the search only the uncertainties count
constexpr double kGridStep = 0.02;     // degrees, the coarsest step of the azimuth search
constexpr std::size_t kMaxDips = 100000;
constexpr std::size_t kMaxSpectrum = 5'000'000;
// A fraction of the running median: 0.002 is a dip of 0.2 %.
constexpr double kMinDepth = 0.002;    // shallower dips are not taken

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.8g", v);
  return text;
}

// kev from a value in keV (1 .. 60) or eV (1000 .. 60000); none otherwise.
std::optional<double> energy_kev(double v) {
  // The two ranges do not overlap, so the size of the number alone tells its unit: 8.048 is taken
  // as keV, 8048 becomes 8.048, and 500 is refused.
  if (v >= kMinGlitchKev && v <= kMaxGlitchKev) return v;
  if (v >= 1000 * kMinGlitchKev && v <= 1000 * kMaxGlitchKev) return v / 1000;
  return std::nullopt;
}

// The numbers of a data line (comment removed); false when a word is not a number.
bool numbers_of(std::string line, std::vector<double>& out) {
  // A blank or comment-only line returns true with no numbers; both readers skip such lines.
  out.clear();
  if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
  for (char& c : line)
    if (c == ',' || c == ';' || c == '\t') c = ' ';
  std::istringstream in(line);
  for (std::string word; in >> word;) {
    try {
      std::size_t used = 0;
      const double v = std::stod(word, &used);
      // stod stops at the first character it cannot use, so the length check is what refuses a
      // word such as "8.05keV". Words that do not start with a number or are out of range throw
      // and end in the catch.
      if (used != word.size() || !std::isfinite(v)) return false;
      out.push_back(v);
    } catch (const std::exception&) {
      return false;
    }
  }
  return true;
}

std::string at(const std::string& path, int line) { return path + ", line " + std::to_string(line) + ": "; }

// A crystal's lines at its azimuth: the energy of each candidate (as measured) with its indices.
struct Line {
  double kev;
  int crystal;
  std::array<int, 3> g;
};

// What a set of azimuths and a scale are turned into lines with. The crystal is held by reference
// and must outlive the model; candidates[c] belongs to phi[c], while the crystal number stored in
// a line counts from 1.
struct GlitchLineModel {
  const MonoCrystal& crystal;
  std::array<int, 3> h, ref;
  std::vector<std::array<int, 3>> candidates[2];
  int crystals = 1;  // azimuths fitted (a channel-cut glitches on crystal 1's lines)

  std::vector<Line> lines(const double* phi, double scale) const {
    std::vector<Line> out;
    // A candidate that has no energy at this azimuth is left out, so the number of lines changes
    // with phi.
    for (int c = 0; c < crystals; ++c)
      for (const auto& g : candidates[c])
        if (const auto e = glitch_energy(crystal, h, ref, phi[c], g, scale)) out.push_back({*e, c + 1, g});
    // assign searches the lines by bisection and needs them in ascending energy.
    std::sort(out.begin(), out.end(), [](const Line& a, const Line& b) { return a.kev < b.kev; });
    return out;
  }
};

// The nearest line of each dip, within the gate (its uncertainties, at least floor_ev).
std::vector<DipAssignment> assign(const std::vector<Dip>& dips, const std::vector<Line>& lines, double floor_ev) {
  // Each dip is treated on its own, so the dips need no order and two of them may take the same
  // line. The result keeps the order and number of the dips.
  std::vector<DipAssignment> out(dips.size());
  for (std::size_t i = 0; i < dips.size(); ++i) {
    out[i].dip = dips[i];
    const auto it = std::lower_bound(lines.begin(), lines.end(), dips[i].kev,
                                     [](const Line& l, double e) { return l.kev < e; });
    const Line* best = nullptr;
    // lower_bound gives the first line at or above the dip, so the nearest is that one or the one
    // before it. The loop looks at these two and copes with a dip below the first line, above the
    // last, or no lines at all.
    for (auto j = it == lines.begin() ? it : it - 1; j != lines.end() && j <= it; ++j)
      if (!best || std::fabs(j->kev - dips[i].kev) < std::fabs(best->kev - dips[i].kev)) best = &*j;
    if (!best) continue;
    // In eV, positive when the dip lies above its line. A dip at 8.004 keV between lines at 8.000
    // and 8.010 has d = 4: with an uncertainty of 0.5 eV and a floor of 3 the gate is 3 and it
    // stays unassigned, with 1 eV the gate is 5 and it is assigned.
    const double d = 1000 * (dips[i].kev - best->kev);
    if (std::fabs(d) > std::max(kGate * dips[i].sigma_ev, floor_ev)) continue;
    out[i] = {dips[i], true, best->crystal, best->g, best->kev, d};
  }
  return out;
}

// The scale that fits the assigned dips best at fixed azimuths (E_meas = E0 / (1 + s), linear in
// 1 / (1 + s)), from lines computed at scale `s0`.
double best_scale(const std::vector<DipAssignment>& a, double s0) {
  double num = 0, den = 0;
  for (const DipAssignment& d : a) {
    if (!d.assigned) continue;
    // Multiplying by 1 + s0 takes the old scale out of the predicted energy, leaving E0.
    const double e0 = d.predicted_kev * (1 + s0), w = 1 / (d.dip.sigma_ev * d.dip.sigma_ev);
    num += w * d.dip.kev * e0;
    den += w * e0 * e0;
  }
  // num / den is the weighted least-squares value of 1 / (1 + s), hence the inverse. One line at
  // E0 = 10 keV measured at 9.99 gives 100 / 99.9 - 1 = 0.001001. With nothing assigned the scale
  // stays as it was.
  return den > 0 ? den / num - 1 : s0;
}

// Truncated chi2 of the assignment: a dip without a line counts as at the gate.
double cost(const std::vector<DipAssignment>& a) {
  double c = 0;
  for (const DipAssignment& d : a) {
    // A dip two uncertainties off adds 4, one without a line adds 25. If unassigned dips cost
    // nothing, an azimuth that matches few dips would win the search. The cap matters too, since
    // the floor in eV can let in a dip that is more than kGate uncertainties away.
    const double r = d.assigned ? d.residual_ev / d.dip.sigma_ev : kGate;
    c += std::min(r * r, kGate * kGate);
  }
  return c;
}

struct Trial {
  std::vector<double> phi;
  double scale;
  double cost;
};

// The scale and cost at fixed azimuths: assign, fit the scale, assign again.
Trial settle(const GlitchLineModel& m, const std::vector<Dip>& dips, std::vector<double> phi, double scale, double floor_ev) {
  // A new scale moves every line and can change which one is nearest, so assignment and scale are
  // done twice before the cost is taken. The clamp keeps a poor assignment from driving the scale
  // out of its range.
  for (int k = 0; k < 2; ++k) {
    const auto a = assign(dips, m.lines(phi.data(), scale), floor_ev);
    scale = std::clamp(best_scale(a, scale), -kMaxGlitchScale, kMaxGlitchScale);
  }
  return {phi, scale, cost(assign(dips, m.lines(phi.data(), scale), floor_ev))};
}

// The grid search of the azimuths (each within nominal +- window) for the least truncated chi2.
Trial search(const GlitchLineModel& m, const std::vector<Dip>& dips, const std::vector<double>& nominal, double window,
             double scale0) {
  // A narrow window still gets about 25 steps to each side: 0.25 degrees is searched in steps of
  // 0.01, while 2 degrees takes 0.02 and n = 100. With two azimuths that is 201 x 201 trials, so
  // the cost grows with the square of the window.
  const double step = std::min(kGridStep, window / 25);
  const int n = static_cast<int>(std::ceil(window / step));
  Trial best{nominal, scale0, 1e300};
  std::vector<double> phi = nominal;
  auto visit = [&](const std::vector<double>& p) {
    // Each trial starts from scale0 and not from the scale of the trial before, so its result does
    // not depend on the order of the grid.
    const Trial t = settle(m, dips, p, scale0, kGateFloorEv);
    if (t.cost < best.cost) best = t;
  };
  for (int i = -n; i <= n; ++i) {
    phi[0] = nominal[0] + i * step;
    if (m.crystals == 1) {
      visit(phi);
      continue;
    }
    for (int j = -n; j <= n; ++j) {
      phi[1] = nominal[1] + j * step;
      visit(phi);
    }
  }
  // A finer look around the best point.
  const std::vector<double> centre = best.phi;
  // Steps of a fifth over one coarse step to each side: 0.02 becomes 0.004. This can reach
  // slightly outside the window. With one azimuth the inner loop runs once.
  for (int i = -5; i <= 5; ++i)
    for (int j = m.crystals == 1 ? 0 : -5; j <= (m.crystals == 1 ? 0 : 5); ++j) {
      phi = centre;
      phi[0] += i * step / 5;
      if (m.crystals == 2) phi[1] += j * step / 5;
      visit(phi);
    }
  return best;
}

// Residuals (measured - predicted) / sigma of the assigned dips at x = (phi..., s).
struct Residuals {
  const GlitchLineModel* m;
  const std::vector<DipAssignment>* a;
  bool operator()(double const* const* x, double* r) const {
    const double* p = x[0];
    // The scale follows the azimuths, at index 1 or 2.
    const double scale = p[m->crystals];
    int i = 0;
    for (const DipAssignment& d : *a) {
      if (!d.assigned) continue;
      const auto e = glitch_energy(m->crystal, m->h, m->ref, p[d.crystal - 1], d.g, scale);
      // At this azimuth the line does not exist; false tells Ceres that the point cannot be
      // evaluated.
      if (!e) return false;
      r[i++] = 1000 * (d.dip.kev - *e) / d.dip.sigma_ev;
    }
    return true;
  }
};

// The Jacobian of the residuals at x by central differences.
Eigen::MatrixXd jacobian(const Residuals& f, const std::vector<double>& x, int rows) {
  const int n = static_cast<int>(x.size());
  Eigen::MatrixXd J(rows, n);
  std::vector<double> r1(rows), r2(rows);
  for (int j = 0; j < n; ++j) {
    // The last column is the scale. A step of 1e-8 there shifts a 10 keV line by about 1e-4 eV.
    const double h = j < n - 1 ? 1e-5 : 1e-8;  // degrees, scale
    std::vector<double> a = x, b = x;
    a[j] += h;
    b[j] -= h;
    const double* pa = a.data();
    const double* pb = b.data();
    // If a line vanishes on either side the matrix comes back empty, and the caller must test its
    // size before using it.
    if (!f(&pa, r1.data()) || !f(&pb, r2.data())) return Eigen::MatrixXd();
    for (int i = 0; i < rows; ++i) J(i, j) = (r1[i] - r2[i]) / (2 * h);
  }
  return J;
}

}  // namespace

// On failure returns no dips and sets error; error is not cleared on success, so it should be
// passed in empty. Unlike the spectrum reader, no header of words is accepted.
std::vector<Dip> read_dip_list(const std::string& path, double default_sigma_ev, std::string& error) {
  std::vector<Dip> out;
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be opened";
    return {};
  }
  std::vector<double> v;
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (!numbers_of(line, v)) {
      error = at(path, n) + "'" + line.substr(0, 60) + "': expected an energy and optionally its uncertainty";
      return {};
    }
    if (v.empty()) continue;
    const auto kev = energy_kev(v[0]);
    if (v.size() > 2 || !kev) {
      error = at(path, n) + "'" + line.substr(0, 60) + "': expected an energy (1 .. 60 keV or 1000 .. 60000 eV) and " +
              "optionally its uncertainty";
      return {};
    }
    double sigma = default_sigma_ev;
    if (v.size() == 2) {
      // energy_kev returns a keV value unchanged, so equality means the line is in keV: "8.05
      // 0.0005" and "8050 0.5" both give 0.5 eV. Residuals are divided by this value, hence the
      // check that it is above 0.
      sigma = v[1] * (v[0] == *kev ? 1000 : 1);  // in the unit of the energy
      if (!(sigma > 0) || sigma > 1000) {
        error = at(path, n) + "uncertainty " + number(v[1]) + ": expected above 0 and at most 1 keV";
        return {};
      }
    }
    if (out.size() >= kMaxDips) {
      error = at(path, n) + "more than " + std::to_string(kMaxDips) + " dips";
      return {};
    }
    // The line number is kept with the dip; dips found in a spectrum have 0 there.
    out.push_back({*kev, sigma, n});
  }
  if (out.empty()) error = path + ": no dip energy in the file";
  return out;
}

// Reads two columns, energy and I0. Callers must look at error rather than at the size of the
// result, since a file with fewer than 10 points sets error and still returns them.
Spectrum read_spectrum(const std::string& path, std::string& error) {
  Spectrum s;
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be opened";
    return {};
  }
  std::vector<double> v;
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (!numbers_of(line, v)) {
      // A header of words is allowed before the first value.
      if (s.kev.empty()) continue;
      error = at(path, n) + "'" + line.substr(0, 60) + "': expected two numbers, energy and I0";
      return {};
    }
    if (v.empty()) continue;
    const auto kev = v.size() == 2 ? energy_kev(v[0]) : std::nullopt;
    if (!kev) {
      error = at(path, n) + "'" + line.substr(0, 60) + "': expected energy (1 .. 60 keV or 1000 .. 60000 eV) and I0";
      return {};
    }
    // Equal energies are refused as well.
    if (!s.kev.empty() && !(*kev > s.kev.back())) {
      error = at(path, n) + "energy " + number(v[0]) + ": expected energies in ascending order";
      return {};
    }
    if (s.kev.size() >= kMaxSpectrum) {
      error = at(path, n) + "more than " + std::to_string(kMaxSpectrum) + " points";
      return {};
    }
    s.kev.push_back(*kev);
    s.i0.push_back(v[1]);
  }
  if (s.kev.size() < 10) error = path + ": " + std::to_string(s.kev.size()) + " points; expected at least 10";
  return s;
}

// Divides the spectrum by its running median, takes the noise from the scatter of that ratio, and
// returns the centroid of each local minimum that is deep enough.
std::vector<Dip> find_dips(const Spectrum& s, double window_ev) {
  std::vector<Dip> out;
  const std::size_t n = s.kev.size();
  if (n < 10) return out;
  const double step_ev = 1000 * (s.kev.back() - s.kev.front()) / double(n - 1);
  // Half the window in points, from the mean step: 100 eV at 0.5 eV per point gives 100 to each
  // side. At least 3 are kept so that the median has neighbours to work with.
  const int half = std::max(3, static_cast<int>(std::lround(window_ev / 2 / std::max(step_ev, 1e-9))));
  std::vector<double> ratio(n), window;
  for (std::size_t i = 0; i < n; ++i) {
    // Near the ends the window is cut short rather than moved.
    const std::size_t a = i >= std::size_t(half) ? i - half : 0, b = std::min(n, i + half + 1);
    window.assign(s.i0.begin() + a, s.i0.begin() + b);
    // nth_element reorders its input, so it works on a copy and leaves i0 as it is.
    std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
    const double median = window[window.size() / 2];
    // Where the median is 0 or less there is no level to compare with; a ratio of 1 means no dip.
    ratio[i] = median > 0 ? s.i0[i] / median : 1;
  }
  std::vector<double> dev(n);
  for (std::size_t i = 0; i < n; ++i) dev[i] = std::fabs(ratio[i] - 1);
  std::nth_element(dev.begin(), dev.begin() + n / 2, dev.end());
  // 1.4826 times the median absolute deviation is the standard deviation of normal noise. Unlike a
  // root mean square, it is hardly raised by a few deep dips.
  const double noise = 1.4826 * dev[n / 2];
  // Noise of 0.001 sets the limit at 0.005; noise of 0.0001 would give 0.0005, so kMinDepth takes
  // over.
  const double limit = std::max(5 * noise, kMinDepth);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double depth = 1 - ratio[i];
    // The uneven comparisons make a flat bottom count once, at its last point.
    if (!(depth > limit) || ratio[i] > ratio[i - 1] || ratio[i] >= ratio[i + 1]) continue;
    // The centroid of the points below half the dip's depth.
    std::size_t a = i, b = i;
    while (a > 0 && 1 - ratio[a - 1] > depth / 2) --a;
    while (b + 1 < n && 1 - ratio[b + 1] > depth / 2) ++b;
    double w = 0, e = 0;
    for (std::size_t j = a; j <= b; ++j) {
      // Weighted by depth, so w is above 0: the minimum itself is always among the points.
      w += 1 - ratio[j];
      e += (1 - ratio[j]) * s.kev[j];
    }
    // The point spacing serves as the uncertainty, kept above 0 because the fit divides by it.
    out.push_back({e / w, std::max(step_ev, 1e-3), 0});
  }
  return out;
}

// Finds the azimuths by grid search, then alternates least-squares fits with new assignments until
// these stay the same, and last takes the uncertainties from the Jacobian. ok is set only at the
// very end; the returns before it carry a message in error.
GlitchFit fit_glitches(const GlitchFitOptions& o, const std::vector<Dip>& dips) {
  GlitchFit r;
  GlitchOptions setup = o.setup;
  if (dips.empty()) {
    r.error = "no dip to fit";
    return r;
  }
  double lo = dips.front().kev, hi = lo;
  for (const Dip& d : dips) {
    lo = std::min(lo, d.kev);
    hi = std::max(hi, d.kev);
  }
  // Only lines near the dips matter: dips from 8 to 10 keV give a range of 7.92 to 10.1, within
  // the accepted limits.
  setup.kev_from = std::max(kMinGlitchKev, lo * 0.99);
  setup.kev_to = std::min(kMaxGlitchKev, hi * 1.01);
  setup.kev_step = setup.kev_to - setup.kev_from;
  if (!(setup.kev_step > 0)) setup.kev_step = 1;
  r.error = glitch_options_problem(setup);
  if (!r.error.empty()) return r;
  // The finite check comes first so that NaN and infinity are refused too.
  if (!std::isfinite(o.window_deg) || !(o.window_deg > 0) || o.window_deg > 30) {
    r.error = "fit window " + number(o.window_deg) + " degrees: expected above 0 and at most 30";
    return r;
  }
  const std::optional<MonoCrystal> made = glitch_crystal(setup, setup.kev_to * (1 + 3 * kMaxGlitchScale), r.error);
  if (!made) return r;
  const MonoCrystal& crystal = *made;
  GlitchLineModel m{crystal, setup.hkl, setup.reference, {}, 1};
  // A channel-cut has one azimuth to fit even when two are given.
  m.crystals = setup.azimuth.size() == 2 && !setup.channel_cut ? 2 : 1;
  // The extra 0.1 degree covers the steps the grid and the finer look can take past the window; a
  // reflection missing here could never be assigned later.
  for (int c = 0; c < m.crystals; ++c)
    m.candidates[c] = glitch_candidates(crystal, setup.hkl, setup.reference, setup.azimuth[c] - o.window_deg - 0.1,
                                        setup.azimuth[c] + o.window_deg + 0.1, 0.01, setup.kev_from, setup.kev_to,
                                        2 * kMaxGlitchScale);
  std::vector<double> nominal(setup.azimuth.begin(), setup.azimuth.begin() + m.crystals);
  Trial t = search(m, dips, nominal, o.window_deg, setup.scale);

  // The layout the functor and the Jacobian rely on: the azimuths, then the scale.
  std::vector<double> x = t.phi;
  x.push_back(t.scale);
  const int np = static_cast<int>(x.size());
  ceres::Solver::Summary summary;
  // The first assignment keeps the wide floor of the search because its azimuths are only as good
  // as the grid; later rounds use the uncertainties alone.
  std::vector<DipAssignment> a = assign(dips, m.lines(x.data(), x.back()), kGateFloorEv);
  for (r.rounds = 1; r.rounds <= o.max_rounds; ++r.rounds) {
    const int rows = static_cast<int>(std::count_if(a.begin(), a.end(), [](const auto& d) { return d.assigned; }));
    // As many dips as fitted values are enough to go on, though they leave no degree of freedom.
    if (rows < np) {
      r.error = std::to_string(rows) + " dips near a predicted line; at least " + std::to_string(np) +
                " are needed for the " + std::to_string(np) + " values fitted";
      r.dips = a;
      return r;
    }
    // The cost function takes ownership of the functor, and the problem that of the cost function,
    // so nothing is deleted here. The number of residuals is fixed per problem, which is why each
    // round builds a new one.
    auto* functor = new Residuals{&m, &a};
    auto* fn = new ceres::DynamicNumericDiffCostFunction<Residuals, ceres::CENTRAL>(functor);
    fn->AddParameterBlock(np);
    fn->SetNumResiduals(rows);
    ceres::Problem problem;
    problem.AddResidualBlock(fn, nullptr, x.data());
    ceres::Solver::Options so;
    so.minimizer_type = ceres::TRUST_REGION;
    so.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    so.linear_solver_type = ceres::DENSE_QR;
    so.max_num_iterations = 100;
    so.num_threads = 1;
    so.logging_type = ceres::SILENT;
    so.minimizer_progress_to_stdout = false;
    ceres::Solve(so, &problem, &summary);
    r.termination = summary.message;
    if (!summary.IsSolutionUsable()) {
      r.error = "the fit failed: " + summary.message;
      return r;
    }
    std::vector<DipAssignment> again = assign(dips, m.lines(x.data(), x.back()), kFinalFloorEv);
    bool same = true;
    // The same dips on the same lines would give the same fit again, so the rounds can end.
    for (std::size_t i = 0; i < a.size(); ++i)
      same = same && again[i].assigned == a[i].assigned && (!a[i].assigned || (again[i].g == a[i].g &&
                                                                              again[i].crystal == a[i].crystal));
    // Taken over even when nothing changed, since its predicted energies and residuals are those
    // of the fitted x. It must wait until the solver is done, as the functor points to a.
    a = std::move(again);
    if (same) break;
  }
  // A loop that runs out leaves the counter one past the maximum.
  r.rounds = std::min(r.rounds, o.max_rounds);
  const Residuals f{&m, &a};
  // Counted again because the last assignment may have lost dips to the narrower gate.
  const int rows = static_cast<int>(std::count_if(a.begin(), a.end(), [](const auto& d) { return d.assigned; }));
  if (rows < np) {
    r.error = std::to_string(rows) + " dips near a predicted line after the fit; at least " + std::to_string(np) +
              " are needed";
    r.dips = a;
    return r;
  }
  std::vector<double> res(rows);
  const double* px = x.data();
  // The dips were just assigned to lines computed at this x, so each of them has an energy here.
  f(&px, res.data());
  for (double v : res) r.chi2 += v * v;
  r.assigned = rows;
  // 0 stands for no degree of freedom, not for a perfect fit.
  r.reduced_chi2 = rows > np ? r.chi2 / (rows - np) : 0;
  const Eigen::MatrixXd J = jacobian(f, x, rows);
  Eigen::MatrixXd C = Eigen::MatrixXd::Zero(np, np);
  // The pseudo-inverse also works when the dips do not fix every value: an azimuth without any
  // assigned dip has a column of zeros and gets a variance of 0. C stays 0 when the Jacobian could
  // not be formed. A sigma of 0 therefore does not mean an exact value.
  if (J.size() > 0) C = (J.transpose() * J).completeOrthogonalDecomposition().pseudoInverse();
  // When the uncertainties of the dips are not the user's, the scatter sets their size: a reduced
  // chi-squared of 4 doubles every sigma. The correlations do not change.
  if (!o.sigma_given && r.reduced_chi2 > 0) C *= r.reduced_chi2;
  for (int c = 0; c < m.crystals; ++c) r.names.push_back("azimuth" + std::to_string(c + 1));
  r.names.push_back("scale");
  r.value = x;
  r.sigma.resize(np);
  r.correlation.assign(np, std::vector<double>(np, 0));
  // Rounding can leave a tiny negative variance, which would turn into NaN under the root.
  for (int i = 0; i < np; ++i) r.sigma[i] = std::sqrt(std::max(0.0, C(i, i)));
  // A value with sigma 0 gets 1 on the diagonal and 0 elsewhere instead of a division by zero.
  for (int i = 0; i < np; ++i)
    for (int j = 0; j < np; ++j)
      r.correlation[i][j] = r.sigma[i] > 0 && r.sigma[j] > 0 ? C(i, j) / (r.sigma[i] * r.sigma[j]) : (i == j);
  r.dips = std::move(a);
  r.ok = true;
  return r;
}

}  // namespace korva::api
