// Memory for large, short-lived engine buffers, backed by transparent huge pages where the
// system allows them.
#include "engine/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace korva {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;  // bytes of a huge page on x86-64 and arm64

std::size_t whole_huge_pages(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

// The mapping is a huge page longer than asked, so that its aligned part holds the buffer; the
// parts before and after that are given back at once.
void* map_large_buffer(std::size_t bytes) {
  const std::size_t length = whole_huge_pages(bytes);
  void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t end = start + length + kHugePage;
  if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(p, length, MADV_HUGEPAGE);  // advice only: without huge pages the buffer works the same
#endif
  return p;
}

void unmap_large_buffer(void* p, std::size_t bytes) {
  if (p != nullptr) munmap(p, whole_huge_pages(bytes));
}

BumpArena::BumpArena(std::size_t bytes) {
  base_ = static_cast<char*>(map_large_buffer(bytes));
  size_ = base_ != nullptr ? bytes : 0;
}

BumpArena::~BumpArena() { unmap_large_buffer(base_, size_); }

namespace {
constexpr std::size_t kArenaAlign = 64;
std::size_t arena_room(std::size_t bytes) { return (bytes + kArenaAlign - 1) / kArenaAlign * kArenaAlign; }
}  // namespace

void* BumpArena::take(std::size_t bytes) {
  const std::size_t room = arena_room(bytes);
  if (free_count_.load(std::memory_order_acquire) > 0) {
    std::lock_guard<std::mutex> lock(free_mutex_);
    for (std::size_t i = 0; i < free_.size(); ++i) {
      if (free_[i].bytes != room) continue;
      void* p = free_[i].p;
      free_[i] = free_.back();
      free_.pop_back();
      free_count_.store(free_.size(), std::memory_order_release);
      return p;
    }
  }
  std::size_t at = used_.load(std::memory_order_relaxed);
  do {
    if (room > size_ - at) return nullptr;
  } while (!used_.compare_exchange_weak(at, at + room, std::memory_order_relaxed));
  return base_ + at;
}

void BumpArena::give_back(void* p, std::size_t bytes) {
  std::lock_guard<std::mutex> lock(free_mutex_);
  free_.push_back({arena_room(bytes), p});
  free_count_.store(free_.size(), std::memory_order_release);
}

bool BumpArena::holds(const void* p) const {
  const auto* c = static_cast<const char*>(p);
  return base_ != nullptr && c >= base_ && c < base_ + size_;
}

}  // namespace korva
