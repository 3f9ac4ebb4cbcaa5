#include "view/ellipse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geometry/predicates.h"
#include "model/el_handle.h"
#include "view/span_back_end.h"
#include "view/transform.h"

namespace {

const SCREEN_TRANSFORM& st = screen_transform;

// The ellipse being scanned.
struct ELLIPSE_STATE {
  int32_t a = 0, b = 0;
  double a2 = 0, b2 = 0;
  bool zero = true;
  double exact_a = 0, exact_b = 0;   // half axes in exact pixels; 0 when the integer ones rule
  int32_t half_width = 0;            // of the row being drawn
  int32_t previous_half_width = -1;  // of the row before it (farther from the centre); -1 none
  int32_t x_low = 0, x_high = 0;     // bounds of the selected part
};
ELLIPSE_STATE ellipse;

// The inner ellipse of a ring.
struct HOLE_STATE {
  int32_t a = 0, b = 0;
  double a2 = 0, b2 = 0;
  int32_t cx = 0, cy = 0;
  bool zero = true;
  double exact_a = 0, exact_b = 0;  // as the ellipse's
};
HOLE_STATE hole;

// Centre column of the filters.
int32_t filter_cx = 0, filter_cy = 0;

using EMITTER = void (*)(int32_t y, int32_t x1, int32_t x2, int32_t cut);

// Draws the span less the open interval (c - cut, c + cut) around the filter's centre column.
void emit_hole_cut(int32_t y, int32_t x1, int32_t x2, int32_t cut) {
  const SPAN_ROUTINE base = render_target.base_span;
  if (cut > 0 && int64_t{x1} < int64_t{filter_cx} + cut && int64_t{x2} > int64_t{filter_cx} - cut) {
    const int64_t left_end = int64_t{filter_cx} - cut, right_start = int64_t{filter_cx} + cut;
    if (left_end >= x1) base(y, x1, static_cast<int32_t>(std::min<int64_t>(left_end, x2)));
    if (right_start <= x2) base(y, static_cast<int32_t>(std::max<int64_t>(right_start, x1)), x2);
    return;
  }
  base(y, x1, x2);
}

EMITTER emitter = emit_hole_cut;

int32_t ellipse_half_width(double a, double b2, int64_t d) {
  if (b2 == 0) return d == 0 ? static_cast<int32_t>(a) : 0;
  const double rest = b2 - static_cast<double>(d) * static_cast<double>(d);
  if (rest <= 0) return 0;
  return static_cast<int32_t>(std::nearbyint(a * std::sqrt(rest) / std::sqrt(b2)));
}

// Of an ellipse with exact half axes: the columns whose pixel centres lie strictly inside (inside_or_on
// false) or inside or on the boundary (true), -1 for a row beyond it.
int32_t exact_half_width(double a, double b, int64_t d, bool inside_or_on) {
  const double rest = 1 - (static_cast<double>(d) * static_cast<double>(d)) / (b * b);
  if (rest < 0 || (rest == 0 && !inside_or_on)) return -1;
  const double w = a * std::sqrt(rest);
  return static_cast<int32_t>(inside_or_on ? std::floor(w) : std::ceil(w) - 1);
}

// The cut of the hole on a row d from its centre: the columns inside or on its boundary, 0 none.
int32_t hole_cut(int64_t d) {
  if (hole.zero) return 0;
  if (hole.exact_a > 0) return exact_half_width(hole.exact_a, hole.exact_b, d, true) + 1;
  return d <= hole.b ? ellipse_half_width(hole.a, hole.b2, d) + 1 : 0;
}

// Outline filter: keeps what this row adds to the row before it, at least its two end pixels.
void outline_filter(int32_t y, int32_t x1, int32_t x2) {
  const int32_t cut =
      ellipse.previous_half_width < 0 ? 0 : std::min(ellipse.previous_half_width + 1, ellipse.half_width);
  emitter(y, x1, x2, cut);
}

// Ring filter: rows inside the inner ellipse cut it out.
void ring_filter(int32_t y, int32_t x1, int32_t x2) {
  const int64_t d = std::llabs(int64_t{y} - hole.cy);
  // The inner ellipse is closed: its boundary pixels belong to the hole, so a pen of w pixels leaves a
  // ring w pixels wide.
  emitter(y, x1, x2, hole_cut(d));
}

}  // namespace

void set_ellipse(const PIXEL_SIZE& size) {
  ellipse.a = std::max(size.hw, 0);
  ellipse.b = std::max(size.hh, 0);
  ellipse.a2 = double(ellipse.a) * ellipse.a;
  ellipse.b2 = double(ellipse.b) * ellipse.b;
  ellipse.zero = ellipse.a == 0 && ellipse.b == 0;
  ellipse.exact_a = ellipse.exact_b = 0;
}

