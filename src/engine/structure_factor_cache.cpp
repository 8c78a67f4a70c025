// The structure factors of the reflections met in a run, computed once and shared by the
// passes and by every search thread.
#include "engine/structure_factor_cache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <complex>
#include <cstring>
#include <vector>

#include "engine/large_pages.h"

namespace korva {

namespace {

constexpr int kCountBits = 6;                        // 64 stripes of counters
constexpr std::size_t kOrbitBytes = std::size_t{16} << 20;       // the rows of orbit sums at most
constexpr std::size_t kOrbitIndexBytes = std::size_t{64} << 20;  // their index at most
constexpr std::size_t kFewestRows = 64;
// The sums of a reflection that is its own orbit are kept only from this many atom terms on:
// below, computing them again costs less than the look-up and the memory to keep them (first
// touched, a page of memory can cost as much as a hundred small sums).
constexpr std::size_t kKeptSumTerms = 128;
// With timing on, the reflections whose key hashes to 0 modulo this are timed and stand for all.
constexpr int kTimedShare = 16;
// The size from which a table is taken in huge pages (bytes): the tables are soon touched in many
// places, and the first touch of a huge page (2 MB zeroed) takes about as long as ten first
// touches of small pages (4 kB each, 15 to 20 us on a virtual machine).
constexpr std::size_t kHugeFrom = std::size_t{512} << 10;

bool index_in_range(int v) { return v >= -kMaxReflectionIndex && v <= kMaxReflectionIndex; }

std::uint64_t reflection_key(int h, int k, int l) {
  auto field = [](int v) { return static_cast<std::uint64_t>(v + (1 << 20)) & 0x1fffff; };
  return (field(h) << 42) | (field(k) << 21) | field(l);  // never 0 for indices within the bound
}

// A 64-bit mixer (the finaliser of MurmurHash3): the top bits pick the counters, the low bits the slot.
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

// Room for the sums (re, im per table) and the form factors of a reflection, without heap
// for up to 16 tables.
class Workspace {
public:
  explicit Workspace(int ntables) : nt_(static_cast<std::size_t>(ntables)) {
    if (3 * nt_ > sizeof local_ / sizeof local_[0]) heap_.resize(3 * nt_);
  }
  double* sums() { return heap_.empty() ? local_ : heap_.data(); }
  double* factors() { return sums() + 2 * nt_; }

private:
  std::size_t nt_;
  double local_[48];
  std::vector<double> heap_;
};

// Nanoseconds that a timed interval gains from the clock reads themselves (their mean cost).
std::int64_t clock_read_nanos() {
  constexpr int kReads = 64;
  const auto t0 = std::chrono::steady_clock::now();
  auto t = t0;
  for (int i = 0; i < kReads; ++i) t = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t - t0).count() / kReads;
}

// Memory taken zeroed from the system, so that only the pages met are ever touched; a large
// block in huge pages where the system gives them (fewer first touches and fewer misses of the
// address translation, for at most 2 MB more memory per page met).
class ZeroedBlock {
public:
  explicit ZeroedBlock(std::size_t bytes) : bytes_(bytes) {
    if (bytes >= kHugeFrom) data_ = map_large_buffer(bytes);
    mapped_ = data_ != nullptr;
    if (!mapped_) data_ = std::calloc(std::max<std::size_t>(bytes, 1), 1);
  }
  ~ZeroedBlock() {
    if (mapped_)
      unmap_large_buffer(data_, bytes_);
    else
      std::free(data_);
  }
  ZeroedBlock(const ZeroedBlock&) = delete;
  ZeroedBlock& operator=(const ZeroedBlock&) = delete;
  template <class T>
  T* as() const {  // null when the system gave none
    return static_cast<T*>(data_);
  }

private:
  std::size_t bytes_;
  void* data_ = nullptr;
  bool mapped_ = false;
};

}  // namespace

// Counts of what was computed, spread over cache lines by the representative's hash.
struct alignas(64) StructureFactorCache::Counts {
  std::atomic<std::int64_t> calls{0}, sums{0}, nanos{0};  // calls answered, sums computed, time
};

