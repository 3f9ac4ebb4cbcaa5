#pragma once
// Heap blocks for the kit's large tables. A block of a few megabytes asks the kernel for huge pages:
// a diagram's build fills its tables once from the start, and with small pages every 4 KB of them
// cost a page fault (a fault is dear on a virtual machine) and the builder's links all over its
// tables missed the address cache. At most one huge page per block goes unused.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform::vk {

inline constexpr std::size_t HUGE_PAGE_BYTES = std::size_t(2) << 20;
// Blocks from this size on take huge pages.
inline constexpr std::size_t HUGE_BLOCK_BYTES = 2 * HUGE_PAGE_BYTES;

// A block of at least bytes, freed with free_big_block(); sets got to its usable size.
inline void* take_big_block(std::size_t bytes, std::size_t& got) {
  const bool huge = bytes >= HUGE_BLOCK_BYTES;
  const std::size_t align = huge ? HUGE_PAGE_BYTES : 64;
  got = (std::max<std::size_t>(bytes, 1) + align - 1) / align * align;
  void* p = std::aligned_alloc(align, got);
  if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  if (huge) madvise(p, got, MADV_HUGEPAGE);
#endif
  return p;
}
inline void free_big_block(void* p) { std::free(p); }

// For vectors that can grow to megabytes.
template <typename T>
struct BIG_ALLOCATOR {
  using value_type = T;
  BIG_ALLOCATOR() = default;
  template <typename U>
  BIG_ALLOCATOR(const BIG_ALLOCATOR<U>&) {}  // NOLINT: rebinding
  T* allocate(std::size_t n) {
    if (n * sizeof(T) < HUGE_BLOCK_BYTES) return std::allocator<T>().allocate(n);
    std::size_t got;
    return static_cast<T*>(take_big_block(n * sizeof(T), got));
  }
  void deallocate(T* p, std::size_t n) {
    if (n * sizeof(T) < HUGE_BLOCK_BYTES) std::allocator<T>().deallocate(p, n);
    else free_big_block(p);
  }
  template <typename U>
  bool operator==(const BIG_ALLOCATOR<U>&) const {
    return true;
  }
};

template <typename T>
using BIG_VECTOR = std::vector<T, BIG_ALLOCATOR<T>>;

}  // namespace platform::vk
