#pragma once
// The board edge analyses. The outline is drawn on a layer of its own as traces and arcs, joined end
// to end into paths: OutlineIsUnbrokenPath tells whether it forms one closed path that does not
// cross itself and lists the stray elements; MinimumEdgeClearance lists the copper groups closer to
// the outline than a limit or outside it; GetMinimumEdgeClearance reports the closest one.

#include <memory>
#include <vector>

#include "formats/rout_builder.h"
#include "geometry/polygon.h"

// The paths of the layer's unselected traces and arcs, joined only where ends meet exactly (an
// outline with a gap of one unit is open, whatever the apertures).
std::vector<ROUT_CHAIN> outline_paths(int layer);
// The path whose box has the largest greater side; the first of equal ones.
size_t main_outline_path(const std::vector<ROUT_CHAIN>& paths);
// The outline of a path as one polygon.
std::unique_ptr<lPOLY> outline_polygon(const ROUT_CHAIN& path);

void OutlineIsUnbrokenPath();
void MinimumEdgeClearance();
void GetMinimumEdgeClearance();