// |F| and phase of the reflections of a box, one 64-bit word each: the phase's bits above the
// modulus's with its sign bit set (a modulus is never negative; one with the sign bit set is not
// held); 0 while not computed. Threads that compute the same reflection store the same word.
struct StructureFactorCache::Held {
  Held(IndexBounds b, std::size_t count)
      : bounds(b), rows_k(rows(b.k)), rows_l(rows(b.l)), words(count * sizeof(std::uint64_t)) {}
  static std::size_t rows(int bound) { return 2 * static_cast<std::size_t>(bound) + 1; }
  IndexBounds bounds;
  std::size_t rows_k, rows_l;  // 2 k + 1, 2 l + 1
  ZeroedBlock words;

  std::uint64_t* word(int h, int k, int l) const {
    if (std::abs(h) > bounds.h || std::abs(k) > bounds.k || std::abs(l) > bounds.l) return nullptr;
    const auto at = [](int v, int bound) { return static_cast<std::size_t>(v + bound); };
    return &words.as<std::uint64_t>()[(at(h, bounds.h) * rows_k + at(k, bounds.k)) * rows_l + at(l, bounds.l)];
  }
};

// The sums of the orbits met, by their representative: rows of doubles in the order they came
// and an index of 32-bit row numbers (0: none yet). The index is dense over a box
// of representatives when it fits in kOrbitIndexBytes (representatives are few and close
// together, so it is touched in few places); else it is open addressing by the representative's
// key, which then heads its row. A thread that computed an orbit's sums takes the next row,
// writes it and publishes it by a compare-and-swap of an index entry from 0 (release); a reader
// takes a row only after an acquire load of its entry. Threads that compute the sums of one orbit
// compute the same values, so it does not matter which of them publishes (the loser's row stays
// unused). When the rows run out, no more are kept.
class StructureFactorCache::Orbits {
public:
  Orbits(IndexBounds box, bool dense, std::size_t ntables, std::size_t rows)
      : box_(box),
        rows_k_(Held::rows(box.k)),
        rows_l_(Held::rows(box.l)),
        dense_(dense),
        head_(dense ? 0 : 1),
        nt_(ntables),
        stride_(head_ + 2 * ntables),
        capacity_(rows),
        mask_(dense ? 0 : slots_for(rows) - 1),
        index_((dense ? cells(box) : slots_for(rows)) * sizeof(std::uint32_t)),
        rows_(rows * stride_ * sizeof(double)) {}
  static std::size_t cells(IndexBounds b) { return Held::rows(b.h) * Held::rows(b.k) * Held::rows(b.l); }
  bool usable() const { return index_.as<std::uint32_t>() != nullptr && rows_.as<double>() != nullptr; }
  // The sums of the orbit of representative (h, k, l) (asked for from memory at once), null when
  // they are not (yet) there. They do not change once there.
  const double* find(int h, int k, int l) const {
    const double* row = nullptr;
    if (dense_) {
      std::uint32_t* entry = at(h, k, l);
      if (entry == nullptr) return nullptr;
      const std::uint32_t r = std::atomic_ref<std::uint32_t>(*entry).load(std::memory_order_acquire);
      if (r == 0) return nullptr;
      row = row_at(r);
    } else {
      if (!index_in_range(h) || !index_in_range(k) || !index_in_range(l)) return nullptr;  // beyond the keys
      const std::uint64_t key = reflection_key(h, k, l);
      for (std::size_t i = mix(key) & mask_;; i = (i + 1) & mask_) {
        const std::uint32_t r =
            std::atomic_ref<std::uint32_t>(index_.as<std::uint32_t>()[i]).load(std::memory_order_acquire);
        if (r == 0) return nullptr;
        if (key_of(row_at(r)) == key) {
          row = row_at(r);
          break;
        }
      }
    }
    __builtin_prefetch(row);
    __builtin_prefetch(row + stride_ - 1);
    return row + head_;
  }
  void insert(int h, int k, int l, const double* sums) {
    const bool keyed = index_in_range(h) && index_in_range(k) && index_in_range(l);
    std::uint32_t* entry = dense_ ? at(h, k, l) : keyed ? index_.as<std::uint32_t>() : nullptr;
    if (entry == nullptr || used_.load(std::memory_order_relaxed) >= capacity_) return;
    const std::size_t r = used_.fetch_add(1, std::memory_order_relaxed);
    if (r >= capacity_) return;
    double* row = rows_.as<double>() + r * stride_;
    const std::uint64_t key = reflection_key(h, k, l);
    if (!dense_) std::memcpy(row, &key, sizeof key);
    std::memcpy(row + head_, sums, 2 * nt_ * sizeof(double));
    const auto number = static_cast<std::uint32_t>(r + 1);
    if (dense_) {
      std::uint32_t none = 0;
      std::atomic_ref<std::uint32_t>(*entry).compare_exchange_strong(none, number, std::memory_order_release,
                                                                     std::memory_order_relaxed);
      return;
    }
    for (std::size_t i = mix(key) & mask_;; i = (i + 1) & mask_) {
      std::uint32_t seen = 0;
      if (std::atomic_ref<std::uint32_t>(entry[i]).compare_exchange_strong(seen, number, std::memory_order_release,
                                                                         std::memory_order_acquire) ||
          key_of(row_at(seen)) == key)
        return;
    }
  }

private:
  // Index slots of the open addressing: at least 4/3 of the rows, a power of two.
  static std::size_t slots_for(std::size_t rows) {
    std::size_t slots = 64;
    while (3 * slots < 4 * rows) slots *= 2;
    return slots;
  }
  std::uint32_t* at(int h, int k, int l) const {
    if (std::abs(h) > box_.h || std::abs(k) > box_.k || std::abs(l) > box_.l) return nullptr;
    const auto off = [](int v, int bound) { return static_cast<std::size_t>(v + bound); };
    return index_.as<std::uint32_t>() + (off(h, box_.h) * rows_k_ + off(k, box_.k)) * rows_l_ +
           off(l, box_.l);
  }
  const double* row_at(std::uint32_t number) const { return rows_.as<double>() + (number - 1) * stride_; }
  static std::uint64_t key_of(const double* row) {
    std::uint64_t key;
    std::memcpy(&key, row, sizeof key);
    return key;
  }
  IndexBounds box_;
  std::size_t rows_k_, rows_l_;
  bool dense_;
  std::size_t head_, nt_, stride_, capacity_, mask_;
  std::atomic<std::size_t> used_{0};  // rows taken or tried
  ZeroedBlock index_;  // std::uint32_t per cell of the box, or per slot
  ZeroedBlock rows_;   // stride_ doubles a row
};

