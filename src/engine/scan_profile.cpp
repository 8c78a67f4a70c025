// Scan simulation: asymmetric pseudo-Voigt profiles of the events, the interference term, and
// their accumulation into the calculated scan.
#include "engine/scan_profile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "engine/work_pool.h"

namespace korva {

namespace {
// Turns each event pair into two ScanEvents, with flank constants, centre step and step range
// worked out once, and adds their profiles to a scan. accumulate_scan copies the scan into a
// ScanAccumulator and feeds it the events in blocks; each block is divided into slices of steps,
// which the pool fills through accumulate_steps. The caller's scan is written only by finish,
// after the last block, so a stopped run leaves it unchanged. scan_contribution evaluates the
// profile of one event at one step in scalar code.
constexpr float kGaussPeak = 0.4697185f;    // sqrt(ln 2 / pi)
constexpr float kLorentzPeak = 0.3183099f;  // 1 / pi
constexpr float kSigma = 0.8493218f;        // 1 / sqrt(2 ln 2)
constexpr float kHalfPi = 1.5707964f;
// Slices begin at multiples of this and the arrays are padded to it, so whole-vector stores stay
// inside the array and off the neighbouring slice, provided the lane count divides it.
constexpr std::int32_t kBlock = 64;
// Gaussian flank widths (sigma) beyond which exp(-z^2/2) is below exp(-104), with room for the
// rounding of z = x / s: the vector exp gives exactly 0 there.
constexpr float kGaussReach = 15.0f;         // step blocks of the threads (a multiple of any vector)

std::int32_t nearest_step(float v) { return static_cast<std::int32_t>(std::lround(v)); }

// Where the inner flank ends: BETA from the event, widened by the rounding of the 32-bit event
// psi and BETA (two units in the last place of |psi| + BETA, degrees). The two inner flanks of a
// pair end at its midpoint; a step there (every pair symmetric about a mirror of the turn puts
// its midpoint on a step of a round grid) lies at |x| = BETA from both events, which is not
// beyond BETA, but the rounding of psi+, psi- and BETA would otherwise cut either flank, both or
// neither, pair by pair.
float inner_flank_end(float psi, float BETA) {
  const float reach = std::fabs(psi) + std::fabs(BETA);
  const float ulp = std::nextafter(reach, std::numeric_limits<float>::infinity()) - reach;
  return BETA + 2 * ulp;
}

// The reciprocals rw, rs and rc are not filled here; make_scan_event_pair sets them once both
// flanks are settled.
Flank flank(float pvn, float m, float l, float g, float w, float s, int nnn) {
  Flank f;
  f.pvn = pvn;
  f.ml = m * l;
  f.mg = (1 - m) * g;
  f.w = w;
  f.s = s;
  f.c = static_cast<float>(nnn) * s;
  return f;
}

// Step range that can receive a non-zero contribution of the event.
void active_steps(const ScanGrid& grid, ScanEvent& e) {
  if (e.spike) {
    // A centre off the scan leaves k_begin above k_end, and the kernel skips the event: centre -3
    // gives 0 and -3.
    e.k_begin = std::max(0, e.centre);
    e.k_end = std::min(grid.nstep, e.centre);
    return;
  }
  double edge;
  if (e.first) {  // inner side below the event, cut at psi - BETA
    // The two extra steps only widen the range, as the exact cut at BETA is made step by step.
    // With psi 5, BETA 1, psia 0 and zsw 10 the edge is 40 - 2 = 38.
    edge = std::floor((static_cast<double>(e.psi) - e.beta - grid.psia) * grid.zsw) - 2;
    // Clamped while still a double, since converting an out-of-range value to an integer is
    // undefined. The upper limit nstep + 1 gives an empty range.
    e.k_begin = static_cast<std::int32_t>(std::clamp(edge, 0.0, static_cast<double>(grid.nstep) + 1));
    e.k_end = grid.nstep;
  } else {        // inner side above the event, cut at psi + BETA
    edge = std::ceil((static_cast<double>(e.psi) + e.beta - grid.psia) * grid.zsw) + 2;
    e.k_begin = 0;
    e.k_end = static_cast<std::int32_t>(std::clamp(edge, -1.0, static_cast<double>(grid.nstep)));
  }
}
}  // namespace

void make_scan_events(const ScanGrid& grid, int nnn, const EventPair& ev, const EventIntensity& ei,
                      const PrimaryPass& pp, std::vector<ScanEvent>& out) {
  ScanEvent pair[2];
  make_scan_event_pair(grid, nnn, ev, ei, pp, pair);
  out.insert(out.end(), std::begin(pair), std::end(pair));
}

void make_scan_event_pair(const ScanGrid& grid, int nnn, const EventPair& ev, const EventIntensity& ei,
                          const PrimaryPass& pp, ScanEvent (&pair)[2]) {
  const float m = ei.m, w_in = ei.w_in, w_out = ei.w_out;
  ScanEvent e;
  e.beta = ev.beta_deg;
  e.ikorva = ei.Ikorva;
  e.iaufhe = ei.Iaufhe;
  e.nb = pp.Nb;
  e.nb2 = pp.Nb * pp.Nb;
  e.ip = pp.Icalc / pp.Nb;
  e.phase = ei.Phi + kHalfPi;
  e.cos_phase = static_cast<float>(std::cos(static_cast<double>(e.phase)));
  e.sin_phase = static_cast<float>(std::sin(static_cast<double>(e.phase)));
  e.pint = ei.pint;
  const float s_in = kSigma * w_in, s_out = kSigma * w_out;
  if (w_out > 0) {
    const float g_out = kGaussPeak / w_out, l_out = kLorentzPeak / w_out;
    const float g_in = w_in > 0 ? kGaussPeak / w_in : g_out;
    const float l_in = w_in > 0 ? kLorentzPeak / w_in : l_out;
    const float pv_out = g_out + m * (l_out - g_out), pv_in = g_in + m * (l_in - g_in);
    const float norm = 2 / (pv_out + pv_in);
    e.inner = flank(pv_out * norm, m, l_in, g_in, w_in, s_in, nnn);
    e.outer = flank(pv_in * norm, m, l_out, g_out, w_out, s_out, nnn);
    e.plateau = w_in <= 0;
    e.peak = pv_in * pv_out * norm;
  } else if (w_in > 0) {
    // No outer flank: in the limit w_out -> 0 the inner flank carries the whole unit area.
    const float g_in = kGaussPeak / w_in, l_in = kLorentzPeak / w_in;
    e.inner = flank(2.0f, m, l_in, g_in, w_in, s_in, nnn);
    e.outer = flank(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0);
    e.outer.c = static_cast<float>(nnn) * s_out;
  } else {
    // Zero width on both sides: the unit area lands on the centre step.
    e.spike = 1;
    e.peak = grid.zsw;
    e.inner = flank(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0);
    e.outer = e.inner;
    e.inner.c = static_cast<float>(nnn) * s_in;
    e.outer.c = static_cast<float>(nnn) * s_out;
  }
  e.ik_ia = e.ikorva * e.iaufhe;
  e.ik_ip = e.ikorva * e.ip;
  e.two_pint_nb = 2 * e.pint * e.nb;
  e.gauss_reach = kGaussReach * std::max(e.inner.s, e.outer.s);
  for (Flank* f : {&e.inner, &e.outer}) {
    f->rw = 1.0f / f->w;
    f->rs = 1.0f / f->s;
  }
  for (int which = 0; which < 2; ++which) {
    e.first = which == 0 ? 1 : 0;
    const float sign = e.first ? 1.0f : -1.0f;
    e.inner.rc = sign / e.inner.c;
    e.outer.rc = sign / e.outer.c;
    e.psi = which == 0 ? ev.psi_plus : ev.psi_minus;
    e.beta = inner_flank_end(e.psi, ev.beta_deg);
    e.centre = nearest_step((e.psi - grid.psia) * grid.zsw);
    active_steps(grid, e);
    plan_outer_tail(grid, nnn, e);
    pair[which] = e;
  }
}

float scan_contribution(const ScanEvent& e, int nnn, std::int32_t k, float psi_k) {
  const float x = psi_k - e.psi;
  // The centre step belongs to the inner flank of the first event but to the outer flank of the
  // second.
  const bool inner = e.first ? k <= e.centre : k > e.centre;
  const Flank& f = inner ? e.inner : e.outer;
  float v;
  if (e.spike) {
    v = k == e.centre ? e.peak : 0.0f;
  } else if (inner && std::fabs(x) > e.beta) {
    v = 0;
  } else if (inner && e.plateau) {
    v = e.peak;
  } else {
    const float q = x / f.w, z = x / f.s;
    v = f.pvn * (f.ml / (1 + q * q) + f.mg * std::exp(-0.5f * z * z));
  }
  const float U = e.ikorva * v;
  float A = e.iaufhe * v, J = 0;
  if (nnn != 0) {
    // Once the loss reaches the primary level nothing remains to interfere, so J stays 0.
    if (A >= e.ip) {
      A = e.ip;
    } else {
      const float num = e.first ? x : -x;
      float at;
      if (f.c == 0) {
        // Limit of atan(num / c) as c goes to 0, taken as 0 at the centre itself.
        at = num == 0 ? 0.0f : std::copysign(kHalfPi, num);
      } else {
        const float t = num / f.c;
        at = std::atan(t);
      }
      const float root = std::sqrt(std::max(0.0f, (e.ip - A) * U));
      const float cosine = std::cos(e.phase + at);
      J = 2 * root * cosine * e.pint;
    }
  }
  return e.nb * J + e.nb2 * (U - A);
}

ScanAccumulator::ScanAccumulator(const std::vector<float>& aint, const ScanGrid& grid, int nnn, bool expand)
    : nsteps_(grid.nstep + 1), nnn_(nnn), expand_(expand), grid_(grid) {
  if (nsteps_ <= 0) return;
  // The boxes only where some event can be planned for them.
  expand_ = expand_ && expansion_applies(grid);
  if (expand_) {
    up_ = TailSum(grid, 1);
    down_ = TailSum(grid, -1);
  }
  const std::int32_t padded = (nsteps_ + kBlock - 1) / kBlock * kBlock;
  psi_.resize(padded);
  acc_.assign(padded, 0.0f);
  for (std::int32_t k = 0; k < padded; ++k) psi_[k] = grid.psi(k);
  std::copy(aint.begin(), aint.begin() + std::min<std::size_t>(aint.size(), nsteps_), acc_.begin());
}

std::int32_t ScanAccumulator::slices(std::int32_t wanted) const {
  return std::max<std::int32_t>(1, std::min<std::int32_t>(static_cast<std::int32_t>(acc_.size()) / kBlock, wanted));
}

void ScanAccumulator::add_to_slice(std::span<const ScanEvent> events, std::int32_t slice, std::int32_t slices) {
  if (events.empty() || nsteps_ <= 0) return;
  const std::int64_t nblocks = static_cast<std::int64_t>(acc_.size()) / kBlock;
  const std::int32_t b0 = static_cast<std::int32_t>(nblocks * slice / slices);
  const std::int32_t b1 = static_cast<std::int32_t>(nblocks * (slice + 1) / slices);
  const std::int32_t k0 = b0 * kBlock, k1 = b1 * kBlock;
  accumulate_steps(acc_.data(), psi_.data(), k0, k1, events.data(), events.size(), nnn_, expand_);
  if (!expand_) return;
  // The far parts of the tails whose boxes this slice owns, in the events' order.
  const std::int64_t top = static_cast<std::int64_t>(acc_.size()) - 1;
  for (const ScanEvent& e : events) {
    if (e.tail_level < 0) continue;
    TailSum& sum = e.first ? up_ : down_;
    const std::int64_t owner = std::clamp<std::int64_t>(sum.owner_step(e), 0, top);
    if (owner < k0 || owner >= k1) continue;
    const double t = (static_cast<double>(e.psi) - grid_.psia) * grid_.zsw;
    sum.add(e, outer_tail_series(e, nnn_, grid_.zsw), t);
  }
  // The inner flanks' local expansions on the boxes this slice owns, in the events' order.
  for (const ScanEvent& e : events) {
    if (e.x_begin > e.x_end || std::min<std::int64_t>(e.x_end, top) < k0 || e.x_begin >= k1) continue;
    const double t = (static_cast<double>(e.psi) - grid_.psia) * grid_.zsw;
    (e.first ? down_ : up_).add_inner(e, inner_flank_series(e, nnn_, grid_.zsw), t, k0, k1, top);
  }
}

// Returns false once a stop was seen. Some slices may already hold this block's events by then, so
// the accumulated values must be discarded.
bool ScanAccumulator::add(std::span<const ScanEvent> events, WorkPool& pool, const std::atomic<bool>* stop) {
  if (events.empty() || nsteps_ <= 0) return !(stop && stop->load());
  const std::int32_t n = slices(8 * pool.size());  // a few per thread, so that uneven event ranges even out
  std::atomic<bool> stopped{false};
  pool.run(n, [&](std::int64_t i) {
    if (stop && stop->load(std::memory_order_relaxed)) {
      stopped = true;
      return;
    }
    add_to_slice(events, static_cast<std::int32_t>(i), n);
  });
  return !stopped.load();
}

void ScanAccumulator::finish(std::vector<float>& aint) const {
  if (nsteps_ <= 0) return;
  const std::size_t n = std::min<std::size_t>(aint.size(), nsteps_);
  if (!expand_) {
    std::copy(acc_.begin(), acc_.begin() + n, aint.begin());
    return;
  }
  // The steps' positions as the direct sum sees them (the 32-bit psi of the step), in steps.
  std::vector<double> t(nsteps_), far(nsteps_, 0.0);
  for (std::int32_t k = 0; k < nsteps_; ++k) t[k] = (static_cast<double>(psi_[k]) - grid_.psia) * grid_.zsw;
  up_.evaluate(t, far);
  down_.evaluate(t, far);
  for (std::size_t k = 0; k < n; ++k) aint[k] = static_cast<float>(static_cast<double>(acc_[k]) + far[k]);
}

bool accumulate_scan(std::vector<float>& aint, const ScanGrid& grid,
                     const std::vector<ScanEvent>& events, int nnn, int threads,
                     const std::function<void(double)>& on_progress, const std::atomic<bool>* stop,
                     bool expand) {
  if (events.empty() || grid.nstep < 0) return true;
  ScanAccumulator acc(aint, grid, nnn, expand);
  WorkPool pool(threads);
  // Events in blocks, so that the progress and the stop are seen now and then.
  constexpr std::size_t kEvents = 4096;
  std::vector<ScanEvent> block;
  for (std::size_t i = 0; i < events.size(); i += kEvents) {
    block.assign(events.begin() + i, events.begin() + std::min(events.size(), i + kEvents));
    if (!acc.add(block, pool, stop)) return false;
    if (on_progress) on_progress(static_cast<double>(i + block.size()) / events.size());
  }
  if (stop && stop->load()) return false;
  acc.finish(aint);
  return true;
}

// The reading of the accumulation rules in double precision, beside which the 32-bit scan and
// the expansion are measured (tests and bench).
double event_contribution_double(const ScanEvent& e, int nnn, std::int32_t k, double psi) {
  const double x = psi - static_cast<double>(e.psi);
  const bool inner = e.first ? k <= e.centre : k > e.centre;
  const Flank& f = inner ? e.inner : e.outer;
  double v;
  if (e.spike) {
    v = k == e.centre ? e.peak : 0.0;
  } else if (inner && std::fabs(x) > e.beta) {
    v = 0;
  } else if (inner && e.plateau) {
    v = e.peak;
  } else {
    const double q = x / f.w, z = x / f.s;
    v = static_cast<double>(f.pvn) * (f.ml / (1 + q * q) + f.mg * std::exp(-0.5 * z * z));
  }
  const double U = e.ikorva * v;
  double A = e.iaufhe * v, J = 0;
  if (nnn != 0) {
    if (A >= e.ip) {
      A = e.ip;
    } else {
      const double num = e.first ? x : -x;
      const double at = f.c == 0 ? (num == 0 ? 0.0 : std::copysign(M_PI / 2, num)) : std::atan(num / f.c);
      J = 2 * std::sqrt(std::max(0.0, (e.ip - A) * U)) * std::cos(static_cast<double>(e.phase) + at) * e.pint;
    }
  }
  return static_cast<double>(e.nb) * J + static_cast<double>(e.nb2) * (U - A);
}

}  // namespace korva
