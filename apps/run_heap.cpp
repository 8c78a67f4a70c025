// The heap of one run of the command line program: set up before the run allocates.
#include "run_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace korva {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLargePageHeap = std::size_t{16} << 20;  // what a run's small blocks mostly fit in
constexpr int kMmapThreshold = 32 << 20;                       // bytes from which a block is its own mapping
constexpr int kTrimThreshold = 128 << 20;                      // free room at the heap's top kept for later

std::uintptr_t round_up(std::uintptr_t a, std::size_t to) { return (a + to - 1) & ~(std::uintptr_t{to} - 1); }

}  // namespace

void prepare_run_heap() {
#if !defined(__SANITIZE_ADDRESS__)
  // Every first touch of a page is a page fault (docs/performance.md). A run's threads would each get a heap of their own, and a growing block
  // (the page's parts) a fresh mapping at each growth: every one of them touched anew.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  // Grow the heap once and ask for huge pages on it; the room stays in the heap when freed.
  void* p = std::malloc(kLargePageHeap);
  if (p == nullptr) return;
  const std::uintptr_t from = round_up(reinterpret_cast<std::uintptr_t>(p), kHugePage);
  const auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (top != static_cast<std::uintptr_t>(-1) && top > from)
    madvise(reinterpret_cast<void*>(from), (top - from) & ~(std::uintptr_t{kHugePage} - 1), MADV_HUGEPAGE);
  std::free(p);
#endif
}

}  // namespace korva
