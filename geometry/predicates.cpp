#include "geometry/predicates.h"

#include <cmath>
#include <cstdlib>

#include "geometry/segment.h"

int orientation(const lPOINT& p, const lPOINT& a, const lPOINT& b) {
  return sign_of(cross_wide(static_cast<int64_t>(b.x) - a.x, static_cast<int64_t>(b.y) - a.y,
                            static_cast<int64_t>(p.x) - a.x, static_cast<int64_t>(p.y) - a.y));
}

int segment_side(const POINT_PAIR& s, int32_t x, int32_t y) { return orientation({x, y}, s.p1(), s.p2()); }

int cross_sign(const POINT_PAIR& p) { return sign_of(cross_wide(p.x1, p.y1, p.x2, p.y2)); }
int dot_sign(const POINT_PAIR& p) { return sign_of(dot_wide(p.x1, p.y1, p.x2, p.y2)); }
bool vector_ccw_of(const lPOINT& u, const lPOINT& v) { return cross(v, u) > 0; }

int segments_dot_sign(const POINT_PAIR& a, const POINT_PAIR& b) {
  return sign_of(dot_wide(static_cast<int64_t>(a.x2) - a.x1, static_cast<int64_t>(a.y2) - a.y1,
                          static_cast<int64_t>(b.x2) - b.x1, static_cast<int64_t>(b.y2) - b.y1));
}

bool vector_turns_ccw(const lPOINT& u, const lPOINT& v) { return cross(u, v) > 0; }

bool wedge_contains(const lPOINT& a, const lPOINT& b, const lPOINT& p) { return cross(a, p) <= 0 && cross(b, p) >= 0; }

bool points_collinear(const lPOINT& a, const lPOINT& b, const lPOINT& c) { return orientation(c, b, a) == 0; }

bool same_strict_side(const lPOINT& a, const lPOINT& b, const lPOINT& c, const lPOINT& d) {
  const int oc = orientation(c, a, b);
  return oc != 0 && oc == orientation(d, a, b);
}

bool segments_collinear(const POINT_PAIR& a, const POINT_PAIR& b) {
  return orientation(a.p1(), b.p1(), b.p2()) == 0 && orientation(a.p2(), b.p1(), b.p2()) == 0;
}

bool segments_straddle(const POINT_PAIR& a, const POINT_PAIR& b) {
  const int a1 = orientation(a.p1(), b.p1(), b.p2()), a2 = orientation(a.p2(), b.p1(), b.p2());
  const int b1 = orientation(b.p1(), a.p1(), a.p2()), b2 = orientation(b.p2(), a.p1(), a.p2());
  if (a1 == 0 && a2 == 0) return false;  // collinear
  return a1 != a2 && b1 != b2;
}

bool vectors_in_adjacent_quadrants(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  auto sg = [](int64_t v) { return (v > 0) - (v < 0); };
  return std::abs(sg(x1) - sg(x2)) < 2 && std::abs(sg(y1) - sg(y2)) < 2;
}

uint32_t pseudo_angle(int64_t dx, int64_t dy) {
  if (dy == 0) return dx >= 0 ? 0u : 0x80000000u;
  if (dx == 0) return dy > 0 ? 0x40000000u : 0xC0000000u;
  using u128 = unsigned __int128;
  const uint64_t ax = static_cast<uint64_t>(dx < 0 ? -dx : dx), ay = static_cast<uint64_t>(dy < 0 ? -dy : dy);
  const u128 s = static_cast<u128>(ax) + ay;
  const uint32_t q = static_cast<uint32_t>(((static_cast<u128>(ay) << 32) + s / 2) / s >> 2);
  if (dx > 0) return dy > 0 ? q : 0u - q;
  return dy > 0 ? 0x80000000u - q : 0x80000000u + q;
}

int pseudo_angle_x_sign(uint32_t a) {
  if (a == 0x40000000u || a == 0xC0000000u) return 0;
  return (a < 0x40000000u || a > 0xC0000000u) ? 1 : -1;
}

int pseudo_angle_y_sign(uint32_t a) {
  if (a == 0 || a == 0x80000000u) return 0;
  return a < 0x80000000u ? 1 : -1;
}

