// The structure factors of the reflections met in a run, computed once and shared by the
// passes and by every search thread.
#include "engine/structure_factor_cache.h"

#include <pthread.h>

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
constexpr std::size_t kOrbitIndexBytes = std::size_t{64} << 20;  // a dense index of them at most
constexpr std::size_t kFewestRows = 64;
// The sums of a reflection that is its own orbit are kept only from this many atom terms on:
// below, computing them again costs less than the look-up and the memory to keep them (first
// touched, a page of memory can cost as much as a hundred small sums).
constexpr std::size_t kKeptSumTerms = 128;
// With timing on, the reflections whose key hashes to 0 modulo this are timed and stand for all.
constexpr int kTimedShare = 16;
// The size from which a table is taken in huge pages (bytes): the tables are soon touched in many
// places, and one first touch of a huge page (2 MB zeroed) stands for 512 page faults of small
// pages (4 kB each; the costs are in docs/performance.md).
constexpr std::size_t kHugeFrom = std::size_t{512} << 10;
// Held words per block: a stretch of l of one (h, k). The reflections of a run fill a shell
// within the limiting sphere, whose stretches of l are whole, so that blocks taken as they are
// met hold few words that are never used.
constexpr std::size_t kBlockWords = 8;

bool index_in_range(int v) { return v >= -kMaxReflectionIndex && v <= kMaxReflectionIndex; }

std::uint64_t reflection_key(int h, int k, int l) {
  auto field = [](int v) { return static_cast<std::uint64_t>(v + (1 << 20)) & 0x1fffff; };
  return (field(h) << 42) | (field(k) << 21) | field(l);  // never 0 for indices within the bound
}

// A 64-bit mixer (the finaliser of MurmurHash3): the low bits pick a slot.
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

std::size_t words_for_bytes(std::size_t bytes) { return (bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t); }

// Index slots of the open addressing of the orbit sums: at least 4/3 of the rows, a power of two.
std::size_t slots_for(std::size_t rows) {
  std::size_t slots = 64;
  while (3 * slots < 4 * rows) slots *= 2;
  return slots;
}

}  // namespace

// The stripe of each thread (0 .. 2^kCountBits - 1), so that threads do not write to the same
// cache lines: a line that two cores write in turn travels between them at every write. A thread claims a
// free stripe at its first call, probing from the one its id hashes to; only when every stripe
// is taken (more threads than stripes) does it share the hashed one. The owners are written once
// each and read at every call, on lines of their own.
class StructureFactorCache::Stripes {
public:
  Stripes() : owners_(new std::atomic<std::uint64_t>[kCount]()) {}
  std::size_t of_calling_thread() const {
    const pthread_t self = pthread_self();  // cheaper than hashing std::thread::id
    std::uint64_t id = 0;
    std::memcpy(&id, &self, std::min(sizeof id, sizeof self));
    id |= 1;  // never 0, which marks a free stripe
    const std::size_t home = mix(id) >> (64 - kCountBits);
    for (std::size_t probe = 0; probe < kCount; ++probe) {
      const std::size_t i = (home + probe) & (kCount - 1);
      std::uint64_t seen = owners_[i].load(std::memory_order_relaxed);
      if (seen == 0 && owners_[i].compare_exchange_strong(seen, id, std::memory_order_relaxed)) return i;
      if (seen == id) return i;
    }
    return home;
  }

private:
  static constexpr std::size_t kCount = std::size_t{1} << kCountBits;
  std::unique_ptr<std::atomic<std::uint64_t>[]> owners_;
};

// Counts of what was computed, spread over cache lines by the thread.
struct alignas(64) StructureFactorCache::Counts {
  std::atomic<std::int64_t> calls{0}, sums{0}, nanos{0};  // calls answered, sums computed, time
};

