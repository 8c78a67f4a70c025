// Far-field expansion of the events' outer tails in the calculated scan: each tail beyond its
// near zone as a series in 1/x, gathered on a hierarchy of step boxes and carried to the steps
// as local expansions (a one-sided fast multipole sum in each direction).
//
// Beyond the Gaussian's reach and the loss clamp, an outer flank adds
//   nb2 (ik - ia) v + 2 pint nb sqrt(ik ip v (1 - ia v / ip)) (cos phi - t sin phi) / sqrt(1 + t^2)
// with v = pvn ml / (1 + (x/w)^2) and t = x / c, x > 0 the distance on the tail's side. With
// u = 1/x this is an analytic function of u in |u| < 1/R, R = max(w, c, w sqrt|1 - ia pvn ml / ip|)
// (the poles of v, the branch points of the roots), so a series in 1/x converges beyond R; the
// near zone starts at 16 R or more, where 8 terms leave less than 16^-8 of the leading term. The
// series of the events in a box are moved to the box's centre (multipoles), carried to every box
// that lies beyond the next box on the tail's side (local expansions, at the coarsest level where
// the boxes are apart) and down to the steps. Between boxes of one level the sources lie within
// 0.5625 box widths of their centre and the targets within 0.5 of theirs, two or three widths
// apart, so kBoxTerms terms leave below 0.532^40 (about 1E-11) of the box's far field.
#include "engine/scan_expansion.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/scan_profile.h"

namespace korva {

namespace {

constexpr int P = kBoxTerms;
constexpr std::int64_t kLeaf = 64;             // steps of a level-0 box
constexpr double kNearRadii = 16;              // near zone in tail radii
constexpr double kGaussSigmas = 15;            // the Gaussian is below the smallest float beyond
// Shorter scans are summed directly: there the boxes' translations cost more than the tails.
constexpr std::int32_t kFewestSteps = 8192;
// Longer scans too, so that the boxes (about 2 KB per 64 steps) stay within a few tens of MB.
constexpr std::int32_t kMostSteps = std::int32_t{1} << 20;
constexpr std::int64_t kLargestMargin = std::int64_t{1} << 19;  // steps beyond each end of the scan

// y += A x for a P x P matrix held by columns (At[j] is column j), a column at a time so that
// the inner loop runs over whole vectors.
void add_product(const std::array<std::array<double, P>, P>& At, const double* x, double* y) {
  for (int j = 0; j < P; ++j) {
    const double xj = x[j];
    if (xj == 0) continue;
    const double* column = At[j].data();
    for (int i = 0; i < P; ++i) y[i] += column[i] * xj;
  }
}

void transpose(std::array<std::array<double, P>, P>& A) {
  for (int i = 0; i < P; ++i)
    for (int j = i + 1; j < P; ++j) std::swap(A[i][j], A[j][i]);
}

// The fixed translation matrices of the boxes (scaled by the box width: multipoles in units of
// the source box, locals in units of the target box).
struct Translations {
  // Held by columns once made (see add_product).
  // Child (left, right) multipole to parent: m2m[side][m][n], m, n = 1..P stored from 0.
  std::array<std::array<std::array<double, P>, P>, 2> m2m{};
  // Parent local to child (left, right): l2l[side][j][k].
  std::array<std::array<std::array<double, P>, P>, 2> l2l{};
  // Multipole to local for centres d = 2, 3 boxes apart: m2l[d-2][k][m].
  std::array<std::array<std::array<double, P>, P>, 2> m2l{};
  // Binomials C(n, k) for n < 2P, and C(m-1, n-1) by n: binom_by_n[n-1][m-1].
  std::array<std::array<double, 2 * P>, 2 * P> binom{};
  std::array<std::array<double, P>, kTailTerms> binom_by_n{};
  // C(n+k-1, k) by n: binom_up[n-1][k] (a series term 1/x^n as a local expansion).
  std::array<std::array<double, P>, kTailTerms> binom_up{};

