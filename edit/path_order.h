#pragma once
// Sort By Proximity: reorders the stored elements of the active layers so that each one follows the
// element nearest to where the previous one ended (flashes and polygons as points, traces as segments
// entered at either end), when that shortens the travel. The reorder is one undo step.

#include <cstdint>
#include <vector>

#include "geometry/point.h"

// One element of a bucket to order: a point (start only) or a segment that may be entered at either end.
struct PATH_ITEM {
  lPOINT start;
  lPOINT end;
  bool is_segment = false;
};

struct PATH_STOP {
  uint32_t item = 0;
  bool reversed = false;  // a segment entered at its end point
};

struct PATH_TOUR {
  std::vector<PATH_STOP> order;
  double old_length = 0;  // the travel in stored order, segments' own lengths included
  double new_length = 0;  // the travel of the tour
};

// Distance between two points: rounded Euclidean, or max(|dx|, |dy|).
uint64_t path_distance(const lPOINT& a, const lPOINT& b, bool use_max_metric);
// The nearest-neighbour tour from the lowest point (x first, then y), searched in a quadtree.
PATH_TOUR proximity_tour(const std::vector<PATH_ITEM>& items, bool use_max_metric);

// The command (112 with false, 114 with true): false when there was nothing to sort, no better
// order, a cancel or a failure.
bool sort_by_proximity(bool use_max_metric);
