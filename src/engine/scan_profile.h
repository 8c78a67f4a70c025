// Scan simulation: asymmetric pseudo-Voigt profiles of the events, the interference term, and
// their accumulation into the calculated scan.
#pragma once
#include <cstdint>
#include <atomic>
#include <functional>
#include <new>
#include <span>
#include <vector>

#include "engine/event_intensity.h"
#include "engine/scan_expansion.h"

namespace korva {

// Steps of the calculated scan: step k lies at psia + k / zsw degrees, k = 0..nstep.
struct ScanGrid {
  float psia = 0, zsw = 1;
  std::int32_t nstep = 0;
  float psi(std::int32_t k) const { return static_cast<float>(k) / zsw + psia; }
};

// One flank of a profile: v(x) = pvn * (ml / (1 + (x/w)^2) + mg * exp(-0.5 (x/s)^2)).
struct Flank {
  float pvn = 0;  // pv of the other flank times norm
  float ml = 0;   // m * Lorentzian height
  float mg = 0;   // (1 - m) * Gaussian height
  float w = 1;    // half-width, degrees
  float s = 1;    // Gaussian standard deviation, degrees
  float c = 0;    // interference width nnn * s (0: t is +-infinity)
  // For the vectorised accumulation: 1/w, 1/s (1/degrees), and +-1/c with the sign of the
  // event (+ for the first of the pair), so that t = x * rc.
  float rw = 1, rs = 1, rc = 0;
};

// One event ready for accumulation, with its profile constants.
struct ScanEvent {
  float psi = 0;             // event position, degrees
  std::int32_t centre = 0;   // nearest step
  std::int32_t first = 1;    // 1: first event of the pair (inner side below it), 0: second
  float beta = 0;            // inner-flank cut, degrees: BETA and the rounding of psi and BETA
  Flank inner, outer;
  std::int32_t plateau = 0;  // inner side flat (w_in <= 0) at height `peak`
  std::int32_t spike = 0;    // zero-width event: all of its area at the centre step
  float peak = 0;
  float ikorva = 0, iaufhe = 0;
  float nb = 1, nb2 = 1;     // block factor and its square
  float ip = 0;              // primary level I_p = Icalc / N_b
  float phase = 0;           // Phi + pi/2, radians
  float cos_phase = 1, sin_phase = 0;  // of phase
  float pint = 0;
  // For the vectorised accumulation: ikorva iaufhe, ikorva ip, 2 pint nb, and the distance
  // (degrees) beyond which both flanks' Gaussians are exactly 0 in float.
  float ik_ia = 0, ik_ip = 0, two_pint_nb = 0, gauss_reach = 0;
  std::int32_t k_begin = 0, k_end = -1;  // steps that can receive a non-zero contribution
  // With the outer tail taken by the expansion (tail_level >= 0: the level of its box), the
  // steps still summed directly.
  std::int32_t d_begin = 0, d_end = -1, tail_level = -1;
  // With the far part of the inner flank taken by the expansion, its steps (none: x_begin > x_end).
  std::int32_t x_begin = 0, x_end = -1;
};

// The two events of a pair: psi+ first, psi- second.
void make_scan_event_pair(const ScanGrid& grid, int nnn, const EventPair& ev, const EventIntensity& ei,
                          const PrimaryPass& pp, ScanEvent (&pair)[2]);
// The same, appended to `out`.
void make_scan_events(const ScanGrid& grid, int nnn, const EventPair& ev, const EventIntensity& ei,
                      const PrimaryPass& pp, std::vector<ScanEvent>& out);

// What one event adds to step k (scalar form of the accumulation; the reference of the tests).
float scan_contribution(const ScanEvent& e, int nnn, std::int32_t k, float psi_k);

// Adds every event to every step, the events of each step in the order given (the far parts of
// the outer tails by the expansion unless `expand` is false). The result is the same bit for bit
// for any number of threads (0: hardware concurrency). `on_progress`,
// when set, gets the share of the steps done (0..1) now and then, from the calling thread.
// When `stop` is set and becomes true, every thread ends after its current slice and aint is
// left unchanged; returns false then.
bool accumulate_scan(std::vector<float>& aint, const ScanGrid& grid,
                     const std::vector<ScanEvent>& events, int nnn, int threads,
                     const std::function<void(double)>& on_progress = {},
                     const std::atomic<bool>* stop = nullptr, bool expand = true);

class WorkPool;

// Storage in whole cache lines (64-byte aligned): slices of whole blocks of steps, written by
// different threads, then never share a line.
template <class T>
struct CacheLineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kLine{64};
  CacheLineAllocator() = default;
  template <class U>
  CacheLineAllocator(const CacheLineAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kLine)); }
  void deallocate(T* p, std::size_t) { ::operator delete(p, kLine); }
  template <class U>
  bool operator==(const CacheLineAllocator<U>&) const { return true; }
};

// The calculated scan while events stream in: blocks of events are added in the order given, so
// each step sums its events in that order whatever the blocks and threads; aint is written only
// by finish(). Outer tails planned for the expansion (ScanEvent::tail_level) are summed directly
// only in their near zone, their far parts gathered in double precision and added by finish();
// with `expand` false every event is summed directly at every step it reaches (the reference).
class ScanAccumulator {
public:
  ScanAccumulator(const std::vector<float>& aint, const ScanGrid& grid, int nnn, bool expand = true);
  // Adds the events to every step with the pool's threads; false (and nothing more added) once
  // `stop` is set.
  bool add(std::span<const ScanEvent> events, WorkPool& pool, const std::atomic<bool>* stop = nullptr);
  // The same in parts that may run at the same time: the steps fall into slices of whole
  // blocks (as many as wanted, at least one and at most one per block), and add_to_slice adds
  // events to the steps of one slice. Each slice must get the events in their order; steps are
  // independent, so the slicing changes nothing.
  std::int32_t slices(std::int32_t wanted) const;
  void add_to_slice(std::span<const ScanEvent> events, std::int32_t slice, std::int32_t slices);
  void finish(std::vector<float>& aint) const;

private:
  std::int32_t nsteps_ = 0;
  int nnn_ = 0;
  bool expand_ = true;
  ScanGrid grid_;
  std::vector<float, CacheLineAllocator<float>> psi_, acc_;  // padded to whole blocks of steps
  TailSum up_, down_;  // far parts of the tails going up and down the scan
};

// Kernel of the vectorised accumulation over the steps [k0, k1) (k0, k1 multiples of 64);
// psi and acc are padded arrays indexed by step.
// With `expand`, events whose outer tail is expanded get only their direct steps.
void accumulate_steps(float* acc, const float* psi, std::int32_t k0, std::int32_t k1,
                      const ScanEvent* events, std::size_t nevents, int nnn, bool expand = false);

// What one event adds to step k at psi (degrees), every operation in double: the reference
// reading of the accumulation rules (nnn: the interference term's indicator).
double event_contribution_double(const ScanEvent& e, int nnn, std::int32_t k, double psi);

}  // namespace korva