  Translations() {
    for (int n = 0; n < 2 * P; ++n) {
      binom[n][0] = 1;
      for (int k = 1; k <= n; ++k) binom[n][k] = binom[n - 1][k - 1] + (k <= n - 1 ? binom[n - 1][k] : 0.0);
    }
    for (int n = 1; n <= kTailTerms; ++n)
      for (int m = n; m <= P; ++m) binom_by_n[n - 1][m - 1] = binom[m - 1][n - 1];
    for (int n = 1; n <= kTailTerms; ++n)
      for (int k = 0; k < P; ++k) binom_up[n - 1][k] = binom[n + k - 1][k];
    for (int side = 0; side < 2; ++side) {
      const double shift = side == 0 ? -0.25 : 0.25;  // child centre from the parent's, parent widths
      for (int m = 1; m <= P; ++m)
        for (int n = 1; n <= m; ++n)
          m2m[side][m - 1][n - 1] = std::pow(0.5, n) * binom[m - 1][n - 1] * std::pow(shift, m - n);
      for (int j = 0; j < P; ++j)
        for (int k = j; k < P; ++k) l2l[side][j][k] = binom[k][j] * std::pow(shift, k - j) * std::pow(0.5, j);
    }
    for (int d = 2; d <= 3; ++d)
      for (int k = 0; k < P; ++k)
        for (int m = 1; m <= P; ++m)
          m2l[d - 2][k][m - 1] = (k % 2 ? -1.0 : 1.0) * binom[m + k - 1][k] * std::pow(static_cast<double>(d), -m - k);
    for (auto* set : {&m2m, &l2l, &m2l})
      for (auto& A : *set) transpose(A);
  }
};

const Translations& translations() {
  static const Translations t;
  return t;
}

bool any_nonzero(const double* x) {
  for (int i = 0; i < P; ++i)
    if (x[i] != 0) return true;
  return false;
}

bool interference_tail(const ScanEvent& e, const Flank& f, int nnn) {
  return nnn != 0 && e.ip > 0 && f.c > 0 &&
         static_cast<double>(e.ikorva) * e.ip * f.pvn * f.ml > 0;
}

// The radius (steps) beyond which the series in 1/x of flank f of e converges.
double tail_radius(const ScanEvent& e, const Flank& f, int nnn, double zsw) {
  const double w = static_cast<double>(f.w) * zsw;
  double r = w;
  if (interference_tail(e, f, nnn)) {
    const double K = static_cast<double>(e.iaufhe) / e.ip * f.pvn * f.ml;
    r = std::max({r, static_cast<double>(f.c) * zsw, w * std::sqrt(std::fabs(1 - K))});
  }
  return r;
}

// Flank f of e as a series in 1/x, x > 0 the distance from the event on the flank's side; t = x / c
// on the outer flank and -x / c on the inner one (sin_sign -1 there).
TailSeries flank_series(const ScanEvent& e, const Flank& f, double sin_sign, int nnn, double zsw) {
  TailSeries s;
  const double w = static_cast<double>(f.w) * zsw, pm = static_cast<double>(f.pvn) * f.ml;
  if (!(pm > 0) || !(w > 0)) return s;
  constexpr int J = kTailTerms / 2;
  const double W2 = w * w;
  double V[J + 1] = {};  // coefficients of v in s = u^2
  V[1] = pm * W2;
  for (int j = 2; j <= J; ++j) V[j] = -V[j - 1] * W2;
  const double gain = static_cast<double>(e.nb2) * (static_cast<double>(e.ikorva) - e.iaufhe);
  for (int j = 1; j <= J; ++j) s.a[2 * j - 1] += gain * V[j];
  if (interference_tail(e, f, nnn)) {
    const double c = static_cast<double>(f.c) * zsw, C2 = c * c;
    const double r = static_cast<double>(e.iaufhe) / e.ip;
    double root[J] = {1}, g[J] = {1}, h[J] = {1}, gh[J] = {}, F[J] = {};
    for (int j = 1; j < J; ++j) {
      double sum = -r * V[j];
      for (int i = 1; i < j; ++i) sum -= root[i] * root[j - i];
      root[j] = sum / 2;
      g[j] = g[j - 1] * (-(2.0 * j - 1) / (2.0 * j)) * W2;
      h[j] = h[j - 1] * (-(2.0 * j - 1) / (2.0 * j)) * C2;
    }
    for (int i = 0; i < J; ++i)
      for (int j = 0; i + j < J; ++j) gh[i + j] += g[i] * h[j];
    for (int i = 0; i < J; ++i)
      for (int j = 0; i + j < J; ++j) F[i + j] += gh[i] * root[j];
    const double Kc = 2.0 * e.pint * e.nb * std::sqrt(static_cast<double>(e.ikorva) * e.ip * pm) * w * c;
    const double phase = e.phase, cp = std::cos(phase), sp = sin_sign * std::sin(phase);
    for (int j = 0; j < J; ++j) {
      s.a[2 * j] += -Kc * sp / c * F[j];
      s.a[2 * j + 1] += Kc * cp * F[j];
    }
  }
  s.terms = kTailTerms;
  s.radius = tail_radius(e, f, nnn, zsw);
  return s;
}

}  // namespace

TailSeries outer_tail_series(const ScanEvent& e, int nnn, double zsw) {
  return flank_series(e, e.outer, 1.0, nnn, zsw);
}

TailSeries inner_flank_series(const ScanEvent& e, int nnn, double zsw) {
  return flank_series(e, e.inner, -1.0, nnn, zsw);
}

TailBoxes tail_boxes(const ScanGrid& grid, int direction) {
  TailBoxes b;
  const std::int64_t steps = static_cast<std::int64_t>(grid.nstep) + 1;
  const std::int64_t margin = std::min<std::int64_t>(kLargestMargin, steps);
  // Box boundaries on multiples of kLeaf real steps (the direct sum works in whole vectors of
  // steps, so the near zones end there): up, the box starts; down, one past the box ends.
  const std::int64_t m = (margin + kLeaf - 1) / kLeaf * kLeaf;
  b.direction = direction;
  b.origin = direction > 0 ? -m : (steps + m + kLeaf - 1) / kLeaf * kLeaf - 1;
  const std::int64_t span = direction > 0 ? steps + 2 * m : b.origin + 1 + m;
  b.leaves = (span + kLeaf - 1) / kLeaf;
  b.levels = 1;
  for (std::int64_t n = b.leaves; n > 4; n = (n + 1) / 2) ++b.levels;
  return b;
}

bool expansion_applies(const ScanGrid& grid) {
  return grid.nstep + 1 >= kFewestSteps && grid.nstep + 1 <= kMostSteps && grid.zsw > 0;
}

namespace {

// Whether e's values let any of its flanks be expanded (finite, intensities not negative, and
// with the interference term a primary level above 0: without one the loss is held at that
// level at every step, a constant, not a tail).
bool expandable(const ScanGrid& grid, int nnn, const ScanEvent& e) {
  if (!expansion_applies(grid) || e.spike) return false;
  for (float v : {e.psi, e.ikorva, e.iaufhe, e.ip, e.nb, e.nb2, e.pint, e.phase, e.outer.pvn, e.outer.ml, e.outer.w,
                  e.outer.s, e.outer.c, e.inner.pvn, e.inner.ml, e.inner.w, e.inner.s, e.inner.c})
    if (!std::isfinite(v)) return false;
  if (nnn != 0 && !(e.ip > 0)) return false;
  return e.ikorva >= 0 && e.iaufhe >= 0;
}

// Steps (from the event) where flank f of e is summed directly: its series converges and its
// Gaussian is not below the smallest float before them.
double near_zone(const ScanEvent& e, const Flank& f, int nnn, double zsw) {
  return std::max(kNearRadii * tail_radius(e, f, nnn, zsw), kGaussSigmas * static_cast<double>(f.s) * zsw + 2);
}

// The event's position in the virtual steps of `boxes`.
double virtual_position(const ScanGrid& grid, const TailBoxes& boxes, const ScanEvent& e) {
  const double t = (static_cast<double>(e.psi) - grid.psia) * grid.zsw;
  return boxes.direction > 0 ? t - static_cast<double>(boxes.origin) : static_cast<double>(boxes.origin) - t;
}

// The boxes that tile the leaves [begin, end) of an inner flank, each as coarse as its alignment
// allows while it starts at least its own width beyond the event (virtual position tv), so that
// the event lies 1.5 widths or more from the box's centre: visit(level, box).
template <class Visit>
void inner_flank_boxes(const TailBoxes& boxes, double tv, std::int64_t begin, std::int64_t end, Visit visit) {
  std::int64_t p = begin;
  while (p < end) {
    int level = 0;
    while (level + 1 < boxes.levels && (p & ((std::int64_t{2} << level) - 1)) == 0 && p + (std::int64_t{2} << level) <= end &&
           static_cast<double>((std::int64_t{2} << level) * kLeaf) <= static_cast<double>(p * kLeaf) - tv)
      ++level;
    visit(level, p >> level);
    p += std::int64_t{1} << level;
  }
}

// The leaves of the inner flank of e (planned: x_begin <= x_end) in the virtual steps of `boxes`.
void inner_flank_leaves(const TailBoxes& boxes, const ScanEvent& e, std::int64_t& begin, std::int64_t& end) {
  const std::int64_t a = boxes.virtual_step(e.x_begin), b = boxes.virtual_step(e.x_end);
  begin = std::min(a, b) / kLeaf;
  end = std::max(a, b) / kLeaf + 1;
}

}  // namespace

void plan_inner_flank(const ScanGrid& grid, int nnn, ScanEvent& e, std::int64_t steps_per_box) {
  e.x_begin = 0;
  e.x_end = -1;
  if (!expandable(grid, nnn, e) || e.plateau) return;
  const Flank& f = e.inner;
  if (!(f.w > 0) || !(static_cast<double>(f.pvn) * f.ml > 0) || (nnn != 0 && f.c == 0)) return;
  const double need = std::max(near_zone(e, f, nnn, grid.zsw), static_cast<double>(kLeaf));
  if (!std::isfinite(need)) return;
  // The farthest step inside the cut by the direct sum's own test (|x| > beta in float, which
  // grows step by step away from the event).
  auto cut = [&](std::int32_t k) { return std::fabs(grid.psi(k) - e.psi) > e.beta; };
  std::int32_t k_in;
  if (e.first) {
    k_in = std::max(0, e.k_begin);
    while (k_in <= e.centre && k_in <= grid.nstep && cut(k_in)) ++k_in;
    if (k_in > e.centre || k_in > grid.nstep) return;
  } else {
    k_in = std::min(grid.nstep, e.k_end);
    while (k_in > e.centre && k_in >= 0 && cut(k_in)) --k_in;
    if (k_in <= e.centre || k_in < 0) return;
  }
  const TailBoxes boxes = tail_boxes(grid, e.first ? -1 : 1);
  const double tv = virtual_position(grid, boxes, e);
  const std::int64_t near_end = boxes.virtual_step(e.first ? grid.nstep : 0);  // scan's step nearest the event's side
  const std::int64_t begin = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil((tv + need) / kLeaf)),
                                                    (near_end + kLeaf - 1) / kLeaf);
  const std::int64_t end = (boxes.virtual_step(k_in) + 1) / kLeaf;
  if (end - begin < 2 || begin < 0) return;
  // Only where the boxes cost less than the steps they take from the direct sum.
  // (The tiling has at most two boxes per level: counted only where that bound decides nothing.)
  const std::int64_t steps = (end - begin) * kLeaf;
  if (steps < steps_per_box) return;
  if (steps < steps_per_box * 2 * boxes.levels) {
    std::int64_t nboxes = 0;
    inner_flank_boxes(boxes, tv, begin, end, [&](int, std::int64_t) { ++nboxes; });
    if (steps < steps_per_box * nboxes) return;
  }
  const std::int64_t r0 = boxes.real_step(begin * kLeaf), r1 = boxes.real_step(end * kLeaf - 1);
  e.x_begin = static_cast<std::int32_t>(std::min(r0, r1));
  e.x_end = static_cast<std::int32_t>(std::max(r0, r1));
}