int32_t half_width_at(int32_t d) {
  if (ellipse.exact_a > 0) return exact_half_width(ellipse.exact_a, ellipse.exact_b, d, false);
  return ellipse_half_width(ellipse.a, ellipse.b2, d);
}

void draw_ellipse(int32_t cx, int32_t cy, int part) {
  const int64_t a = ellipse.a, b = ellipse.b;
  if (int64_t{cx} < -a || int64_t{cx} - a > st.W || ellipse.zero) return;
  const int32_t clamped_cx = std::clamp(cx, 0, std::max(st.W, 0));
  ellipse.x_low = part == ELLIPSE_RIGHT ? clamped_cx : 0;
  ellipse.x_high = part == ELLIPSE_LEFT ? clamped_cx : st.W;
  const auto draw_row = [cx](int32_t y, int32_t h) {
    const int64_t x1 = std::max<int64_t>(int64_t{cx} - h, ellipse.x_low);
    const int64_t x2 = std::min<int64_t>(int64_t{cx} + h, ellipse.x_high);
    if (x1 <= x2) draw_span(y, static_cast<int32_t>(x1), static_cast<int32_t>(x2));
  };
  // Rows beyond the raster on both sides are skipped; the outline filter still sees the half width
  // of the row outside the raster as the one before.
  const int64_t d0 = std::min<int64_t>(std::max<int64_t>(cy, int64_t{st.H} - cy), b);
  ellipse.previous_half_width = d0 < b ? half_width_at(static_cast<int32_t>(d0 + 1)) : -1;
  for (int64_t d = d0; d > 0; --d) {
    const int64_t upper = int64_t{cy} - d, lower = int64_t{cy} + d;
    if (upper > st.H || lower < 0) break;
    const int32_t h = half_width_at(static_cast<int32_t>(d));
    ellipse.half_width = h;
    if (upper >= 0 && upper <= st.H && part != ELLIPSE_LOWER) draw_row(static_cast<int32_t>(upper), h);
    if (lower <= st.H && lower >= 0 && part != ELLIPSE_UPPER) draw_row(static_cast<int32_t>(lower), h);
    ellipse.previous_half_width = h;
  }
  if (cy >= 0 && cy <= st.H) {
    ellipse.half_width = half_width_at(0);
    draw_row(cy, ellipse.half_width);
  }
  ellipse.previous_half_width = -1;
}

void set_filter_centre(int32_t cx, int32_t cy) {
  filter_cx = cx;
  filter_cy = cy;
  render_target.span = outline_filter;
}

void set_hole(const PIXEL_SIZE& inner) {
  hole.a = std::max(inner.hw, 0);
  hole.b = std::max(inner.hh, 0);
  hole.a2 = double(hole.a) * hole.a;
  hole.b2 = double(hole.b) * hole.b;
  hole.zero = hole.a == 0 && hole.b == 0;
  hole.exact_a = hole.exact_b = 0;
  if (!hole.zero && (hole.a >= ellipse.a || hole.b >= ellipse.b)) render_target.span = outline_filter;
  else render_target.span = ring_filter;
}

void set_ellipse_exact(double rx, double ry) {
  const auto bound = [](double r) {
    return static_cast<int32_t>(std::clamp(std::ceil(r), 0.0, double(raster_coordinate_limit)));
  };
  set_ellipse({2 * bound(rx), 2 * bound(ry), bound(rx), bound(ry)});
  if (rx <= 0 || ry <= 0) {
    ellipse.zero = true;
    return;
  }
  ellipse.exact_a = rx;
  ellipse.exact_b = ry;
}

void set_hole_exact(double rx, double ry) {
  const auto bound = [](double r) {
    return static_cast<int32_t>(std::clamp(std::floor(r), 0.0, double(raster_coordinate_limit)));
  };
  hole = HOLE_STATE{};
  render_target.span = ring_filter;
  if (rx < 0 || ry < 0) return;
  hole.a = bound(rx);
  hole.b = bound(ry);
  hole.zero = false;
  // A zero axis still holds the pixels on the other one; a tiny one keeps the division sound.
  hole.exact_a = std::max(rx, 1e-9);
  hole.exact_b = std::max(ry, 1e-9);
}