// Zeroed 64-bit words that threads take room from without locks, in the order they ask, so that
// what they use lies together and few pages are ever touched; room is never given back. Taken
// room is named by the offset of its first word, never 0 (word 0 is not given), so that 0 can
// stand for none; offsets fit 32 bits. Small pieces come from chunks that each stripe of threads
// takes in turn, so that threads neither write the same counter at every piece nor share cache
// lines of their pieces.
class StructureFactorCache::Arena {
public:
  // Room for `words` words taken in pieces (with a chunk for each stripe on top).
  explicit Arena(std::size_t words)
      : chunk_words_(std::clamp<std::size_t>(words / 256, kLineWords, kChunkWords) / kLineWords * kLineWords),
        words_(std::min<std::size_t>(words + 1 + (chunk_words_ << kCountBits), UINT32_MAX)),
        block_(words_ * sizeof(std::uint64_t)),
        lanes_(new Lane[std::size_t{1} << kCountBits]) {
    if (block_.as<char>() == nullptr) words_ = 1;  // nothing to take
  }
  // The offset of n fresh words (aligned to `align` words), 0 when the arena is used up.
  std::uint32_t take(std::size_t n, std::size_t align = 1) {
    std::size_t at = used_.load(std::memory_order_relaxed), start;
    do {
      start = (at + align - 1) / align * align;
      if (start > words_ || n > words_ - start) return 0;
    } while (!used_.compare_exchange_weak(at, start + n, std::memory_order_relaxed));
    return static_cast<std::uint32_t>(start);
  }
  // The same for a small piece (align at most kLineWords), from the chunk of the calling
  // thread's stripe.
  std::uint32_t take_piece(std::size_t n, std::size_t align = 1) {
    std::atomic<std::uint64_t>& lane = lanes_[stripes_.of_calling_thread()].chunk;
    std::uint64_t state = lane.load(std::memory_order_relaxed);
    for (;;) {
      // The lane's chunk: its first word above the words used of it (0: none yet).
      const std::size_t base = state >> 32, used = state & 0xffffffffu;
      const std::size_t start = (base + used + align - 1) / align * align;
      if (base != 0 && start + n <= base + chunk_words_) {
        if (lane.compare_exchange_weak(state, (base << 32) | (start + n - base), std::memory_order_relaxed))
          return static_cast<std::uint32_t>(start);
        continue;
      }
      const std::uint32_t fresh = n <= chunk_words_ ? take(chunk_words_, kLineWords) : 0;
      if (fresh == 0) return take(n, align);  // a large piece, or the last words of the arena
      if (lane.compare_exchange_strong(state, (std::uint64_t{fresh} << 32) | n, std::memory_order_relaxed))
        return fresh;  // else another thread of the stripe took a chunk first: this one stays unused
    }
  }
  template <class T>
  T* at(std::uint32_t offset) const {
    return reinterpret_cast<T*>(block_.as<std::uint64_t>() + offset);
  }
  std::size_t bytes_taken() const { return (used_.load(std::memory_order_relaxed) - 1) * sizeof(std::uint64_t); }
  std::size_t words_left() const { return words_ - used_.load(std::memory_order_relaxed); }

  static constexpr std::size_t kLineWords = 8;      // words of a cache line
  static constexpr std::size_t kChunkWords = 8192;  // words of a chunk (64 kB) at most

private:
  struct alignas(64) Lane {
    std::atomic<std::uint64_t> chunk{0};  // first word of the chunk << 32 | words used of it
  };
  std::size_t chunk_words_;  // words of a chunk: a 256th of the arena, a line to kChunkWords
  std::size_t words_;
  ZeroedBlock block_;
  std::unique_ptr<Lane[]> lanes_;
  Stripes stripes_;  // of the lanes
  // Written when a thread takes a chunk: on a line of its own, away from what at() reads.
  alignas(64) std::atomic<std::size_t> used_{1};
  char after_used_[64 - sizeof(std::atomic<std::size_t>)] = {};
};

