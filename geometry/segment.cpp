#include "geometry/segment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geometry/line.h"
#include "geometry/predicates.h"
#include "geometry/transform.h"

namespace {
constexpr double TWO_PI = 2 * M_PI;

int32_t rounded_len(int64_t x, int64_t y) {
  return round_i32(vector_length(static_cast<double>(x), static_cast<double>(y)));
}

// Room for the start, four axis points, the end and the terminator.
lPOINT extreme_buffer[7];
}  // namespace

void lSEG::to_arc_entry(int32_t out[ARC_HEAD_WORDS], const lSEG& seg) {
  out[0] = NO_POINT;
  out[1] = seg.cx;
  out[2] = seg.cy;
  out[3] = seg.r;
  out[4] = static_cast<int32_t>((seg.flags & SEG_CCW) | SEG_ARC);
}

void lSEG::from_arc_entry(const int32_t* e, const POINT_PAIR& ends) {
  flags = static_cast<uint32_t>(e[4]);
  cx = e[1];
  cy = e[2];
  r = e[3];
  quadrants = (e[4] & SEG_CCW) ? QUAD_REVERSED : 0;
  set_pair(ends);
  to_relative();
}

void lSEG::from_arc_entry_normalised(const int32_t* e) {
  cx = e[1];
  cy = e[2];
  r = e[3];
  quadrants = 0;
  to_relative();
  if (e[4] & SEG_CCW) {
    swap_ends();
    quadrants |= QUAD_REVERSED;
  }
}

void lSEG::to_absolute() {
  x1 += cx;
  y1 += cy;
  x2 += cx;
  y2 += cy;
}
void lSEG::to_relative() {
  x1 -= cx;
  y1 -= cy;
  x2 -= cx;
  y2 -= cy;
}

void lSEG::make_arc(bool ccw) {
  flags = (flags | SEG_ARC) & ~SEG_NORMALIZED;
  if (ccw) flags |= SEG_CCW;
  else flags &= ~SEG_CCW;
}

void lSEG::reverse() {
  swap_ends();
  if (is_arc()) flags = (flags ^ SEG_CCW) & ~SEG_NORMALIZED;
}

void lSEG::normalize_direction() {
  if (flags & SEG_NORMALIZED) return;
  flags |= SEG_NORMALIZED;
  if (is_arc() && is_ccw()) swap_ends();
}

bool lSEG::denormalize() {
  if (!(flags & SEG_NORMALIZED)) return false;
  if (is_arc() && is_ccw()) swap_ends();
  flags &= ~SEG_NORMALIZED;
  return true;
}

void lSEG::swap_ends() {
  std::swap(x1, x2);
  std::swap(y1, y2);
}

bool lSEG::order_ends() {
  if (compare_points(start(), end()) <= 0) return false;
  swap_ends();
  return true;
}

int lSEG::compare_ends() const { return compare_points(start(), end()); }

void lSEG::abs_ends(POINT_PAIR& out) const {
  if (!is_arc()) {
    out = pair();
    return;
  }
  out = {x1 + cx, y1 + cy, x2 + cx, y2 + cy};
  if ((flags & 19) == 19) out = {out.x2, out.y2, out.x1, out.y1};
}

double lSEG::travel_angle() const {
  if (!is_arc()) return included_angle();
  if (is_full_circle()) return TWO_PI;
  const double s = sweep_angle();
  return (is_ccw() && !(flags & SEG_NORMALIZED)) ? TWO_PI - s : s;
}

bool lSEG::spans_half_turn() const {
  if (is_full_circle()) return true;
  const int c = sign_of(cross(start(), end()));
  if (c == 0) return true;
  if (!is_ccw()) return c > 0;
  return (flags & SEG_NORMALIZED) ? c > 0 : c < 0;
}

bool lSEG::is_long_arc() const { return is_full_circle() || cross(start(), end()) > 0; }

void lSEG::direction_at(lPOINT& out, int32_t x, int32_t y) const {
  if (!is_arc()) {
    out = {x2 - x1, y2 - y1};
    return;
  }
  const lPOINT v{x - cx, y - cy};
  out = is_ccw() ? lPOINT{-v.y, v.x} : lPOINT{v.y, -v.x};
}

