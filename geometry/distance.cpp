#include "geometry/distance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geometry/line.h"
#include "geometry/predicates.h"
#include "utility/process_state.h"

lPOINT pick_reference_point;
POINT_PAIR closest_pair;

namespace {
const bool registered = register_reset_state("geometry: closest pair and pick reference", [] {
  closest_pair = {};
  pick_reference_point = {};
});

lPOINT rounded_or_none(const dPOINT& d) {
  if (!(std::fabs(d.x) < 2147483647.0) || !(std::fabs(d.y) < 2147483647.0)) return lPOINT::none();
  return lPOINT(d.x, d.y);
}
}  // namespace

int32_t rounded_hypot(int64_t dx, int64_t dy) {
  return round_i32(vector_length(static_cast<double>(dx), static_cast<double>(dy)));
}

int32_t segment_length(const POINT_PAIR& p) {
  return rounded_hypot(static_cast<int64_t>(p.x2) - p.x1, static_cast<int64_t>(p.y2) - p.y1);
}

int32_t lPOINT::length() const { return rounded_hypot(x, y); }
double lPOINT::length_d() const { return vector_length(x, y); }
int32_t lPOINT::distance_to(int32_t px, int32_t py) const {
  return rounded_hypot(static_cast<int64_t>(px) - x, static_cast<int64_t>(py) - y);
}
double lPOINT::distance_to_d(int32_t px, int32_t py) const {
  return vector_length(static_cast<double>(px) - x, static_cast<double>(py) - y);
}

int64_t manhattan_from_reference(const lPOINT& p) {
  return std::llabs(static_cast<int64_t>(p.x) - pick_reference_point.x) +
         std::llabs(static_cast<int64_t>(p.y) - pick_reference_point.y);
}

int32_t lRECT::distance_to_point(int32_t x, int32_t y) const {
  auto to = [&](int32_t cx, int32_t cy) { return lPOINT{cx, cy}.distance_to(x, y); };
  switch (region_code(x, y)) {
    case 0: return 0;
    case 1: return x - xmax;
    case 4: return xmin - x;
    case 8: return ymin - y;
    case 2: return y - ymax;
    case 3: return to(xmax, ymax);
    case 6: return to(xmin, ymax);
    case 9: return to(xmax, ymin);
    default: return to(xmin, ymin);
  }
}

void rect_gap_pair(const lRECT& a, POINT_PAIR& out, const lRECT& b) {
  if (a.xmax <= b.xmin) {
    if (a.ymax <= b.ymin) out = {a.xmax, a.ymax, b.xmin, b.ymin};
    else if (a.ymin >= b.ymax) out = {a.xmax, a.ymin, b.xmin, b.ymax};
    else {
      const int32_t y = std::min(a.ymax, b.ymax);
      out = {a.xmax, y, b.xmin, y};
    }
    return;
  }
  if (a.xmin >= b.xmax) {
    if (a.ymax <= b.ymin) out = {a.xmin, a.ymax, b.xmax, b.ymin};
    else if (a.ymin >= b.ymax) out = {a.xmin, a.ymin, b.xmax, b.ymax};
    else {
      const int32_t y = std::min(a.ymax, b.ymax);
      out = {a.xmin, y, b.xmax, y};
    }
    return;
  }
  const int32_t x = std::min(a.xmax, b.xmax);
  if (a.ymax <= b.ymin) out = {x, a.ymax, x, b.ymin};
  else if (a.ymin >= b.ymax) out = {x, a.ymin, x, b.ymax};
  else out = {a.xmin, a.ymin, a.xmin, a.ymin};
}

int32_t lRECT::distance_to_rect(const lRECT& o) const {
  if (!disjoint(o)) return 0;
  POINT_PAIR p;
  rect_gap_pair(*this, p, o);
  return segment_length(p);
}

bool lSEG::end_nearer(int32_t x, int32_t y) const {
  if (x2 == NO_POINT) return false;
  return end().distance_to(x, y) < start().distance_to(x, y);
}

const int32_t* lSEG::nearer_end_ptr(int32_t x, int32_t y) const { return end_nearer(x, y) ? &x2 : &x1; }

void lSEG::nearer_end(lPOINT& out, int32_t x, int32_t y) const { out = end_nearer(x, y) ? end() : start(); }

