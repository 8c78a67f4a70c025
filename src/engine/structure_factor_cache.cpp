// The structure factors of the reflections met in a run, computed once and shared by the
// passes and by every search thread.
#include "engine/structure_factor_cache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <complex>
#include <cstring>
#include <vector>

namespace korva {

namespace {

constexpr int kShardBits = 6;                        // 64 shards
constexpr std::size_t kFirstSlots = 64;              // slots of a table when first used
constexpr std::size_t kOrbitBytesPerShard = 1 << 18;  // per shard: 16 MB together at most
// The sums of a reflection that is its own orbit are kept only from this many atom terms on:
// below, computing them again costs less than the look-up and the memory to keep them (first
// touched, a page of memory can cost as much as a hundred small sums).
constexpr std::size_t kKeptSumTerms = 128;
// With timing on, the reflections whose key hashes to 0 modulo this are timed and stand for all.
constexpr int kTimedShare = 16;

bool index_in_range(int v) { return v >= -kMaxReflectionIndex && v <= kMaxReflectionIndex; }

std::uint64_t reflection_key(int h, int k, int l) {
  auto field = [](int v) { return static_cast<std::uint64_t>(v + (1 << 20)) & 0x1fffff; };
  return (field(h) << 42) | (field(k) << 21) | field(l);  // never 0 for indices within the bound
}

// A 64-bit mixer (the finaliser of MurmurHash3): the top bits pick the shard, the low bits the slot.
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

// Slot of key among `slots` (a power of two) whose keys key_at gives: its own or the empty one
// where it would go.
template <class KeyAt>
std::size_t probe(std::size_t slots, std::uint64_t key, KeyAt key_at) {
  const std::size_t mask = slots - 1;
  std::size_t i = mix(key) & mask;
  while (key_at(i) != 0 && key_at(i) != key) i = (i + 1) & mask;
  return i;
}

// Size a table of `slots` slots takes next when one more goes in: the same, twice as many, or
// 0 when it is full at its largest and starts afresh.
std::size_t next_size(std::size_t slots, std::size_t used, std::size_t largest) {
  if (slots == 0) return kFirstSlots;
  if (4 * (used + 1) <= 3 * slots) return slots;
  return slots < largest ? 2 * slots : 0;
}

// Rows of doubles by a non-zero 64-bit key, in 64-bit words (the key, then the row), open
// addressing; at most `bytes` of memory.
class RowTable {
public:
  RowTable() = default;
  RowTable(std::size_t width, std::size_t bytes) : width_(width), stride_(width + 1) {
    largest_ = 16;
    while (2 * largest_ * stride_ * sizeof(std::uint64_t) <= bytes) largest_ *= 2;
  }
  // Copies the row of key to out; false when absent.
  bool find(std::uint64_t key, double* out) const {
    if (words_.empty()) return false;
    const std::uint64_t* s = slot(key);
    if (s[0] != key) return false;
    std::memcpy(out, s + 1, width_ * sizeof(double));
    return true;
  }
  void insert(std::uint64_t key, const double* row) {
    const std::size_t slots = words_.size() / stride_;
    const std::size_t size = next_size(slots, used_, largest_);
    if (size == 0) {
      std::fill(words_.begin(), words_.end(), 0);
      used_ = 0;
    } else if (size != slots) {
      std::vector<std::uint64_t> old(size * stride_, 0);
      old.swap(words_);
      for (std::size_t i = 0; i < old.size(); i += stride_)
        if (old[i] != 0) std::copy_n(&old[i], stride_, slot(old[i]));
    }
    std::uint64_t* s = slot(key);
    if (s[0] != key) ++used_;
    s[0] = key;
    std::memcpy(s + 1, row, width_ * sizeof(double));
  }

private:
  std::uint64_t* slot(std::uint64_t key) {
    return &words_[stride_ * probe(words_.size() / stride_, key, [&](std::size_t i) { return words_[stride_ * i]; })];
  }
  const std::uint64_t* slot(std::uint64_t key) const { return const_cast<RowTable*>(this)->slot(key); }
  std::size_t width_ = 0, stride_ = 1, largest_ = 16;
  std::vector<std::uint64_t> words_;
  std::size_t used_ = 0;
};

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

}  // namespace

// One part of the cache: the sums of the orbits whose representatives fall here and the counts
// of what was computed.
struct alignas(64) StructureFactorCache::Shard {
  std::mutex mutex;
  RowTable orbits;
  std::int64_t kept_computed = 0;  // calls of kept orbits (under the mutex)
  std::atomic<std::int64_t> computed{0}, sums{0}, nanos{0};  // other calls; sums, time
};

namespace {

// Nanoseconds that a timed interval gains from the clock reads themselves (their mean cost).
std::int64_t clock_read_nanos() {
  constexpr int kReads = 64;
  const auto t0 = std::chrono::steady_clock::now();
  auto t = t0;
  for (int i = 0; i < kReads; ++i) t = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t - t0).count() / kReads;
}

}  // namespace

