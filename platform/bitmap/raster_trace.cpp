#include "platform/bitmap/raster_trace.h"

#include <potracelib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace platform {

namespace {

static_assert(sizeof(ONE_BIT_RASTER::WORD) == sizeof(potrace_word), "the raster is read in place");

struct PARAM_DELETER {
  void operator()(potrace_param_t* p) const { potrace_param_free(p); }
};
struct STATE_DELETER {
  void operator()(potrace_state_t* s) const { potrace_state_free(s); }
};

void append_outline(const potrace_path_t& path, std::vector<TRACED_OUTLINE>& out) {
  TRACED_OUTLINE outline;
  outline.hole = path.sign == '-';
  const potrace_curve_t& curve = path.curve;
  outline.points.reserve(static_cast<size_t>(curve.n));
  // With corners only each segment is a corner: c[1] is the vertex, c[2] the midpoint of the next
  // edge, which lies on the polygon anyway.
  for (int k = 0; k < curve.n; ++k) outline.points.push_back({curve.c[k][1].x, curve.c[k][1].y});
  out.push_back(std::move(outline));
}

// Outer outlines of one level, each followed by its holes; then the outlines inside those holes.
void walk_tree(const potrace_path_t* first, std::vector<TRACED_OUTLINE>& out) {
  for (const potrace_path_t* outer = first; outer; outer = outer->sibling) {
    append_outline(*outer, out);
    for (const potrace_path_t* hole = outer->childlist; hole; hole = hole->sibling) append_outline(*hole, out);
    for (const potrace_path_t* hole = outer->childlist; hole; hole = hole->sibling) walk_tree(hole->childlist, out);
  }
}

// A run of pixels of one colour in a row and the region it belongs to.
struct PIXEL_RUN {
  int32_t first = 0, last = 0;
  bool set = false;
  int32_t region = 0;
};

// Regions as a union-find forest over their first runs.
class REGIONS {
 public:
  int32_t add() {
    parent_.push_back(static_cast<int32_t>(parent_.size()));
    ++count_;
    return parent_.back();
  }
  void join(int32_t a, int32_t b) {
    a = root(a);
    b = root(b);
    if (a == b) return;
    parent_[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    --count_;
  }
  int64_t count() const { return count_; }

 private:
  int32_t root(int32_t a) {
    while (parent_[static_cast<size_t>(a)] != a) {
      parent_[static_cast<size_t>(a)] = parent_[static_cast<size_t>(parent_[static_cast<size_t>(a)])];
      a = parent_[static_cast<size_t>(a)];
    }
    return a;
  }
  std::vector<int32_t> parent_;
  int64_t count_ = 0;
};

void row_runs(const ONE_BIT_RASTER& raster, int32_t y, std::vector<PIXEL_RUN>& runs) {
  runs.clear();
  const ONE_BIT_RASTER::WORD* words = raster.row(y);
  constexpr int BITS = ONE_BIT_RASTER::WORD_BITS;
  for (int32_t x = 0; x < raster.width();) {
    const ONE_BIT_RASTER::WORD w = words[x / BITS];
    // Whole words of the run's colour are passed at once.
    if (x % BITS == 0 && !runs.empty() && x + BITS <= raster.width() &&
        w == (runs.back().set ? ~ONE_BIT_RASTER::WORD(0) : ONE_BIT_RASTER::WORD(0))) {
      runs.back().last = x + BITS - 1;
      x += BITS;
      continue;
    }
    const bool set = (w >> (BITS - 1 - x % BITS)) & 1;
    if (runs.empty() || runs.back().set != set) runs.push_back({x, x, set, 0});
    else runs.back().last = x;
    ++x;
  }
}

}  // namespace

int64_t outline_count_bound(const ONE_BIT_RASTER& raster) {
  // Every outline bounds a region of set pixels or a hole, a region of clear ones; joined only
  // through sides, regions are as many as they can be.
  REGIONS regions;
  std::vector<PIXEL_RUN> below, row;
  for (int32_t y = 0; y < raster.height(); ++y) {
    row_runs(raster, y, row);
    size_t k = 0;
    for (PIXEL_RUN& run : row) {
      run.region = -1;
      while (k < below.size() && below[k].last < run.first) ++k;
      for (size_t j = k; j < below.size() && below[j].first <= run.last; ++j) {
        if (below[j].set != run.set) continue;
        if (run.region < 0) run.region = below[j].region;
        else regions.join(run.region, below[j].region);
      }
      if (run.region < 0) run.region = regions.add();
    }
    std::swap(below, row);
  }
  return regions.count();
}

ONE_BIT_RASTER::ONE_BIT_RASTER(int32_t width, int32_t height)
    : width_(width), height_(height), words_per_row_((width + WORD_BITS - 1) / WORD_BITS) {
  if (width < 0 || height < 0) throw std::invalid_argument("negative raster size");
  words_.assign(static_cast<size_t>(words_per_row_) * static_cast<size_t>(height), 0);
}

TRACE_RESULT trace_raster(const ONE_BIT_RASTER& raster, std::vector<TRACED_OUTLINE>& out,
                          const std::function<bool()>& cancelled) {
  out.clear();
  if (cancelled && cancelled()) return TRACE_RESULT::CANCELLED;
  std::unique_ptr<potrace_param_t, PARAM_DELETER> param(potrace_param_default());
  if (!param) throw std::bad_alloc();
  param->turdsize = 0;
  param->alphamax = 0.0;
  param->opticurve = 0;

  potrace_bitmap_t bitmap;
  bitmap.w = raster.width();
  bitmap.h = raster.height();
  bitmap.dy = raster.words_per_row();
  // The tracer takes a non-const map but only reads it.
  bitmap.map = const_cast<potrace_word*>(raster.row(0));

  std::unique_ptr<potrace_state_t, STATE_DELETER> state(potrace_trace(param.get(), &bitmap));
  if (!state || state->status != POTRACE_STATUS_OK) return TRACE_RESULT::FAILED;
  walk_tree(state->plist, out);
  if (cancelled && cancelled()) {
    out.clear();
    return TRACE_RESULT::CANCELLED;
  }
  return TRACE_RESULT::DONE;
}

}  // namespace platform
