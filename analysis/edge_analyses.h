#pragma once
// The board edge analyses. The outline is drawn on a layer of its own as traces and arcs, joined end
// to end into paths: OutlineIsUnbrokenPath tells whether it forms one closed path that does not
// cross itself and lists the stray elements; MinimumEdgeClearance lists the copper groups closer to
// the outline than a limit or outside it; GetMinimumEdgeClearance reports the closest one.

#include <memory>
#include <vector>

#include "formats/rout_builder.h"
#include "geometry/polygon.h"
#include "geometry/prepared_group.h"

// The paths of the layer's unselected traces and arcs, joined only where ends meet exactly (an
// outline with a gap of one unit is open, whatever the apertures).
std::vector<ROUT_CHAIN> outline_paths(int layer);
// The path whose box has the largest greater side; the first of equal ones.
size_t main_outline_path(const std::vector<ROUT_CHAIN>& paths);
// The outline of a path as one polygon.
std::unique_ptr<lPOLY> outline_polygon(const ROUT_CHAIN& path);

// The distance of a copper group to the prepared outline with its closest segment, when it is below
// `below` (NO_DISTANCE and "0,0,0,0" when not): the bound keeps far groups from costing a search.
uint32_t edge_clearance(const pkPOLY& edge, const lPOLYGROUP& group, uint32_t below, POINT_PAIR& segment);

void OutlineIsUnbrokenPath();
void MinimumEdgeClearance();
void GetMinimumEdgeClearance();
