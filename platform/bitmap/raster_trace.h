#pragma once
// The raster tracer: a one-bit raster into outlines. Corners only, no curve fitting and no speckle
// removal, so every outline is a polygon within half a pixel of the pixel edges and every set pixel
// is covered. Each outer outline comes with the holes directly inside it, the way the importers
// build polygon groups.

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

// One bit per pixel, row 0 at the bottom; bits are packed most significant first in words of the
// tracer's own width, so the tracer reads the raster in place.
class ONE_BIT_RASTER {
 public:
  using WORD = unsigned long;
  static constexpr int WORD_BITS = static_cast<int>(sizeof(WORD) * 8);

  ONE_BIT_RASTER(int32_t width, int32_t height);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t words_per_row() const { return words_per_row_; }
  void set(int32_t x, int32_t y) { row(y)[x / WORD_BITS] |= WORD(1) << (WORD_BITS - 1 - x % WORD_BITS); }
  bool get(int32_t x, int32_t y) const { return (row(y)[x / WORD_BITS] >> (WORD_BITS - 1 - x % WORD_BITS)) & 1; }
  WORD* row(int32_t y) { return words_.data() + static_cast<size_t>(y) * static_cast<size_t>(words_per_row_); }
  const WORD* row(int32_t y) const {
    return words_.data() + static_cast<size_t>(y) * static_cast<size_t>(words_per_row_);
  }

 private:
  int32_t width_, height_, words_per_row_;
  std::vector<WORD> words_;
};

struct TRACED_POINT {
  double x = 0, y = 0;  // pixel units from the raster's lower left corner
};

struct TRACED_OUTLINE {
  bool hole = false;
  std::vector<TRACED_POINT> points;  // closed: the last point joins the first
};

enum class TRACE_RESULT { DONE, CANCELLED, FAILED };

// At least as many as the outlines trace_raster makes of the raster (the regions of set pixels and
// of clear pixels, each pixel joined to those beside it, above and below): counted in one pass,
// before any outline is made.
int64_t outline_count_bound(const ONE_BIT_RASTER& raster);

// Traces the raster into out: outer outlines, each followed by its holes. cancelled is polled before
// and after the tracing; a cancel leaves out empty.
TRACE_RESULT trace_raster(const ONE_BIT_RASTER& raster, std::vector<TRACED_OUTLINE>& out,
                          const std::function<bool()>& cancelled);

}  // namespace platform
