#pragma once
// How narrow a copper shape is: the smallest distance across a polygon or a group, with the two
// points between which it is measured. In order of preference: exact for circles and axis-parallel
// rectangles; the smallest gap between a group's outlines; the smallest distance from a concave
// vertex across the inside to another edge; and for a convex shape the width at the maximum
// inscribed circle. The answer's points are left in distance_best_pair (outline_distance.h).

#include <cstdint>

#include "geometry/outline_distance.h"

constexpr uint32_t NO_WIDTH = 0xFFFFFFFFu;

// Set when the last group width came from the inscribed circle.
extern bool width_from_inscribed_circle;

uint32_t narrowest_width(const lPOLY& poly);
// A circle or an axis-parallel rectangle: its smaller side, the chord through the box centre; -1
// for any other outline.
int32_t simple_shape_width(const lPOLY& poly);
// The smallest width from a concave vertex across the inside below the limit; the limit when none.
uint32_t concave_vertex_width(const lPOLY& poly, uint32_t limit);
uint32_t width_or_inscribed(const lPOLY& poly, uint32_t limit);
// The chord through the maximum inscribed circle.
int32_t inscribed_width(const lPOLY& poly);
uint32_t narrowest_width(const lPOLYGROUP& group, bool all_pairs);
// Point 1 (on edge 1) forward to point 2 along the outline is shorter than the limit, or point 2
// (on edge 2) forward to point 1.
bool outline_detour_shorter(const lPOLY& poly, int32_t x1, int32_t y1, int32_t edge1, int32_t x2, int32_t y2,
                            int32_t edge2, double limit);
// The travel directions at the common vertex of an arriving and a leaving edge; a very short edge
// next to a long one is replaced by its neighbour.
void corner_directions(const lPOLY& poly, lPOINT& arriving_dir, lPOINT& leaving_dir, int32_t arriving, int32_t leaving);
// The points of the narrowest group of the list; zeros for an empty list.
void narrowest_width_points(const POLYGROUP_LIST& list, int32_t out[4], bool all_pairs);
// The smallest gap between the outlines of a group (each pair once); NO_WIDTH when none.
uint32_t min_gap_in_tree(const lPOLYGROUP& group);