bool start_hole(int32_t cx, int32_t cy) {
  filter_cx = hole.cx = cx;
  filter_cy = hole.cy = cy;
  if (hole.zero || render_target.span != ring_filter) return true;
  // The hole hides everything only when it holds the whole raster: its narrowest row on the raster
  // (the one farthest from its centre) must still cover every column.
  const int64_t far_row = std::max(std::llabs(int64_t{cy}), std::llabs(int64_t{st.H} - cy));
  if (far_row > hole.b) return true;
  const int64_t cut = hole_cut(far_row);
  return !(int64_t{cx} - cut < 0 && int64_t{cx} + cut > st.W);
}

void restore_base_span() {
  render_target.span = render_target.base_span;
  emitter = emit_hole_cut;
}

void draw_ellipse_outline(int32_t x, int32_t y, int32_t rx, int32_t ry) {
  if (rx == 0 && ry == 0) {
    if (static_cast<uint32_t>(x) <= static_cast<uint32_t>(st.W) &&
        static_cast<uint32_t>(y) <= static_cast<uint32_t>(st.H))
      draw_span(y, x, x);
    return;
  }
  set_ellipse({2 * rx, 2 * ry, rx, ry});
  set_filter_centre(x, y);
  draw_ellipse(x, y, ELLIPSE_WHOLE);
  restore_base_span();
}

namespace {

// The angular sector of the arc being drawn, per quadrant (0 upper right, then clockwise in world
// directions): 0 nothing, 1 one boundary, 2 two boundaries, 3 whole.
struct SECTOR_STATE {
  int mode[4] = {};
  bool has_start[4] = {};
  bool has_end[4] = {};
  bool either_boundary = false;            // start and end in one quadrant, the arc running round the others
  int64_t sx = 0, sy = 0, ex = 0, ey = 0;  // start and end from the centre, raster x, world y
  int32_t cx = 0, cy = 0;
};
SECTOR_STATE sector;

struct X_RANGE {
  int64_t lo, hi;
};
constexpr X_RANGE all_x{INT64_MIN / 4, INT64_MAX / 4};
constexpr X_RANGE no_x{1, 0};

// The columns of row y whose direction from the centre is not counter-clockwise of v (keep_after)
// or not clockwise of it.
X_RANGE side_of_radial(int64_t vx, int64_t vy, int32_t y, bool keep_after) {
  // cross(v, p) = vx * py - vy * px with p = (x - cx, cy - y); clockwise of v is cross < 0.
  const int64_t py = int64_t{sector.cy} - y;
  const int64_t rhs = vx * py;  // keep_after: vy * px >= rhs; else vy * px <= rhs
  if (vy == 0) {
    const bool keep = keep_after ? rhs <= 0 : rhs >= 0;
    return keep ? all_x : no_x;
  }
  // px >= rhs / vy or px <= rhs / vy, by the sign of vy.
  const auto floor_div = [](int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
  };
  const bool at_least = keep_after == (vy > 0);
  if (at_least) return {sector.cx + -floor_div(-rhs, vy), all_x.hi};
  return {all_x.lo, sector.cx + floor_div(rhs, vy)};
}

void emit_part(int q, int32_t y, int64_t x1, int64_t x2, int32_t cut) {
  if (x1 > x2) return;
  const int mode = sector.mode[q];
  if (mode == 0) return;
  const auto emit = [&](X_RANGE r) {
    const int64_t a = std::max(r.lo, x1), b = std::min(r.hi, x2);
    if (a <= b) emit_hole_cut(y, static_cast<int32_t>(a), static_cast<int32_t>(b), cut);
  };
  if (mode == 3) {
    emit(all_x);
    return;
  }
  const X_RANGE after_start = sector.has_start[q] ? side_of_radial(sector.sx, sector.sy, y, true) : all_x;
  const X_RANGE before_end = sector.has_end[q] ? side_of_radial(sector.ex, sector.ey, y, false) : all_x;
  if (sector.has_start[q] && sector.has_end[q] && sector.either_boundary) {
    emit(after_start);
    // The second range without the columns the first one drew.
    if (before_end.hi < after_start.lo || before_end.lo > after_start.hi) {
      emit(before_end);
    } else {
      if (before_end.lo < after_start.lo) emit({before_end.lo, after_start.lo - 1});
      if (before_end.hi > after_start.hi) emit({after_start.hi + 1, before_end.hi});
    }
    return;
  }
  emit({std::max(after_start.lo, before_end.lo), std::min(after_start.hi, before_end.hi)});
}

// Splits each row at the centre column and keeps what lies in the arc's sector.
void emit_sector(int32_t y, int32_t x1, int32_t x2, int32_t cut) {
  int left_q, right_q;
  if (y < sector.cy) {
    left_q = 3;
    right_q = 0;
  } else if (y > sector.cy) {
    left_q = 2;
    right_q = 1;
  } else {
    left_q = sector.mode[2] != 0 ? 2 : 3;
    right_q = sector.mode[1] != 0 ? 1 : 0;
  }
  emit_part(left_q, y, x1, std::min<int64_t>(x2, int64_t{sector.cx} - 1), cut);
  emit_part(right_q, y, std::max<int64_t>(x1, sector.cx), x2, cut);
}

}  // namespace

