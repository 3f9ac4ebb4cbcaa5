#pragma once
// Stand-ins for services the boolean engine and the layer polygon set call that belong to a part of
// the geometry library still being built (the planar edge graph, well-formed polygons, merging of
// overlapping groups): the least of each that they need, with the names those services will have.
// They give way to the full services when those land.

#include <cstdint>

#include "geometry/polygon_group.h"

// Unites the groups of the list that overlap (pairs found by a sweep over their boxes, each pair
// united by the engine's union); returns the number of groups left.
int32_t merge_polygon_groups(POLYGROUP_LIST& list, bool long_form_allowed);
