#pragma once
// Whether one outline or prepared group lies inside another: containment of groups, sameness within
// a tolerance, inside-with-touching, roundness, the location code of a polygon against an outline,
// segments inside outlines and a point inside a group. Built on point location, the intersection
// and contact tests and the nearest-point queries.

#include <cstdint>

#include "geometry/prepared_group.h"

// 1 when other lies wholly inside group, 0 when not, -1 when both have the same shape.
int contains(pkPOLY& group, pkPOLY& other);
// Both groups match within max(tolerance, 5).
bool same_shape(uint32_t tolerance, pkPOLY& a, pkPOLY& b);
bool same_shape(uint32_t tolerance, const pkPOLY_PG& a, const pkPOLY_PG& b);
bool same_shape(uint32_t tolerance, const lPOLYGROUP& a, const lPOLYGROUP& b);

// Outline b lies inside outline a, touching allowed (edge tree roots).
bool outline_inside(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b);

// The circle taken for a round polygon; x = NO_POINT when it is not round enough.
struct CIRCLE_FIT {
  int32_t x = NO_POINT, y = 0, diameter = 0;
};
void fit_circle(const lPOLY& poly, CIRCLE_FIT& out, uint32_t tolerance);

// Location of outline a relative to outline b.
enum : int {
  LOC_INSIDE = 0,
  LOC_INSIDE_TOUCHING = 1,
  LOC_APART = 2,
  LOC_OUTSIDE_TOUCHING = 3,
  LOC_SAME = 4,
  LOC_CROSSING = 5,
};
int polygon_location(const pkPOLY_PG& a, const pkPOLY_PG& b);
// The edges of p whose ends lie outside q are no longer in total than those inside it.
bool mostly_inside(const pkPOLY_PG& p, const pkPOLY_PG& q);
bool contains_polygon(const pkPOLY_PG& outline, const pkPOLY_PG& other, bool strict);

bool contains_segment(const pkPOLY_PG& outline, const POINT_PAIR& segment);
bool contains_segment(const pkPOLY& group, const POINT_PAIR& segment);

// A point inside the group.
void interior_point(const pkPOLY& group, lPOINT& out);
