// Weighted least-squares fit of the calculated psi scan to the measured scan (Ceres,
// Levenberg-Marquardt with bounds, numeric derivatives).
#include "api/fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <sstream>

#include <ceres/ceres.h>
#include <Eigen/Dense>

#include "api/simulation.h"
#include "textio/atomic_file.h"

namespace korva::api {

namespace {

// The parameters the fitted curve itself takes, and the first beam parameter with a starting
// value of its own (see kEtaStart).
constexpr int kPsi0 = fit_parameter_index("psi0"), kScale = fit_parameter_index("scale"),
              kBackground = fit_parameter_index("background"), kEta = fit_parameter_index("eta");
static_assert(kPsi0 >= 0 && kScale >= 0 && kBackground >= 0 && kEta >= 0);
constexpr int kCount = kFitParameterCount;
constexpr const FitParameterInfo (&kInfo)[kCount] = kFitParameterTable;

// Smallest value of a parameter bounded > 0 relative to its start (a hard bound of 0 would let
// the minimiser try a run with a zero width).
constexpr double kPositiveFloor = 1e-6;
// Eigenvalues of the scaled normal matrix below this share of the largest: a direction the
// data do not determine.
constexpr double kSingular = 1e-10;
// How far the starting psi offset is looked for, degrees.
constexpr double kShiftSearch = 0.2;
// Rounds of reweighting at most, and the change of a value (in its own uncertainty) below
// which the rounds end.
constexpr int kMaxRounds = 8;
constexpr double kSettled = 1e-3;
// The smallest variance of a step, as a share of the mean measured value: a curve near 0
// would give the step an unbounded weight.
constexpr double kVarianceFloor = 1e-3;
// The starting mosaic spread (degrees) of a free eta when the deck's is 0.
constexpr double kEtaStart = 0.001;

// The accepted range of each number of the options (table apart from the checks).
struct Limit {
  const char* what;
  double lo, hi;
  const char* unit;
};
constexpr Limit kCountingTimeLimit{"the counting time", 1e-3, 1e6, " s per step"};
constexpr Limit kRangeLimit{"the psi range", -3600, 3600, " deg"};
constexpr Limit kIterationsLimit{"the number of iterations", 1, 100000, ""};
constexpr Limit kThreadsLimit{"the number of threads", 0, 4096, ""};
int index_of(const std::string& name) { return fit_parameter_index(name); }

// The deck's beam with the beam parameters' values of p.
Model::Beam beam_of(const Model::Beam& deck, const std::array<double, kCount>& p) {
  Model::Beam b = deck;
  for (int i = 0; i < kCount; ++i)
    if (kInfo[i].beam != nullptr) b.*kInfo[i].beam = p[i];
  return b;
}

// The calculated scan of one beam, on the run's psi grid.
struct CalculatedScan {
  double psi_first = 0, step = 1;  // degrees
  std::vector<double> values;      // counts per second
  // Linear interpolation, the end values held beyond the scan.
  double at(double psi) const {
    const double t = (psi - psi_first) / step;
    if (t <= 0) return values.front();
    const auto last = static_cast<double>(values.size() - 1);
    if (t >= last) return values.back();
    const auto i = static_cast<std::size_t>(t);
    const double f = t - static_cast<double>(i);
    return values[i] + f * (values[i + 1] - values[i]);
  }
};

// Runs of the model for the beams tried, kept for the derivatives' trials that come back to a
// beam already run.
class Runs {
public:
  Runs(const Model& model, SimulateOptions options) : model_(model), options_(std::move(options)) {}
  // The calculated scan of a beam; nullptr when the run fails (message() says why).
  const CalculatedScan* scan(const Model::Beam& b) {
    if (auto it = cache_.find(key_of(b)); it != cache_.end()) return &it->second;
    if (cache_.size() > 64) cache_.clear();
    Simulation s;
    try {
      ++runs_;
      s = simulate(model_.with_beam(b), options_);
    } catch (const Error& e) {
      message_ = e.what();
      return nullptr;
    }
    return keep(b, s);
  }
  // Keeps the calculated scan of a run already made; nullptr when it has none.
  const CalculatedScan* keep(const Model::Beam& b, const Simulation& s) {
    if (s.status != Status::Finished || s.calculated.size() < 2) {
      message_ = s.message.empty() ? "the run gave no calculated scan" : s.message;
      return nullptr;
    }
    CalculatedScan c;
    c.psi_first = s.psi.front();
    // The psi values are single precision: the step from the ends, not from two neighbours.
    c.step = (s.psi.back() - s.psi.front()) / static_cast<double>(s.psi.size() - 1);
    c.values = s.calculated;
    return &cache_.insert_or_assign(key_of(b), std::move(c)).first->second;
  }
  const std::string& message() const { return message_; }
  int runs() const { return runs_; }  // runs made here (not those kept)
private:
  // Beam values as the deck holds them (single precision).
  static std::array<float, 5> key_of(const Model::Beam& b) {
    return {static_cast<float>(b.eta), static_cast<float>(b.block_radius), static_cast<float>(b.diverp),
            static_cast<float>(b.divers), static_cast<float>(b.crystal_radius)};
  }
  Model model_;
  SimulateOptions options_;
  std::map<std::array<float, 5>, CalculatedScan> cache_;
  std::string message_;
  int runs_ = 0;
};

struct Points {
  std::vector<double> psi, measured, sigma;  // degrees, counts per second
  std::vector<double> exposure;  // counts behind one unit of the value (seconds); 1 while estimated
  double subtracted = 0;         // background the reader took off every value, counts per second
};

double fitted_value(const CalculatedScan& c, const std::array<double, kCount>& p, double psi) {
  return p[kScale] * c.at(psi - p[kPsi0]) + p[kBackground];
}

// The residuals of all points for the free parameters x (the rest held).
struct Residuals {
  Runs* runs;
  const Points* points;
  std::array<double, kCount> held;
  std::vector<int> free;
  Model::Beam deck_beam;
  int* evaluations;
  std::array<double, kCount> full(const double* x) const {
    std::array<double, kCount> p = held;
    for (std::size_t j = 0; j < free.size(); ++j) p[free[j]] = x[j];
    return p;
  }
  bool operator()(double const* const* x, double* r) const {
    ++*evaluations;
    const std::array<double, kCount> p = full(x[0]);
    for (std::size_t j = 0; j < free.size(); ++j)
      if (kInfo[free[j]].bound == LowerBound::AboveZero && !(x[0][j] > 0)) return false;
    const CalculatedScan* c = runs->scan(beam_of(deck_beam, p));
    if (c == nullptr) return false;
    for (std::size_t i = 0; i < points->psi.size(); ++i)
      r[i] = (points->measured[i] - fitted_value(*c, p, points->psi[i])) / points->sigma[i];
    return true;
  }
};

constexpr const char* kStoppedText = "the fit was stopped";

bool stopped(const FitOptions& o) { return o.stop != nullptr && o.stop->load(); }

// Ends the minimiser after the iteration under way when the stop flag is set (the runs of
// that iteration end early at the flag and fail their evaluations).
class StopCallback : public ceres::IterationCallback {
public:
  explicit StopCallback(const std::atomic<bool>* stop) : stop_(stop) {}
  ceres::CallbackReturnType operator()(const ceres::IterationSummary&) override {
    return stop_ != nullptr && stop_->load() ? ceres::SOLVER_ABORT : ceres::SOLVER_CONTINUE;
  }
private:
  const std::atomic<bool>* stop_;
};

FitResult failed(FitResult r, FitStatus status, std::string message) {
  r.status = status;
  r.message = std::move(message);
  return r;
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Scale and background of the straight-line fit of measured against calculated (weighted).
std::array<double, 2> line_fit(const CalculatedScan& c, const Points& pts, double psi0) {
  double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < pts.psi.size(); ++i) {
    const double w = 1 / (pts.sigma[i] * pts.sigma[i]);
    const double x = c.at(pts.psi[i] - psi0), y = pts.measured[i];
    sw += w, sx += w * x, sy += w * y, sxx += w * x * x, sxy += w * x * y;
  }
  const double det = sw * sxx - sx * sx;
  if (!(std::abs(det) > 0)) return {sx > 0 ? sy / sx : 1, 0};
  const double scale = (sw * sxy - sx * sy) / det;
  const double background = (sy - scale * sx) / sw;
  return {scale, background};
}

double weighted_squares(const CalculatedScan& c, const Points& pts, double psi0, const std::array<double, 2>& line) {
  double sum = 0;
  for (std::size_t i = 0; i < pts.psi.size(); ++i) {
    const double d = (pts.measured[i] - line[0] * c.at(pts.psi[i] - psi0) - line[1]) / pts.sigma[i];
    sum += d * d;
  }
  return sum;
}

// The psi offset (degrees, a whole number of steps within kShiftSearch) whose straight-line
// fit leaves the smallest weighted sum of squares: the starting psi0.
double best_shift(const CalculatedScan& c, const Points& pts) {
  const double width = static_cast<double>(c.values.size() - 1) * c.step;
  const int steps = static_cast<int>(std::min(kShiftSearch, width / 4) / c.step);
  double best = 0, least = std::numeric_limits<double>::infinity();
  for (int k = -steps; k <= steps; ++k) {
    const double psi0 = k * c.step;
    const std::array<double, 2> line = line_fit(c, pts, psi0);
    if (!(line[0] > 0)) continue;
    const double sum = weighted_squares(c, pts, psi0, line);
    if (sum < least) least = sum, best = psi0;
  }
  return best;
}

// Which free parameters the data cannot determine: those with a share in a null direction of
// the column-scaled normal matrix (or without any effect on the residuals).
std::vector<bool> undetermined(const Eigen::MatrixXd& J) {
  const auto n = J.cols();
  std::vector<bool> out(static_cast<std::size_t>(n), false);
  Eigen::VectorXd norm = J.colwise().norm();
  Eigen::MatrixXd Js = J;
  for (Eigen::Index j = 0; j < n; ++j) {
    if (!(norm[j] > 0)) {
      out[static_cast<std::size_t>(j)] = true;
      Js.col(j).setZero();
    } else {
      Js.col(j) /= norm[j];
    }
  }
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(Js.transpose() * Js);
  const double largest = eig.eigenvalues().maxCoeff();
  for (Eigen::Index k = 0; k < n; ++k) {
    if (eig.eigenvalues()[k] > kSingular * largest) continue;
    for (Eigen::Index j = 0; j < n; ++j)
      if (std::abs(eig.eigenvectors()(j, k)) > 0.1) out[static_cast<std::size_t>(j)] = true;
  }
  return out;
}

Eigen::MatrixXd dense_jacobian(ceres::Problem& problem) {
  ceres::CRSMatrix crs;
  double cost = 0;
  problem.Evaluate(ceres::Problem::EvaluateOptions(), &cost, nullptr, nullptr, &crs);
  Eigen::MatrixXd J = Eigen::MatrixXd::Zero(crs.num_rows, crs.num_cols);
  for (int row = 0; row < crs.num_rows; ++row)
    for (int k = crs.rows[static_cast<std::size_t>(row)]; k < crs.rows[static_cast<std::size_t>(row) + 1]; ++k)
      J(row, crs.cols[static_cast<std::size_t>(k)]) = crs.values[static_cast<std::size_t>(k)];
  return J;
}

// Covariance of the free parameters, (J^T J)^-1 of the determined ones (the undetermined get
// none), solved on the column-scaled matrix: the parameters' units (um against deg) would
// otherwise spoil its condition. Computed here rather than by the minimiser's library, which
// writes its doubts about a matrix to standard error.
Eigen::MatrixXd covariance(int n, const std::vector<bool>& lost, const Eigen::MatrixXd& J) {
  Eigen::MatrixXd C = Eigen::MatrixXd::Zero(n, n);
  std::vector<Eigen::Index> kept;
  for (int j = 0; j < n; ++j)
    if (!lost[static_cast<std::size_t>(j)]) kept.push_back(j);
  if (kept.empty()) return C;
  const auto m = static_cast<Eigen::Index>(kept.size());
  Eigen::MatrixXd Jk(J.rows(), m);
  Eigen::VectorXd norm(m);
  for (Eigen::Index a = 0; a < m; ++a) {
    norm[a] = J.col(kept[static_cast<std::size_t>(a)]).norm();
    Jk.col(a) = J.col(kept[static_cast<std::size_t>(a)]) / norm[a];
  }
  const Eigen::MatrixXd Ck = (Jk.transpose() * Jk).ldlt().solve(Eigen::MatrixXd::Identity(m, m));
  for (Eigen::Index a = 0; a < m; ++a)
    for (Eigen::Index b = 0; b < m; ++b)
      C(kept[static_cast<std::size_t>(a)], kept[static_cast<std::size_t>(b)]) = Ck(a, b) / (norm[a] * norm[b]);
  return C;
}

// "<what> must be from lo to hi<unit>, not v", or "" when v is within.
std::string outside(const Limit& l, double v) {
  if (v >= l.lo && v <= l.hi) return {};
  return std::string(l.what) + " must be from " + number(l.lo) + " to " + number(l.hi) + l.unit + ", not " + number(v);
}

// The variance of each step's value for the curve y (counts per second squared).
// A step's counts hold the background the reader took off (Points::subtracted) too.
void weigh(Points& pts, const std::vector<double>& y, double floor) {
  pts.sigma.resize(pts.psi.size());
  for (std::size_t i = 0; i < pts.psi.size(); ++i)
    pts.sigma[i] = std::sqrt(std::max(y[i] + pts.subtracted, floor) / pts.exposure[i]);
}

std::vector<double> curve(const CalculatedScan& c, const std::array<double, kCount>& p, const Points& pts) {
  std::vector<double> y(pts.psi.size());
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = fitted_value(c, p, pts.psi[i]);
  return y;
}

// The counting time whose weights make the reduced chi-squared 1: (points - free) / sum of
// (value - y)^2 / y (seconds); not finite when the curve goes through every value.
double estimated_time(const Points& pts, const std::vector<double>& y, double floor, int free) {
  double sum = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double d = pts.measured[i] - y[i];
    sum += d * d / std::max(y[i] + pts.subtracted, floor);
  }
  return static_cast<double>(static_cast<int>(pts.psi.size()) - free) / sum;
}

std::string reflection_text(const std::array<int, 3>& h) {
  return std::to_string(h[0]) + " " + std::to_string(h[1]) + " " + std::to_string(h[2]);
}

// Why a run that named a measured scan has none: the file's scan is of another reflection, or
// none of its steps falls into the psi range.
std::string no_scan_message(const Model& model, const Simulation& s, const FitOptions& o) {
  std::string file = o.measured.empty() ? s.measured_scan : o.measured;
  while (!file.empty() && file.back() == ' ') file.pop_back();
  if (file.empty() || file.rfind("undefined", 0) == 0) return "the deck has no measured scan to fit to";
  const std::string primary = reflection_text(model.primary());
  if (s.measured_reflection)
    return "the measured scan " + file + " is a scan of the reflection " + reflection_text(*s.measured_reflection) +
           ", not of the deck's primary reflection " + primary + ": fit it with a deck of that reflection";
  std::string range;
  if (!s.psi.empty()) range = " within psi " + number(s.psi.front()) + " to " + number(s.psi.back()) + " deg";
  return "the measured scan " + file + " has no step of the deck's primary reflection " + primary + range +
         ": check the file, the primary's indices and the psi range of the deck";
}

// What of a result is not finite ("chi2", "the value of scale", ...), or "" when all is.
std::string not_finite(const FitResult& r) {
  if (!std::isfinite(r.chi2) || !std::isfinite(r.reduced_chi2)) return "a chi-squared";
  if (!std::isfinite(r.counting_time)) return "a counting time";
  for (const FitParameter& p : r.parameters) {
    if (!std::isfinite(p.value)) return "a value of " + p.name;
    if (!std::isfinite(p.uncertainty)) return "an uncertainty of " + p.name;
  }
  for (double c : r.correlation)
    if (!std::isfinite(c)) return "a correlation";
  return {};
}

std::string names(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& n : v) s += (s.empty() ? "" : ", ") + n;
  return s;
}

}  // namespace

