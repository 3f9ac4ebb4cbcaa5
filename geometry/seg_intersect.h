#pragma once
// Near ends and integer intersections of segment records. Two records that meet at an end rarely
// meet exactly in integer coordinates, so each intersection first records the ends of one record
// that lie within a small distance of the other (the near ends) and prefers such an exact end to a
// computed point where the two agree. Results are point pairs; a missing point has x = NO_POINT and
// a single point comes first.

#include <cstdint>

#include "geometry/line.h"
#include "geometry/segment.h"

// The distances of an arc's stored start and end from its centre.
struct ARC_RADII {
  double start_radius = 0, end_radius = 0;
  int32_t rounded_start = 0, rounded_end = 0;
  bool uneven = false;
  void set(const lSEG& arc);
};

// Up to two ends of one record found near the other record, in the order found.
struct NEAR_ENDS {
  lPOINT end[2] = {lPOINT::none(), lPOINT::none()};
  double dist[2] = {2.0, 2.0};
  int32_t count = 0;
  double threshold = 0;

  NEAR_ENDS() = default;
  explicit NEAR_ENDS(double t) : threshold(t) {}
  void reset(double t) { *this = NEAR_ENDS(t); }

  // p's end, then p's start, near the line of s within s's extent.
  void add_ends_near_line(const POINT_PAIR& p, const POINT_PAIR& s, LINE_EQ line);
  void lines(const POINT_PAIR& a, const POINT_PAIR& b);
  void add_point_near_arc(const lSEG& arc, const ARC_RADII& radii, const POINT_PAIR& arc_ends, int32_t x, int32_t y);
  void line_ends_near_arc(const lSEG& arc, const ARC_RADII& radii, const POINT_PAIR& arc_ends, const POINT_PAIR& line);
  void arcs(const lSEG& a, const POINT_PAIR& a_ends, const lSEG& b, const POINT_PAIR& b_ends, const ARC_RADII& ra,
            const ARC_RADII& rb);
  // With two entries: the nearer first (ties keep their order); false unless count is 2.
  bool order_by_distance();
  void swap_entries();
  POINT_PAIR as_pair() const { return {end[0].x, end[0].y, end[1].x, end[1].y}; }
};

// |distance from the centre - the radius that applies near that point|.
double arc_radial_gap(const lSEG& arc, const ARC_RADII& radii, int32_t x, int32_t y);

// Dispatches on the two arc flags; the caller's records are not changed.
void intersect_segments(POINT_PAIR& out, lSEG a, lSEG b);
bool segments_intersect(const lSEG& a, const lSEG& b);
void intersect_two_lines(lPOINT& out, const POINT_PAIR& a, const POINT_PAIR& b);
// The arc normalised (clockwise order), the line absolute.
void intersect_line_and_arc(POINT_PAIR& out, const lSEG& arc, const POINT_PAIR& line);
void intersect_two_arcs(POINT_PAIR& out, const lSEG& a, const lSEG& b);
// The rounded crossing of the infinite lines; for parallel lines a's start when the two are
// collinear, otherwise no point.
void intersect_carrier_lines(lPOINT& out, const POINT_PAIR& a, const POINT_PAIR& b);
// The crossing of the bounded segments in doubles, not rounded; x = +infinity when none.
void segment_crossing(dPOINT& out, const POINT_PAIR& a, const POINT_PAIR& b);
inline POINT_PAIR no_points() { return {NO_POINT, 0, NO_POINT, 0}; }