double angle_between_deg(const lPOINT& u, const lPOINT& v, bool flag) {
  const i128 c = cross(u, v);
  if (c == 0) return u == v ? 0.0 : 180.0;
  const lPOINT& a = flag ? u : v;
  const lPOINT& b = flag ? v : u;
  int32_t d = static_cast<int32_t>(pseudo_angle(a.x, a.y) - pseudo_angle(b.x, b.y));
  uint32_t ud = d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
  if ((c > 0) != flag) ud += 0x80000000u;
  return ud * 8.38190317349087e-08;
}

int quadrant_of(int64_t x, int64_t y) {
  if (x >= 0 && y > 0) return 0;
  if (x > 0 && y <= 0) return 1;
  if (x < 0 && y >= 0) return 3;
  return 2;  // x <= 0 and y < 0, and the zero vector
}

int quadrant_of_end(int64_t x, int64_t y) {
  if (x > 0 && y >= 0) return 0;
  if (x < 0 && y <= 0) return 2;
  if (x <= 0 && y > 0) return 3;
  return 1;  // x >= 0 and y < 0, and the zero vector
}

lPOINT axis_point(int q, int32_t d) {
  switch (q & 3) {
    case 0: return {d, 0};
    case 1: return {0, -d};
    case 2: return {-d, 0};
    default: return {0, d};
  }
}

int quadrant_of_point(int32_t x, int32_t y, const lRECT& rect) {
  lPOINT m;
  rect.center(m);
  return quadrant_of(static_cast<int64_t>(x) - m.x, static_cast<int64_t>(y) - m.y);
}

int quadrant_of_rect(const lRECT& r, const lRECT& cell) {
  const int a = quadrant_of_point(r.xmin, r.ymin, cell), b = quadrant_of_point(r.xmax, r.ymax, cell);
  return a == b ? a : -1;
}

void quadrant_cell(lRECT& out, const lRECT& rect, int q) {
  lPOINT m;
  rect.center(m);
  switch (q & 3) {
    case 0: out = {m.x, m.y, rect.xmax, rect.ymax}; break;
    case 1: out = {m.x, rect.ymin, rect.xmax, m.y}; break;
    case 2: out = {rect.xmin, rect.ymin, m.x, m.y}; break;
    default: out = {rect.xmin, m.y, m.x, rect.ymax}; break;
  }
}

void QUAD_CELL::set_cell(const lRECT& rect) {
  cell = rect;
  cell.center(centre);
}

void QUAD_CELL::enter_quadrant(int q) {
  switch (q & 3) {
    case 0:
      cell.xmin = centre.x;
      cell.ymin = centre.y;
      break;
    case 1:
      cell.xmin = centre.x;
      cell.ymax = centre.y;
      break;
    case 2:
      cell.xmax = centre.x;
      cell.ymax = centre.y;
      break;
    default:
      cell.xmax = centre.x;
      cell.ymin = centre.y;
      break;
  }
  cell.center(centre);
}

int QUAD_CELL::enter_quadrant_of_point(const lPOINT& p) {
  const int q = quadrant_of(static_cast<int64_t>(p.x) - centre.x, static_cast<int64_t>(p.y) - centre.y);
  enter_quadrant(q);
  return q;
}

int QUAD_CELL::child_for_rect(const lRECT& r) const {
  const int a = quadrant_of(static_cast<int64_t>(r.xmin) - centre.x, static_cast<int64_t>(r.ymin) - centre.y);
  const int b = quadrant_of(static_cast<int64_t>(r.xmax) - centre.x, static_cast<int64_t>(r.ymax) - centre.y);
  return a == b ? a : -1;
}

void QUAD_CELL::set_depth(int count) { depth = count == 0 ? 7 : size_level(count); }

int size_level(int n) {
  if (n < 1) n = 1;  // callers pass positive counts
  const int level = static_cast<int>(std::nearbyint(std::log(n / 2.0) / std::log(4.0))) + 1;
  return level > 7 ? 7 : level;
}