int64_t SEGMENT_FRAME::set(const POINT_PAIR& seg) {
  origin = seg.p1();
  // The rotation by minus the segment's angle.
  length = rotation.set_from_vector(static_cast<int64_t>(seg.x2) - seg.x1, static_cast<int64_t>(seg.y1) - seg.y2);
  return length;
}

void SEGMENT_FRAME::to_frame(lPOINT& out, const lPOINT& p) const {
  dPOINT d{static_cast<double>(p.x) - origin.x, static_cast<double>(p.y) - origin.y};
  rotation.apply(d, false);
  out = rounded_or_none(d);
}

void SEGMENT_FRAME::from_frame(lPOINT& out, int32_t x, int32_t y) const {
  dPOINT d{static_cast<double>(x), static_cast<double>(y)};
  rotation.apply(d, true);
  const lPOINT r(d.x, d.y);
  out = {r.x + origin.x, r.y + origin.y};
}

void SEGMENT_FRAME::from_frame_pair(POINT_PAIR& out, int32_t ax, int32_t ay, int32_t bx, int32_t by) const {
  lPOINT a, b;
  from_frame(a, ax, ay);
  from_frame(b, bx, by);
  out = {a.x, a.y, b.x, b.y};
}

void lSEG::closest_point(lPOINT& out, int32_t x, int32_t y) const {
  SEGMENT_FRAME f;
  const int64_t len = f.set(pair());
  lPOINT p;
  f.to_frame(p, {x, y});
  if (p.x == NO_POINT) {
    // Along a segment longer than a 32-bit frame holds (ends across the whole coordinate range):
    // the foot in doubles.
    const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    const double t = ((static_cast<double>(x) - x1) * dx + (static_cast<double>(y) - y1) * dy) / (dx * dx + dy * dy);
    if (t <= 0) out = start();
    else if (t >= 1) out = end();
    else out = lPOINT(x1 + t * dx, y1 + t * dy);
    return;
  }
  if (p.x >= 0 && p.x < len) f.from_frame(out, p.x, 0);
  else out = p.x > 0 ? end() : start();
}

int32_t lSEG::line_distance_to(const lPOINT& p) const {
  lPOINT c;
  closest_point(c, p.x, p.y);
  return c.distance_to(p.x, p.y);
}

int32_t lSEG::distance_from_point(int32_t x, int32_t y) const { return line_distance_to({x, y}); }

void lSEG::arc_closest_point(lPOINT& out, int32_t x, int32_t y) const {
  const int64_t vx = static_cast<int64_t>(x) - cx, vy = static_cast<int64_t>(y) - cy;
  if (vx == 0 && vy == 0) {
    out = {x1 + cx, y1 + cy};
    return;
  }
  if (direction_in_sweep(vx, vy)) {
    // Directions beyond 32 bits are brought in range first: only the direction matters.
    dPOINT d{static_cast<double>(vx), static_cast<double>(vy)};
    lPOINT v;
    if (std::llabs(vx) > INT32_MAX || std::llabs(vy) > INT32_MAX) {
      d.set_length(static_cast<double>(r));
      v = lPOINT(d.x, d.y);
    } else {
      v = {static_cast<int32_t>(vx), static_cast<int32_t>(vy)};
    }
    v.set_length(static_cast<uint32_t>(r), true);
    out = {v.x + cx, v.y + cy};
    return;
  }
  const lPOINT s{x1 + cx, y1 + cy}, e{x2 + cx, y2 + cy};
  out = e.distance_to(x, y) < s.distance_to(x, y) ? e : s;
}

void lSEG::closest_point_any(lPOINT& out, int32_t x, int32_t y) const {
  if (!is_arc()) {
    closest_point(out, x, y);
    return;
  }
  lSEG n = *this;
  n.normalize_direction();
  n.arc_closest_point(out, x, y);
}

int32_t lSEG::distance_to(const lPOINT& p) const {
  lPOINT c;
  closest_point_any(c, p.x, p.y);
  return c.distance_to(p.x, p.y);
}

int32_t lSEG::arc_distance_to(const lPOINT& p) const {
  lPOINT c;
  arc_closest_point(c, p.x, p.y);
  return c.distance_to(p.x, p.y);
}

