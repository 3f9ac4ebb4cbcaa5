#pragma once
// Inside the medial-axis engine: the job state of one call, the Voronoi flow that produces the raw
// axis pieces, and the strand processing that joins them, prunes short spurs and finds the free
// ends. Not exported from the library; the engine's own tests use it directly.

#include <cstdint>

#include "geometry/picker_tree.h"
#include "geometry/polygon_group.h"
#include "medial_axis/medial_axis.h"

// ---- Strand records -----------------------------------------------------------------------------

// One medial-axis piece in the edge index. links_a / links_b: first whether another piece touches
// that end (gap closing), later how many continuations strand building met there.
struct STRAND_EDGE {
  lPOINT a, b;  // a is the smaller point (x, then y)
  int32_t links_a = 0;
  int32_t links_b = 0;
  uint8_t used = 0;

  lRECT box() const { return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}; }
  bool same_ends(const STRAND_EDGE& o) const { return a == o.a && b == o.b; }
};

struct STRAND_EDGE_INDEX : QUAD_TREE<STRAND_EDGE> {
  // The first entry of the every-entry walk (null when the index is empty).
  STRAND_EDGE* first_entry();
  bool is_empty() { return first_entry() == nullptr; }
};

// One strand: an open polyline (POLY_OPEN) or a closed ring, owned, with its box.
struct STRAND {
  lPOLY* polyline = nullptr;
  lRECT box{};
};

struct STRAND_LIST : CListE<STRAND> {
  lRECT box = lRECT::empty();
  ~STRAND_LIST();  // frees the polylines too
};

// ---- Job state ----------------------------------------------------------------------------------

// One call at a time; each export starts with reset_job. The lists an export returns leave the job
// state when it returns (the caller owns them).
extern AXIS_EDGE_LIST* axis_edges;
extern AXIS_POINT_LIST* end_points;
extern STRAND_EDGE_INDEX* edge_index;
extern STRAND_LIST* strands;

// Forgets the job objects (without freeing: returned lists belong to their callers) and the kit data.
void reset_job();
// Frees every job object that exists and the kit data.
void release_job();

// ---- Voronoi flow ---------------------------------------------------------------------------------

// The record handed to the kit for approximating arcs by straight pieces.
struct ARC_APPROXIMATION {
  double absolute_tolerance = 0;  // database units
  double relative_tolerance = 0;  // fraction of the arc's radius
  bool use_default = false;
};

ARC_APPROXIMATION arc_approximation_for(const lPOLYGROUP& group);
// Feeds a copy of the group (outer outline counter-clockwise, holes clockwise, so that the inside is
// on the kit's left) and builds the diagram.
void feed_group(const lPOLYGROUP& group);
// The marked medial axis with the distance threshold into a new axis_edges list: coordinates
// rounded, made even, smaller end first, newest piece at the head.
void collect_axis_edges(const lPOLYGROUP& group, double distance);
// Frees the kit's diagram and input.
void free_kit_data();

// ---- Strands --------------------------------------------------------------------------------------

// axis_edges -> edge_index (duplicates dropped, gaps closed) and a new end_points list holding the
// isolated pad points; empties axis_edges.
void build_edge_index();
// edge_index -> strands (edge_index freed), then prune_strands.
void build_strands(double d, bool collect_ends);
// Joins the open strands at points where exactly two meet and removes short spurs; with
// collect_ends, fills end_points with the free ends and frees strands.
void prune_strands(double d, bool collect_ends);