bool draw_arc_words(const ARC_WORDS& arc, const ARC_PEN& pen) {
  lPOINT c, s, e;
  world_to_screen(c, arc.cx, arc.cy);
  world_to_screen(s, static_cast<int32_t>(int64_t{arc.cx} + arc.x1), static_cast<int32_t>(int64_t{arc.cy} + arc.y1));
  world_to_screen(e, static_cast<int32_t>(int64_t{arc.cx} + arc.x2), static_cast<int32_t>(int64_t{arc.cy} + arc.y2));
  const int64_t sdx = int64_t{s.x} - c.x, sdy = int64_t{s.y} - c.y, edx = int64_t{e.x} - c.x, edy = int64_t{e.y} - c.y;
  const uint32_t radius = static_cast<uint32_t>(std::abs(int64_t{arc.radius}));
  int64_t rx = static_cast<int64_t>(std::nearbyint(radius * st.scale_x));
  int64_t ry = static_cast<int64_t>(std::nearbyint(radius * st.scale_y));
  rx = std::max<int64_t>({rx, std::llabs(sdx), std::llabs(edx)}) + pen.half_width;
  ry = std::max<int64_t>({ry, std::llabs(sdy), std::llabs(edy)}) + pen.half_height;
  const int32_t a = static_cast<int32_t>(std::min<int64_t>(rx, raster_coordinate_limit));
  const int32_t b = static_cast<int32_t>(std::min<int64_t>(ry, raster_coordinate_limit));
  set_ellipse({2 * a, 2 * b, a, b});
  // A round pen's ring from the exact radius and pen: the pixels whose centres lie within half the pen
  // of the path. Integer half axes would lose whole rows where the ring turns across the rows.
  const double exact_rx = std::max({radius * st.scale_x, double(std::llabs(sdx)), double(std::llabs(edx))});
  const double exact_ry = std::max({radius * st.scale_y, double(std::llabs(sdy)), double(std::llabs(edy))});
  const double pen_rx = pen.size * st.scale_x / 2, pen_ry = pen.size * st.scale_y / 2;

  const uint32_t mask = arc.quadrants & 31;
  if (mask == 0 && (s.y == e.y || s.x == e.x)) {
    // Both ends on one raster row or column: the arc is the straight band between them.
    if (s.y == e.y) fill_rect(s.y + pen.half_height, std::min(s.x, e.x), s.y - pen.half_height, std::max(s.x, e.x));
    else fill_rect(std::max(s.y, e.y), s.x - pen.half_width, std::min(s.y, e.y), s.x + pen.half_width);
    return true;
  }

  if (pen.thick) {
    set_ellipse_exact(exact_rx + pen_rx, exact_ry + pen_ry);
    set_hole_exact(exact_rx - pen_rx, exact_ry - pen_ry);
    if (!start_hole(c.x, c.y)) {
      restore_base_span();
      return true;
    }
  } else if (a == 0 && b == 0) {
    if (static_cast<uint32_t>(c.x) <= static_cast<uint32_t>(st.W) &&
        static_cast<uint32_t>(c.y) <= static_cast<uint32_t>(st.H))
      draw_span(c.y, c.x, c.x);
    return false;
  } else {
    set_filter_centre(c.x, c.y);
  }

  if (mask != 31) {
    sector = SECTOR_STATE{};
    sector.cx = c.x;
    sector.cy = c.y;
    sector.sx = sdx;
    sector.sy = -sdy;
    sector.ex = edx;
    sector.ey = -edy;
    for (int q = 0; q < 4; ++q) sector.mode[q] = (mask >> q) & 1 ? 3 : 0;
    const int qs = quadrant_of(arc.x1, arc.y1), qe = quadrant_of_end(arc.x2, arc.y2);
    sector.has_start[qs] = true;
    sector.has_end[qe] = true;
    sector.mode[qs] = 1;
    sector.mode[qe] = qs == qe ? 2 : 1;
    sector.either_boundary = qs == qe && mask != 0;
    emitter = emit_sector;
  }
  draw_ellipse(c.x, c.y, ELLIPSE_WHOLE);
  restore_base_span();
  return pen.thick;
}

bool draw_arc(const ARC_PEN& pen) { return draw_arc_words(current_el_handle.arc, pen); }
