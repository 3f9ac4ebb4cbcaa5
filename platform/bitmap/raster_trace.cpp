#include "platform/bitmap/raster_trace.h"

#include <potracelib.h>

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

}  // namespace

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
