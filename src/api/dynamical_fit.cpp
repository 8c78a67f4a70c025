// Least-squares fit of the dynamical model's psi scan to a measured scan (Ceres,
// Levenberg-Marquardt with numeric derivatives; the plate's thickness reruns the scan).
#include "api/dynamical_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>

#include <ceres/ceres.h>

#include "api/model_words.h"
#include "api/simulation.h"

namespace korva::api {

namespace {

// The order is shared by kInfo and by every array of kCount parameters, so a new parameter goes
// before kCount and needs its kInfo entry at the same position.
enum Index { kThickness, kPsi0, kScale, kBackground, kDivergence, kCount };

struct Info {
  const char* name;
  const char* unit;
};
constexpr Info kInfo[kCount] = {
    {"thickness", "um"}, {"psi0", "deg"}, {"scale", ""}, {"background", "counts/s"}, {"divergence", "deg"}};

constexpr double kSmallestThicknessUm = 1e-3;
constexpr double kLargestThicknessUm = 1e9;
constexpr double kStartThicknessUm = 10;
constexpr int kShiftSearchSteps = 50;       // psi0 start: the best shift within this many steps
constexpr double kWeightFloor = 1e-3;       // of the mean measured value: the smallest variance
constexpr double kLargestDivergenceDeg = 10;
constexpr double kLargestShiftDeg = 360;
constexpr int kMostKernelSteps = 5000;      // half width of the divergence's Gaussian, in steps
constexpr std::size_t kMostCachedCurves = 64;
constexpr int kThicknessGridSteps = 12;     // thickness start: a log grid of 2 x 12 + 1 values
constexpr double kThicknessGridSpan = 4;    // from start / 4 to 4 start
constexpr double kFwhmPerSigma = 2.354820045030949;  // 2 sqrt(2 ln 2)

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Gives -1 for an unknown name. options_problem rejects such names first, so dynamical_fit can use
// the result as an index without testing it.
int index_of(const std::string& name) {
  for (int i = 0; i < kCount; ++i)
    if (name == kInfo[i].name) return i;
  return -1;
}

// R on uniform steps convolved with a normalised Gaussian of `sigma` steps (clipped at the ends
// and renormalised there).
std::vector<double> convolved(const std::vector<double>& r, double sigma) {
  // sigma is in steps. Below a thousandth of a step the Gaussian would not reach the neighbouring
  // values, so the curve is returned as it is; a NaN takes the same way out.
  if (!(sigma > 1e-3)) return r;
  // The kernel reaches four sigma, where the Gaussian has dropped to about 0.0003 of its peak. A
  // sigma of 2.5 steps gives half = 10 and 21 kernel values.
  const int half = static_cast<int>(std::min<double>(kMostKernelSteps, std::ceil(4 * sigma)));
  std::vector<double> kernel(static_cast<std::size_t>(2 * half + 1));
  for (int j = -half; j <= half; ++j) kernel[static_cast<std::size_t>(j + half)] = std::exp(-0.5 * (j / sigma) * (j / sigma));
  const int n = static_cast<int>(r.size());
  std::vector<double> out(r.size());
  for (int i = 0; i < n; ++i) {
    double sum = 0, weight = 0;
    // The limits keep i + j inside the curve: at i = 2 with half = 10, j starts at -2 instead of
    // -10.
    for (int j = std::max(-half, -i); j <= std::min(half, n - 1 - i); ++j) {
      const double k = kernel[static_cast<std::size_t>(j + half)];
      sum += k * r[static_cast<std::size_t>(i + j)];
      weight += k;
    }
    // Dividing by the weight actually used normalises the kernel and corrects for its clipped part
    // at the ends, so a constant curve stays constant right up to its edges.
    out[static_cast<std::size_t>(i)] = weight > 0 ? sum / weight : r[static_cast<std::size_t>(i)];
  }
  return out;
}

// Linear interpolation of y on the uniform steps from psi_first by `step`, held at the ends.
double interpolated(const std::vector<double>& y, double psi_first, double step, double psi) {
  if (y.empty()) return 0;
  // The position in steps from the first value. With first 0, step 0.1 and psi 0.25, u is 2.5, so
  // the result is the mean of y[2] and y[3]. A negative step works too, since both differences
  // change sign.
  const double u = (psi - psi_first) / step;
  if (!(u > 0)) return y.front();
  const double last = double(y.size() - 1);
  // Returning here for the last value and beyond guarantees that y[i + 1] exists below.
  if (u >= last) return y.back();
  const std::size_t i = static_cast<std::size_t>(u);
  const double f = u - double(i);
  return y[i] * (1 - f) + y[i + 1] * f;
}

// The mean step over the whole scan, negative when psi falls. With fewer than two values it is 1,
// so that callers can still divide by it.
double grid_step(const std::vector<double>& psi) {
  return psi.size() >= 2 ? (psi.back() - psi.front()) / double(psi.size() - 1) : 1.0;
}

// The measured points within the range, with their weights.
struct Points {
  std::vector<double> psi, measured, weight;  // weight: 1 / sigma
};

// The dynamical scans already run, by thickness.
class Curves {
public:
  // The model is held by reference and must outlive this object; the options are copied.
  Curves(const Model& model, DynamicalOptions options) : model_(model), options_(std::move(options)) {}
  // R at the deck's steps for a plate of `thickness_um` (0: semi-infinite); null when it fails.
  const std::vector<double>* at(double thickness_um) {
    // Thickness is the one fit parameter that needs a new model run. Changes to psi0, scale,
    // background or divergence find the same key here and are applied to the stored curve
    // afterwards, which keeps the fit affordable. The key is the exact double, so the smallest
    // change of thickness counts as a new one.
    if (auto it = cache_.find(thickness_um); it != cache_.end()) return &it->second;
    // A full cache is emptied at once. This ends the life of every curve returned before, so a
    // pointer from at() must not be used after the next call.
    if (cache_.size() >= kMostCachedCurves) cache_.clear();
    DynamicalOptions o = options_;
    // Zero leaves the thickness unset in the options, which stands for the semi-infinite crystal.
    if (thickness_um > 0) o.thickness_um = thickness_um;
    try {
      DynamicalResult r = dynamical_run(model_, o);
      // Counted only after a run has succeeded, so runs() == 0 together with a failure means that
      // no scan has worked so far.
      ++runs_;
      // The psi steps are taken from the first successful run and used for all later curves, which
      // relies on every thickness being scanned at the same steps.
      if (psi_.empty()) psi_ = r.psi;
      // The integrated curve is preferred when the run made one; otherwise the reflectivity is
      // fitted.
      return &cache_.emplace(thickness_um, r.integrated.empty() ? r.reflectivity : r.integrated).first->second;
    } catch (const Error& e) {
      // A failure is not cached: asking for the same thickness again repeats the run. The message
      // kept is that of the latest failure.
      message_ = e.what();
      return nullptr;
    }
  }
  const std::vector<double>& psi() const { return psi_; }
  const std::string& message() const { return message_; }
  int runs() const { return runs_; }

private:
  const Model& model_;
  DynamicalOptions options_;
  std::map<double, std::vector<double>> cache_;
  std::vector<double> psi_;
  std::string message_;
  int runs_ = 0;
};

// The curve of the parameters at the points (false when the scan cannot be run).
bool curve_at(Curves& curves, const std::array<double, kCount>& p, const std::vector<double>& at,
              std::vector<double>& out) {
  const std::vector<double>* r = curves.at(p[kThickness]);
  if (r == nullptr) return false;
  out = dynamical_fit_curve(curves.psi(), *r, p[kPsi0], p[kScale], p[kBackground], p[kDivergence], at);
  return true;
}

// The cost function for Ceres. x holds just the free parameters, in the order of `free`, and they
// are written over a copy of `held` to give a full set. curves and points are borrowed and must
// outlive the solve.
struct Residuals {
  Curves* curves;
  const Points* points;
  std::array<double, kCount> held;
  std::vector<int> free;
  bool operator()(double const* const* x, double* residuals) const {
    std::array<double, kCount> p = held;
    for (std::size_t j = 0; j < free.size(); ++j) p[static_cast<std::size_t>(free[j])] = x[0][j];
    if (!(p[kThickness] >= 0) || !(p[kDivergence] >= 0)) return false;
    std::vector<double> y;
    // Returning false tells Ceres that these parameters cannot be evaluated, which is different
    // from a poor fit with large residuals.
    if (!curve_at(*curves, p, points->psi, y)) return false;
    for (std::size_t i = 0; i < y.size(); ++i) {
      // The weight is 1 / sigma, so the sum of squared residuals is chi-squared, the same quantity
      // weighted_chi2 gives.
      residuals[i] = (points->measured[i] - y[i]) * points->weight[i];
      if (!std::isfinite(residuals[i])) return false;
    }
    return true;
  }
};

// Lets the caller's flag end the solve between iterations. A null flag means the fit cannot be
// stopped this way.
class StopCallback : public ceres::IterationCallback {
public:
  explicit StopCallback(const std::atomic<bool>* stop) : stop_(stop) {}
  ceres::CallbackReturnType operator()(const ceres::IterationSummary&) override {
    return stop_ != nullptr && stop_->load() ? ceres::SOLVER_ABORT : ceres::SOLVER_CONTINUE;
  }

private:
  const std::atomic<bool>* stop_;
};

// Scale and background of the best straight line measured = a R' + b (weighted).
std::array<double, 2> line_fit(const std::vector<double>& r, const Points& pts) {
  double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    // weight is 1 / sigma, while the normal equations need 1 / sigma squared.
    const double w = pts.weight[i] * pts.weight[i];
    sw += w;
    sx += w * r[i];
    sy += w * pts.measured[i];
    sxx += w * r[i] * r[i];
    sxy += w * r[i] * pts.measured[i];
  }
  const double det = sw * sxx - sx * sx;
  if (!(std::fabs(det) > 1e-300 * sw * sxx) || !(sw > 0)) return {1.0, sw > 0 ? sy / sw : 0.0};
  // With equal weights, r = 0, 1, 2 and measured = 1, 3, 5: det = 3*5 - 3*3 = 6, a = (3*13 - 3*9)
  // / 6 = 2 and b = (9 - 2*3) / 3 = 1.
  const double a = (sw * sxy - sx * sy) / det;
  return {a, (sy - a * sx) / sw};
}

double weighted_chi2(const std::vector<double>& y, const Points& pts) {
  double s = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double d = (pts.measured[i] - y[i]) * pts.weight[i];
    s += d * d;
  }
  return s;
}