void plan_outer_tail(const ScanGrid& grid, int nnn, ScanEvent& e) {
  e.d_begin = e.k_begin;
  e.d_end = e.k_end;
  e.tail_level = -1;
  if (!expandable(grid, nnn, e)) return;
  if (nnn != 0 && e.outer.c == 0) return;
  const double need = near_zone(e, e.outer, nnn, grid.zsw);
  if (!std::isfinite(need)) return;
  const TailBoxes boxes = tail_boxes(grid, e.first ? 1 : -1);
  int level = 0;
  while (level < boxes.levels && static_cast<double>(kLeaf << level) < need) ++level;
  if (level >= boxes.levels) return;
  const std::int64_t v = boxes.virtual_step(e.centre);
  if (v < 0 || v >= boxes.leaves * kLeaf) return;
  const std::int64_t width = kLeaf << level;
  const std::int64_t far = boxes.real_step((v / width + 2) * width);  // first step of the far zone
  if (e.first) {
    if (far > grid.nstep || e.k_end != grid.nstep) return;
    e.d_end = static_cast<std::int32_t>(far - 1);
  } else {
    if (far < 0 || e.k_begin != 0) return;
    e.d_begin = static_cast<std::int32_t>(far + 1);
  }
  e.tail_level = level;
}

std::int64_t expanded_steps(const ScanGrid& grid, const ScanEvent& e) {
  std::int64_t n = 0;
  if (e.x_begin <= e.x_end) n += std::min(e.x_end, grid.nstep) - e.x_begin + 1;
  if (e.tail_level >= 0) n += e.first ? grid.nstep - e.d_end : e.d_begin;
  return n;
}