// |F| and phase of the reflections of a box, one 64-bit word each: the phase's bits above the
// modulus's with its sign bit set (a modulus is never negative; one with the sign bit set is not
// held); 0 while not computed. The words lie in blocks of kBlockWords along l, taken from the
// arena when a word of theirs is first stored, so that only the part of the box that a run
// meets is touched; an index over the box, a 32-bit entry per block (0: none yet, taken first
// from the arena), names them. A thread publishes a block by a compare-and-swap of its entry
// from 0 (the loser's block stays unused and untouched). Threads that compute the same
// reflection store the same word.
struct StructureFactorCache::Held {
  Held(IndexBounds b, std::shared_ptr<Arena> room)
      : bounds(b),
        rows_k(rows(b.k)),
        blocks_l(blocks_along_l(b)),
        arena(std::move(room)),
        index(arena->take(index_words(b))),
        entries(arena->at<std::uint32_t>(index)),
        words(arena->at<std::uint64_t>(0)) {}
  static std::size_t rows(int bound) { return 2 * static_cast<std::size_t>(bound) + 1; }
  static std::size_t blocks_along_l(IndexBounds b) { return (rows(b.l) + kBlockWords - 1) / kBlockWords; }
  static std::size_t blocks(IndexBounds b) { return rows(b.h) * rows(b.k) * blocks_along_l(b); }
  static std::size_t index_words(IndexBounds b) { return words_for_bytes(blocks(b) * sizeof(std::uint32_t)); }
  bool usable() const { return index != 0; }

  // Where the word of a reflection lies: the index entry of its block and its place in the block.
  struct Place {
    std::uint32_t* entry = nullptr;  // null: beyond the bounds
    std::uint32_t lane = 0;
  };
  Place place(int h, int k, int l) const {
    if (std::abs(h) > bounds.h || std::abs(k) > bounds.k || std::abs(l) > bounds.l) return {};
    const auto at = [](int v, int bound) { return static_cast<std::size_t>(v + bound); };
    const std::size_t along_l = at(l, bounds.l);
    const std::size_t block = (at(h, bounds.h) * rows_k + at(k, bounds.k)) * blocks_l + along_l / kBlockWords;
    return {entries + block, static_cast<std::uint32_t>(along_l % kBlockWords)};
  }
  static std::uint32_t block_of(const Place& p) {
    return std::atomic_ref<std::uint32_t>(*p.entry).load(std::memory_order_acquire);
  }
  std::uint64_t* word(std::uint32_t block, const Place& p) const { return words + block + p.lane; }
  // The block of p's entry, taken and published when there is none yet; 0 when the arena is used up.
  std::uint32_t make_block(const Place& p) const {
    const std::uint32_t taken = arena->take_piece(kBlockWords, kBlockWords);
    if (taken == 0) return 0;
    std::uint32_t seen = 0;
    if (std::atomic_ref<std::uint32_t>(*p.entry).compare_exchange_strong(seen, taken, std::memory_order_release,
                                                                         std::memory_order_acquire))
      return taken;
    return seen;
  }

  IndexBounds bounds;
  std::size_t rows_k, blocks_l;  // 2 k + 1, blocks along 2 l + 1
  std::shared_ptr<Arena> arena;
  std::uint32_t index;  // offset of the index of blocks
  std::uint32_t* entries;  // the index
  std::uint64_t* words;    // the arena's words by offset
};