void lSEG::tangent_ray(POINT_PAIR& out, int32_t x, int32_t y) const {
  lPOINT d;
  direction_at(d, x, y);
  out = {x, y, x + d.x, y + d.y};
}

void lSEG::normal_at(lPOINT& out, int32_t x, int32_t y, bool right) const {
  if (!is_arc()) {
    const int32_t dx = x2 - x1, dy = y2 - y1;
    out = right ? lPOINT{dy, -dx} : lPOINT{-dy, dx};
    return;
  }
  out = {x - cx, y - cy};
  if (is_ccw() != right) out = {-out.x, -out.y};
}

int quadrant_bit_count(uint8_t mask) {
  static const int table[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  return table[mask & 15];
}

bool lSEG::same_ends_any_order(const lSEG& o) const {
  return same_ends(o) || (x1 == o.x2 && y1 == o.y2 && x2 == o.x1 && y2 == o.y1);
}

bool lSEG::coincides(const lSEG& o) const {
  if (is_arc() != o.is_arc()) return false;
  if (!is_arc()) return same_ends_any_order(o);
  if (cx != o.cx || cy != o.cy) return false;
  if ((flags & SEG_CCW) == (o.flags & SEG_CCW)) return same_ends(o);
  return x1 == o.x2 && y1 == o.y2 && x2 == o.x1 && y2 == o.y1;
}

int lSEG::end_match(const lPOINT& p) const { return (start() == p ? 1 : 0) | (end() == p ? 2 : 0); }

int lSEG::end_near(int32_t x, int32_t y, uint32_t tol) const {
  return (points_within(tol, x, y, start()) ? 1 : 0) | (points_within(tol, x, y, end()) ? 2 : 0);
}

int lSEG::end_near_abs(int32_t x, int32_t y, uint32_t tol) const {
  if (is_arc()) {
    x -= cx;
    y -= cy;
  }
  return end_near(x, y, tol);
}

int shared_end_count(const POINT_PAIR& a, const POINT_PAIR& b) {
  auto on_b = [&](const lPOINT& p) { return p == b.p1() || p == b.p2(); };
  return (on_b(a.p1()) ? 1 : 0) + (on_b(a.p2()) ? 1 : 0);
}

int shared_ends_mask(const POINT_PAIR& a, const POINT_PAIR& b) {
  auto on_b = [&](const lPOINT& p) { return p == b.p1() || p == b.p2(); };
  return (on_b(a.p1()) ? 1 : 0) | (on_b(a.p2()) ? 2 : 0);
}

bool orient_to_common_end(POINT_PAIR& a, POINT_PAIR& b) {
  auto flip = [](POINT_PAIR& p) { p = {p.x2, p.y2, p.x1, p.y1}; };
  if (a.p1() == b.p1() && a.p1() == b.p2()) return false;
  if (a.p2() == b.p2()) return true;
  if (a.p2() == b.p1()) {
    flip(b);
    return true;
  }
  if (a.p1() == b.p2()) {
    flip(a);
    return true;
  }
  if (a.p1() == b.p1()) {
    flip(a);
    flip(b);
    return true;
  }
  return false;
}

bool collinear_overlap(const POINT_PAIR& a, const POINT_PAIR& b) {
  if (!segments_collinear(a, b)) return false;
  lRECT ra, rb, i;
  ra.set_normalized(lRECT::from_pair(a));
  rb.set_normalized(lRECT::from_pair(b));
  ra.intersection(i, rb);
  return i.is_ordered() && !(i.xmin == i.xmax && i.ymin == i.ymax);
}

double lSEG::chord_length() const { return vector_length(static_cast<double>(x2) - x1, static_cast<double>(y2) - y1); }

double lSEG::length() const {
  if (!is_arc()) return chord_length();
  lSEG n = *this;
  n.normalize_direction();
  return n.sweep_angle() * r;
}

double lSEG::arc_height() const {
  const double mx = (static_cast<double>(x1) + x2) / 2, my = (static_cast<double>(y1) + y2) / 2;
  const double m = vector_length(mx, my);
  if (!is_full_circle() && cross(start(), end()) <= 0) return r - m;
  return r + m;
}

int lSEG::compare_along(int32_t ax, int32_t ay, int32_t bx, int32_t by) const {
  if (ax == bx && ay == by) return 0;
  if (!is_arc()) {
    const i128 da = dot_wide(static_cast<int64_t>(ax) - x1, static_cast<int64_t>(ay) - y1,
                             static_cast<int64_t>(ax) - x1, static_cast<int64_t>(ay) - y1);
    const i128 db = dot_wide(static_cast<int64_t>(bx) - x1, static_cast<int64_t>(by) - y1,
                             static_cast<int64_t>(bx) - x1, static_cast<int64_t>(by) - y1);
    return da < db ? -1 : (da > db ? 1 : 0);
  }
  const int64_t pax = static_cast<int64_t>(ax) - cx, pay = static_cast<int64_t>(ay) - cy;
  const int64_t pbx = static_cast<int64_t>(bx) - cx, pby = static_cast<int64_t>(by) - cy;
  const i128 c = cross_wide(pax, pay, pbx, pby);
  if (c < 0) return is_ccw() ? 1 : -1;
  if (c > 0) return is_ccw() ? -1 : 1;
  if (pax != pbx) return pax < pbx ? -1 : 1;
  return pay < pby ? -1 : (pay > pby ? 1 : 0);
}

int32_t lSEG::circle_offset(int32_t x, int32_t y) const {
  const int64_t d = rounded_len(static_cast<int64_t>(x) - cx, static_cast<int64_t>(y) - cy);
  return static_cast<int32_t>(std::llabs(d - r));
}

bool lSEG::contains_point(int32_t x, int32_t y) const {
  lRECT box;
  bounding_rect(box);
  box.inflate(1);
  if (!box.contains(lPOINT{x, y})) return false;
  if (!is_arc()) return distance_to_line(x, y, pair()) <= 1.0;
  return circle_offset(x, y) < 2 && point_in_span(x, y);
}

bool lSEG::point_in_span(int32_t x, int32_t y) const {
  lSEG n = *this;
  n.normalize_direction();
  return n.point_in_sweep(x, y);
}

bool lSEG::is_in_range() const {
  if (!is_arc()) return start().is_in_range() && end().is_in_range();
  POINT_PAIR a;
  abs_ends(a);
  return centre().is_in_range() && a.p1().is_in_range() && a.p2().is_in_range();
}

bool lSEG::end_radii_differ() const { return rounded_len(x1, y1) != rounded_len(x2, y2); }

bool lSEG::radius_matches(const lSEG& o) const {
  if (std::llabs(static_cast<int64_t>(r) - o.r) > 1) return false;
  const int d = end_radii_differ() ? 1 : 0, d2 = o.end_radii_differ() ? 1 : 0;
  return r - d == o.r - d2;
}

int lSEG::circle_side(int32_t x, int32_t y) const {
  const int64_t d = rounded_len(static_cast<int64_t>(x) - cx, static_cast<int64_t>(y) - cy) - static_cast<int64_t>(r);
  return (d > 0) - (d < 0);
}

bool lSEG::crosses_rect(const lRECT& rect) const {
  POINT_PAIR out;
  return clip_segment_to_rect(out, pair(), rect) == CLIP_PARTIAL;
}

bool lSEG::arc_crosses_rect(const lRECT& rect) const {
  lRECT box;
  arc_bbox(box);
  if (box.disjoint(rect)) return false;
  lSEG n = *this;
  n.normalize_direction();
  const int64_t xa = static_cast<int64_t>(rect.xmin) - cx, xb = static_cast<int64_t>(rect.xmax) - cx;
  const int64_t ya = static_cast<int64_t>(rect.ymin) - cy, yb = static_cast<int64_t>(rect.ymax) - cy;
  auto hits = [&](int64_t c, int64_t lo, int64_t hi, bool horizontal) {
    if (c < INT32_MIN || c > INT32_MAX) return false;
    const int32_t h = half_chord(r, static_cast<int32_t>(c));
    if (h < 0) return false;
    for (int64_t v : {static_cast<int64_t>(h), -static_cast<int64_t>(h)}) {
      if (v < lo || v > hi) continue;
      if (horizontal ? n.direction_in_sweep(v, c) : n.direction_in_sweep(c, v)) return true;
    }
    return false;
  };
  return hits(ya, xa, xb, true) || hits(yb, xa, xb, true) || hits(xa, ya, yb, false) || hits(xb, ya, yb, false);
}

bool arc_meets_rect(const lSEG& seg, const lRECT& rect) {
  POINT_PAIR a;
  seg.abs_ends(a);
  if (!seg.is_arc()) {
    POINT_PAIR out;
    return clip_segment_to_rect(out, a, rect) != CLIP_OUTSIDE;
  }
  // Wholly inside, or crossing a side.
  return rect.contains(a.p1()) || seg.arc_crosses_rect(rect);
}

uint32_t lSEG::start_direction_code() const {
  POINT_PAIR a;
  abs_ends(a);
  lPOINT d;
  direction_at(d, a.x1, a.y1);
  return pseudo_angle(d.x, d.y);
}

uint32_t lSEG::end_direction_code() const {
  POINT_PAIR a;
  abs_ends(a);
  lPOINT d;
  direction_at(d, a.x2, a.y2);
  return pseudo_angle(d.x, d.y);
}

void lSEG::bounding_rect(lRECT& out) const {
  if (is_arc()) {
    arc_bbox(out);
    return;
  }
  out.set_normalized(lRECT::from_pair(pair()));
}

void lSEG::arc_bbox(lRECT& out) const {
  const int m = quadrants & 15;
  if (m == 15) {
    out = {-r, -r, r, r};
  } else {
    out = lRECT::empty();
    out.extend(x1, y1);
    out.extend(x2, y2);
    for (int q = 0; q < 4; ++q)
      if (m & (1 << q)) {
        const lPOINT a = axis_point(q, r);
        out.extend(a.x, a.y);
      }
  }
  out = {out.xmin + cx, out.ymin + cy, out.xmax + cx, out.ymax + cy};
}

const lPOINT* lSEG::arc_extreme_points(const lSEG& seg, const lPOINT** end, bool close) {
  lPOINT* w = extreme_buffer;
  auto put = [&](const lPOINT& p) {
    if (w != extreme_buffer && w[-1] == p) return;
    *w++ = p;
  };
  if (seg.is_full_circle() && !close) {
    for (int q = 0; q < 4; ++q) *w++ = axis_point(q, seg.r);
  } else {
    put(seg.start());
    int q = quadrant_of(seg.x1, seg.y1);
    for (int k = 0; k < 4 && (seg.quadrants & (1 << q)); ++k, q = (q + 1) & 3) put(axis_point(q, seg.r));
    put(seg.end());
  }
  w->x = NO_POINT;
  *end = w;
  return extreme_buffer;
}

double lSEG::sweep_angle() const {
  if (is_full_circle()) return TWO_PI;
  double a = std::atan2(y1, x1), b = std::atan2(y2, x2);
  if (a < 0) a += TWO_PI;
  if (b < 0) b += TWO_PI;
  double s = a - b;
  if (a < b) s += TWO_PI;
  return s;
}

void lSEG::clockwise_point_at(dPOINT& out, double u, bool absolute) const {
  const double a1 = std::atan2(y1, x1);
  double s = std::atan2(y2, x2) - a1;
  if (s >= 0) s -= TWO_PI;
  const double rad = u < 0.5 ? vector_length(x1, y1) : vector_length(x2, y2);
  const double a = a1 + u * s;
  out = {rad * std::cos(a), rad * std::sin(a)};
  if (absolute) {
    out.x += cx;
    out.y += cy;
  }
}

void lSEG::point_at(dPOINT& out, double t) const {
  t = std::clamp(t, 0.0, 1.0);
  if (!is_arc()) {
    out = {x1 + t * (static_cast<double>(x2) - x1), y1 + t * (static_cast<double>(y2) - y1)};
    return;
  }
  lSEG n = *this;
  n.normalize_direction();
  n.clockwise_point_at(out, is_ccw() ? 1 - t : t, true);
}

void lSEG::midpoint_abs(lPOINT& out) const {
  if (!is_arc()) {
    midpoint(out, x1, y1, end());
    return;
  }
  if (is_full_circle()) {
    out = {cx - x1, cy - y1};
    return;
  }
  dPOINT d;
  point_at(d, 0.5);
  d.to_lPOINT(out);
}

void lSEG::midpoint_d(dPOINT& out) const {
  if (!is_arc()) {
    out = {(static_cast<double>(x1) + x2) * 0.5, (static_cast<double>(y1) + y2) * 0.5};
    return;
  }
  if (is_full_circle()) {
    out = {static_cast<double>(cx) - x1, static_cast<double>(cy) - y1};
    return;
  }
  point_at(out, 0.5);
}

void lSEG::arc_midpoint(lPOINT& out) const {
  if (is_full_circle()) {
    out = {cx - x1, cy - y1};
    return;
  }
  dPOINT d;
  clockwise_point_at(d, 0.5, true);
  d.to_lPOINT(out);
}

void lSEG::move_by(const lPOINT& d) {
  if (is_arc()) {
    cx += d.x;
    cy += d.y;
  } else {
    translate(d);
  }
}

void lSEG::scale(double f) {
  x1 = round_i32(f * x1);
  y1 = round_i32(f * y1);
  x2 = round_i32(f * x2);
  y2 = round_i32(f * y2);
}

void lSEG::scale_arc(double f) {
  cx = round_i32(f * cx);
  cy = round_i32(f * cy);
  scale(f);
  fit_radius();
}

int32_t lSEG::larger_end_radius() const { return std::max(rounded_len(x1, y1), rounded_len(x2, y2)); }

void lSEG::set_radius(int32_t radius) {
  lPOINT s = start(), e = end();
  s.set_length(static_cast<uint32_t>(radius), false);
  e.set_length(static_cast<uint32_t>(radius), false);
  set_pair({s.x, s.y, e.x, e.y});
  fit_radius();
}

void lSEG::set_end(int which, int32_t x, int32_t y) {
  if ((flags & 19) == 19) which ^= 1;
  if (!is_arc()) {
    if (which) {
      x2 = x;
      y2 = y;
    } else {
      x1 = x;
      y1 = y;
    }
    return;
  }
  x -= cx;
  y -= cy;
  if (which) {
    x2 = x;
    y2 = y;
  } else {
    x1 = x;
    y1 = y;
  }
  if (ends_equal()) {
    quadrants = 0;
  } else {
    const bool swap = (flags & 18) == 2;
    normalize_arc(swap);
    if (swap) swap_ends();
  }
  if ((flags & 18) == 18) quadrants |= QUAD_REVERSED;
}

void lSEG::complete_arc() {
  const bool swap = (flags & 18) == 2;
  normalize_arc(swap);
  if (swap) swap_ends();
}

void lSEG::normalize_arc(bool swap) {
  if (ends_equal()) {
    quadrants = QUAD_FULL_CIRCLE | (swap ? QUAD_REVERSED : 0);
    r = rounded_len(x1, y1);
    return;
  }
  if (swap) swap_ends();
  fit_centre();
  if (swap) quadrants |= QUAD_REVERSED;
}

bool lSEG::fit_centre() {
  const int32_t r1 = rounded_len(x1, y1), r2 = rounded_len(x2, y2);
  bool moved = false;
  if (std::llabs(static_cast<int64_t>(r1) - r2) > 1) {
    to_absolute();
    lPOINT c;
    equidistant_centre(c, cx, cy, start(), end(), false);
    moved = c != centre();
    cx = c.x;
    cy = c.y;
    to_relative();
  }
  fit_radius();
  compute_quadrant_mask();
  return moved;
}

void lSEG::compute_quadrant_mask() {
  const int qs = quadrant_of(x1, y1), qe = quadrant_of_end(x2, y2);
  const i128 c = cross(start(), end());
  if (qs == qe) {
    quadrants = c > 0 ? 15 : 0;
    return;
  }
  uint8_t m = 0;
  int n = 0;
  for (int q = qs; q != qe; q = (q + 1) & 3, ++n) m |= static_cast<uint8_t>(1 << q);
  quadrants = (n == 3 && c == 0) ? 0 : m;
}

void lSEG::set_circle(const lPOINT& c, int32_t radius) {
  const int32_t a = radius < 0 ? -radius : radius;
  cx = c.x;
  cy = c.y;
  x1 = x2 = a;
  y1 = y2 = 0;
  r = a;
  quadrants = QUAD_FULL_CIRCLE;
}

void lSEG::transform() {
  if (!is_arc()) {
    lPOINT s = start(), e = end();
    s.transform();
    e.transform();
    set_pair({s.x, s.y, e.x, e.y});
    return;
  }
  lPOINT s{x1 + cx, y1 + cy}, e{x2 + cx, y2 + cy}, c = centre();
  s.transform();
  e.transform();
  c.transform();
  cx = c.x;
  cy = c.y;
  set_pair({s.x - c.x, s.y - c.y, e.x - c.x, e.y - c.y});
}

void lSEG::transform_record(bool keep_orientation) {
  transform();
  if (!is_arc()) return;
  if (!is_full_circle() && ends_equal()) {
    to_absolute();
    flags &= ~(SEG_ARC | SEG_NORMALIZED);
    return;
  }
  normalize_arc(!(flags & SEG_CCW) != keep_orientation);
  if (!keep_orientation) flags ^= SEG_CCW;
  if (flags & SEG_CCW) swap_ends();
}

void lSEG::complete_relative_arc() {
  to_relative();
  normalize_arc(end_ccw_of_start());
}

void equidistant_centre(lPOINT& out, double cx, double cy, const lPOINT& p1, const lPOINT& p2, bool use_mean) {
  const int32_t r1 = round_i32(vector_length(p1.x - cx, p1.y - cy)),
                r2 = round_i32(vector_length(p2.x - cx, p2.y - cy));
  if (std::llabs(static_cast<int64_t>(r1) - r2) <= 1) {
    out.set_rounded(cx, cy);
    return;
  }
  const double R = use_mean ? (static_cast<double>(r1) + r2) / 2 : std::max(r1, r2);
  const double vx = static_cast<double>(p2.x) - p1.x, vy = static_cast<double>(p2.y) - p1.y;
  const double h = half_chord_d(2 * R, vector_length(vx, vy));
  double tx, ty;
  if (h >= 2) {
    dPOINT v{vx, vy};
    v.set_length(h);
    const lPOINT c(cx, cy);
    const bool left = cross_wide(static_cast<int64_t>(p1.x) - c.x, static_cast<int64_t>(p1.y) - c.y,
                                 static_cast<int64_t>(p2.x) - c.x, static_cast<int64_t>(p2.y) - c.y) > 0;
    v.rotate_quarter(left);
    tx = (static_cast<double>(p1.x) + p2.x + v.x) / 2;
    ty = (static_cast<double>(p1.y) + p2.y + v.y) / 2;
  } else {
    tx = (static_cast<double>(p1.x) + p2.x) / 2;
    ty = (static_cast<double>(p1.y) + p2.y) / 2;
  }
  const double fx = std::floor(tx), fy = std::floor(ty), gx = std::ceil(tx), gy = std::ceil(ty);
  const double cand[4][2] = {{fx, fy}, {gx, fy}, {fx, gy}, {gx, gy}};
  int64_t best = INT64_MAX;
  for (const auto& c : cand) {
    const lPOINT p(c[0], c[1]);
    const int64_t s = std::llabs(
        static_cast<int64_t>(rounded_len(static_cast<int64_t>(p2.x) - p.x, static_cast<int64_t>(p2.y) - p.y)) -
        rounded_len(static_cast<int64_t>(p1.x) - p.x, static_cast<int64_t>(p1.y) - p.y));
    if (s < best) {
      best = s;
      out = p;
      if (s == 0) break;
    }
  }
}

bool arc_in_range(const lSEG& arc) {
  if (!arc.centre().is_in_range()) return false;
  POINT_PAIR a;
  arc.abs_ends(a);
  lRECT box;
  box.set_normalized(lRECT::from_pair(a));
  return box.is_in_range();
}

bool repair_arc(lSEG& arc) {
  if (!arc.is_arc()) return true;
  if (!arc.is_full_circle()) arc.fit_centre();
  const int32_t r1 = rounded_len(arc.x1, arc.y1), r2 = rounded_len(arc.x2, arc.y2);
  return arc.r > 0 && std::llabs(static_cast<int64_t>(r1) - r2) <= 1;
}

void lSEG::fit_arc(double approx_cx, double approx_cy, const lPOINT& s, const lPOINT& e, bool ccw) {
  lPOINT c;
  equidistant_centre(c, approx_cx, approx_cy, s, e, false);
  set_pair({s.x, s.y, e.x, e.y});
  cx = c.x;
  cy = c.y;
  make_arc(ccw);
  to_relative();
  complete_arc();
  if (std::llabs(static_cast<int64_t>(rounded_len(x1, y1)) - rounded_len(x2, y2)) > 1) r = NO_POINT;
}
