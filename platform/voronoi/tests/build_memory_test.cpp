// What a diagram's build asks of the heap. An offset builds a diagram for every outline of a layer;
// a build that took a heap block for every beach-line node and circle event spent a good part of its
// time in the allocator. Counted here by replacing the global allocation functions of this test
// program.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/voronoi/tests/kit_geometry.h"
#include "platform/voronoi/voronoi_kit.h"

namespace {
std::atomic<uint64_t> heap_blocks{0};

void* counted(std::size_t n, std::size_t align) {
  heap_blocks.fetch_add(1, std::memory_order_relaxed);
  if (n == 0) n = 1;
  void* p =
      align <= alignof(std::max_align_t) ? std::malloc(n) : std::aligned_alloc(align, (n + align - 1) / align * align);
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(std::size_t n) { return counted(n, 0); }
void* operator new[](std::size_t n) { return counted(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return counted(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted(n, static_cast<std::size_t>(a)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using platform::VK_POINT;
using platform::VK_RESULT;
using platform::VORONOI_KIT;

// A comb of n teeth with a round pad cut into chords beside it: thousands of sites of both kinds.
kit_test::SHAPE comb_and_pad(int teeth) {
  std::vector<VK_POINT> pts;
  for (int64_t i = 0; i < teeth; ++i) {
    pts.push_back({1000 * i, 0});
    pts.push_back({1000 * i + 300 + (i % 7) * 20, 5000 + (i % 5) * 40});
    pts.push_back({1000 * i + 600, 0});
  }
  pts.push_back({1000 * int64_t(teeth), -3000});
  pts.push_back({0, -3000});
  kit_test::SHAPE shape = kit_test::polygon(pts);
  shape.outlines.push_back({{true, {-20000, 0}, {-20000, 0}, {-30000, 0}, 1}});
  return shape;
}

TEST(KitBuildMemory, BuildsAfterTheFirstTakeTheirWorkingMemoryFromTheOneBefore) {
  for (const int teeth : {500, 2000}) {
    const kit_test::SHAPE shape = comb_and_pad(teeth);
    uint64_t blocks[3];
    for (uint64_t& b : blocks) {
      VORONOI_KIT kit;  // a kit of its own for every outline, as the offsets make them
      kit_test::feed(kit, shape);
      const uint64_t before = heap_blocks.load();
      ASSERT_EQ(kit.compute_diagram(), VK_RESULT::ok);
      b = heap_blocks.load() - before;
      ASSERT_GT(kit.circle_events(), 10u * static_cast<uint64_t>(teeth));
    }
    // Beside the kit's own tables (a few dozen growths), nothing that grows with the sites: the
    // builder took one block for every beach-line node and every circle event, over 20,000 at 500
    // teeth.
    EXPECT_LT(blocks[1], 60u) << teeth;
    EXPECT_LT(blocks[2], 60u) << teeth;
  }
}

}  // namespace