// The sums of the orbits met, by their representative: rows of doubles taken from the arena as
// they come, and an index of their offsets (0: none yet). The index is dense over the box of the
// representatives when it takes at most kOrbitIndexBytes: representatives are few and close
// together (the largest images of their orbits, in a corner of the box where the group turns
// signs), so it is touched in few places. Else it is open addressing by the representative's
// key, which then heads its row.
// A thread that computed an orbit's sums takes a row, writes it and publishes it by a
// compare-and-swap of an index entry from 0 (release); a reader takes a row only after an
// acquire load of its entry. Threads that compute the sums of one orbit compute the same values,
// so it does not matter which of them publishes (the loser's row stays unused). After
// `capacity` rows, or when the arena is used up, no more are kept.
class StructureFactorCache::Orbits {
public:
  struct Box {
    IndexBounds lo, hi;  // least and largest index along each axis
  };
  Orbits(std::shared_ptr<Arena> room, std::size_t ntables, std::size_t rows, Box box)
      : arena_(std::move(room)),
        box_(box),
        rows_k_(extent(box.lo.k, box.hi.k)),
        rows_l_(extent(box.lo.l, box.hi.l)),
        dense_(dense(box)),
        head_(dense_ ? 0 : 1),
        nt_(ntables),
        stride_(head_ + 2 * ntables),
        capacity_(rows),
        mask_(dense_ ? 0 : slots_for(rows) - 1),
        words_(arena_->at<std::uint64_t>(0)),
        index_(arena_->take(index_words(box, rows))) {}
  // Words of the arena that a table of `rows` rows over `box` takes at most.
  static std::size_t words(std::size_t ntables, std::size_t rows, Box box) {
    return index_words(box, rows) + rows * ((dense(box) ? 0 : 1) + 2 * ntables);
  }
  bool usable() const { return index_ != 0; }
  const Arena& arena() const { return *arena_; }
  // The sums of the orbit of representative (h, k, l) (asked for from memory at once), null when
  // they are not (yet) there. They do not change once there.
  const double* find(int h, int k, int l) const {
    std::uint32_t r = 0;
    if (dense_) {
      const std::uint32_t* entry = dense_entry(h, k, l);
      if (entry == nullptr) return nullptr;
      r = std::atomic_ref<std::uint32_t>(*const_cast<std::uint32_t*>(entry)).load(std::memory_order_acquire);
      if (r == 0) return nullptr;
    } else {
      if (!index_in_range(h) || !index_in_range(k) || !index_in_range(l)) return nullptr;  // beyond the keys
      const std::uint64_t key = reflection_key(h, k, l);
      for (std::size_t i = mix(key) & mask_;; i = (i + 1) & mask_) {
        const std::uint32_t slot = std::atomic_ref<std::uint32_t>(slots()[i]).load(std::memory_order_acquire);
        if (slot == 0) return nullptr;
        if (key_of(slot) == key) {
          r = slot;
          break;
        }
      }
    }
    const double* row = reinterpret_cast<const double*>(words_ + r);
    __builtin_prefetch(row);
    __builtin_prefetch(row + stride_ - 1);
    return row + head_;
  }
  void insert(int h, int k, int l, const double* sums) {
    const bool keyed = index_in_range(h) && index_in_range(k) && index_in_range(l);
    std::uint32_t* entry = dense_ ? dense_entry(h, k, l) : nullptr;
    if ((dense_ ? entry == nullptr : !keyed) || used_.load(std::memory_order_relaxed) >= capacity_) return;
    if (used_.fetch_add(1, std::memory_order_relaxed) >= capacity_) return;
    const std::uint32_t r = arena_->take_piece(stride_);
    if (r == 0) return;
    auto* row = reinterpret_cast<double*>(words_ + r);
    const std::uint64_t key = reflection_key(h, k, l);
    if (!dense_) std::memcpy(row, &key, sizeof key);
    std::memcpy(row + head_, sums, 2 * nt_ * sizeof(double));
    if (dense_) {
      std::uint32_t none = 0;
      std::atomic_ref<std::uint32_t>(*entry).compare_exchange_strong(none, r, std::memory_order_release,
                                                                     std::memory_order_relaxed);
      return;
    }
    for (std::size_t i = mix(key) & mask_;; i = (i + 1) & mask_) {
      std::uint32_t seen = 0;
      if (std::atomic_ref<std::uint32_t>(slots()[i]).compare_exchange_strong(seen, r, std::memory_order_release,
                                                                           std::memory_order_acquire) ||
          key_of(seen) == key)
        return;
    }
  }

private:
  static std::size_t extent(int lo, int hi) { return static_cast<std::size_t>(static_cast<std::int64_t>(hi) - lo + 1); }
  static double cells(Box b) {
    return static_cast<double>(extent(b.lo.h, b.hi.h)) * static_cast<double>(extent(b.lo.k, b.hi.k)) *
           static_cast<double>(extent(b.lo.l, b.hi.l));
  }
  static bool dense(Box b) { return cells(b) * sizeof(std::uint32_t) <= static_cast<double>(kOrbitIndexBytes); }
  static std::size_t index_words(Box b, std::size_t rows) {
    const std::size_t entries = dense(b) ? static_cast<std::size_t>(cells(b)) : slots_for(rows);
    return words_for_bytes(entries * sizeof(std::uint32_t));
  }
  std::uint32_t* dense_entry(int h, int k, int l) const {
    const IndexBounds &lo = box_.lo, &hi = box_.hi;
    if (h < lo.h || h > hi.h || k < lo.k || k > hi.k || l < lo.l || l > hi.l) return nullptr;
    const auto off = [](int v, int least) { return static_cast<std::size_t>(static_cast<std::int64_t>(v) - least); };
    return arena_->at<std::uint32_t>(index_) + (off(h, lo.h) * rows_k_ + off(k, lo.k)) * rows_l_ + off(l, lo.l);
  }
  std::uint32_t* slots() const { return reinterpret_cast<std::uint32_t*>(words_ + index_); }
  std::uint64_t key_of(std::uint32_t r) const { return words_[r]; }
  std::shared_ptr<Arena> arena_;
  Box box_;
  std::size_t rows_k_, rows_l_;
  bool dense_;
  std::size_t head_, nt_, stride_, capacity_, mask_;
  std::uint64_t* words_;   // the arena's words by offset
  std::uint32_t index_;    // offset of the index
  // Rows taken or tried: written at every insert, so on a cache line of its own, away from the
  // fields above that every look-up reads.
  alignas(64) std::atomic<std::size_t> used_{0};
  char after_used_[64 - sizeof(std::atomic<std::size_t>)] = {};
};