StructureFactorCache::StructureFactorCache()
    : counts_(new Counts[1 << kCountBits]), clock_read_nanos_(clock_read_nanos()) {}
StructureFactorCache::~StructureFactorCache() = default;

void StructureFactorCache::hold(IndexBounds bounds) {
  held_.reset();
  if (bounds.h < 0 || bounds.k < 0 || bounds.l < 0) return;
  const std::size_t count = Held::rows(bounds.h) * Held::rows(bounds.k) * Held::rows(bounds.l);
  if (count > kHeldBytes / sizeof(std::uint64_t)) return;
  auto held = std::make_unique<Held>(bounds, count);
  if (held->words.as<std::uint64_t>() != nullptr) held_ = std::move(held);
}

StructureFactor StructureFactorCache::modulus_phase(StructureFactorCalculator& calculator, int h, int k, int l,
                                                    float stl) {
  constexpr std::uint64_t kHeldBit = std::uint64_t{1} << 31;  // the modulus's sign bit
  std::uint64_t* word = held_ ? held_->word(h, k, l) : nullptr;
  StructureFactor F;
  if (word != nullptr) {
    const std::uint64_t w = std::atomic_ref<std::uint64_t>(*word).load(std::memory_order_relaxed);
    if (w != 0) {
      const auto modulus = static_cast<std::uint32_t>(w & ~kHeldBit);
      const auto phase = static_cast<std::uint32_t>(w >> 32);
      std::memcpy(&F.modulus, &modulus, sizeof modulus);
      std::memcpy(&F.phase, &phase, sizeof phase);
      return F;
    }
  }
  const StructureFactor computed = get(calculator, h, k, l, stl);
  F.modulus = computed.modulus;
  F.phase = computed.phase;
  if (word != nullptr && !std::signbit(F.modulus)) {
    std::uint32_t modulus, phase;
    std::memcpy(&modulus, &F.modulus, sizeof modulus);
    std::memcpy(&phase, &F.phase, sizeof phase);
    std::atomic_ref<std::uint64_t>(*word).store((std::uint64_t{phase} << 32) | modulus | kHeldBit,
                                                std::memory_order_relaxed);
  }
  return F;
}