// Takes the result by value, so what was already filled in, such as the number of points, stays in
// the failed result; the report is not written.
DynamicalFitResult failed(DynamicalFitResult r, const std::string& message) {
  r.ok = false;
  r.message = message;
  return r;
}

// Returns the first problem found, or an empty text when the options can be used. It runs before
// any scan, so a mistyped option costs no model run. The negated range tests also refuse NaN.
std::string options_problem(const DynamicalFitOptions& o) {
  for (const std::string& name : o.free)
    if (index_of(name) < 0)
      return "the free parameter '" + name + "' is not one of thickness, psi0, scale, background, divergence";
  // A name given twice would put two solver parameters on one slot: Residuals would keep the later
  // value and the earlier one would have no effect on the curve.
  for (std::size_t i = 0; i < o.free.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (o.free[i] == o.free[j]) return "the free parameter '" + o.free[i] + "' is given twice";
  // Zero is not accepted as a start. A semi-infinite crystal comes from giving no thickness
  // anywhere and not freeing it.
  if (o.thickness && !(*o.thickness >= kSmallestThicknessUm && *o.thickness <= kLargestThicknessUm))
    return "the starting thickness must be from 0.001 to 1E9 micrometres, not " + number(*o.thickness);
  if (o.psi0 && !(std::fabs(*o.psi0) <= kLargestShiftDeg)) return "the starting psi0 must be within +-360 degrees, not " + number(*o.psi0);
  if (o.divergence && !(*o.divergence >= 0 && *o.divergence <= kLargestDivergenceDeg))
    return "the starting divergence must be from 0 to 10 degrees, not " + number(*o.divergence);
  for (const auto* v : {&o.scale, &o.background})
    if (*v && !std::isfinite(**v)) return "the starting scale and background must be finite numbers";
  if (o.range && !((*o.range)[0] < (*o.range)[1] && std::isfinite((*o.range)[0]) && std::isfinite((*o.range)[1])))
    return "the psi range must be two finite numbers A < B";
  if (o.max_iterations < 1 || o.max_iterations > 10000)
    return "the largest number of iterations must be from 1 to 10000, not " + std::to_string(o.max_iterations);
  // Two empty lists pass; measured_scan then takes the scan from a run instead.
  if (o.measured_psi.size() != o.measured_values.size())
    return "the measured psi and values differ in number (" + std::to_string(o.measured_psi.size()) + " and " +
           std::to_string(o.measured_values.size()) + ")";
  return {};
}

// The measured scan: the values given, else the model's (or options') scan file read by a run.
std::string measured_scan(const Model& model, const DynamicalFitOptions& o, std::vector<double>& psi,
                          std::vector<double>& values) {
  if (!o.measured_values.empty()) {
    psi = o.measured_psi;
    values = o.measured_values;
    return {};
  }
  SimulateOptions so;
  so.measured = o.measured;
  so.stop = o.stop;
  const Simulation s = simulate(model, so);
  // As in options_problem, a non-empty return is the error text and an empty one means success,
  // with psi and values filled.
  if (s.status != Status::Finished) return s.message.empty() ? "the deck's run ended with an error" : s.message;
  if (!s.has_measured) return "the deck names no measured scan (give one with --measured FILE)";
  psi = s.psi;
  values = s.measured;
  return {};
}

// A free parameter shows its uncertainty and start, a held one just its value. A thickness of 0 is
// written as semi-infinite, since 0 would read as a plate without material.
std::string report_text(const DynamicalFitResult& r) {
  std::string s = "Fit of the dynamical model (perfect-crystal plate) to the measured scan\n";
  char line[256];
  for (const FitParameter& p : r.parameters) {
    if (p.free)
      std::snprintf(line, sizeof line, "  %-11s %14.6g +- %-12.4g %s (start %.6g)\n", p.name.c_str(), p.value,
                    p.uncertainty, p.unit.c_str(), p.start);
    else if (p.name == "thickness" && p.value == 0)
      std::snprintf(line, sizeof line, "  %-11s semi-infinite (held)\n", p.name.c_str());
    else
      std::snprintf(line, sizeof line, "  %-11s %14.6g %s (held)\n", p.name.c_str(), p.value, p.unit.c_str());
    s += line;
  }
  std::snprintf(line, sizeof line, "  chi-squared %.6g for %d points, reduced %.6g; %d iterations, %d runs of the model\n",
                r.chi2, r.points, r.reduced_chi2, r.iterations, r.model_runs);
  s += line;
  if (!r.ok) s += "  the fit did not succeed: " + r.message + "\n";
  return s;
}

}  // namespace

