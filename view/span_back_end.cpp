#include "view/span_back_end.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "geometry/line.h"
#include "geometry/scanline_fill.h"
#include "view/edge_walk.h"
#include "view/raster_planes.h"
#include "view/transform.h"

CURRENT_LINE current_line;
uint64_t render_work = 0;
uint64_t render_work_limit = UINT64_MAX;

namespace {

const SCREEN_TRANSFORM& st = screen_transform;

// Callers clip to the screen raster, which the plane normally matches; where it does not (a plane
// sized for another picture), the part of a span outside the plane's pixels or its allocated bits
// is dropped, never written over the next rows or past the allocation.
inline bool clip_to_plane(const RASTER_PLANE& plane, int32_t y, int32_t& x1, int32_t& x2) {
  if (static_cast<uint32_t>(y) >= plane.rows) [[unlikely]]
    return false;
  // Bits smaller than the size (resized, not yet allocated again) hold fewer rows.
  if (plane.byte_size + 4 > plane.allocated_size &&
      (uint64_t{static_cast<uint32_t>(y)} + 1) * plane.stride > plane.allocated_size) [[unlikely]]
    return false;
  if (x1 < 0) x1 = 0;
  const int32_t last = static_cast<int32_t>(std::min<uint32_t>(plane.width, INT32_MAX)) - 1;
  if (x2 > last) x2 = last;
  return x1 <= x2;
}

// A span the caller has placed inside the plane.
void write_span(RASTER_PLANE& plane, int32_t y, int32_t x1, int32_t x2) {
  uint8_t* row = plane.row(static_cast<uint32_t>(y));
  const int32_t b1 = x1 >> 3, b2 = x2 >> 3;
  if (b1 == b2) {
    row[b1] |= left_fill_mask[x1 & 7] & right_fill_mask[x2 & 7];
    return;
  }
  row[b1] |= left_fill_mask[x1 & 7];
  if (b2 > b1 + 1) std::memset(row + b1 + 1, 0xFF, static_cast<size_t>(b2 - b1 - 1));
  row[b2] |= right_fill_mask[x2 & 7];
}

void span_into(RASTER_PLANE& plane, int32_t y, int32_t x1, int32_t x2) {
  if (clip_to_plane(plane, y, x1, x2)) write_span(plane, y, x1, x2);
}

// Whether every pixel of the screen raster is a pixel of the plane's bits: a line clipped to the
// raster then needs no check per run.
bool plane_covers_raster(const RASTER_PLANE& plane) {
  return st.W >= 0 && st.H >= 0 && plane.width > static_cast<uint32_t>(st.W) &&
         plane.rows > static_cast<uint32_t>(st.H) && plane.byte_size + 4 <= plane.allocated_size;
}

void span_out_of(RASTER_PLANE& plane, int32_t y, int32_t x1, int32_t x2) {
  if (!clip_to_plane(plane, y, x1, x2)) return;
  uint8_t* row = plane.row(static_cast<uint32_t>(y));
  const int32_t b1 = x1 >> 3, b2 = x2 >> 3;
  if (b1 == b2) {
    row[b1] &= static_cast<uint8_t>(~(left_fill_mask[x1 & 7] & right_fill_mask[x2 & 7]));
    return;
  }
  row[b1] &= static_cast<uint8_t>(~left_fill_mask[x1 & 7]);
  if (b2 > b1 + 1) std::memset(row + b1 + 1, 0, static_cast<size_t>(b2 - b1 - 1));
  row[b2] &= static_cast<uint8_t>(~right_fill_mask[x2 & 7]);
}

uint32_t xor_pen_bits() { return colorref_to_rgb32(render_target.xor_pen) & 0x00FFFFFFu; }

void xor_pixel(int32_t x, int32_t y, uint32_t bits) {
  RGB32_IMAGE* image = render_target.image;
  if (!image || x < 0 || y < 0 || x >= image->width || y >= image->height) return;
  image->at(x, y) ^= bits;
}

// Run slices of a line with |dx| >= |dy| > 0, from the end with the smaller x; each row's run goes to
// emit_run(y, first x, last x). The pixels are those nearest the true line, ties towards the end with
// the larger x, so the line is the same whichever end it is given from.
template <typename EMIT>
void run_slices(int32_t x0, int32_t y0, int32_t x1, int32_t y1, EMIT emit_run) {
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int64_t dx = int64_t{x1} - x0, dy = std::llabs(int64_t{y1} - y0);
  const int32_t y_step = y1 > y0 ? 1 : -1;
  const int64_t whole = dx / dy, rest = dx % dy;
  const int64_t adjust_up = 2 * rest, adjust_down = 2 * dy;
  int64_t error = rest - 2 * dy;
  int64_t first_run = whole / 2 + 1;
  const int64_t last_run = first_run;
  if (rest == 0 && whole % 2 == 0) --first_run;
  if (whole % 2 != 0) error += dy;
  int64_t x = x0;
  int32_t y = y0;
  emit_run(y, x, x + first_run - 1);
  x += first_run;
  for (int64_t i = 1; i < dy; ++i) {
    y += y_step;
    int64_t run = whole;
    error += adjust_up;
    if (error > 0) {
      ++run;
      error -= adjust_down;
    }
    emit_run(y, x, x + run - 1);
    x += run;
  }
  emit_run(y + y_step, x, x + last_run - 1);
}

// A line with |dy| > |dx| from its upper end, one pixel per row, ties towards the lower end.
template <typename EMIT>
void steep_pixels(int32_t x0, int32_t y0, int32_t x1, int32_t y1, EMIT emit_pixel) {
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int64_t adx = std::llabs(int64_t{x1} - x0), dy = int64_t{y1} - y0;
  const int32_t x_step = x1 > x0 ? 1 : -1;
  int64_t decision = 2 * adx - dy;
  int32_t x = x0;
  for (int32_t y = y0;; ++y) {
    emit_pixel(x, y);
    if (y == y1) break;
    if (decision >= 0) {
      x += x_step;
      decision += 2 * (adx - dy);
    } else {
      decision += 2 * adx;
    }
  }
}

// The polygon fill of the geometry library draws through whatever span routine is current.
void draw_current_span(int32_t y, int32_t x1, int32_t x2) { render_target.span(y, x1, x2); }

}  // namespace