const StructureFactorKernel* StructureFactorCache::kernel(StructureFactorCalculator& calculator) {
  const StructureFactorKernel* k = kernel_.load(std::memory_order_acquire);
  if (k) return k;
  std::lock_guard<std::mutex> lock(kernel_mutex_);
  k = kernel_.load(std::memory_order_relaxed);
  if (!k) {
    k = &calculator.kernel();
    // With |F| held, a reflection that is its own orbit comes here once: its sums are not kept.
    const bool keep = k->group_order() > 1 || (!held_ && k->sum_terms() >= kKeptSumTerms);
    if (keep) {
      // The representatives of the held box (else of the kernel's): a dense index when it fits,
      // rows for as many orbits as the box may have (within kOrbitBytes).
      const IndexBounds bounds = held_ ? held_->bounds : k->bounds();
      const IndexBounds box = k->representative_reach(bounds);
      const auto nt = static_cast<std::size_t>(k->table_count());
      const bool dense = Orbits::cells(box) <= kOrbitIndexBytes / sizeof(std::uint32_t);
      const double orbits = static_cast<double>(Orbits::cells(bounds)) / k->group_order();
      const std::size_t most = kOrbitBytes / ((2 * nt + 1) * sizeof(double));
      const std::size_t rows = 2 * orbits + kFewestRows < static_cast<double>(most)
                                   ? static_cast<std::size_t>(2 * orbits) + kFewestRows
                                   : most;
      auto table = std::make_unique<Orbits>(box, dense, nt, rows);
      if (table->usable()) orbits_ = std::move(table);
    }
    kernel_.store(k, std::memory_order_release);
  }
  return k;
}

StructureFactor StructureFactorCache::get(StructureFactorCalculator& calculator, int h, int k, int l,
                                          float stl) {
  if (!index_in_range(h) || !index_in_range(k) || !index_in_range(l)) return {};
  const StructureFactorKernel& fast = *kernel(calculator);
  const bool timed = timing && (mix(reflection_key(h, k, l)) & (kTimedShare - 1)) == 0;
  const auto t0 = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  const OrbitMember m = fast.representative(h, k, l);
  const std::uint64_t rkey = reflection_key(m.h, m.k, m.l);
  const std::uint64_t hash = mix(rkey);
  Counts& counts = counts_[hash >> (64 - kCountBits)];
  counts.calls.fetch_add(1, std::memory_order_relaxed);
  StructureFactor F;
  if (stl <= StructureFactorKernel::kSMax) {
    Orbits* orbits = orbits_.get();
    Workspace w(fast.table_count());
    const double* sums = orbits != nullptr ? orbits->find(m.h, m.k, m.l) : nullptr;
    fast.form_factors(stl, w.factors());  // while the sums come from memory
    if (sums == nullptr) {
      fast.table_sums(m.h, m.k, m.l, w.sums());
      counts.sums.fetch_add(1, std::memory_order_relaxed);
      if (orbits != nullptr) orbits->insert(m.h, m.k, m.l, w.sums());
      sums = w.sums();
    }
    F = StructureFactorKernel::finish(fast.fold(sums, m.shift, w.factors()));
  }
  if (timed) {
    const std::int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    counts.nanos.fetch_add(std::max<std::int64_t>(0, ns - clock_read_nanos_), std::memory_order_relaxed);
  }
  return F;
}

std::size_t StructureFactorCache::size() const {
  std::int64_t n = 0;
  for (int s = 0; s < (1 << kCountBits); ++s) n += counts_[s].calls.load(std::memory_order_relaxed);
  return static_cast<std::size_t>(n);
}

std::size_t StructureFactorCache::representatives() const {
  std::int64_t n = 0;
  for (int s = 0; s < (1 << kCountBits); ++s) n += counts_[s].sums.load(std::memory_order_relaxed);
  return static_cast<std::size_t>(n);
}

double StructureFactorCache::seconds() const {
  std::int64_t n = 0;
  for (int s = 0; s < (1 << kCountBits); ++s) n += counts_[s].nanos.load(std::memory_order_relaxed);
  return 1e-9 * kTimedShare * static_cast<double>(n);
}

}  // namespace korva
