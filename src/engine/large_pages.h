// Memory for large, short-lived engine buffers, backed by transparent huge pages where the
// system allows them (every first touch of a 4 KB page is a page fault; docs/performance.md).
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>
#include <new>

namespace korva {

// Bytes from which a buffer gets its own mapping with huge pages.
constexpr std::size_t kLargeBufferBytes = std::size_t{1} << 20;

// Zeroed memory of at least `bytes` in whole huge pages (their size aligned), or nullptr.
void* map_large_buffer(std::size_t bytes);
void unmap_large_buffer(void* p, std::size_t bytes);

// An allocator that maps buffers of kLargeBufferBytes and more with huge pages and takes
// smaller ones from the heap.
template <class T>
struct LargePageAllocator {
  using value_type = T;
  LargePageAllocator() = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargeBufferBytes) return std::allocator<T>().allocate(n);
    void* p = map_large_buffer(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargeBufferBytes)
      std::allocator<T>().deallocate(p, n);
    else
      unmap_large_buffer(p, bytes);
  }
  template <class U>
  bool operator==(const LargePageAllocator<U>&) const {
    return true;
  }
};

// A stretch of huge-page memory that buffers of several threads take their room from. Room
// given back is kept for a later take of the same size (a growing vector gives back room of the
// sizes the next vector to grow asks for); the arena's memory is unmapped when it ends.
class BumpArena {
public:
  explicit BumpArena(std::size_t bytes);
  ~BumpArena();
  BumpArena(const BumpArena&) = delete;
  BumpArena& operator=(const BumpArena&) = delete;
  // Room for `bytes` (64-byte aligned), or nullptr when the arena is used up. Thread-safe.
  void* take(std::size_t bytes);
  // Room of take(bytes), free for a later take of that size. Thread-safe.
  void give_back(void* p, std::size_t bytes);
  bool holds(const void* p) const;
  std::size_t used() const { return used_.load(std::memory_order_relaxed); }  // bytes taken from the stretch

private:
  struct Room {
    std::size_t bytes;
    void* p;
  };
  char* base_ = nullptr;
  std::size_t size_ = 0;
  // Written at every take: on a line of its own, away from base_ and size_ that holds() reads.
  alignas(64) std::atomic<std::size_t> used_{0};
  alignas(64) char after_used_ = 0;
  std::mutex free_mutex_;
  std::vector<Room> free_;                 // room given back
  std::atomic<std::size_t> free_count_{0};  // its count, read without the lock
};

// A vector allocator that takes room from an arena while it lasts, then from the heap.
template <class T>
struct ArenaAllocator {
  using value_type = T;
  BumpArena* arena = nullptr;
  ArenaAllocator() = default;
  explicit ArenaAllocator(BumpArena* a) : arena(a) {}
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& other) : arena(other.arena) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    if (arena != nullptr)
      if (void* p = arena->take(n * sizeof(T))) return static_cast<T*>(p);
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) {
    if (arena != nullptr && arena->holds(p))
      arena->give_back(p, n * sizeof(T));
    else
      std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const ArenaAllocator<U>& other) const {
    return arena == other.arena;
  }
};

}  // namespace korva