int set_raster_mode(int mode) {
  const int previous = render_target.raster_mode;
  render_target.raster_mode = mode;
  SPAN_ROUTINE span = nullptr;
  LINE_ROUTINE line = nullptr;
  switch (mode) {
    case 0:
      span = span_element_set;
      line = line_element;
      break;
    case 1:
      span = span_stamp_set;
      line = line_through_span;
      break;
    case 2:
      span = span_stamp_clear;
      line = line_through_span;
      break;
    case 4:
      span = span_target_xor;
      line = line_target_xor;
      break;
    default: return previous;
  }
  render_target.span = render_target.base_span = span;
  render_target.line = line;
  raster_span_drawer = draw_current_span;
  return previous;
}

void span_element_set(int32_t y, int32_t x1, int32_t x2) {
  ++render_work;
  span_into(element_plane, y, x1, x2);
}
void span_stamp_set(int32_t y, int32_t x1, int32_t x2) {
  ++render_work;
  span_into(stamp_plane, y, x1, x2);
}
void span_stamp_clear(int32_t y, int32_t x1, int32_t x2) {
  ++render_work;
  span_out_of(stamp_plane, y, x1, x2);
}

void span_target_xor(int32_t y, int32_t x1, int32_t x2) {
  RGB32_IMAGE* image = render_target.image;
  if (!image || y < 0 || y >= image->height) return;
  const uint32_t bits = xor_pen_bits();
  x1 = std::max(x1, 0);
  x2 = std::min(x2, image->width - 1);
  for (int32_t x = x1; x <= x2; ++x) image->at(x, y) ^= bits;
}

bool clip_current_line() {
  CURRENT_LINE& l = current_line;
  const double x0 = l.x1, y0 = l.y1, dx = double(l.x2) - l.x1, dy = double(l.y2) - l.y1;
  double t0 = 0, t1 = 1;
  if (!clip_parameters(x0, y0, dx, dy, 0, st.W, 0, st.H, t0, t1)) return false;
  if (t1 < 1) {
    l.x2 = static_cast<int32_t>(std::clamp(std::nearbyint(x0 + t1 * dx), 0.0, double(st.W)));
    l.y2 = static_cast<int32_t>(std::clamp(std::nearbyint(y0 + t1 * dy), 0.0, double(st.H)));
  }
  if (t0 > 0) {
    l.x1 = static_cast<int32_t>(std::clamp(std::nearbyint(x0 + t0 * dx), 0.0, double(st.W)));
    l.y1 = static_cast<int32_t>(std::clamp(std::nearbyint(y0 + t0 * dy), 0.0, double(st.H)));
  }
  return true;
}

void line_element() {
  if (!clip_current_line()) return;
  const CURRENT_LINE l = current_line;
  render_work += static_cast<uint64_t>(std::max(std::abs(int64_t{l.x2} - l.x1), std::abs(int64_t{l.y2} - l.y1)));
  if (l.y1 == l.y2) {
    span_element_set(l.y1, std::min(l.x1, l.x2), std::max(l.x1, l.x2));
  } else if (l.x1 == l.x2) {
    vertical_run(std::abs(l.y2 - l.y1), l.x1, std::min(l.y1, l.y2));
  } else if (!plane_covers_raster(element_plane)) {
    if (std::abs(int64_t{l.x2} - l.x1) >= std::abs(int64_t{l.y2} - l.y1))
      run_slices(l.x1, l.y1, l.x2, l.y2, [](int32_t y, int64_t a, int64_t b) {
        span_element_set(y, static_cast<int32_t>(a), static_cast<int32_t>(b));
      });
    else steep_pixels(l.x1, l.y1, l.x2, l.y2, [](int32_t x, int32_t y) { span_element_set(y, x, x); });
  } else if (std::abs(int64_t{l.x2} - l.x1) >= std::abs(int64_t{l.y2} - l.y1)) {
    run_slices(l.x1, l.y1, l.x2, l.y2, [](int32_t y, int64_t a, int64_t b) {
      write_span(element_plane, y, static_cast<int32_t>(a), static_cast<int32_t>(b));
    });
  } else {
    steep_pixels(l.x1, l.y1, l.x2, l.y2, [](int32_t x, int32_t y) { write_span(element_plane, y, x, x); });
  }
}

