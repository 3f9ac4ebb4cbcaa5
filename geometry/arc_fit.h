#pragma once
// Arc fitting: runs of short edges that lie on a circle become one true arc, and short edges are
// merged into their neighbours. Used before offsetting (fewer, exact input edges) and by the polygon
// conversion and routing outlines.

#include <cstdint>

#include <unordered_map>
#include <vector>

#include "geometry/polygon_group.h"

// The vertices of an outline as given that fitting passes removed, by the vertex (packed x and y)
// where the edge that now runs over them starts. Each later pass holds to them too, so that the
// tolerance holds against the outline as given, not only against the one the pass before left.
using REMOVED_VERTICES = std::unordered_map<uint64_t, std::vector<lPOINT>>;

// One circle found for the vertices start .. end of a ring (start == end: a full circle), with the
// box of the vertices it covers.
struct ARC_CANDIDATE {
  int32_t cx = 0, cy = 0, r = 0;
  int32_t ccw = 0;
  int32_t start = 0, end = 0;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// One merging pass over the outline's edges: a straight edge next to an arc is absorbed into it
// when it lies on the arc's circle within deviation_t; two straight edges merge when both (or,
// without both_short, either) are at most length_t long. What a merge takes away (with the
// vertices in removed under the edges merged) stays within deviation_t of what replaces it; removed
// is kept up to date. Returns the number of merges.
int32_t merge_short_edges(lPOLY& polygon, uint32_t length_t, bool both_short, uint32_t deviation_t,
                          REMOVED_VERTICES* removed = nullptr);

// The arc search proper: runs of vertices within t of a circle become arcs. axis_y seeds the
// search at the lowest and highest vertex (else the leftmost and rightmost). Returns the number
// of vertices removed (0 and the outline untouched when fitting would not remove any). Every arc
// replaces at least min_edges edges and stays within t of every vertex under it, tips and the
// vertices in removed included; removed is kept up to date.
int32_t fit_arcs_to_runs(lPOLY& polygon, uint32_t t, bool axis_y, int32_t min_edges = 2,
                         REMOVED_VERTICES* removed = nullptr);

// lPOLY::fit_arcs and lPOLYGROUP::fit_arcs with arcs that replace at least min_edges edges (those
// take 2: a bend of two edges may become an arc).
int32_t fit_arcs_to_outline(lPOLY& polygon, uint32_t t, int32_t min_edges);
int32_t fit_arcs_to_group(lPOLYGROUP& group, uint32_t t, POLYGROUP_LIST& others, int32_t min_edges);
// The searches fit_arcs_to_group made for where the vertices its repair took away lie, counted from
// program start (it only counts up): a group the repair leaves as it was needs none.
uint64_t arc_fit_away_searches();
