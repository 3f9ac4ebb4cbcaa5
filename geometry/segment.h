#pragma once
// The segment and arc record: one straight edge or circular arc (a full circle included), its
// quadrant mask and flags, and every basic operation on a single record.
//
// Arc ends are stored relative to the centre. Normalised (flag 16): the ends are in clockwise order
// about the centre. Quadrant mask bits 0-3: the axes crossed going clockwise from the start's
// quadrant to the end's (bit 0 +x, 1 -y, 2 -x, 3 +y); 31 marks a full circle; bit 5 marks a
// counter-clockwise record whose travel runs opposite to the clockwise order of its ends.

#include <cstdint>

#include "geometry/point.h"

// Record flags.
constexpr uint32_t SEG_ARC = 1;
constexpr uint32_t SEG_CCW = 2;
constexpr uint32_t SEG_NORMALIZED = 16;
constexpr uint8_t QUAD_FULL_CIRCLE = 31;
constexpr uint8_t QUAD_REVERSED = 32;

// The five head words of an arc vertex entry {marker, cx, cy, r, entry flags}; entry flags bit 0
// always set, bit 1 counter-clockwise.
constexpr int ARC_HEAD_WORDS = 5;
constexpr int ARC_ENTRY_WORDS = 7;

struct lSEG {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t cx = 0, cy = 0, r = 0;
  uint8_t quadrants = 0;
  uint32_t flags = 0;

  static lSEG line(int32_t ax, int32_t ay, int32_t bx, int32_t by) { return {ax, ay, bx, by}; }
  POINT_PAIR pair() const { return {x1, y1, x2, y2}; }
  void set_pair(const POINT_PAIR& p) {
    x1 = p.x1;
    y1 = p.y1;
    x2 = p.x2;
    y2 = p.y2;
  }
  lPOINT start() const { return {x1, y1}; }
  lPOINT end() const { return {x2, y2}; }
  lPOINT centre() const { return {cx, cy}; }
  bool is_arc() const { return flags & SEG_ARC; }
  bool is_ccw() const { return flags & SEG_CCW; }

  // Conversions with a polygon's arc vertex entry.
  static void to_arc_entry(int32_t out[ARC_HEAD_WORDS], const lSEG& seg);
  void from_arc_entry(const int32_t* entry, const POINT_PAIR& ends);
  void from_arc_entry_normalised(const int32_t* entry);
  void to_absolute();
  void to_relative();

  // Flags and direction.
  void make_arc(bool ccw);
  void reverse();
  void normalize_direction();
  bool denormalize();
  void swap_ends();
  bool order_ends();
  int compare_ends() const;
  void abs_ends(POINT_PAIR& out) const;
  double travel_angle() const;
  bool spans_half_turn() const;
  bool is_long_arc() const;
  void direction_at(lPOINT& out, int32_t x, int32_t y) const;
  void tangent_ray(POINT_PAIR& out, int32_t x, int32_t y) const;
  void normal_at(lPOINT& out, int32_t x, int32_t y, bool right) const;

  // Exact predicates on the record.
  bool end_clockwise_of_start() const;
  bool end_ccw_of_start() const;
  bool point_clockwise_of_end(int which, int32_t x, int32_t y) const;
  bool wedge_contains(const lPOINT& p) const;
  bool direction_in_sweep(int64_t dx, int64_t dy) const;
  bool point_in_sweep(int32_t x, int32_t y) const;
  bool same_side(const lPOINT& p1, const lPOINT& p2) const;
  bool vector_in_sweep(int64_t dx, int64_t dy) const;
  bool point_in_sweep_abs(int32_t x, int32_t y) const;
  double angle() const;
  double included_angle() const;
  void set_length(double len);

  // Queries.
  bool is_full_circle() const { return is_arc() && (quadrants & 31) == 31; }
  bool is_degenerate() const { return (is_full_circle() && r == 0) || ends_equal(); }
  bool has_length() const { return !ends_equal(); }
  bool ends_equal() const { return x1 == x2 && y1 == y2; }
  bool same_ends(const lSEG& o) const { return pair() == o.pair(); }
  bool same_arc(const lSEG& o) const { return cx == o.cx && cy == o.cy && same_ends(o); }
  bool same_ends_any_order(const lSEG& o) const;
  bool coincides(const lSEG& o) const;
  int end_match(const lPOINT& p) const;
  int end_near(int32_t x, int32_t y, uint32_t tol) const;
  int end_near_abs(int32_t x, int32_t y, uint32_t tol) const;
  double chord_length() const;
  double length() const;
  int32_t rounded_length() const { return round_i32(length()); }
  double arc_height() const;
  int compare_along(int32_t ax, int32_t ay, int32_t bx, int32_t by) const;
  bool contains_point(int32_t x, int32_t y) const;
  bool point_in_span(int32_t x, int32_t y) const;
  bool is_in_range() const;
  bool end_radii_differ() const;
  bool radius_matches(const lSEG& o) const;
  int circle_side(int32_t x, int32_t y) const;
  int32_t circle_offset(int32_t x, int32_t y) const;
  bool crosses_rect(const lRECT& rect) const;
  bool arc_crosses_rect(const lRECT& rect) const;
  uint32_t start_direction_code() const;
  uint32_t end_direction_code() const;

