#pragma once
// Point location on prepared outlines and groups: a winding number from a horizontal ray towards +x,
// walked through the edge box trees and the hole index, with a distance tolerance that decides what
// lies on the boundary. The walks differ in what a point near an edge does: the on-boundary walk
// (behind locate_point and contains_point) stops at once, the tie-rule walk folds it into the count,
// the touch-counting walk counts it separately, and the row walk of the boolean engine counts by
// rows. The query state is process-wide: one query at a time.

#include <cstdint>

#include "geometry/prepared_group.h"

// Near means strictly closer than this (0.6 units at start).
extern double point_tolerance;
constexpr double DEFAULT_POINT_TOLERANCE = 0.6;

// Sets the tolerance to 0.3 (fine) or 0.74 for its lifetime.
class POINT_TOLERANCE_SCOPE {
 public:
  explicit POINT_TOLERANCE_SCOPE(bool fine) : saved_(point_tolerance) { point_tolerance = fine ? 0.3 : 0.74; }
  ~POINT_TOLERANCE_SCOPE() { point_tolerance = saved_; }
  POINT_TOLERANCE_SCOPE(const POINT_TOLERANCE_SCOPE&) = delete;
  POINT_TOLERANCE_SCOPE& operator=(const POINT_TOLERANCE_SCOPE&) = delete;

 private:
  double saved_;
};

// State left by the last query.
extern bool location_on_outer;    // the last on-boundary answer came from the outer outline
extern int32_t location_touches;  // touches counted by winding_and_touches_at
extern int32_t location_winding;  // the winding counter of the last query
// Hole entries the group queries have looked at, summed since the count was last set to 0.
extern int64_t location_holes_examined;
// Word index of a vertex entry, set by the boolean engine before a row walk; -1 for none.
extern int32_t row_start_vertex;

// The radius at which point location reads the arc near the point (absolute): the stored one, or
// for an arc whose ends lie at distances from its centre that round apart, the nearer end's within
// 60 units of it, else their mean.
double located_arc_radius(const lSEG& arc, double qx, double qy);
// 1 when (x, y), relative to the arc's centre, lies in the square of half-width w around the arc's
// start (borders included), plus 2 for the square around its end.
int end_square_hit(const lSEG& arc, int64_t x, int64_t y, int32_t w);
// +1 or -1: the dy sign of the first edge from the given one on whose ends differ in y.
int first_vertical_direction(const lPOLY& poly, int32_t index);