TailSum::TailSum(const ScanGrid& grid, int direction) : boxes_(tail_boxes(grid, direction)) {
  multipoles_.resize(static_cast<std::size_t>(boxes_.levels));
  std::int64_t n = boxes_.leaves;
  for (auto& level : multipoles_) {
    level.assign(static_cast<std::size_t>(n * P), 0.0);
    n = (n + 1) / 2;
  }
  // The local expansions the inner flanks give, on the boxes that hold steps of the scan.
  const std::int64_t v0 = boxes_.virtual_step(0), v1 = boxes_.virtual_step(grid.nstep);
  lo_leaf_ = std::min(v0, v1) / kLeaf;
  const std::int64_t hi_leaf = std::max(v0, v1) / kLeaf;
  inner_locals_.resize(static_cast<std::size_t>(boxes_.levels));
  for (int l = 0; l < boxes_.levels; ++l)
    inner_locals_[l].assign(static_cast<std::size_t>(((hi_leaf >> l) - (lo_leaf_ >> l) + 1) * P), 0.0);
}

void TailSum::add_inner(const ScanEvent& e, const TailSeries& s, double t_event, std::int64_t k0, std::int64_t k1,
                        std::int64_t top) {
  if (s.terms == 0 || e.x_begin > e.x_end) return;
  // Every box's first step lies in [x_begin, x_end] (or is held to top).
  if (std::min<std::int64_t>(e.x_end, top) < k0 || e.x_begin >= k1) return;
  const Translations& tr = translations();
  const double tv = boxes_.direction > 0 ? t_event - static_cast<double>(boxes_.origin)
                                         : static_cast<double>(boxes_.origin) - t_event;
  std::int64_t begin, end;
  inner_flank_leaves(boxes_, e, begin, end);
  inner_flank_boxes(boxes_, tv, begin, end, [&](int level, std::int64_t box) {
    const std::int64_t width = kLeaf << level;
    const std::int64_t owner = std::clamp<std::int64_t>(boxes_.real_step(box * width), 0, top);
    if (owner < k0 || owner >= k1) return;
    // 1 / (W (d + z))^n = W^-n d^-n sum_k C(n+k-1, k) (-z / d)^k, z the target from the box's
    // centre and d the box's centre from the event, both in box widths (d >= 1.5, |z| <= 0.5).
    const double b = static_cast<double>(width);
    const double d = (static_cast<double>(box * width) + (b - 1) / 2 - tv) / b;
    double* L = inner_locals_[static_cast<std::size_t>(level)].data() + (box - (lo_leaf_ >> level)) * P;
    // The event's terms at the box (terms below the double rounding of the largest left out),
    // gathered per power of z, then scaled by (-1/d)^k.
    double an[kTailTerms], largest = 0, base = 1;
    for (int n = 1; n <= s.terms; ++n) {
      base /= b * d;
      an[n - 1] = s.a[n - 1] * base;
      largest = std::max(largest, std::fabs(an[n - 1]));
    }
    int terms = 0;
    for (int n = 1; n <= s.terms; ++n)
      if (std::fabs(an[n - 1]) > 1e-17 * largest) terms = n;
    double sum[P] = {};
    for (int n = 1; n <= terms; ++n) {
      const double* row = tr.binom_up[n - 1].data();
      for (int k = 0; k < P; ++k) sum[k] += an[n - 1] * row[k];
    }
    const double r = -1 / d;
    // The powers in eight independent chains (one chain of P products waits on each product).
    double pw[P];
    pw[0] = 1;
    for (int k = 1; k < 8; ++k) pw[k] = pw[k - 1] * r;
    const double r8 = pw[7] * r;
    for (int k = 8; k < P; ++k) pw[k] = pw[k - 8] * r8;
    for (int k = 0; k < P; ++k) L[k] += sum[k] * pw[k];
  });
}

