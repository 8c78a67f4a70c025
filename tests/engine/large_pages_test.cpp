// Buffers from huge pages and from a shared arena: contents kept across growth, the heap once
// the arena is used up, room given back taken again, disjoint room for threads that take at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/large_pages.h"

namespace korva {
namespace {

TEST(EngineLargePages, VectorsKeepTheirContentsAcrossTheSizeThatMapsHugePages) {
  std::vector<std::int64_t, LargePageAllocator<std::int64_t>> v;
  const std::int64_t n = 3 * kLargeBufferBytes / sizeof(std::int64_t);  // grows from heap to mappings
  for (std::int64_t i = 0; i < n; ++i) v.push_back(i);
  for (std::int64_t i = 0; i < n; i += 4099) ASSERT_EQ(v[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(v.back(), n - 1);
}

TEST(EngineLargePages, ArenaVectorsGoOnInTheHeapOnceTheArenaIsUsedUp) {
  BumpArena arena(kLargeBufferBytes);
  std::vector<std::int32_t, ArenaAllocator<std::int32_t>> v{ArenaAllocator<std::int32_t>(&arena)};
  v.reserve(16);
  EXPECT_TRUE(arena.holds(v.data()));
  const std::int32_t n = static_cast<std::int32_t>(kLargeBufferBytes);  // 4 MB: beyond the arena
  for (std::int32_t i = 0; i < n; ++i) v.push_back(i);
  EXPECT_FALSE(arena.holds(v.data()));
  for (std::int32_t i = 0; i < n; i += 1021) ASSERT_EQ(v[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(arena.take(kLargeBufferBytes), nullptr);
}

TEST(EngineLargePages, RoomGivenBackIsTakenAgainForItsSize) {
  BumpArena arena(kLargeBufferBytes);
  void* a = arena.take(1000);
  arena.give_back(a, 1000);
  EXPECT_NE(arena.take(2000), a);  // another size: room of its own
  EXPECT_EQ(arena.take(1000), a);
  EXPECT_NE(arena.take(1000), a);  // taken once only

  // Vectors emptied and grown again in turn, as the search tasks' slots are, reuse each other's
  // room: after the first round the arena gives out nothing new.
  using Vector = std::vector<std::int64_t, ArenaAllocator<std::int64_t>>;
  std::vector<Vector> slots(8, Vector(ArenaAllocator<std::int64_t>(&arena)));
  std::size_t after_first = 0;
  for (int round = 0; round < 5; ++round) {
    for (Vector& v : slots) {
      v = Vector(v.get_allocator());
      for (std::int64_t i = 0; i < 1000 + round; ++i) v.push_back(i);
      ASSERT_TRUE(arena.holds(v.data()));
      ASSERT_EQ(v[999], 999);
    }
    if (round == 0) after_first = arena.used();
  }
  EXPECT_EQ(arena.used(), after_first);
}

TEST(EngineLargePages, ThreadsTakeDisjointRoom) {
  BumpArena arena(kLargeBufferBytes);
  constexpr int kTakes = 1000;
  std::vector<char*> a, b;
  auto take = [&arena](std::vector<char*>& out) {
    for (int i = 0; i < kTakes; ++i)
      if (void* p = arena.take(100)) out.push_back(static_cast<char*>(p));
  };
  std::thread other(take, std::ref(a));
  take(b);
  other.join();
  std::vector<char*> all(a);
  all.insert(all.end(), b.begin(), b.end());
  std::sort(all.begin(), all.end());
  for (std::size_t i = 1; i < all.size(); ++i) ASSERT_GE(all[i] - all[i - 1], 100);
  for (char* p : all) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
  EXPECT_EQ(all.size(), 2u * kTakes);  // 2000 x 128 bytes fit in 1 MB
}

}  // namespace
}  // namespace korva