void line_through_span() {
  if (!clip_current_line()) return;
  const CURRENT_LINE l = current_line;
  if (l.y1 == l.y2) {
    draw_span(l.y1, std::min(l.x1, l.x2), std::max(l.x1, l.x2));
  } else if (l.x1 == l.x2) {
    for (int32_t y = std::min(l.y1, l.y2); y <= std::max(l.y1, l.y2); ++y) draw_span(y, l.x1, l.x1);
  } else if (std::abs(int64_t{l.x2} - l.x1) >= std::abs(int64_t{l.y2} - l.y1)) {
    run_slices(l.x1, l.y1, l.x2, l.y2,
               [](int32_t y, int64_t a, int64_t b) { draw_span(y, static_cast<int32_t>(a), static_cast<int32_t>(b)); });
  } else {
    POLY_VERTEX quad[4] = {{l.x1, l.y1}, {l.x2, l.y2}, {l.x2, l.y2}, {l.x1, l.y1}};
    fill_convex(link_ring(quad, 4));
  }
}

// A move to the first end and a line to the second: the second end's pixel is not drawn, so that
// joined XOR lines do not cancel at their shared points.
void line_target_xor() {
  if (!render_target.image) return;
  const CURRENT_LINE before = current_line;
  if (!clip_current_line()) return;
  const CURRENT_LINE l = current_line;
  const bool end_kept = l.x2 == before.x2 && l.y2 == before.y2;
  const uint32_t bits = xor_pen_bits();
  const auto plot = [&](int32_t x, int32_t y) {
    if (end_kept && x == l.x2 && y == l.y2) return;
    xor_pixel(x, y, bits);
  };
  if (l.x1 == l.x2 && l.y1 == l.y2) {
    if (!end_kept) xor_pixel(l.x1, l.y1, bits);
  } else if (std::abs(int64_t{l.x2} - l.x1) >= std::abs(int64_t{l.y2} - l.y1) && l.y1 != l.y2) {
    run_slices(l.x1, l.y1, l.x2, l.y2, [&](int32_t y, int64_t a, int64_t b) {
      for (int64_t x = a; x <= b; ++x) plot(static_cast<int32_t>(x), y);
    });
  } else if (l.y1 == l.y2) {
    for (int32_t x = std::min(l.x1, l.x2); x <= std::max(l.x1, l.x2); ++x) plot(x, l.y1);
  } else {
    steep_pixels(l.x1, l.y1, l.x2, l.y2, plot);
  }
}

void draw_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  current_line = {x1, y1, x2, y2};
  render_target.line();
}

void set_pixel(int32_t x, int32_t y) {
  if (static_cast<uint32_t>(x) <= static_cast<uint32_t>(st.W) &&
      static_cast<uint32_t>(y) <= static_cast<uint32_t>(st.H))
    span_element_set(y, x, x);
}

void vertical_run(int32_t n, int32_t x, int32_t y) {
  // Cut to the rows the plane has, as the spans are.
  const int64_t first = std::max(y, 0);
  const int64_t last = std::min<int64_t>(int64_t{y} + n, int64_t{element_plane.rows} - 1);
  int32_t x2 = x;
  if (last < first || !clip_to_plane(element_plane, static_cast<int32_t>(last), x, x2)) return;
  render_work += static_cast<uint64_t>(last - first);
  uint8_t* p = element_plane.row(static_cast<uint32_t>(first)) + (x >> 3);
  const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
  for (int64_t row = first; row <= last; ++row, p += element_plane.stride) *p |= bit;
}

void span_clipped(int32_t y, int32_t x1, int32_t x2) {
  x1 = std::max(x1, 0);
  x2 = std::min(x2, st.W);
  if (x1 <= x2) draw_span(y, x1, x2);
}

void fill_rect(int32_t y_high, int32_t x1, int32_t y_low, int32_t x2) {
  if (x2 < 0 || x1 > st.W || y_high < 0 || y_low > st.H) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, st.W);
  y_low = std::max(y_low, 0);
  y_high = std::min(y_high, st.H);
  if (x1 > x2 || y_low > y_high) return;
  if (x1 == x2 && render_target.span == span_element_set) {
    vertical_run(y_high - y_low, x1, y_low);
    return;
  }
  for (int32_t y = y_low; y <= y_high; ++y) draw_span(y, x1, x2);
}

void fill_raster_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  fill_rect(std::max(y1, y2), std::min(x1, x2), std::min(y1, y2), std::max(x1, x2));
}