// The pointer leads into this result's own list and is valid while the result lives and the list
// is unchanged. An unknown name gives null.
const FitParameter* DynamicalFitResult::parameter(const std::string& name) const {
  for (const FitParameter& p : parameters)
    if (p.name == name) return &p;
  return nullptr;
}

std::vector<double> dynamical_fit_curve(const std::vector<double>& psi, const std::vector<double>& reflectivity,
                                        double psi0, double scale, double background, double divergence_deg,
                                        const std::vector<double>& at) {
  const double step = grid_step(psi);
  // Divergence is a full width at half maximum in degrees, while convolved() wants sigma in steps:
  // 0.1 degrees on steps of 0.02 is 0.1 / 2.3548 / 0.02, about 2.12 steps. fabs covers scans that
  // run downwards.
  const std::vector<double> smooth = convolved(reflectivity, divergence_deg / kFwhmPerSigma / std::fabs(step));
  std::vector<double> out(at.size());
  // A positive psi0 moves the curve to higher psi: with psi0 = 0.1 the point at 30.1 reads the
  // model at 30.0. Scale and background come after the smoothing, so they stay linear, which
  // line_fit depends on.
  for (std::size_t i = 0; i < at.size(); ++i)
    out[i] = scale * interpolated(smooth, psi.empty() ? 0.0 : psi.front(), step, at[i] - psi0) + background;
  return out;
}

