#pragma once
// Direct offset of one outline without the Voronoi kit: every edge moves by d to its right-hand side
// (a positive d grows a counter-clockwise outline), and neighbouring offset edges are joined again,
// by a round arc about the input vertex where a gap opens and by trimming where they overlap. Edges
// that vanish in the offset are removed first.

#include <cstdint>

#include "geometry/polygon_group.h"

// Flag of an arc this offset inserted at a corner.
constexpr uint32_t SEG_JOIN_ARC = 0x10000;

// Moves one record by d to its right. An arc whose new radius would be negative answers false and
// stays as it was; a radius of exactly 0 becomes a zero-length line at the centre.
bool offset(lSEG& seg, int32_t d);
// The angle in degrees between the travel directions of the two edges at second's start, and the
// sign of their cross product (positive for a left turn).
int corner_turn(const lSEG& first, double& degrees, const lSEG& second);
// Offsets the outline in place. round joins convex corners with arcs, except where the gap is
// within tolerance in both axes (then the mitre point closes it). A closed outline the offset would
// make vanish is emptied.
void offset_by_edges(lPOLY& poly, int32_t d, bool round, int32_t tolerance);
// Where one vertex lands after an offset by d (outward for either orientation when d > 0);
// NO_POINT at a convex corner, where the two offset edges do not meet.
void offset_vertex(const lPOLY& poly, lPOINT& out, int32_t vertex_index, int32_t d);