const FitParameter* FitResult::parameter(const std::string& name) const {
  for (const FitParameter& p : parameters)
    if (p.name == name) return &p;
  return nullptr;
}

const char* fit_status_name(FitStatus s) {
  switch (s) {
    case FitStatus::Ok: return "ok";
    case FitStatus::NoMeasuredScan: return "no measured scan";
    case FitStatus::FlatScan: return "flat measured scan";
    case FitStatus::RunFailed: return "run failed";
    case FitStatus::BadOptions: return "bad options";
    case FitStatus::AtBound: return "parameter at its bound";
    case FitStatus::Undetermined: return "parameter undetermined";
    case FitStatus::NotConverged: return "not converged";
    case FitStatus::Stopped: return "stopped";
    case FitStatus::NotFinite: return "not finite";
  }
  return "?";
}

std::string fit_options_problem(const FitOptions& o, std::string* option) {
  auto bad = [option](const char* name, std::string message) {
    if (option != nullptr) *option = name;
    return message;
  };
  std::vector<int> free;
  for (const std::string& name : o.free) {
    const int i = index_of(name);
    if (i < 0)
      return bad("free", "unknown parameter '" + name + "': the parameters are " + fit_parameter_names());
    if (std::find(free.begin(), free.end(), i) != free.end())
      return bad("free", "parameter '" + name + "' given twice");
    free.push_back(i);
  }
  if (free.empty()) return bad("free", "no free parameter: name one or more of " + fit_parameter_names());
  if (o.counting_time)
    if (std::string m = outside(kCountingTimeLimit, *o.counting_time); !m.empty()) return bad("counting_time", m);
  if (o.range) {
    for (double v : *o.range)
      if (std::string m = outside(kRangeLimit, v); !m.empty()) return bad("range", m);
    if (!((*o.range)[0] < (*o.range)[1]))
      return bad("range", "the psi range must end after it starts (from " + number((*o.range)[0]) + " to " +
                              number((*o.range)[1]) + ")");
  }
  if (std::string m = outside(kIterationsLimit, o.max_iterations); !m.empty()) return bad("max_iterations", m);
  if (std::string m = outside(kThreadsLimit, o.threads); !m.empty()) return bad("threads", m);
  for (const auto& [name, value] : o.start) {
    const int i = index_of(name);
    if (i < 0) return bad("start", "'" + name + "' is not a parameter; expected " + fit_parameter_names(" or "));
    const std::string what = "the starting value of " + name;
    const std::string unit = *kInfo[i].unit == '\0' ? "" : std::string(" ") + kInfo[i].unit;
    const Limit limit{what.c_str(), kInfo[i].start_min, kInfo[i].start_max, unit.c_str()};
    if (std::string m = outside(limit, value); !m.empty()) return bad(kInfo[i].name, m);
  }
  return {};
}