double angle_between_segments(const POINT_PAIR& a, const POINT_PAIR& b) {
  lSEG s;
  s.set_pair({a.x2 - a.x1, a.y2 - a.y1, b.x2 - b.x1, b.y2 - b.y1});
  return s.included_angle();
}

// --- Predicates and angles of the segment record.

bool lSEG::end_clockwise_of_start() const { return vector_turns_ccw(end(), start()); }
bool lSEG::end_ccw_of_start() const { return cross(start(), end()) > 0; }

bool lSEG::point_clockwise_of_end(int which, int32_t x, int32_t y) const {
  const lPOINT e = which ? end() : start();
  return cross_wide(e.x, e.y, static_cast<int64_t>(x) - cx, static_cast<int64_t>(y) - cy) < 0;
}

bool lSEG::wedge_contains(const lPOINT& p) const { return ::wedge_contains(start(), end(), p); }

bool lSEG::direction_in_sweep(int64_t dx, int64_t dy) const {
  if (is_full_circle()) return true;
  const i128 ca = cross_wide(x1, y1, dx, dy), cb = cross_wide(x2, y2, dx, dy);
  const bool in_short = ca <= 0 && cb >= 0;  // wedge_contains(start, end, d)
  if ((quadrants & 15) == 0) return in_short;
  if (cross(start(), end()) > 0) {
    // More than a half turn: outside is the wedge from end to start, its ends counted outside.
    const i128 ea = cross_wide(x2, y2, dx, dy), eb = cross_wide(x1, y1, dx, dy);
    return !(ea <= 0 && eb >= 0);
  }
  return in_short;
}

bool lSEG::point_in_sweep(int32_t x, int32_t y) const {
  return direction_in_sweep(static_cast<int64_t>(x) - cx, static_cast<int64_t>(y) - cy);
}

bool lSEG::same_side(const lPOINT& p1, const lPOINT& p2) const {
  const int o1 = orientation(p1, start(), end()), o2 = orientation(p2, start(), end());
  if (o1 == 0) return o2 != 0;
  return o2 == 0 || o2 == o1;
}

bool lSEG::vector_in_sweep(int64_t dx, int64_t dy) const {
  return cross_wide(x1, y1, dx, dy) <= 0 && cross_wide(dx, dy, x2, y2) <= 0;
}

bool lSEG::point_in_sweep_abs(int32_t x, int32_t y) const {
  return vector_in_sweep(static_cast<int64_t>(x) - cx, static_cast<int64_t>(y) - cy);
}

double lSEG::angle() const { return std::atan2(static_cast<double>(y2) - y1, static_cast<double>(x2) - x1); }

double lSEG::included_angle() const {
  double a = std::fabs(std::atan2(y1, x1) - std::atan2(y2, x2));
  if (a > M_PI) a = 2 * M_PI - a;
  return a;
}

void lSEG::set_length(double len) {
  dPOINT v{static_cast<double>(x2) - x1, static_cast<double>(y2) - y1};
  if (v.x == 0 && v.y == 0) return;
  v.set_length(len);
  x2 = round_i32(x1 + v.x);
  y2 = round_i32(y1 + v.y);
}

void lPOINT::set_length(uint32_t len, bool at_least) {
  if (x == 0 && y == 0) return;
  const double l = vector_length(x, y);
  const double fx = static_cast<double>(x) * len / l, fy = static_cast<double>(y) * len / l;
  x = round_i32(fx);
  y = round_i32(fy);
  if (at_least && vector_length(x, y) < len) {
    if (std::llabs(x) >= std::llabs(y)) {
      if (x) x += x > 0 ? 1 : -1;
    } else if (y) {
      y += y > 0 ? 1 : -1;
    }
  }
}

void lPOINT::set_length_d(double len) {
  dPOINT v{static_cast<double>(x), static_cast<double>(y)};
  if (v.x == 0 && v.y == 0) return;
  v.set_length(len);
  set_rounded(v.x, v.y);
}

double lPOINT::angle_to(const lPOINT& q) const {
  return std::atan2(static_cast<double>(q.y) - y, static_cast<double>(q.x) - x);
}