std::int64_t TailSum::owner_step(const ScanEvent& e) const {
  const std::int64_t width = kLeaf << e.tail_level;
  return boxes_.real_step(boxes_.virtual_step(e.centre) / width * width);
}

void TailSum::add(const ScanEvent& e, const TailSeries& s, double t_event) {
  if (s.terms == 0) return;
  const Translations& tr = translations();
  const int level = e.tail_level;
  const std::int64_t width = kLeaf << level;
  const std::int64_t box = boxes_.virtual_step(e.centre) / width;
  const double b = static_cast<double>(width);
  const double centre = static_cast<double>(box * width) + (b - 1) / 2;
  const double tv = boxes_.direction > 0 ? t_event - static_cast<double>(boxes_.origin)
                                         : static_cast<double>(boxes_.origin) - t_event;
  const double delta = (tv - centre) / b;
  // The event's terms in box widths; those below the double rounding of the largest are left out
  // (for a tail much narrower than its box all but the first few).
  double a[kTailTerms], scale = 1, largest = 0;
  int terms = 0;
  for (int n = 1; n <= s.terms; ++n) {
    scale /= b;
    a[n - 1] = s.a[n - 1] * scale;
    largest = std::max(largest, std::fabs(a[n - 1]));
  }
  for (int n = 1; n <= s.terms; ++n)
    if (std::fabs(a[n - 1]) > 1e-17 * largest) terms = n;
  double pw[P];
  pw[0] = 1;
  for (int i = 1; i < P; ++i) pw[i] = pw[i - 1] * delta;
  double* M = multipoles_[static_cast<std::size_t>(level)].data() + box * P;
  for (int n = 1; n <= terms; ++n) {
    const double an = a[n - 1];
    const double* row = tr.binom_by_n[n - 1].data();
    for (int m = n; m <= P; ++m) M[m - 1] += an * row[m - 1] * pw[m - n];
  }
}

