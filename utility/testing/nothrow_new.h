#pragma once
// For a test program that replaces operator new and delete with a pair of its own (to count or to
// fail allocations): the nothrow forms (std::stable_sort's buffer) come from the same pair. A
// sanitizer's own nothrow operator new would otherwise hand its block to that operator delete.
// Included once, after the replacements, in the one file of the program that defines them.

#include <new>

void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