FitResult fit(const Model& model, const FitOptions& o) {
  FitResult r;
  if (std::string m = fit_options_problem(o, &r.bad_option); !m.empty())
    return failed(r, FitStatus::BadOptions, m);
  std::vector<int> free;
  for (const std::string& name : o.free) free.push_back(index_of(name));
  if (!model.ok()) return failed(r, FitStatus::RunFailed, model.problem());

  SimulateOptions so;
  so.threads = o.threads;
  so.stop = o.stop;
  so.progress = o.progress;
  so.keep_report = false;
  so.measured = o.measured;
  Simulation first;
  so.keep_report = true;  // the first run's message comes from its report
  try {
    first = simulate(model, so);
    so.keep_report = false;
    r.deck = model.path();
    r.measured_file = first.measured_file;
    r.model_runs = 1;
  } catch (const Error& e) {
    return failed(r, FitStatus::RunFailed, e.what());
  }
  if (stopped(o)) return failed(r, FitStatus::Stopped, kStoppedText);
  if (first.status != Status::Finished)
    return failed(r, FitStatus::RunFailed, first.message.empty() ? "the run ended with an error" : first.message);
  if (!first.has_measured) return failed(r, FitStatus::NoMeasuredScan, no_scan_message(model, first, o));

  // The counting time: given, from the file, or (exposure 1 until the end) estimated.
  bool from_file = !o.counting_time && first.measured_exposure.size() == first.psi.size();
  Points pts;
  for (std::size_t i = 0; i < first.psi.size(); ++i) {
    const double psi = first.psi[i], m = first.measured[i];
    if (std::isnan(m)) continue;
    if (o.range && (psi < (*o.range)[0] || psi > (*o.range)[1])) continue;
    pts.psi.push_back(psi);
    pts.measured.push_back(m);
    const double e = o.counting_time ? *o.counting_time : from_file ? first.measured_exposure[i] : 1.0;
    if (!(e > 0) || !std::isfinite(e)) from_file = false;
    pts.exposure.push_back(e);
  }
  if (!o.counting_time && !from_file) std::fill(pts.exposure.begin(), pts.exposure.end(), 1.0);
  r.counting_source = o.counting_time ? CountingTime::Given : from_file ? CountingTime::File : CountingTime::Estimated;
  r.points = static_cast<int>(pts.psi.size());
  if (pts.psi.empty())
    return failed(r, FitStatus::NoMeasuredScan, "no measured value within the psi range");
  if (std::all_of(pts.measured.begin(), pts.measured.end(), [&](double m) { return m == pts.measured.front(); }))
    return failed(r, FitStatus::FlatScan, "the measured scan is flat (every value " + number(pts.measured.front()) +
                                              " counts/s): nothing to fit to");
  if (r.points <= static_cast<int>(free.size()))
    return failed(r, FitStatus::NoMeasuredScan, std::to_string(r.points) + " measured values for " +
                                                    std::to_string(free.size()) + " free parameters");
  pts.subtracted = std::isfinite(first.measured_background_subtracted)
                       ? std::max(first.measured_background_subtracted, 0.0) : 0.0;
  double mean = 0;
  for (double m : pts.measured) mean += std::abs(m);
  mean /= static_cast<double>(r.points);
  mean += pts.subtracted;
  const double floor = std::max(kVarianceFloor * mean, 1e-300);
  // The first round weighs every step alike (the curve is not known yet).
  weigh(pts, std::vector<double>(pts.psi.size(), mean - pts.subtracted), floor);

  // Starting values.
  const Model::Beam deck_beam = model.beam();
  const auto given = [&o](int i) -> std::optional<double> {
    const auto it = o.start.find(kInfo[i].name);
    return it == o.start.end() ? std::nullopt : std::optional<double>(it->second);
  };
  std::array<double, kCount> start{};
  for (int i = 0; i < kCount; ++i)
    if (kInfo[i].beam != nullptr) start[i] = given(i).value_or(deck_beam.*kInfo[i].beam);
  std::string start_note;
  const auto is_free = [&free](int i) { return std::find(free.begin(), free.end(), i) != free.end(); };
  if (is_free(kEta) && !given(kEta) && !(start[kEta] > 0)) {
    // A deck without mosaic spread: the fit starts from a small one.
    start[kEta] = kEtaStart;
    start_note = "eta starts from " + number(kEtaStart) + " deg (the deck's is 0)";
  }
  for (int i = 0; i < kCount; ++i)
    if (kInfo[i].beam != nullptr && is_free(i) && !(start[i] > 0))
      return failed(r, FitStatus::BadOptions, std::string("the starting value of ") + kInfo[i].name +
                                                  " must be positive, not " + number(start[i]) +
                                                  " (the deck's): give a starting value");
  Runs runs(model, so);
  runs.keep(deck_beam, first);
  const CalculatedScan* c0 = runs.scan(beam_of(deck_beam, start));
  if (stopped(o)) return failed(r, FitStatus::Stopped, kStoppedText);
  if (c0 == nullptr) return failed(r, FitStatus::RunFailed, runs.message());
  start[kPsi0] = given(kPsi0) ? *given(kPsi0) : best_shift(*c0, pts);
  const std::array<double, 2> line = line_fit(*c0, pts, start[kPsi0]);
  start[kScale] = given(kScale).value_or(line[0] > 0 ? line[0] : 1.0);
  start[kBackground] = given(kBackground).value_or(std::max(line[1], 0.0));

  const int n = static_cast<int>(free.size());
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) x[static_cast<std::size_t>(j)] = start[free[static_cast<std::size_t>(j)]];

  auto* functor = new Residuals{&runs, &pts, start, free, deck_beam, &r.evaluations};
  ceres::NumericDiffOptions nd;
  nd.relative_step_size = 1e-3;  // above the float rounding of the deck's beam values
  auto* cost = new ceres::DynamicNumericDiffCostFunction<Residuals, ceres::CENTRAL>(functor, ceres::TAKE_OWNERSHIP, nd);
  cost->AddParameterBlock(n);
  cost->SetNumResiduals(r.points);
  ceres::Problem problem;
  problem.AddResidualBlock(cost, nullptr, x.data());
  std::vector<double> lower(static_cast<std::size_t>(n), -1e300);
  for (int j = 0; j < n; ++j) {
    const int i = free[static_cast<std::size_t>(j)];
    if (kInfo[i].bound == LowerBound::None) continue;
    lower[static_cast<std::size_t>(j)] = kInfo[i].bound == LowerBound::AboveZero ? kPositiveFloor * std::abs(start[i]) : 0.0;
    problem.SetParameterLowerBound(x.data(), j, lower[static_cast<std::size_t>(j)]);
  }

  ceres::Solver::Options so2;
  so2.minimizer_type = ceres::TRUST_REGION;
  so2.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
  so2.linear_solver_type = ceres::DENSE_QR;
  so2.max_num_iterations = o.max_iterations;
  so2.num_threads = 1;
  so2.logging_type = ceres::SILENT;  // what the minimiser says is in the result, never on a stream
  so2.minimizer_progress_to_stdout = false;
  StopCallback stop_callback(o.stop);
  so2.callbacks.push_back(&stop_callback);
  const auto params_of = [&](const std::vector<double>& xs) {
    std::array<double, kCount> p = start;
    for (int j = 0; j < n; ++j) p[free[static_cast<std::size_t>(j)]] = xs[static_cast<std::size_t>(j)];
    return p;
  };
  // Rounds: minimise with the weights of the curve before, weigh with the new curve, until the
  // values move by less than kSettled of their uncertainties (from the round's Jacobian).
  ceres::Solver::Summary summary;
  const CalculatedScan* cb = nullptr;
  std::vector<double> y;
  double time = o.counting_time.value_or(1.0);
  for (int round = 0; round < kMaxRounds; ++round) {
    const std::vector<double> before = x;
    ceres::Solve(so2, &problem, &summary);
    ++r.rounds;
    if (stopped(o)) return failed(r, FitStatus::Stopped, kStoppedText);
    r.iterations += std::max(0, static_cast<int>(summary.iterations.size()) - 1);
    r.jacobian_evaluations += summary.num_jacobian_evaluations;
    r.termination = summary.message;
    if (summary.termination_type == ceres::FAILURE || !summary.IsSolutionUsable())
      return failed(r, FitStatus::RunFailed,
                    "the fit failed: " + (runs.message().empty() ? std::string("the curve could not be computed at "
                                                                               "the values tried")
                                                                 : runs.message()));
    cb = runs.scan(beam_of(deck_beam, params_of(x)));
    if (cb == nullptr) return failed(r, FitStatus::RunFailed, runs.message());
    y = curve(*cb, params_of(x), pts);
    if (r.counting_source == CountingTime::Estimated) {
      std::fill(pts.exposure.begin(), pts.exposure.end(), 1.0);
      time = estimated_time(pts, y, floor, n);
      if (!(time > 0) || !std::isfinite(time))
        return failed(r, FitStatus::NotFinite, "the fitted curve goes through every measured value: the counting "
                                               "time cannot be estimated from the residuals; give it");
      std::fill(pts.exposure.begin(), pts.exposure.end(), time);
    }
    weigh(pts, y, floor);
    if (round == 0 || summary.termination_type != ceres::CONVERGENCE) continue;
    const Eigen::MatrixXd J = dense_jacobian(problem);
    const Eigen::VectorXd spread = (J.transpose() * J).diagonal().cwiseInverse().cwiseSqrt();
    bool settled = true;
    for (int j = 0; j < n; ++j)
      if (std::abs(x[static_cast<std::size_t>(j)] - before[static_cast<std::size_t>(j)]) > kSettled * spread[j])
        settled = false;
    if (settled) break;
  }
  r.model_runs = 1 + runs.runs();
  std::array<double, kCount> best = params_of(x);
  r.counting_time = time;
  if (r.counting_source == CountingTime::File) {
    const auto [lo, hi] = std::minmax_element(pts.exposure.begin(), pts.exposure.end());
    double sum = 0;
    for (double e : pts.exposure) sum += e;
    r.counting_time = sum / static_cast<double>(pts.exposure.size());
    r.counting_text = "from the file (" + first.measured_exposure_source + ")";
    if (first.measured_exposure_source.find("counts per point") == std::string::npos)
      r.counting_text += ": " + (*lo == *hi ? number(*lo) : number(*lo) + " to " + number(*hi)) + " s per step";
  } else if (r.counting_source == CountingTime::Estimated) {
    char estimate[32];  // three digits: one scan's estimate scatters by sqrt(2 / points)
    std::snprintf(estimate, sizeof estimate, "%.3g", time);
    r.counting_text = "estimated from the residuals: " + std::string(estimate) + " s per step";
  } else {
    r.counting_text = "given: " + number(time) + " s per step";
  }
  r.note = start_note;
  if (pts.subtracted > 0) {
    r.background_subtracted = pts.subtracted;
    r.note += (r.note.empty() ? "" : "; ") + std::string("the scan reader took ") + number(pts.subtracted) +
              " counts/s of background off every value before the fit (background is beyond it)";
  }

  r.free = o.free;
  const Eigen::MatrixXd J = dense_jacobian(problem);
  const std::vector<bool> lost = undetermined(J);
  const Eigen::MatrixXd C = covariance(n, lost, J);
  r.correlation.assign(static_cast<std::size_t>(n * n), 0.0);
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      double& v = r.correlation[static_cast<std::size_t>(a * n + b)];
      const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
      if (a == b) v = 1;
      else if (!lost[ua] && !lost[ub] && C(a, a) > 0 && C(b, b) > 0) v = C(a, b) / std::sqrt(C(a, a) * C(b, b));
    }

  std::vector<std::string> at_bound, undetermined_names;
  for (int j = 0; j < n; ++j) {
    const auto uj = static_cast<std::size_t>(j);
    const int i = free[uj];
    FitParameter p{kInfo[i].name, kInfo[i].unit, start[i], best[i], true, !lost[uj], 0, false};
    if (p.determined) p.uncertainty = C(j, j) > 0 ? std::sqrt(C(j, j)) : 0;
    p.at_bound = kInfo[i].bound != LowerBound::None && x[uj] <= lower[uj] + 1e-12 * std::max(1.0, std::abs(start[i]));
    if (p.at_bound) at_bound.push_back(p.name);
    if (!p.determined) undetermined_names.push_back(p.name);
    r.parameters.push_back(p);
  }
  for (int i = 0; i < kCount; ++i)
    if (!is_free(i)) r.parameters.push_back({kInfo[i].name, kInfo[i].unit, start[i], start[i], false, true, 0, false});

  for (std::size_t i = 0; i < pts.psi.size(); ++i) {
    const double d = (pts.measured[i] - y[i]) / pts.sigma[i];
    r.chi2 += d * d;
  }
  r.reduced_chi2 = r.chi2 / (r.points - n);
  if (std::string what = not_finite(r); !what.empty())
    return failed(r, FitStatus::NotFinite, "the fit gave " + what + " that is not a finite number: check the "
                                                                    "starting values and the counting time");
  for (std::size_t i = 0; i < pts.psi.size(); ++i) {
    r.psi.push_back(pts.psi[i]);
    r.measured.push_back(pts.measured[i]);
    r.fitted.push_back(y[i]);
    r.residuals.push_back((pts.measured[i] - y[i]) / pts.sigma[i]);
    r.sigma.push_back(pts.sigma[i]);
  }
  try {
    r.model = model.with_beam(beam_of(deck_beam, best));
  } catch (const Error& e) {
    return failed(r, FitStatus::RunFailed, e.what());
  }

  if (summary.termination_type != ceres::CONVERGENCE)
    return failed(r, FitStatus::NotConverged, "the fit did not converge after " + std::to_string(r.iterations) +
                                                  " iterations: raise the iterations or start nearer the values");
  if (!undetermined_names.empty())
    return failed(r, FitStatus::Undetermined, "the measured scan cannot determine " + names(undetermined_names) +
                                                  " (singular covariance): fix it or widen the range");
  if (!at_bound.empty())
    return failed(r, FitStatus::AtBound, at_bound.size() == 1
                                             ? names(at_bound) + " ended on its lower bound: the data want a value "
                                                                 "beyond it; fix it or check the model"
                                             : names(at_bound) + " ended on their lower bounds: the data want values "
                                                                 "beyond them; fix them or check the model");
  return r;
}

std::string fitted_deck_text(const FitResult& r) {
  if (!r.model) throw Error("the fit gave no model");
  std::string title = "fitted:";
  for (const std::string& f : r.free) title += " " + f;
  std::string old = r.model->title();
  while (!old.empty() && old.back() == ' ') old.pop_back();
  if (!old.empty()) title += "; " + old;
  if (title.size() > 80) title.resize(80);
  return r.model->with_item(1, {title}).text();
}

void write_fitted_deck(const FitResult& r, const std::string& path) {
  std::string text = fitted_deck_text(r);
  if (!text.empty() && text.back() != '\n') text += '\n';
  std::vector<std::string> inputs{r.deck};
  if (!r.measured_file.empty()) inputs.push_back(r.measured_file);
  const textio::FileWrite w = textio::write_file_whole(path, text, inputs);
  if (!w) throw Error("cannot write the fitted deck '" + path + "': " + w.why);
}

}  // namespace korva::api