void lSEG::perpendicular_foot(lPOINT& out, int32_t x, int32_t y) const {
  if (!is_arc()) {
    closest_point(out, x, y);
    return;
  }
  lSEG n = *this;
  n.normalize_direction();
  const int64_t vx = static_cast<int64_t>(x) - cx, vy = static_cast<int64_t>(y) - cy;
  if (vx == 0 && vy == 0) {
    out = {n.x1 + cx, n.y1 + cy};
    return;
  }
  auto at_radius = [&](double dx, double dy) {
    dPOINT d{dx, dy};
    d.set_length(static_cast<double>(r));
    return lPOINT(d.x + cx, d.y + cy);
  };
  if (n.direction_in_sweep(vx, vy)) out = at_radius(vx, vy);
  else if (n.direction_in_sweep(-vx, -vy)) out = at_radius(-static_cast<double>(vx), -static_cast<double>(vy));
  else {
    // The record's ends are relative: compare them with the relative point.
    const lPOINT s = n.start() + centre(), e = n.end() + centre();
    out = e.distance_to(x, y) < s.distance_to(x, y) ? e : s;
  }
}

void perpendicular_pair(const lPOINT& p, POINT_PAIR& out, const lSEG& seg) {
  lPOINT f;
  seg.perpendicular_foot(f, p.x, p.y);
  out = {p.x, p.y, f.x, f.y};
}

bool segment_foot_inside(const POINT_PAIR& s, const lPOINT& p) {
  // Signs of the two perpendicular lines through the ends, exactly.
  const int64_t dx = static_cast<int64_t>(s.x2) - s.x1, dy = static_cast<int64_t>(s.y2) - s.y1;
  const int a = sign_of(dot_wide(dx, dy, static_cast<int64_t>(p.x) - s.x1, static_cast<int64_t>(p.y) - s.y1));
  const int b = sign_of(dot_wide(dx, dy, static_cast<int64_t>(p.x) - s.x2, static_cast<int64_t>(p.y) - s.y2));
  return a != b || a == 0;
}

bool lSEG::foot_inside(const lPOINT& p) const {
  if (!is_arc()) return segment_foot_inside(pair(), p);
  if (spans_half_turn()) return true;
  lSEG n = *this;
  n.normalize_direction();
  return ::wedge_contains(n.start(), n.end(), {p.x - cx, p.y - cy});
}

bool segment_touches_point(const POINT_PAIR& pair, int32_t x, int32_t y) {
  if (!segment_box_contains(pair, {x, y})) return false;
  if (!segment_foot_inside(pair, {x, y})) return false;
  return lSEG::line(pair.x1, pair.y1, pair.x2, pair.y2).line_distance_to({x, y}) < 2;
}

int32_t lSEG::y_at_x(int32_t x) const {
  return y1 +
         round_i32((static_cast<double>(x) - x1) * (static_cast<double>(y2) - y1) / (static_cast<double>(x2) - x1));
}

int32_t lSEG::x_at_y(int32_t y) const {
  return x1 +
         round_i32((static_cast<double>(y) - y1) * (static_cast<double>(x2) - x1) / (static_cast<double>(y2) - y1));
}

void lSEG::point_at_coordinate(lPOINT& out, int axis, int32_t x, int32_t y) const {
  lRECT box;
  bounding_rect(box);
  const int32_t c = axis ? y : x;
  const int32_t lo = axis ? box.ymin : box.xmin, hi = axis ? box.ymax : box.xmax;
  if (c < lo || c > hi) {
    out = {NO_POINT, y};
    return;
  }
  if (!is_arc()) {
    if (axis == 0) out = x1 == x2 ? lPOINT{x, y} : lPOINT{x, y_at_x(x)};
    else out = y1 == y2 ? lPOINT{x, y} : lPOINT{x_at_y(y), y};
    return;
  }
  const int32_t centre_c = axis ? cy : cx, centre_o = axis ? cx : cy;
  const int32_t h = half_chord(r, c - centre_c);
  auto make = [&](int32_t other) { return axis ? lPOINT{other, c} : lPOINT{c, other}; };
  const lPOINT a = make(centre_o + h), b = make(centre_o - h);
  const bool b_on = contains_point(b.x, b.y);
  if (!b_on) out = a;
  else if (!contains_point(a.x, a.y)) out = b;
  else out = a.distance_to(x, y) <= b.distance_to(x, y) ? a : b;  // the nearer to the given point
}