// |F| and phase of the reflections of a box, one 64-bit word each: the phase's bits above the
// modulus's with its sign bit set (a modulus is never negative; one with the sign bit set is not
// held); 0 while not computed. Threads that compute the same reflection store the same word.
// Its memory is taken zeroed from the system, so only the pages met are ever touched.
struct StructureFactorCache::Held {
  IndexBounds bounds;
  std::size_t rows_k = 0, rows_l = 0;  // 2 k + 1, 2 l + 1
  struct Free {
    void operator()(std::uint64_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint64_t[], Free> words;

  std::uint64_t* word(int h, int k, int l) const {
    if (std::abs(h) > bounds.h || std::abs(k) > bounds.k || std::abs(l) > bounds.l) return nullptr;
    const auto at = [](int v, int bound) { return static_cast<std::size_t>(v + bound); };
    return &words[(at(h, bounds.h) * rows_k + at(k, bounds.k)) * rows_l + at(l, bounds.l)];
  }
};

StructureFactorCache::StructureFactorCache()
    : shards_(new Shard[1 << kShardBits]), clock_read_nanos_(clock_read_nanos()) {}
StructureFactorCache::~StructureFactorCache() = default;

void StructureFactorCache::hold(IndexBounds bounds) {
  held_.reset();
  if (bounds.h < 0 || bounds.k < 0 || bounds.l < 0) return;
  const auto rows = [](int bound) { return 2 * static_cast<std::size_t>(bound) + 1; };
  const std::size_t count = rows(bounds.h) * rows(bounds.k) * rows(bounds.l);
  if (count > kHeldBytes / sizeof(std::uint64_t)) return;
  auto* words = static_cast<std::uint64_t*>(std::calloc(count, sizeof(std::uint64_t)));
  if (words == nullptr) return;
  auto held = std::make_unique<Held>();
  held->bounds = bounds;
  held->rows_k = rows(bounds.k);
  held->rows_l = rows(bounds.l);
  held->words.reset(words);
  held_ = std::move(held);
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
    keep_sums_ = k->group_order() > 1 || k->sum_terms() >= kKeptSumTerms;
    const std::size_t nt = static_cast<std::size_t>(k->table_count());
    for (int s = 0; s < (1 << kShardBits); ++s) {
      shards_[s].orbits = RowTable(2 * nt, kOrbitBytesPerShard);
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
  // Representatives beyond the keys keep no sums.
  const bool keep = keep_sums_ && index_in_range(m.h) && index_in_range(m.k) && index_in_range(m.l);
  const std::uint64_t rkey = reflection_key(m.h, m.k, m.l);
  Shard& shard = shards_[mix(rkey) >> (64 - kShardBits)];
  StructureFactor F;
  if (stl <= StructureFactorKernel::kSMax) {
    Workspace w(fast.table_count());
    bool have_sums = false;
    if (keep) {
      std::lock_guard<std::mutex> lock(shard.mutex);
      have_sums = shard.orbits.find(rkey, w.sums());
      ++shard.kept_computed;
    } else {
      shard.computed.fetch_add(1, std::memory_order_relaxed);
    }
    if (!have_sums) {
      fast.table_sums(m.h, m.k, m.l, w.sums());
      shard.sums.fetch_add(1, std::memory_order_relaxed);
    }
    fast.form_factors(stl, w.factors());
    F = StructureFactorKernel::finish(fast.fold(w.sums(), m.shift, w.factors()));
    if (keep && !have_sums) {
      std::lock_guard<std::mutex> lock(shard.mutex);
      shard.orbits.insert(rkey, w.sums());
    }
  } else {
    shard.computed.fetch_add(1, std::memory_order_relaxed);
  }
  if (timed) {
    const std::int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    shard.nanos.fetch_add(std::max<std::int64_t>(0, ns - clock_read_nanos_), std::memory_order_relaxed);
  }
  return F;
}

std::size_t StructureFactorCache::size() const {
  std::int64_t n = 0;
  for (int s = 0; s < (1 << kShardBits); ++s) {
    std::lock_guard<std::mutex> lock(shards_[s].mutex);
    n += shards_[s].kept_computed + shards_[s].computed.load(std::memory_order_relaxed);
  }
  return static_cast<std::size_t>(n);
}

std::size_t StructureFactorCache::representatives() const {
  std::int64_t n = 0;
  for (int s = 0; s < (1 << kShardBits); ++s) n += shards_[s].sums.load(std::memory_order_relaxed);
  return static_cast<std::size_t>(n);
}

double StructureFactorCache::seconds() const {
  std::int64_t n = 0;
  for (int s = 0; s < (1 << kShardBits); ++s) n += shards_[s].nanos.load(std::memory_order_relaxed);
  return 1e-9 * kTimedShare * static_cast<double>(n);
}

}  // namespace korva