// The form factors of the tables at the values of stl met, by the bits of stl, in open
// addressing with linear probes: a slot is written once (claimed by a compare-and-swap of its
// state from 0, filled, published by a release store of the key) and read after an acquire load
// of the key. A value whose probes are all taken by others, or being filled, is computed again
// by its caller: form factors depend on stl alone, so a kept value is the computed one to the
// bit. Reflections of one shell share their stl only where the cell's metric is exact to the
// last bit, so that a run meets some ten thousand values of stl (YIG: 12,812 among 206,744
// reflections), a few neighbouring floats per shell. The first slot of a value is its bits
// above the lowest four: the values of a shell lie side by side, and the search, which meets
// the shells in the order of their radii row after row, finds them in memory it touched a
// moment before (a hashed slot costs a miss of the cache at nearly every look-up, more than the
// form factors themselves). The slots take a huge page where the system gives one.
class StructureFactorCache::Factors {
public:
  static constexpr std::size_t kMaxTables = 7;  // tables a slot holds (with its state, a cache line)
  static constexpr std::size_t kSlots = std::size_t{1} << 16;
  static constexpr std::size_t kProbes = 16;
  explicit Factors(std::size_t ntables)
      : nt_(ntables), stride_(ntables <= 3 ? 4 : 8), block_(kSlots * stride_ * sizeof(std::uint64_t)) {}
  bool usable() const { return block_.as<std::uint64_t>() != nullptr; }
  // The form factors at stl when kept, else null.
  const double* find(float stl) const {
    const std::uint64_t key = key_of(stl);
    for (std::size_t p = 0, i = first_slot(key); p < kProbes; ++p, i = (i + 1) & (kSlots - 1)) {
      std::uint64_t* slot = slot_at(i);
      const std::uint64_t state = std::atomic_ref<std::uint64_t>(*slot).load(std::memory_order_acquire);
      if (state == key) return reinterpret_cast<const double*>(slot + 1);
      if (state == 0) return nullptr;
    }
    return nullptr;
  }
  // Asks for the first slot of stl from memory.
  void prefetch(float stl) const { __builtin_prefetch(slot_at(first_slot(key_of(stl)))); }
  // Keeps the form factors f at stl in the first free slot of its probes, if any.
  void offer(float stl, const double* f) {
    const std::uint64_t key = key_of(stl);
    for (std::size_t p = 0, i = first_slot(key); p < kProbes; ++p, i = (i + 1) & (kSlots - 1)) {
      std::uint64_t* slot = slot_at(i);
      std::atomic_ref<std::uint64_t> state(*slot);
      std::uint64_t seen = state.load(std::memory_order_relaxed);
      if (seen == 0 && state.compare_exchange_strong(seen, kBusy, std::memory_order_relaxed)) {
        std::memcpy(slot + 1, f, nt_ * sizeof(double));
        state.store(key, std::memory_order_release);
        return;
      }
      if (seen == key) return;
    }
  }

private:
  static constexpr std::uint64_t kBusy = 1;
  // The bits of stl above bit 32: never 0 or kBusy.
  static std::uint64_t key_of(float stl) {
    std::uint32_t bits;
    std::memcpy(&bits, &stl, sizeof bits);
    return (std::uint64_t{bits} << 32) | 2;
  }
  static std::size_t first_slot(std::uint64_t key) { return (key >> (32 + 4)) & (kSlots - 1); }
  std::uint64_t* slot_at(std::size_t i) const { return block_.as<std::uint64_t>() + i * stride_; }
  std::size_t nt_;
  std::size_t stride_;  // words of a slot: its state and the tables' values
  ZeroedBlock block_;
};