void TailSum::evaluate(const std::vector<double>& t, std::vector<double>& far) const {
  if (t.empty() || multipoles_.empty()) return;
  const Translations& tr = translations();
  const int L = boxes_.levels;
  // Multipoles of every box from its own events and its children's.
  std::vector<std::vector<double>> M = multipoles_;
  std::vector<std::vector<char>> used(static_cast<std::size_t>(L));
  for (int l = 0; l < L; ++l) {
    const std::int64_t n = static_cast<std::int64_t>(M[l].size()) / P;
    used[l].assign(static_cast<std::size_t>(n), 0);
    for (std::int64_t i = 0; i < n; ++i) {
      double* Mi = M[l].data() + i * P;
      if (l > 0)
        for (int side = 0; side < 2; ++side) {
          const std::int64_t child = 2 * i + side;
          if (child < static_cast<std::int64_t>(used[l - 1].size()) && used[l - 1][child])
            add_product(tr.m2m[side], M[l - 1].data() + child * P, Mi);
        }
      used[l][i] = any_nonzero(Mi);
    }
  }
  // Boxes that hold steps of the scan, per level.
  const std::int64_t last = static_cast<std::int64_t>(t.size()) - 1;
  const std::int64_t v0 = boxes_.virtual_step(0), v1 = boxes_.virtual_step(last);
  const std::int64_t lo0 = std::min(v0, v1) / kLeaf, hi0 = std::max(v0, v1) / kLeaf;
  std::vector<double> parent_local, local;
  std::int64_t parent_lo = 0;
  for (int l = L - 1; l >= 0; --l) {
    const std::int64_t lo = lo0 >> l, hi = hi0 >> l;
    local.assign(static_cast<std::size_t>((hi - lo + 1) * P), 0.0);
    for (std::int64_t I = lo; I <= hi; ++I) {
      double* Li = local.data() + (I - lo) * P;
      std::int64_t first_source = I - 3, last_source = I - 2;  // the interaction list
      if (l == L - 1) first_source = 0;
      else if (I % 2 == 0) first_source = I - 2;
      else add_product(tr.l2l[1], parent_local.data() + ((I >> 1) - parent_lo) * P, Li);
      if (l < L - 1 && I % 2 == 0) add_product(tr.l2l[0], parent_local.data() + ((I >> 1) - parent_lo) * P, Li);
      for (std::int64_t J = std::max<std::int64_t>(0, first_source); J <= last_source; ++J)
        if (used[l][J]) add_product(tr.m2l[I - J - 2], M[l].data() + J * P, Li);
      const double* inner = inner_locals_[static_cast<std::size_t>(l)].data() + (I - (lo0 >> l)) * P;
      for (int i = 0; i < P; ++i) Li[i] += inner[i];
    }
    parent_local.swap(local);
    parent_lo = lo;
  }
  // The leaves' locals at the steps.
  for (std::int64_t k = 0; k <= last; ++k) {
    const double tv = boxes_.direction > 0 ? t[k] - static_cast<double>(boxes_.origin)
                                           : static_cast<double>(boxes_.origin) - t[k];
    const std::int64_t box = boxes_.virtual_step(k) / kLeaf;
    const double z = (tv - (static_cast<double>(box * kLeaf) + (kLeaf - 1) / 2.0)) / kLeaf;
    const double* Li = parent_local.data() + (box - lo0) * P;
    double s = 0;
    for (int j = P - 1; j >= 0; --j) s = s * z + Li[j];
    far[k] += s;
  }
}

}  // namespace korva
