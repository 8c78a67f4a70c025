// The psi scan of a perfect crystal plate: the waves excited at each step, found from each
// reciprocal-lattice point's excitation arcs in psi, and the N-beam solution of the step.
#include "engine/dynamical_scan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "engine/psi_geometry.h"
#include "engine/work_pool.h"

namespace korva {

namespace {

using Complex = std::complex<double>;

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 scaled(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3 sum(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
double length(const Vec3& a) { return std::sqrt(dot(a, a)); }

constexpr double kMicro = 1e6;
constexpr double kDegree = std::numbers::pi / 180;
constexpr int kLargestIndex = 1000;      // indices of the waves the scan can hold
constexpr std::size_t kMostCandidates = 2'000'000;  // reciprocal-lattice points considered
constexpr double kAbsent = 1e-6;
constexpr std::size_t kMostMarks = 50'000'000;  // waves over all steps a scan may consider         // |F| (electrons) below which a coupling counts as none

using Index = std::array<int, 3>;

// Packs three indices into one key, 21 bits each. Differences of two waves reach twice
// kLargestIndex, so the shift by 2000 maps -2000..2000 to 0..4000, which is never negative and
// fits below 2^21.
std::int64_t key_of(int h, int k, int l) {
  return (std::int64_t(h + 2 * kLargestIndex) << 42) | (std::int64_t(k + 2 * kLargestIndex) << 21) |
         std::int64_t(l + 2 * kLargestIndex);
}

// A reciprocal-lattice point that may be excited: its indices and vector (1/Angstrom).
struct Candidate {
  Index hkl{};
  Vec3 g{};
};

// The susceptibilities the scan needs, computed once before the steps are solved in parallel.
class ChiCache {
public:
  explicit ChiCache(Susceptibilities& chi) : chi_(chi) {}
  void add(int h, int k, int l) {
    const std::int64_t key = key_of(h, k, l);
    // The key is looked up first because emplace would evaluate chi_.chi even for a key already
    // stored.
    if (!map_.count(key)) map_.emplace(key, chi_.chi(h, k, l));
  }
  // Reads only, so the parallel steps can share the map without a lock. A key that was never added
  // throws std::out_of_range, so every coupling must be added beforehand.
  Complex at(int h, int k, int l) const { return map_.at(key_of(h, k, l)); }
  Complex get(int h, int k, int l) {
    add(h, k, l);
    return at(h, k, l);
  }

private:
  Susceptibilities& chi_;
  std::unordered_map<std::int64_t, Complex> map_;
};

// beta(theta, psi) of g: -(2 k0.g + g^2) / k^2 with k0.g = k (p + q cos(psi - phi)).
struct Excitation {
  // p is the part that psi does not change, q >= 0 the amplitude of the part that does, and phi
  // (radians) the azimuth of g, where k0.g is largest.
  double p = 0, q = 0, phi = 0;
};

// Splits g along the axes that incident_in_frame builds k0 from; the two must use the same signs,
// or the arcs would lie at the wrong psi.
Excitation excitation(const PlateAzimuthFrame& f, const Vec3& g, double theta) {
  Excitation e;
  const double gu = dot(g, f.reference), gv = dot(g, f.side);
  e.p = -std::sin(theta) * dot(g, f.h_unit);
  e.q = std::cos(theta) * std::sqrt(gu * gu + gv * gv);
  e.phi = std::atan2(gv, gu);
  return e;
}

// The steps (indices into psi, in a uniform or any sorted grid) within [from, to] degrees, modulo 360.
// Returns the entries added.
std::size_t mark_arc(const std::vector<double>& psi, double from, double to, int candidate,
                     std::vector<std::vector<int>>& active) {
  std::size_t added = 0;
  if (psi.empty()) return 0;
  const double lo = psi.front(), hi = psi.back();
  // Callers pass arcs within -360..360 degrees, and the copies shifted by whole turns find them in
  // scans that run past that or across zero. For psi 0..360 the arc -10..10 marks 0..10 unshifted
  // and 350..360 with turn 1.
  for (int turn = -3; turn <= 3; ++turn) {
    const double a = from + 360.0 * turn, b = to + 360.0 * turn;
    if (b < lo || a > hi) continue;
    auto first = std::lower_bound(psi.begin(), psi.end(), a);
    auto last = std::upper_bound(psi.begin(), psi.end(), b);
    for (auto it = first; it != last; ++it) {
      std::vector<int>& list = active[static_cast<std::size_t>(it - psi.begin())];
      // The two arcs of one candidate are marked one after the other and can meet at phi, so
      // looking at the last entry is enough to avoid a double.
      if (list.empty() || list.back() != candidate) {
        list.push_back(candidate);
        ++added;
      }
    }
  }
  return added;
}

const char* failure_text(NBeamFailure f) {
  switch (f) {
    case NBeamFailure::grazing: return "a wave grazes the surface";
    case NBeamFailure::mode_count: return "the waves entering the crystal do not match its modes";
    case NBeamFailure::singular: return "the boundary conditions have no unique solution";
    case NBeamFailure::bad_input: return "a value that is not finite";
    case NBeamFailure::none: break;
  }
  return "none";
}

}  // namespace

PlateAzimuthFrame plate_azimuth_frame(const Susceptibilities& chi, const CellMetric& metric, const PrimaryReflection& primary) {
  return plate_azimuth_frame(chi, primary, reference_direction(reciprocal_metric(metric), primary));
}

PlateAzimuthFrame plate_azimuth_frame(const Susceptibilities& chi, const PrimaryReflection& primary,
                                      const ReferenceDirection& ref) {
  PlateAzimuthFrame f;
  const Vec3 h = chi.cartesian(primary.h, primary.k, primary.l);
  f.h_unit = scaled(h, 1 / length(h));
  Vec3 r = chi.cartesian(ref.refx, ref.refy, ref.refz);
  // Takes out any component along h, so that reference, side and h_unit are mutually
  // perpendicular.
  r = sum(r, scaled(f.h_unit, -dot(r, f.h_unit)));
  f.reference = scaled(r, 1 / length(r));
  f.side = cross(f.h_unit, f.reference);
  // Positive psi towards the side where h'.qsign > 0; qsign holds direct-lattice components.
  const Vec3 as = chi.cartesian(1, 0, 0), bs = chi.cartesian(0, 1, 0), cs = chi.cartesian(0, 0, 1);
  const double vstar = dot(as, cross(bs, cs));
  // The direct axes from the reciprocal ones, a = (b* x c*) / V*. V* keeps its sign, so a.a* = 1
  // also for a left-handed set of axes.
  const Vec3 a = scaled(cross(bs, cs), 1 / vstar), b = scaled(cross(cs, as), 1 / vstar),
             c = scaled(cross(as, bs), 1 / vstar);
  const Vec3 q = sum(sum(scaled(a, ref.qsign[0]), scaled(b, ref.qsign[1])), scaled(c, ref.qsign[2]));
  // The cross product fixes side only up to its sign; qsign decides it, which is how a reversed
  // psi sense reaches the plate model.
  if (dot(q, f.side) < 0) f.side = scaled(f.side, -1.0);
  return f;
}

Vec3 incident_in_frame(const PlateAzimuthFrame& f, double k, double theta, double psi) {
  const Vec3 across = sum(scaled(f.reference, std::cos(psi)), scaled(f.side, std::sin(psi)));
  // The component along h is -k sin(theta) at every psi. With sin(theta) = |h| / 2k this gives 2
  // k0.h + h^2 = 0, so the primary stays on the sphere while the crystal turns.
  return scaled(sum(scaled(f.h_unit, -std::sin(theta)), scaled(across, std::cos(theta))), k);
}

// Works in three stages: the candidates and their arcs are found and all susceptibilities cached
// on one thread, the steps are solved in parallel from that read-only data, and the results are
// gathered in psi order. On a problem it returns early with the text in out.problem.
DynamicalScan dynamical_scan(Susceptibilities& chi, const DynamicalScanSetup& setup,
                             const std::function<bool()>& stop) {
  DynamicalScan out;
  const TwoBeamGeometryResult geo = two_beam_geometry(chi, setup.plate);
  if (!geo.geometry) {
    out.problem = geo.problem;
    return out;
  }
  const TwoBeamGeometry& tb = *geo.geometry;
  if (tb.laue && std::isinf(setup.plate.thickness)) {
    out.problem = "a Laue-case plate needs a thickness (the reflected wave leaves through its back)";
    return out;
  }
  // mark_arc searches the steps by bisection, which needs them in ascending order.
  if (!std::is_sorted(setup.psi_deg.begin(), setup.psi_deg.end())) {
    out.problem = "the psi steps are not in ascending order";
    return out;
  }
  const Index h = setup.plate.hkl;
  const double k = 1.0 / chi.wavelength();
  ChiCache cache(chi);
  const Complex chi0 = cache.get(0, 0, 0);
  cache.add(h[0], h[1], h[2]);
  cache.add(-h[0], -h[1], -h[2]);
  const double sin2 = std::sin(2 * tb.theta_bragg);
  const double b = tb.gamma0 / tb.gammah;
  // The refraction shift of the peak from the Bragg angle. For b = -1, a real chi0 of -1e-5 and
  // sin(2 theta) = 0.5 it is 20 microradians; for b = 1 it is zero.
  out.theta_urad = -kMicro * chi0.real() * (1 - 1 / b) / (2 * sin2);
  const double theta_c = tb.theta_bragg + out.theta_urad / kMicro;
  // setup.window counts in units of |chi0|, so the same setting suits strong and weak scatterers.
  const double window = setup.window * std::abs(chi0);
  double widest = 0;
  for (double r : setup.rocking_urad) widest = std::max(widest, std::fabs(r) / kMicro);

  // The candidates: every point within the limiting sphere |g| <= 2k that couples to 0 or h.
  std::array<int, 3> box{};
  const std::array<Vec3, 3> basis = {chi.cartesian(1, 0, 0), chi.cartesian(0, 1, 0), chi.cartesian(0, 0, 1)};
  const Vec3 a_dir[3] = {cross(basis[1], basis[2]), cross(basis[2], basis[0]), cross(basis[0], basis[1])};
  for (int i = 0; i < 3; ++i) {
    // |h_i| = |g . a_i| <= 2k |a_i|, a_i the direct axis (a_dir[i] / (a* . (b* x c*))).
    const double vstar = dot(basis[i], a_dir[i]);
    // The added 1 keeps a point whose bound is rounded down just below a whole index.
    box[i] = static_cast<int>(std::floor(2 * k * length(a_dir[i]) / std::fabs(vstar))) + 1;
    if (box[i] > kLargestIndex) {
      out.problem = "the wavelength reaches indices above " + std::to_string(kLargestIndex);
      return out;
    }
  }
  // Multiplied as doubles, since 2001^3 would overflow an int. The box may hold four times
  // kMostCandidates because the sphere and excitation tests below discard points from it.
  if (double(2 * box[0] + 1) * (2 * box[1] + 1) * (2 * box[2] + 1) > double(kMostCandidates) * 4) {
    out.problem = "the wavelength reaches more reciprocal-lattice points than the dynamical model takes";
    return out;
  }
  std::vector<Candidate> cand;
  const double reach = 2 * k * (1 + 1e-9);
  // With |g| <= 2k that rate is at most 4, hence 4 * widest: a list built at theta_c then also
  // covers the angles of the rocking curve.
  const double margin = window + 4 * widest;  // beta moves by at most 2 |g| / k per radian of theta
  for (int i = -box[0]; i <= box[0]; ++i)
    for (int j = -box[1]; j <= box[1]; ++j)
      for (int l = -box[2]; l <= box[2]; ++l) {
        // The waves 0 and h take part in every solution and are put in by solve_at, so they must
        // not appear as candidates as well.
        if ((i == 0 && j == 0 && l == 0) || (i == h[0] && j == h[1] && l == h[2])) continue;
        const Vec3 g = chi.cartesian(i, j, l);
        const double gg = dot(g, g);
        if (gg > reach * reach) continue;
        // Never near the sphere at this theta: |beta| > margin at every psi.
        const Excitation e = excitation(setup.frame, g, theta_c);
        // The extremes of beta over psi, reached at cos(psi - phi) = +1 and -1.
        const double beta_lo = -(2 * k * (e.p + e.q) + gg) / (k * k), beta_hi = -(2 * k * (e.p - e.q) + gg) / (k * k);
        if (beta_lo > margin || beta_hi < -margin) continue;
        // A point is dropped only when both couplings vanish: one that is forbidden from the
        // incident wave can still exchange intensity with h.
        if (std::abs(chi.structure_factor(i, j, l)) < kAbsent &&
            std::abs(chi.structure_factor(h[0] - i, h[1] - j, h[2] - l)) < kAbsent)
          continue;
        cand.push_back({{i, j, l}, g});
      }

  // The steps at which each candidate may be excited: beta = beta0 - beta1 cos(psi - phi).
  const std::size_t steps = setup.psi_deg.size();
  std::vector<std::vector<int>> active(steps);
  std::size_t marks = 0;
  for (std::size_t c = 0; c < cand.size(); ++c) {
    const Vec3& g = cand[c].g;
    const Excitation e = excitation(setup.frame, g, theta_c);
    const double beta0 = -(2 * k * e.p + dot(g, g)) / (k * k), beta1 = 2 * e.q / k;
    // For a point along h, beta does not depend on psi, and the divisions by beta1 below need a
    // positive value.
    if (!(beta1 > 0)) continue;
    const double c_lo = std::max(-1.0, (beta0 - margin) / beta1), c_hi = std::min(1.0, (beta0 + margin) / beta1);
    // After clamping to -1..1, crossed limits mean that no psi brings beta within the margin. With
    // beta1 = 1, beta0 = 2 and margin 0.1 they are 1.9 and 1.
    if (c_lo > c_hi) continue;
    // acos falls as its argument grows, so c_hi gives the nearer angle a1. With beta0 / beta1 =
    // 0.5 and a tiny margin both are close to 60 degrees, and the arcs lie around phi + 60 and phi
    // - 60.
    const double a1 = std::acos(c_hi) / kDegree, a2 = std::acos(c_lo) / kDegree, phi = e.phi / kDegree;
    marks += mark_arc(setup.psi_deg, phi + a1, phi + a2, int(c), active);
    marks += mark_arc(setup.psi_deg, phi - a2, phi - a1, int(c), active);
    // Tested after each candidate, so that a wide window ends with a message before the lists take
    // up much more memory.
    if (marks > kMostMarks) {
      out.problem = "the excitation window takes in more than " + std::to_string(kMostMarks) +
                    " waves over the steps; make it smaller";
      return out;
    }
  }
  for (auto& list : active) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  // Every coupling a step can need.
  for (const auto& list : active)
    for (int c : list) {
      const Index& g = cand[c].hkl;
      // Both signs are stored, because chi of g and of -g can differ and the matrix in solve_at
      // uses each.
      for (const Index& o : {Index{0, 0, 0}, h}) {
        cache.add(g[0] - o[0], g[1] - o[1], g[2] - o[2]);
        cache.add(o[0] - g[0], o[1] - g[1], o[2] - g[2]);
      }
      // c and d both run over the whole list, so each pair is added in both orders.
      for (int d : list) {
        const Index& q = cand[d].hkl;
        cache.add(g[0] - q[0], g[1] - q[1], g[2] - q[2]);
      }
    }

  // One step: the waves within the window at an angle, and their solution.
  struct StepResult {
    std::vector<std::pair<int, double>> secondary;  // candidate, exit power
    double transmitted = 0, primary = 0, integrated = 0;
    int n = 0;
    bool grazing = false, failed = false;
    NBeamFailure why = NBeamFailure::none;
    // Beams in the solution that failed, for the message.
    int n_failed = 0;
    std::int64_t solutions = 0;
  };
  // One slot per step, so the parallel tasks write without sharing anything.
  std::vector<StepResult> results(steps);
  // max_beams includes the waves 0 and h: 5 allows 3 secondaries, and 2 or less gives the two-beam
  // case.
  const int max_secondaries = std::max(0, setup.max_beams - 2);
  std::atomic<bool> stopped{false};
  const std::array<Complex, 2> incident = setup.plate.polarisation == WavePolarisation::sigma
                                              ? std::array<Complex, 2>{1.0, 0.0}
                                              : std::array<Complex, 2>{0.0, 1.0};
  // Solves one angle and psi and returns the reflected power of h, or 0 on failure; details go to
  // keep when it is not null. It runs in parallel, so it may only read cand and cache.
  auto solve_at = [&](const std::vector<int>& list, double theta, double psi, StepResult* keep) -> double {
    const Vec3 k0 = incident_in_frame(setup.frame, k, theta, psi);
    std::vector<std::pair<double, int>> excited;
    for (int c : list) {
      const Vec3& g = cand[c].g;
      const double beta = -(2 * dot(k0, g) + dot(g, g)) / (k * k);
      // The list was made with the wider margin; here beta is exact for this theta and psi, so the
      // narrower window applies.
      if (std::fabs(beta) > window) continue;
      excited.push_back({std::fabs(beta), c});
    }
    // Nearest to the sphere first, so that the cut below drops the least excited waves; equal
    // values fall back on the candidate number, which keeps the choice repeatable.
    std::sort(excited.begin(), excited.end());
    if (static_cast<int>(excited.size()) > max_secondaries) excited.resize(static_cast<std::size_t>(max_secondaries));
    // The order is fixed: power[0] is the transmitted wave, power[1] the primary, and power[i]
    // from 2 on belongs to excited[i - 2].
    std::vector<Index> idx = {Index{0, 0, 0}, h};
    for (const auto& e : excited) idx.push_back(cand[e.second].hkl);
    NBeamProblem p;
    p.k = k;
    p.k0 = k0;
    p.normal = tb.normal;
    p.sigma_axis = cross(k0, tb.h);
    p.thickness = setup.plate.thickness;
    p.form = setup.plate.form;
    p.incident = incident;
    const std::size_t n = idx.size();
    p.g.resize(n);
    p.chi.resize(n * n);
    for (std::size_t i = 0; i < n; ++i) {
      p.g[i] = chi.cartesian(idx[i][0], idx[i][1], idx[i][2]);
      // Element (i, j) is chi of g_i - g_j, stored row by row; the diagonal is chi0.
      for (std::size_t j = 0; j < n; ++j)
        p.chi[i * n + j] = cache.at(idx[i][0] - idx[j][0], idx[i][1] - idx[j][1], idx[i][2] - idx[j][2]);
    }
    const NBeamSolution s = solve_nbeam(p);
    if (keep) ++keep->solutions;
    if (keep && s.four_n && any_wave_grazes(p)) keep->grazing = true;
    if (!s.ok()) {
      if (keep) {
        keep->failed = true;
        keep->why = s.failure;
        keep->n_failed = static_cast<int>(n);
      }
      return 0;
    }
    if (keep) {
      keep->n = static_cast<int>(n);
      keep->transmitted = s.power[0];
      keep->primary = s.power[1];
      for (std::size_t i = 2; i < n; ++i) keep->secondary.push_back({excited[i - 2].second, s.power[i]});
    }
    return s.power[1];
  };

  WorkPool pool(thread_count(setup.threads));
  pool.run(static_cast<std::int64_t>(steps), [&](std::int64_t i) {
    // Relaxed order is enough, since the flag only saves work and no data is handed over through
    // it.
    if (stopped.load(std::memory_order_relaxed)) return;
    if (stop && stop()) {
      stopped = true;
      return;
    }
    StepResult& r = results[static_cast<std::size_t>(i)];
    const double psi = setup.psi_deg[static_cast<std::size_t>(i)] * kDegree;
    const auto& list = active[static_cast<std::size_t>(i)];
    // The solution at theta_c supplies the step's powers and beams. The rocking points below go to
    // a scratch result, so they add only to the solution count, the first failure and the
    // integral.
    solve_at(list, theta_c, psi, &r);
    if (!setup.rocking_urad.empty()) {
      std::vector<double> y;
      y.reserve(setup.rocking_urad.size());
      for (double d : setup.rocking_urad) {
        StepResult scratch;
        y.push_back(solve_at(list, theta_c + d / kMicro, psi, &scratch));
        r.solutions += scratch.solutions;
        if (scratch.failed && !r.failed) {
          r.failed = true;
          r.why = scratch.why;
          r.n_failed = scratch.n_failed;
        }
      }
      r.integrated = curve_shape(setup.rocking_urad, y).integral;
    }
  });
  if (stopped) {
    out.problem = "stopped";
    return out;
  }

  // The beams used, in the order they first appear.
  out.beams = {Index{0, 0, 0}, h};
  // Output column of each candidate, -1 while unused. Numbering happens after the parallel part
  // and in psi order, so it does not depend on which thread finished first.
  std::vector<int> column(cand.size(), -1);
  for (const StepResult& r : results)
    for (const auto& [c, power] : r.secondary)
      if (column[c] < 0) {
        column[c] = static_cast<int>(out.beams.size());
        out.beams.push_back(cand[c].hkl);
      }
  out.powers.first.reserve(steps + 1);
  out.reflectivity.resize(steps);
  out.beam_count.resize(steps);
  if (!setup.rocking_urad.empty()) out.integrated.resize(steps);
  for (std::size_t i = 0; i < steps; ++i) {
    const StepResult& r = results[i];
    // The failed step with the lowest psi is the one reported, and a failure at a single rocking
    // angle also ends the scan.
    if (r.failed) {
      out.problem = "no solution of the plate at psi = " + std::to_string(setup.psi_deg[i]) + " degrees with " +
                    std::to_string(r.n_failed) + " beams: " + failure_text(r.why);
      return out;
    }
    auto add = [&](int b, double power) {
      out.powers.beam.push_back(b);
      out.powers.power.push_back(power);
    };
    add(0, r.transmitted);
    add(1, r.primary);
    for (const auto& [c, power] : r.secondary) add(column[c], power);
    // Marks where this step's entries end and the next step's begin: steps with 3 and then 2 waves
    // push 3 and 5.
    out.powers.first.push_back(out.powers.beam.size());
    out.reflectivity[i] = r.primary;
    out.beam_count[i] = r.n;
    if (!out.integrated.empty()) out.integrated[i] = r.integrated;
    out.solutions += r.solutions;
    if (r.grazing) ++out.grazing_steps;
  }
  {
    // The two-beam value at the primary's angle.
    StepResult two;
    // An empty list leaves only the waves 0 and h, which gives the reference level without
    // secondary waves.
    solve_at({}, theta_c, 0.0, &two);
    out.two_beam_reflectivity = two.primary;
  }
  return out;
}

}  // namespace korva