StructureFactorCache::StructureFactorCache()
    : counts_(new Counts[1 << kCountBits]), stripes_(new Stripes), clock_read_nanos_(clock_read_nanos()) {}
StructureFactorCache::~StructureFactorCache() = default;

namespace {

// Rows of orbit sums to set aside for the reflections within `bounds` (at most kOrbitBytes).
std::size_t orbit_rows(IndexBounds bounds, int group_order, std::size_t ntables) {
  const auto rows = [](int bound) { return 2.0 * bound + 1; };
  const double orbits = rows(bounds.h) * rows(bounds.k) * rows(bounds.l) / group_order;
  const std::size_t most = kOrbitBytes / ((2 * ntables + 1) * sizeof(double));
  return 2 * orbits + kFewestRows < static_cast<double>(most) ? static_cast<std::size_t>(2 * orbits) + kFewestRows
                                                              : most;
}

}  // namespace

void StructureFactorCache::hold(IndexBounds bounds) {
  held_.reset();
  arena_.reset();
  if (bounds.h < 0 || bounds.k < 0 || bounds.l < 0) return;
  const std::size_t count = Held::rows(bounds.h) * Held::rows(bounds.k) * Held::rows(bounds.l);
  if (count > kHeldBytes / sizeof(std::uint64_t)) return;
  // Room for the index, every block of the box and the orbit sums of one table without symmetry
  // over the same box (more tables with symmetry take about as much; representatives in a
  // larger box take an arena of their own): address space only, what is never met is never
  // touched.
  const Orbits::Box box{{-bounds.h, -bounds.k, -bounds.l}, bounds};
  const std::size_t orbit_words = Orbits::words(1, orbit_rows(bounds, 1, 1), box);
  auto arena =
      std::make_shared<Arena>(Held::index_words(bounds) + Held::blocks(bounds) * kBlockWords + orbit_words);
  auto held = std::make_unique<Held>(bounds, arena);
  if (!held->usable()) return;
  held_ = std::move(held);
  arena_ = std::move(arena);  // the orbit sums take their rows beside the held words
}

