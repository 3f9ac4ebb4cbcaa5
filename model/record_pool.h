#pragma once
// Fixed-size record storage for the element records, so that adding millions of flashes or traces
// does not go through the general allocator once per element. Freed slots are reused; the chunks are
// returned when no record of the type is alive any more (trim).

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

template <class T>
class RECORD_POOL {
 public:
  template <class... ARGS>
  T* make(ARGS&&... args) {
    void* slot = take();
    return new (slot) T(std::forward<ARGS>(args)...);
  }

  void destroy(T* p) {
    p->~T();
    auto* s = reinterpret_cast<FREE_SLOT*>(p);
    s->next = free_;
    free_ = s;
    --live_;
  }

  size_t live() const { return live_; }

  // Returns the chunks when nothing is alive.
  void trim() {
    if (live_ != 0) return;
    chunks_.clear();
    free_ = nullptr;
    bump_ = bump_end_ = nullptr;
    chunk_slots_ = 256;
  }

 private:
  union SLOT {
    alignas(T) unsigned char bytes[sizeof(T)];
    SLOT* unused;
  };
  struct FREE_SLOT {
    FREE_SLOT* next;
  };
  static_assert(sizeof(SLOT) >= sizeof(FREE_SLOT));

  // Freed slots first; otherwise the next untouched slot of the newest chunk, so that memory is
  // touched only as records are made.
  void* take() {
    ++live_;
    if (free_) {
      FREE_SLOT* s = free_;
      free_ = s->next;
      return s;
    }
    if (bump_ == bump_end_) grow();
    return bump_++;
  }

  void grow() {
    std::unique_ptr<SLOT[]> chunk(new SLOT[chunk_slots_]);
    bump_ = chunk.get();
    bump_end_ = bump_ + chunk_slots_;
    chunks_.push_back(std::move(chunk));
    if (chunk_slots_ < 65536) chunk_slots_ *= 2;
  }

  std::vector<std::unique_ptr<SLOT[]>> chunks_;
  FREE_SLOT* free_ = nullptr;
  SLOT* bump_ = nullptr;
  SLOT* bump_end_ = nullptr;
  size_t live_ = 0;
  size_t chunk_slots_ = 256;
};
