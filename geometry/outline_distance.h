#pragma once
// Distances between outlines: from a point to the nearest boundary of an outline or a prepared group,
// between two outlines or two groups (with the closest pair of points), between two segment records,
// the narrowest gap across the outside of one outline, and the chord through the maximum inscribed
// circle. Branch and bound over the edge box trees; only boundaries are measured, never areas.
//
// Distances are rounded database units; NO_DISTANCE (read as -1 by signed callers) means none. The
// best pair of the last query stays in distance_best_pair for the caller to read.

#include <cstdint>

#include "geometry/prepared_group.h"

constexpr uint32_t NO_DISTANCE = 0xFFFFFFFFu;

// The distance state of the running query.
extern uint32_t distance_best;
extern POINT_PAIR distance_best_pair;
// Holes a distance from a point has looked at, since the program started (a count of work).
extern int64_t distance_holes_examined;

// The smallest distance between two records; closest_pair (distance.h) holds the two closest points,
// the first on a, the second on b.
int32_t segment_distance(const lSEG& a, const lSEG& b);
int32_t line_arc_distance(const lSEG& line, const lSEG& arc);
int32_t arc_arc_distance(const lSEG& a, const lSEG& b);
// From a point to one record; closest_pair holds (the point, the nearest point of the record).
int32_t point_edge_distance(const lSEG& edge, const lPOINT& p);

uint32_t distance_to_point(const pkPOLY_PG& item, int32_t x, int32_t y);
void closest_pair_to_point(const pkPOLY_PG& item, POINT_PAIR& out, int32_t x, int32_t y);
void nearest_point(const pkPOLY_PG& item, lPOINT& out, int32_t x, int32_t y);
uint32_t distance_to_point(const pkPOLY& group, int32_t x, int32_t y);
void nearest_point(const pkPOLY& group, lPOINT& out, int32_t x, int32_t y);
uint32_t distance_to(const pkPOLY_PG& a, const pkPOLY_PG& b);
uint32_t distance_to(const pkPOLY& a, const pkPOLY& b);
// The same distance and pair when it is below `below`, else NO_DISTANCE: pairs of edges whose boxes
// lie that far apart are never measured, so a group far from the other costs a walk down the trees.
uint32_t distance_below(const pkPOLY& a, const pkPOLY& b, uint32_t below);

// Edge by edge, without a tree (the closing edge of an open polyline excluded).
uint32_t distance_to_point_all(const lPOLY& poly, int32_t x, int32_t y);
uint32_t distance_to_point_all(const lPOLYGROUP& group, int32_t x, int32_t y);
uint32_t distance_to_point_all(const POLYGROUP_LIST& list, int32_t x, int32_t y);

// The smallest distance below the limit between two edges of the outline measured across its
// outside; NO_DISTANCE when there is none.
uint32_t narrowest_gap(const pkPOLY_PG& item, uint32_t limit);

// The point of the polygon with the given x (axis 0) or y (axis 1) nearest to (x, y).
struct POINT_ON_EDGE {
  int32_t x = NO_POINT, y = 0, edge = -1;
};
void nearest_point_at(const lPOLY& poly, POINT_ON_EDGE& out, int axis, int32_t x, int32_t y);

// Leaves whose box lies nearer to the query point (pick_reference_point) than distance_best.
bool edge_tree_walk_within(const EDGE_BOX_NODE* tree, bool (*callback)(lPOLY*, int32_t, void*), void* arg);

// The shortest chord found through the neighbourhood of the circle.
void inscribed_chord(const pkPOLY_PG& item, POINT_PAIR& out, const CIRCLE& circle);

// The maximum inscribed circle of a group, from the medial-axis engine.
void maximum_inscribed_circle(CIRCLE& out, const lPOLYGROUP& group);
void maximum_inscribed_circle(CIRCLE& out, const lPOLY& poly);

// The medial-axis engine is built on this library, so the library cannot call it directly: whoever
// links both installs the engine's circle here (medial_axis/osmirad_binding.cpp). Asking for the
// circle while none is installed is a program error.
using INSCRIBED_CIRCLE_SOURCE = CIRCLE (*)(const lPOLYGROUP& group);
void set_inscribed_circle_source(INSCRIBED_CIRCLE_SOURCE source);
INSCRIBED_CIRCLE_SOURCE inscribed_circle_source();
