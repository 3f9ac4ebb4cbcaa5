#pragma once
// Positions in doubles, rounded only at the end: line equations a x + b y + c = 0, circle
// intersections, half chords, disc and box overlaps, and Cohen-Sutherland clipping.

#include <cstdint>

#include "geometry/point.h"

struct LINE_EQ {
  double a = 0, b = 0, c = 0;
  uint32_t flags = 0;  // bit 0: normalised (a^2 + b^2 = 1, c <= 0, b >= 0 when c = 0)

  static LINE_EQ from_points(const POINT_PAIR& p);
  static LINE_EQ from_two_points(const lPOINT& p, const lPOINT& q);
  static LINE_EQ bisector(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  static LINE_EQ perpendicular_through(const lPOINT& p, const lPOINT& q, const lPOINT& r);
  void parallel_through(LINE_EQ& out, int32_t x, int32_t y) const;
  // The line through (x, y) perpendicular to this one.
  LINE_EQ perpendicular_at(int32_t x, int32_t y) const;

  void normalize();
  double origin_distance();
  int side_of(const lPOINT& p) const;
  static bool signs_differ_at(int32_t x, int32_t y, const LINE_EQ& l1, const LINE_EQ& l2);
  double distance(int32_t x, int32_t y);
  void foot(lPOINT& out, int32_t x, int32_t y);
  void foot_d(dPOINT& out, int32_t x, int32_t y);
  double x_at(double y) const;
  double y_at(double x) const;
  void intersect(lPOINT& out, const LINE_EQ& other) const;
  double angle_deg() const;
  double angle_between(const LINE_EQ& other) const;

  // Affine helpers.
  void set_through(int32_t x, int32_t y);
  bool same_side(const lPOINT& p, const lPOINT& q) const;
  bool separates(const POINT_PAIR& seg) const;
  void clip_to_box(lPOINT out[2], const lRECT& box) const;
};

double distance_to_line(int32_t x, int32_t y, const POINT_PAIR& pair);

int32_t half_chord(int32_t r, int32_t d);
double half_chord_d(double r, double d);
bool solve_quadratic(double out[2], double a, double b, double c);
void circle_circle_intersection(const CIRCLE& c1, dSEG& out, const CIRCLE& c2);
void line_circle_intersection(dSEG& out, const LINE_EQ& line, const CIRCLE& circle);
bool circle_box_overlap(const CIRCLE& circle, const lRECT& box);

struct SHAPE {
  CIRCLE circle;
  lRECT box;
  uint8_t is_circle = 0;
  bool overlaps(const SHAPE& other) const;
};

// Where a segment lies against a rectangle (borders count as inside).
enum CLIP_RESULT { CLIP_OUTSIDE = 0, CLIP_INSIDE = 1, CLIP_PARTIAL = 2 };

// Cohen-Sutherland. CLIP_INSIDE: both ends inside, out untouched. CLIP_OUTSIDE: no part inside,
// out untouched. CLIP_PARTIAL: out holds the part inside.
CLIP_RESULT clip_segment_to_rect(POINT_PAIR& out, const POINT_PAIR& pair, const lRECT& rect);
// Clips a line of raster pixels in place to (0, 0)-(width, height); false when it lies outside.
bool clip_to_bitmap(POINT_PAIR& seg, int32_t width, int32_t height);
// Liang-Barsky in doubles, for ends far beyond 32 bits of pixels: narrows [t0, t1] of the segment
// (x0, y0) + t (dx, dy) to the part inside [xmin, xmax] x [ymin, ymax]; false when no part is inside.
bool clip_parameters(double x0, double y0, double dx, double dy, double xmin, double xmax, double ymin, double ymax,
                     double& t0, double& t1);