DynamicalFitResult dynamical_fit(const Model& model, const DynamicalFitOptions& o) {
  DynamicalFitResult r;
  if (const std::string m = options_problem(o); !m.empty()) return failed(r, m);
  if (!model.ok()) return failed(r, model.problem());
  std::vector<int> free;
  // The position in `free` is also the position in the solver's x and in the Jacobian's columns.
  for (const std::string& name : o.free) free.push_back(index_of(name));
  const auto is_free = [&free](int i) { return std::find(free.begin(), free.end(), i) != free.end(); };

  std::vector<double> all_psi, all_values;
  try {
    if (const std::string m = measured_scan(model, o, all_psi, all_values); !m.empty()) return failed(r, m);
  } catch (const Error& e) {
    return failed(r, e.what());
  }
  Points pts;
  double mean = 0;
  for (std::size_t i = 0; i < all_psi.size(); ++i) {
    const double psi = all_psi[i], m = all_values[i];
    // Points that are not finite are dropped as pairs, so psi and measured stay aligned. Both ends
    // of the range are included.
    if (!std::isfinite(m) || !std::isfinite(psi)) continue;
    if (o.range && (psi < (*o.range)[0] || psi > (*o.range)[1])) continue;
    pts.psi.push_back(psi);
    pts.measured.push_back(m);
    mean += std::fabs(m);
  }
  r.points = static_cast<int>(pts.psi.size());
  // There must be more points than free parameters, or nothing is left to judge the fit by: five
  // free parameters need six points. With none free this still demands one point, so front() below
  // is valid.
  if (r.points <= static_cast<int>(free.size()))
    return failed(r, std::to_string(r.points) + " measured values for " + std::to_string(free.size()) +
                         " free parameters");
  if (std::all_of(pts.measured.begin(), pts.measured.end(), [&](double m) { return m == pts.measured.front(); }))
    return failed(r, "the measured scan is flat (every value " + number(pts.measured.front()) +
                         " counts/s): nothing to fit to");
  mean /= double(r.points);
  const double floor = std::max(kWeightFloor * mean, 1e-300);
  // Counting statistics: the variance is taken as the measured value, but no less than a
  // thousandth of the mean. With a mean of 2000 the floor is 2, so a zero count weighs 0.71
  // instead of infinity, and a value of 10000 weighs 0.01.
  for (double m : pts.measured) pts.weight.push_back(1 / std::sqrt(std::max(m, floor)));

  // Starting values.
  DynamicalOptions dyn = o.dynamical;
  // The fit's own stop flag also ends a model run in progress and takes precedence over a stop
  // function in the dynamical options; StopCallback acts only between iterations.
  dyn.stop = o.stop ? std::function<bool()>([s = o.stop] { return s->load(); }) : dyn.stop;
  // The starting thickness comes from the fit's options, then the dynamical options, then the
  // deck. If none has one, it is 10 micrometres when free and 0, semi-infinite, when held.
  std::optional<double> given_thickness = o.thickness ? o.thickness : dyn.thickness_um;
  try {
    if (!given_thickness) given_thickness = deck_model_words(model).thickness_um;
  } catch (const Error& e) {
    return failed(r, e.what());
  }
  // From here on Curves alone sets the thickness. A value left in these options would be used
  // whenever at(0) asks for a semi-infinite crystal.
  dyn.thickness_um.reset();
  std::array<double, kCount> start{};
  start[kThickness] = given_thickness ? *given_thickness : is_free(kThickness) ? kStartThicknessUm : 0.0;
  start[kDivergence] = o.divergence.value_or(0.0);
  Curves curves(model, dyn);
  // The start's psi0 (when not given) and the chi-squared of the best straight line there, for
  // a plate of thickness t; infinite when the scan cannot be run.
  const auto try_start = [&](double t, double& psi0) -> double {
    const std::vector<double>* r0 = curves.at(t);
    if (r0 == nullptr) return INFINITY;
    const double step = grid_step(curves.psi());
    double best = INFINITY;
    // Without a given psi0, 101 shifts are tried, from -50 to 50 steps; on a step of 0.02 degrees
    // that covers one degree each way. They all reuse the one curve r0, so the search costs a
    // single model run. It also sets the value of a psi0 that is held but not given.
    for (int s = o.psi0 ? 0 : -kShiftSearchSteps; s <= (o.psi0 ? 0 : kShiftSearchSteps); ++s) {
      const double shift = o.psi0 ? *o.psi0 : s * step;
      // Scale 1 and background 0 give the bare shape; line_fit then finds the best pair directly,
      // so neither needs a search.
      const std::vector<double> y = dynamical_fit_curve(curves.psi(), *r0, shift, 1, 0, start[kDivergence], pts.psi);
      const std::array<double, 2> line = line_fit(y, pts);
      std::vector<double> fitted(y.size());
      for (std::size_t i = 0; i < y.size(); ++i) fitted[i] = line[0] * y[i] + line[1];
      const double c = weighted_chi2(fitted, pts);
      // The strict comparison keeps the first of equal shifts and never accepts a NaN.
      if (c < best) {
        best = c;
        psi0 = shift;
      }
    }
    return best;
  };
  double best = try_start(start[kThickness], start[kPsi0]);
  // If the very first run fails, the grid is not tried and the run's own message is returned.
  if (!std::isfinite(best) && curves.runs() == 0) return failed(r, curves.message());
  if (is_free(kThickness)) {
    // The reflectivity of a plate oscillates with its thickness: the fit starts from the best of
    // a grid about the start, so that it does not end in the nearest of its many minima.
    const double centre = start[kThickness];
    // The grid is even in the logarithm: from a start of 10 it runs from 2.5 to 40, with
    // neighbours a factor 4^(1/12), about 1.12, apart. g = 0 gives the start again, normally
    // served from the cache.
    for (int g = -kThicknessGridSteps; g <= kThicknessGridSteps; ++g) {
      const double t = std::clamp(centre * std::pow(kThicknessGridSpan, double(g) / kThicknessGridSteps),
                                  kSmallestThicknessUm, kLargestThicknessUm);
      // Each trial has its own psi0, copied to the start only with a thickness that wins, because
      // the two belong together.
      double psi0 = 0;
      const double c = try_start(t, psi0);
      if (c < best) {
        best = c;
        start[kThickness] = t;
        start[kPsi0] = psi0;
      }
    }
  }
  if (!std::isfinite(best)) return failed(r, curves.message());
  {
    const std::vector<double> y =
        dynamical_fit_curve(curves.psi(), *curves.at(start[kThickness]), start[kPsi0], 1, 0, start[kDivergence], pts.psi);
    const std::array<double, 2> line = line_fit(y, pts);
    // Given values win over the line's. For a parameter that is not free, the value set here is
    // final.
    start[kScale] = o.scale.value_or(line[0]);
    start[kBackground] = o.background.value_or(line[1]);
  }

  const int n = static_cast<int>(free.size());
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) x[static_cast<std::size_t>(j)] = start[static_cast<std::size_t>(free[static_cast<std::size_t>(j)])];
  std::array<double, kCount> p = start;
  r.iterations = 0;
  // Two rounds: the weights of the second from the curve of the first (Pearson's chi-squared,
  // without the bias of weights from the noisy values themselves).
  for (int round = 0; round < 2 && n > 0; ++round) {
    if (round == 1) {
      std::vector<double> y;
      if (!curve_at(curves, p, pts.psi, y)) return failed(r, curves.message());
      // The same floor as before keeps the weight finite where the fitted curve is near or below
      // zero.
      for (std::size_t i = 0; i < y.size(); ++i) pts.weight[i] = 1 / std::sqrt(std::max(y[i], floor));
    }
    // Ownership passes on: the cost function takes the functor and the problem takes the cost
    // function, so nothing is deleted here.
    auto* functor = new Residuals{&curves, &pts, start, free};
    ceres::NumericDiffOptions nd;
    // Each derivative is taken from two evaluations, about 0.1 percent to either side. For a
    // thickness of 10 that means model runs near 9.99 and 10.01; the other derivatives reuse the
    // cached curve.
    nd.relative_step_size = 1e-3;
    auto* cost = new ceres::DynamicNumericDiffCostFunction<Residuals, ceres::CENTRAL>(functor, ceres::TAKE_OWNERSHIP, nd);
    // The dynamic cost function learns its sizes at run time, and both must be set before the
    // block is added to the problem.
    cost->AddParameterBlock(n);
    cost->SetNumResiduals(r.points);
    ceres::Problem problem;
    problem.AddResidualBlock(cost, nullptr, x.data());
    // The bounds repeat the limits options_problem sets for the starting values; psi0, scale and
    // background are left unbounded.
    for (int j = 0; j < n; ++j) {
      const int i = free[static_cast<std::size_t>(j)];
      if (i == kThickness) {
        problem.SetParameterLowerBound(x.data(), j, kSmallestThicknessUm);
        problem.SetParameterUpperBound(x.data(), j, kLargestThicknessUm);
      }
      if (i == kDivergence) {
        problem.SetParameterLowerBound(x.data(), j, 0.0);
        problem.SetParameterUpperBound(x.data(), j, kLargestDivergenceDeg);
      }
    }
    ceres::Solver::Options so;
    so.minimizer_type = ceres::TRUST_REGION;
    so.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    so.linear_solver_type = ceres::DENSE_QR;
    so.max_num_iterations = o.max_iterations;
    so.logging_type = ceres::SILENT;
    // Curves changes its cache without a lock, so the evaluations must stay on one thread.
    so.num_threads = 1;
    StopCallback stop(o.stop);
    so.callbacks.push_back(&stop);
    ceres::Solver::Summary summary;
    ceres::Solve(so, &problem, &summary);
    // Ceres lists the starting evaluation as an entry too, so it is included in the sum over both
    // rounds.
    r.iterations += static_cast<int>(summary.iterations.size());
    // The flag is tested before the solution is used, since a stopped solve can otherwise look
    // like one that failed or ended early.
    if (o.stop && o.stop->load()) return failed(r, "stopped");
    for (int j = 0; j < n; ++j) p[static_cast<std::size_t>(free[static_cast<std::size_t>(j)])] = x[static_cast<std::size_t>(j)];

    // Uncertainties from the Jacobian at the solution, scaled by the reduced chi-squared.
    ceres::CRSMatrix crs;
    double cost_value = 0;
    // Evaluated at x, which now holds the solution. The second round overwrites the uncertainties
    // of the first, so the reported ones belong to the final weights.
    if (problem.Evaluate(ceres::Problem::EvaluateOptions(), &cost_value, nullptr, nullptr, &crs)) {
      Eigen::MatrixXd J = Eigen::MatrixXd::Zero(crs.num_rows, crs.num_cols);
      for (int row = 0; row < crs.num_rows; ++row)
        for (int k = crs.rows[static_cast<std::size_t>(row)]; k < crs.rows[static_cast<std::size_t>(row) + 1]; ++k)
          J(row, crs.cols[static_cast<std::size_t>(k)]) = crs.values[static_cast<std::size_t>(k)];
      // The columns scaled to unit length first: the parameters differ in size by many decades.
      Eigen::VectorXd norms = J.colwise().norm().transpose();
      for (int j = 0; j < n; ++j)
        if (norms(j) > 0) J.col(j) /= norms(j);
      const Eigen::MatrixXd JtJ = J.transpose() * J;
      Eigen::FullPivLU<Eigen::MatrixXd> lu(JtJ);
      // Ceres defines its cost as half the sum of squares.
      const double chi2 = 2 * cost_value;
      // Scaling by the reduced chi-squared widens the uncertainties when the model misses by more
      // than the assumed sigma: 194 over 100 points and 3 free parameters gives 2, so they grow by
      // a factor of 1.41.
      const double reduced = r.points > n ? chi2 / double(r.points - n) : chi2;
      r.parameters.resize(kCount);
      // A column of zeros means a parameter that does not move the curve, and a singular matrix
      // means parameters that cannot be told apart. Either way, all free parameters are marked as
      // not determined.
      if (lu.isInvertible() && (norms.array() > 0).all()) {
        Eigen::MatrixXd cov = lu.inverse() * reduced;
        // Undoes the column scaling, which returns the covariance to the parameters' own units.
        for (int a = 0; a < n; ++a)
          for (int b = 0; b < n; ++b) cov(a, b) /= norms(a) * norms(b);
        for (int j = 0; j < n; ++j) {
          const double v = cov(j, j);
          r.parameters[static_cast<std::size_t>(free[static_cast<std::size_t>(j)])].uncertainty =
              v > 0 && std::isfinite(v) ? std::sqrt(v) : 0.0;
          r.parameters[static_cast<std::size_t>(free[static_cast<std::size_t>(j)])].determined = v > 0 && std::isfinite(v);
        }
      } else {
        for (int j = 0; j < n; ++j) r.parameters[static_cast<std::size_t>(free[static_cast<std::size_t>(j)])].determined = false;
      }
    }
    if (!summary.IsSolutionUsable()) r.message = "the minimiser found no usable solution: " + summary.message;
  }
  // Needed when nothing was free or the Jacobian could not be evaluated; otherwise the size is
  // already right and the uncertainties set above are kept.
  r.parameters.resize(kCount);
  for (int i = 0; i < kCount; ++i) {
    FitParameter& q = r.parameters[static_cast<std::size_t>(i)];
    q.name = kInfo[i].name;
    q.unit = kInfo[i].unit;
    q.start = start[static_cast<std::size_t>(i)];
    q.value = p[static_cast<std::size_t>(i)];
    q.free = is_free(i);
    if (!q.free) q.uncertainty = 0;
  }
  std::vector<double> y;
  if (!curve_at(curves, p, pts.psi, y)) return failed(r, curves.message());
  r.psi = pts.psi;
  r.measured = pts.measured;
  r.fitted = y;
  // Uses the weights now in pts: those of the second round after a fit, or those from the measured
  // values when nothing was free.
  r.chi2 = weighted_chi2(y, pts);
  r.reduced_chi2 = r.points > n ? r.chi2 / double(r.points - n) : r.chi2;
  r.model_runs = curves.runs();
  // A message left by the minimiser marks the fit as failed, but the parameters and curve are
  // still returned for inspection.
  r.ok = r.message.empty() && std::isfinite(r.chi2);
  if (!std::isfinite(r.chi2) && r.message.empty()) r.message = "chi-squared is not finite";
  // Written last, because the text includes the outcome, the message and the number of runs.
  r.report = report_text(r);
  return r;
}

}  // namespace korva::api
