#pragma once
// Stand-ins for services the boolean engine and the layer polygon set call that belong to a part of
// the geometry library still being built (the planar edge graph, well-formed polygons, merging of
// overlapping groups): the least of each that they need, with the names those services will have.
// They give way to the full services when those land.

#include <cstdint>

#include "geometry/polygon_group.h"

// Exactly two vertices enclosing next to nothing.
bool is_sliver(const lPOLY& p);
// Smaller than width w (unsigned) in every sense that matters for a ring of at most n vertices.
bool is_negligible(const lPOLY& p, uint32_t w, int32_t n);
// Splits a ring that touches itself into simple rings; counter-clockwise rings first, then the
// clockwise ones with their corners blunted at the touching points. False (out untouched) when the
// ring has no repeated vertex. The outer rings are never joined (the engine asks for them apart).
bool separate_loops(const lPOLY& p, lPOLY** out, bool join_outer, bool clockwise_first);
// The simple rings of a self-touching ring, one group each (null when it has no repeated vertex).
lPOLYGROUP* split_at_duplicate_points(const lPOLY& p);
// POLYGROUP_LIST::make_well_formed, group_polygons and init_from_polygon are declared with the list;
// their stand-ins here simplify, orient and nest by plain containment without repairing crossings.
