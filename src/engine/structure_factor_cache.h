// The structure factors of the reflections met in a run, computed once and shared by the
// passes and by every search thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "crystal/structure_factor.h"
#include "crystal/structure_factor_kernel.h"

namespace korva {

// |F| and phase of the reflections met in a run, shared by the passes and by every thread.
// F(h) comes from the fast kernel: the geometric sums of its orbit's representative (computed
// once and kept) turned by the phase shift of h, combined with the tables' form factors at h's
// own stl. A value therefore does not depend on which reflection of an orbit came first, on the
// thread or on what the cache still holds. Only orbit sums are kept, no single reflections or
// form factors (looking them up costs more than computing them, and the members of an orbit
// rarely share their stl to the last bit). Threads read and fill the kept sums without locks:
// an index by representative points into rows written once and published with release/acquire
// atomics; rows for the orbits of the run's index box are set aside, and when they run out
// further sums are computed at every call. Sums cheaper than the memory to keep them (a
// reflection that is its own orbit, with few atoms or with its |F| held anyway) are not kept at
// all. The tables' form factors are kept by the bits of stl: the members of an orbit, and in a
// cell of high symmetry whole shells of reflections, share their stl. The held |F| and the kept sums take their room as they are met, side by side in one
// stretch of memory (huge pages where the system gives them): a run meets a shell within the
// limiting sphere, a small part of its index box, and only that part is ever touched. Counters
// and room are taken per thread, so that threads seldom write the same cache lines.
class StructureFactorCache {
public:
  StructureFactorCache();
  ~StructureFactorCache();
  // Safe to call from several threads at once (the calculator's kernel is built at the first call;
  // the engine builds it before its threads start). A cache serves the kernel of the first call
  // for its whole life: the calculator must outlive it and not be refreshed meanwhile.
  StructureFactor get(StructureFactorCalculator& calculator, int h, int k, int l, float stl);
  // Keeps |F| and the phase of every reflection within `bounds` once computed (when the table
  // takes at most kHeldBytes), for modulus_phase(). Call before any thread uses the cache.
  void hold(IndexBounds bounds);
  // |F| and phase as get() gives them (imaginary part left 0); a reflection met before within
  // the held bounds costs a look-up. The stl of a reflection must be the same at every call.
  StructureFactor modulus_phase(StructureFactorCalculator& calculator, int h, int k, int l, float stl);
  // The same with stl = sqrt(len_sq) / 2 (len_sq = |h*|^2, 1/Angstrom^2, rounded to a float),
  // taken only when F must be computed.
  StructureFactor modulus_phase_at_length(StructureFactorCalculator& calculator, int h, int k, int l, double len_sq);
  static constexpr std::size_t kHeldBytes = std::size_t{64} << 20;
  std::size_t size() const;             // structure factors computed (calls of get answered)
  std::size_t representatives() const;  // geometric sums computed (one per orbit met, more when full)
  // Thread-seconds spent in get (only with timing on): estimated from the calls of every 16th
  // reflection, less the cost of the clock reads (a read costs about as much as a call).
  double seconds() const;
  // Bytes of memory given to the held |F| and the kept sums so far (with their indexes): about
  // what the cache has touched.
  std::size_t bytes_taken() const;
  bool timing = false;

private:
  struct Counts;
  class Stripes;
  class Arena;
  struct Held;
  class Orbits;
  class Factors;
  const StructureFactorKernel* kernel(StructureFactorCalculator& calculator);
  template <class Stl>
  StructureFactor modulus_phase_with(StructureFactorCalculator& calculator, int h, int k, int l, const Stl& stl);
  std::shared_ptr<Arena> arena_;  // of the held words, shared with the orbit sums
  std::unique_ptr<Held> held_;
  std::unique_ptr<Orbits> orbits_;  // set with kernel_; null: no sums kept
  std::unique_ptr<Factors> factors_;  // set with kernel_; null: form factors not kept
  std::unique_ptr<Counts[]> counts_;
  std::unique_ptr<Stripes> stripes_;  // which thread writes which of counts_
  std::atomic<const StructureFactorKernel*> kernel_{nullptr};
  std::mutex kernel_mutex_;
  std::int64_t clock_read_nanos_;  // taken off every timed call
};

}  // namespace korva
