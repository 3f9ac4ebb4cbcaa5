#pragma once
// The planar edge graph of one outline: the points where a ring touches itself are junctions, the
// edges leaving them are directed edges, and simple rings are traced through the junctions by a
// fixed turn rule. Three tracers serve different callers: split_at_touching_points (the repair of
// well-formed groups, after split_edges_at_crossings made every crossing a vertex),
// split_at_duplicate_points (the engine's untangling) and separate_loops (the engine's contour
// tracing, which needs outer-like and hole-like loops apart). The smallness tests decide which
// traced rings are kept.

#include <cstdint>
#include <vector>

#include "geometry/polygon_group.h"

// A vertex point and the word index of its entry.
struct POINT_AND_POS {
  int32_t x = 0, y = 0;
  int32_t pos = 0;
  lPOINT point() const { return {x, y}; }
};

// The self-touching vertices of one outline: every vertex that differs from its successor and
// whose point occurs at two or more such vertices, sorted by point, then by the direction of the
// edge leaving it. Empty below 4 vertices.
struct DUPLICATE_VERTICES : std::vector<POINT_AND_POS> {
  const lPOLY* polygon = nullptr;
  explicit DUPLICATE_VERTICES(const lPOLY& p);
  // The position of the entry of the vertex at that word index, or -1.
  int32_t find_pos(int32_t word_index) const;
};

// Edge `index` travelled forward, or backward when reversed.
struct DIRECTED_EDGE {
  const lPOLY* polygon = nullptr;
  int32_t index = 0;
  bool reversed = false;

  lPOINT start() const;
  lPOINT end() const;
  // The direction of travel at the start and at the end, as pseudo-angles.
  uint32_t start_direction() const;
  uint32_t end_direction() const;
};

// Exactly two vertices enclosing next to nothing.
bool is_sliver(const lPOLY& p);
// Smaller than width w (unsigned) in every sense that matters for a ring of at most n vertices.
bool is_negligible(const lPOLY& p, uint32_t w, int32_t n);

// Bounds of split_edges_at_crossings: the boxes its pair walk visits and the points it inserts, each a
// base and so many per edge of the outline as it was before the first of the rounds of splitting.
// Beyond them the outline meets itself about everywhere (its pieces and work grow with the square of
// its size) and WORK_BOUND_EXCEPTION (a std::bad_alloc) is thrown, its text naming the bound.
constexpr uint64_t SPLIT_VISIT_BASE = 100000000, SPLIT_VISITS_PER_EDGE = 100;
constexpr uint64_t SPLIT_HIT_BASE = 1000000, SPLIT_HITS_PER_EDGE = 16;
// Bound of merge_coincident_edges under the non-zero rule, where a stretch run along k times in one
// direction stays k edges.
constexpr uint64_t MERGE_EDGE_BASE = 1000000, MERGE_EDGES_PER_EDGE = 8;

// The pairs of boxes (nodes of the edge tree) the splitting's pair walks visited, the count the
// bound above is kept by, summed since the count was last set to 0. The tree is walked against
// itself, so each pair of edges whose boxes meet is visited once.
extern uint64_t split_box_visits;

// Every point where an edge is crossed or touched by another edge of the same outline becomes a
// vertex of that edge; true when anything was inserted (the outline is rebuilt then). Throws
// WORK_BOUND_EXCEPTION beyond the bounds above, counted for edges_at_first edges (0: the outline's own).
bool split_edges_at_crossings(lPOLY& p, size_t edges_at_first = 0);
// The same over the rings of a group together: where two rings meet, the point becomes a vertex of
// both. The rings are not normalised after (it would take off again a point that lies a fraction of
// a unit off the line of its neighbours, where another ring now meets this one). Throws likewise.
bool split_group_edges_at_crossings(lPOLYGROUP& g);
// A copy of the group in which rings that touch where the relaxed rule does not let them (a vertex
// within the meeting distance of another edge, of its own ring or another, away from that edge's
// ends) touch at a vertex of both instead: the edge is split at that vertex. Two rings that then
// run along one straight edge in opposite directions are joined into one ring without it. Null
// when nothing is to be pinned, when a ring still meets another elsewhere (a crossing, a stretch
// run twice by one ring), or when at a pinned vertex one ring passes through another.
lPOLYGROUP* pinned_at_touches(const lPOLYGROUP& g);
// The same pins where they bring a ring onto its own edge run back (two parts of one ring joined by
// a stretch of no width): the copy so pinned, which touches itself at the stretch's ends, to be
// split into its loops; null when no such stretch was found or a ring meets another elsewhere.
lPOLYGROUP* pinned_with_returns(const lPOLYGROUP& g);
// An arc entry whose end lies in the very direction of its start from the centre, at another
// distance (a piece of an arc cut at a meeting rounded a unit off its circle), turns by nothing and
// reads as a whole circle elsewhere: it becomes the straight edge it is. True when one did.
bool straighten_flat_arcs(lPOLY& p);
// Where two or more edges run along one stretch of a line or circle (thousands of coincident
// circles, say, or an outline that runs back along itself), the outline is rebuilt with each
// stretch as often as it counts: modulo 2 for even-odd, with direction for the non-zero rule.
// Stretches that cancel out and held the outline together stay as a stretch run there and back.
// The region of the outline under that rule is unchanged; true when the outline was rebuilt (it may
// be left empty). Throws WORK_BOUND_EXCEPTION when the non-zero rule would keep more edges than the
// bound above.
bool merge_coincident_edges(lPOLY& p, bool nonzero);
// The edges split_at_touching_points measured and ordered round a vertex, summed since the count was
// last set to 0: only the edges leaving a junction (a vertex of one or two leaving edges needs no
// order).
extern uint64_t junction_edges_ordered;
// The simple rings of an outline that meets itself only at vertices: the faces of its edge graph,
// traced by the leftmost turn, that lie inside it by the even-odd rule, one group each, with the
// corners blunted at the touching points; a face that pinches gives its enclosed rings turned the
// other way. With nonzero, the boundary of the faces inside by the non-zero winding rule taken
// together (edges run along several times counted with their direction): outlines
// counter-clockwise, holes clockwise. Null when the outline touches itself nowhere.
lPOLYGROUP* split_at_touching_points(const lPOLY& p, bool nonzero = false);
// The simple rings of a self-touching outline, turning with its cached orientation (sharpest right
// for a clockwise one, else sharpest left); null when it has no self-touching vertex.
lPOLYGROUP* split_at_duplicate_points(const lPOLY& p);
// Splits a ring that touches itself into simple rings: counter-clockwise ones first (joined into one
// with join_outer), then the clockwise ones with their corners blunted at their junctions. False
// (out untouched) when the ring has no self-touching vertex.
bool separate_loops(const lPOLY& p, lPOLY** out, bool join_outer, bool clockwise_first);
