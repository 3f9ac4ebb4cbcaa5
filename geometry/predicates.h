#pragma once
// Exact topology predicates (orientation, side, sweep), pseudo-angles, quadrants and the quadtree
// cell descent. Differences are taken in 64 bits and their products in 128 bits, so every decision
// is exact for any 32-bit input, the empty-box sentinels included.

#include <cstdint>
#include <initializer_list>

#include "geometry/point.h"

using i128 = __int128;

inline int sign_of(i128 v) { return (v > 0) - (v < 0); }
inline i128 cross_wide(int64_t ux, int64_t uy, int64_t vx, int64_t vy) {
  return static_cast<i128>(ux) * vy - static_cast<i128>(uy) * vx;
}
inline i128 dot_wide(int64_t ux, int64_t uy, int64_t vx, int64_t vy) {
  return static_cast<i128>(ux) * vx + static_cast<i128>(uy) * vy;
}
// cross(u, v) = u.x v.y - u.y v.x: positive when v lies counter-clockwise of u.
inline i128 cross(const lPOINT& u, const lPOINT& v) { return cross_wide(u.x, u.y, v.x, v.y); }

// Every point within [-limit, limit] on both axes: the range in which a caller's products of
// coordinate differences stay exact in doubles.
inline bool all_within(int32_t limit, std::initializer_list<lPOINT> points) {
  for (const lPOINT& p : points)
    if (p.x < -limit || p.x > limit || p.y < -limit || p.y > limit) return false;
  return true;
}

// +1 when p lies left of the directed line a -> b, -1 right, 0 on it.
int orientation(const lPOINT& p, const lPOINT& a, const lPOINT& b);
int segment_side(const POINT_PAIR& seg, int32_t x, int32_t y);
inline int point_side_of_segment(const POINT_PAIR& seg, int32_t x, int32_t y) { return segment_side(seg, x, y); }
int cross_sign(const POINT_PAIR& pair);
inline bool cross_negative(const POINT_PAIR& pair) { return cross_sign(pair) < 0; }
inline bool cross_positive(const POINT_PAIR& pair) { return cross_sign(pair) > 0; }
int dot_sign(const POINT_PAIR& pair);
inline bool dot_negative(const POINT_PAIR& pair) { return dot_sign(pair) < 0; }
bool vector_ccw_of(const lPOINT& u, const lPOINT& v);
int segments_dot_sign(const POINT_PAIR& a, const POINT_PAIR& b);
// v lies strictly counter-clockwise of u.
bool vector_turns_ccw(const lPOINT& u, const lPOINT& v);
// p lies clockwise of a (or on it) and counter-clockwise of b (or on it).
bool wedge_contains(const lPOINT& a, const lPOINT& b, const lPOINT& p);
bool points_collinear(const lPOINT& a, const lPOINT& b, const lPOINT& c);
bool same_strict_side(const lPOINT& a, const lPOINT& b, const lPOINT& c, const lPOINT& d);
bool segments_collinear(const POINT_PAIR& a, const POINT_PAIR& b);
bool segments_straddle(const POINT_PAIR& a, const POINT_PAIR& b);
bool vectors_in_adjacent_quadrants(int64_t x1, int64_t y1, int64_t x2, int64_t y2);

// Direction code: full turn 2^32, 0 along +x, growing counter-clockwise.
uint32_t pseudo_angle(int64_t dx, int64_t dy);
int pseudo_angle_x_sign(uint32_t a);
int pseudo_angle_y_sign(uint32_t a);
double angle_between_deg(const lPOINT& u, const lPOINT& v, bool flag);

// Quadrants 0..3 = north-east, south-east, south-west, north-west (clockwise).
int quadrant_of(int64_t x, int64_t y);
int quadrant_of_end(int64_t x, int64_t y);
lPOINT axis_point(int q, int32_t d);
int quadrant_of_point(int32_t x, int32_t y, const lRECT& rect);
int quadrant_of_rect(const lRECT& r, const lRECT& cell);
void quadrant_cell(lRECT& out, const lRECT& rect, int q);

// The cell descent of a quadtree: the current cell and its centre. Trees embed it.
struct QUAD_CELL {
  lRECT cell{};
  lPOINT centre{};
  int depth = 7;

  void set_cell(const lRECT& rect);
  void enter_quadrant(int q);
  int enter_quadrant_of_point(const lPOINT& p);
  int child_for_rect(const lRECT& rect) const;
  void set_depth(int count);
};
int size_level(int n);

double angle_between_segments(const POINT_PAIR& a, const POINT_PAIR& b);