namespace {
// The exact foot of p on the segment in doubles, and its distance.
double foot_on_segment(const POINT_PAIR& s, const lPOINT& p, dPOINT& foot) {
  const double dx = static_cast<double>(s.x2) - s.x1, dy = static_cast<double>(s.y2) - s.y1;
  const double len2 = dx * dx + dy * dy;
  double t = len2 == 0 ? 0 : ((static_cast<double>(p.x) - s.x1) * dx + (static_cast<double>(p.y) - s.y1) * dy) / len2;
  t = std::clamp(t, 0.0, 1.0);
  foot = {s.x1 + t * dx, s.y1 + t * dy};
  return std::hypot(p.x - foot.x, p.y - foot.y);
}

bool on_segment(const POINT_PAIR& s, const lPOINT& p) {
  return orientation(p, s.p1(), s.p2()) == 0 && segment_box_contains(s, p);
}
}  // namespace

// The smallest distance is 0 when the segments meet; otherwise it is realised at an end of one of
// them, so the four end-to-segment distances decide it exactly.
int32_t straight_segment_distance(const POINT_PAIR& a, const POINT_PAIR& b) {
  const int o1 = orientation(b.p1(), a.p1(), a.p2()), o2 = orientation(b.p2(), a.p1(), a.p2());
  const int o3 = orientation(a.p1(), b.p1(), b.p2()), o4 = orientation(a.p2(), b.p1(), b.p2());
  if (o1 * o2 < 0 && o3 * o4 < 0) {
    lPOINT x;
    LINE_EQ::from_points(a).intersect(x, LINE_EQ::from_points(b));
    closest_pair = {x.x, x.y, x.x, x.y};
    return 0;
  }
  for (const lPOINT& p : {b.p1(), b.p2()})
    if (on_segment(a, p)) {
      closest_pair = {p.x, p.y, p.x, p.y};
      return 0;
    }
  for (const lPOINT& p : {a.p1(), a.p2()})
    if (on_segment(b, p)) {
      closest_pair = {p.x, p.y, p.x, p.y};
      return 0;
    }
  double best = INFINITY;
  auto consider = [&](const POINT_PAIR& s, const lPOINT& p, bool p_on_a) {
    dPOINT f;
    const double d = foot_on_segment(s, p, f);
    if (d < best) {
      best = d;
      const lPOINT fr(f.x, f.y);
      closest_pair = p_on_a ? POINT_PAIR{p.x, p.y, fr.x, fr.y} : POINT_PAIR{fr.x, fr.y, p.x, p.y};
    }
  };
  consider(b, a.p1(), true);
  consider(b, a.p2(), true);
  consider(a, b.p1(), false);
  consider(a, b.p2(), false);
  return round_i32(best);
}

void dimension_marks(DIMENSION_MARKS& out, const POINT_PAIR& pair, bool fixed_size, int32_t marker_size) {
  const uint32_t L = static_cast<uint32_t>(segment_length(pair));
  const int32_t w = fixed_size ? marker_size / 2 : static_cast<int32_t>(std::max<uint32_t>(L / 15, 25000));
  const int32_t h = w >> 1, k = round_i32(h * 2.7);
  double sc[2];
  unit_direction(sc, {pair.x2 - pair.x1, pair.y2 - pair.y1});
  auto mark = [&](lPOINT p, const lPOINT& at) {
    p.rotate_sc(sc);
    return p + at;
  };
  int32_t* w_ = out.words;
  auto put = [&](const lPOINT& a, const lPOINT& b, const lPOINT& at) {
    const lPOINT pa = mark(a, at), pb = mark(b, at);
    *w_++ = pa.x;
    *w_++ = pa.y;
    *w_++ = pb.x;
    *w_++ = pb.y;
  };
  out = {};
  *w_++ = pair.x1;
  *w_++ = pair.y1;
  *w_++ = pair.x2;
  *w_++ = pair.y2;
  const lPOINT s = pair.p1(), e = pair.p2();
  if (2u * static_cast<uint32_t>(k) >= L) {
    put({0, h}, {0, -h}, s);
    put({0, h}, {0, -h}, e);
    out.words[12] = NO_POINT;
    out.words[14] = NO_POINT;
    return;
  }
  put({0, 0}, {k, h}, s);
  put({0, 0}, {k, -h}, s);
  put({k, h}, {k, -h}, s);
  put({0, 0}, {-k, h}, e);
  put({0, 0}, {-k, -h}, e);
  put({-k, h}, {-k, -h}, e);
}