  // Box, midpoint and points.
  void bounding_rect(lRECT& out) const;
  void arc_bbox(lRECT& out) const;
  static const lPOINT* arc_extreme_points(const lSEG& seg, const lPOINT** end, bool close);
  double sweep_angle() const;
  void point_at(dPOINT& out, double t) const;
  void clockwise_point_at(dPOINT& out, double u, bool absolute) const;
  void midpoint_abs(lPOINT& out) const;
  void midpoint_d(dPOINT& out) const;
  void arc_midpoint(lPOINT& out) const;

  // Changing the record.
  void translate(const lPOINT& d) {
    x1 += d.x;
    y1 += d.y;
    x2 += d.x;
    y2 += d.y;
  }
  void move_by(const lPOINT& d);
  void scale(double f);
  void scale_arc(double f);
  int32_t larger_end_radius() const;
  void fit_radius() { r = larger_end_radius(); }
  void set_radius(int32_t radius);
  void set_end(int which, int32_t x, int32_t y);
  void complete_arc();
  void normalize_arc(bool swap);
  bool fit_centre();
  void compute_quadrant_mask();
  void set_circle(const lPOINT& c, int32_t radius);
  void transform();
  void transform_record(bool keep_orientation);
  // Ends absolute in, relative out; completes the arc's direction from the ends' order.
  void complete_relative_arc();

  // Distances and nearest points (distance.cpp).
  bool end_nearer(int32_t x, int32_t y) const;
  const int32_t* nearer_end_ptr(int32_t x, int32_t y) const;
  void nearer_end(lPOINT& out, int32_t x, int32_t y) const;
  void closest_point(lPOINT& out, int32_t x, int32_t y) const;
  int32_t distance_from_point(int32_t x, int32_t y) const;
  int32_t line_distance_to(const lPOINT& p) const;
  void arc_closest_point(lPOINT& out, int32_t x, int32_t y) const;
  void closest_point_any(lPOINT& out, int32_t x, int32_t y) const;
  int32_t distance_to(const lPOINT& p) const;
  int32_t arc_distance_to(const lPOINT& p) const;
  void perpendicular_foot(lPOINT& out, int32_t x, int32_t y) const;
  bool foot_inside(const lPOINT& p) const;
  void point_at_coordinate(lPOINT& out, int axis, int32_t x, int32_t y) const;
  int32_t y_at_x(int32_t x) const;
  int32_t x_at_y(int32_t y) const;

  // Arc construction (arc.cpp).
  void set_arc_through(const lPOINT& p1, const lPOINT& pm, const lPOINT& p3);
  bool lengthen(double d);
  bool lengthen_line(double d);
  bool lengthen_arc(double d);
  bool stretch_arc(bool keep_start);
  // The arc through both absolute ends about a centre found near (cx, cy); r = NO_POINT when none.
  void fit_arc(double approx_cx, double approx_cy, const lPOINT& s, const lPOINT& e, bool ccw);
};

int quadrant_bit_count(uint8_t mask);
int shared_end_count(const POINT_PAIR& a, const POINT_PAIR& b);
int shared_ends_mask(const POINT_PAIR& a, const POINT_PAIR& b);
bool orient_to_common_end(POINT_PAIR& a, POINT_PAIR& b);
bool collinear_overlap(const POINT_PAIR& a, const POINT_PAIR& b);
void equidistant_centre(lPOINT& out, double cx, double cy, const lPOINT& p1, const lPOINT& p2, bool use_mean);

// Some part of the record (a line or an arc) lies within the rectangle, borders included.
bool arc_meets_rect(const lSEG& seg, const lRECT& rect);
// Arc validity for insertion: the centre and the box of the absolute ends within range.
bool arc_in_range(const lSEG& arc);
// Refits the centre when the end radii differ by more than one unit; false when the arc is unusable.
bool repair_arc(lSEG& arc);