template <class Stl>
StructureFactor StructureFactorCache::modulus_phase_with(StructureFactorCalculator& calculator, int h, int k, int l,
                                                         const Stl& stl) {
  constexpr std::uint64_t kHeldBit = std::uint64_t{1} << 31;  // the modulus's sign bit
  const Held::Place place = held_ ? held_->place(h, k, l) : Held::Place{};
  std::uint32_t block = place.entry != nullptr ? Held::block_of(place) : 0;
  StructureFactor F;
  if (block != 0) {
    const std::uint64_t w =
        std::atomic_ref<std::uint64_t>(*held_->word(block, place)).load(std::memory_order_relaxed);
    if (w != 0) {
      const auto modulus = static_cast<std::uint32_t>(w & ~kHeldBit);
      const auto phase = static_cast<std::uint32_t>(w >> 32);
      std::memcpy(&F.modulus, &modulus, sizeof modulus);
      std::memcpy(&F.phase, &phase, sizeof phase);
      return F;
    }
  }
  const StructureFactor computed = get(calculator, h, k, l, stl());
  F.modulus = computed.modulus;
  F.phase = computed.phase;
  if (place.entry == nullptr || std::signbit(F.modulus)) return F;
  if (block == 0) block = held_->make_block(place);
  if (block != 0) {
    std::uint32_t modulus, phase;
    std::memcpy(&modulus, &F.modulus, sizeof modulus);
    std::memcpy(&phase, &F.phase, sizeof phase);
    std::atomic_ref<std::uint64_t>(*held_->word(block, place))
        .store((std::uint64_t{phase} << 32) | modulus | kHeldBit, std::memory_order_relaxed);
  }
  return F;
}

StructureFactor StructureFactorCache::modulus_phase(StructureFactorCalculator& calculator, int h, int k, int l,
                                                    float stl) {
  return modulus_phase_with(calculator, h, k, l, [stl] { return stl; });
}

StructureFactor StructureFactorCache::modulus_phase_at_length(StructureFactorCalculator& calculator, int h, int k,
                                                              int l, double len_sq) {
  return modulus_phase_with(calculator, h, k, l, [len_sq] { return static_cast<float>(std::sqrt(len_sq) / 2); });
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
      // Rows for as many orbits as the held box (else the kernel's) may have, beside the held
      // words when they leave room enough.
      const auto nt = static_cast<std::size_t>(k->table_count());
      const IndexBounds bounds = held_ ? held_->bounds : k->bounds();
      const std::size_t rows = orbit_rows(bounds, k->group_order(), nt);
      const Orbits::Box box{k->representative_floor(bounds), k->representative_reach(bounds)};
      const std::size_t words = Orbits::words(nt, rows, box);
      std::shared_ptr<Arena> arena =
          arena_ && arena_->words_left() >= words ? arena_ : std::make_shared<Arena>(words);
      auto table = std::make_unique<Orbits>(std::move(arena), nt, rows, box);
      if (table->usable()) orbits_ = std::move(table);
    }
    if (static_cast<std::size_t>(k->table_count()) <= Factors::kMaxTables) {
      auto factors = std::make_unique<Factors>(static_cast<std::size_t>(k->table_count()));
      if (factors->usable()) factors_ = std::move(factors);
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
  if (factors_ && stl <= StructureFactorKernel::kSMax) factors_->prefetch(stl);  // while the orbit is found
  const OrbitMember m = fast.representative(h, k, l);
  Counts& counts = counts_[stripes_->of_calling_thread()];
  counts.calls.fetch_add(1, std::memory_order_relaxed);
  StructureFactor F;
  if (stl <= StructureFactorKernel::kSMax) {
    Orbits* orbits = orbits_.get();
    Workspace w(fast.table_count());
    const double* sums = orbits != nullptr ? orbits->find(m.h, m.k, m.l) : nullptr;
    Factors* kept = factors_.get();
    const double* factors = kept != nullptr ? kept->find(stl) : nullptr;
    if (factors == nullptr) {
      fast.form_factors(stl, w.factors());  // while the sums come from memory
      if (kept != nullptr) kept->offer(stl, w.factors());
      factors = w.factors();
    }
    if (sums == nullptr) {
      fast.table_sums(m.h, m.k, m.l, w.sums());
      counts.sums.fetch_add(1, std::memory_order_relaxed);
      if (orbits != nullptr) orbits->insert(m.h, m.k, m.l, w.sums());
      sums = w.sums();
    }
    F = StructureFactorKernel::finish(fast.fold(sums, m, factors));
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

std::size_t StructureFactorCache::bytes_taken() const {
  std::size_t bytes = arena_ ? arena_->bytes_taken() : 0;
  if (orbits_ && &orbits_->arena() != arena_.get()) bytes += orbits_->arena().bytes_taken();
  return bytes;
}

}  // namespace korva
