#pragma once
// Polygon clean-up: repeated points, points on straight runs, hair-thin spikes, tiny outlines and
// the artefacts where arcs meet (arc_cleanup.h) are removed in place, one outline at a time; the
// orientation test by the sign of the area; corner blunting at given points; and the small vector
// and arc-entry helpers the corner rules share with other code.
//
// lPOLY::clean, lPOLY::clean_pass, lPOLY::compute_orientation, lPOLY::orientation_at,
// lPOLYGROUP::clean and POLYGROUP_LIST::clean are declared with their types and defined here.

#include <cstdint>
#include <vector>

#include "geometry/point.h"
#include "geometry/polygon.h"
#include "geometry/polygon_group.h"

// cos(19 degrees): a corner sharper than this is a spike.
extern const double spike_cos_limit;

// The one or two points a corner rule hands back to the pass: a takes the candidate's place,
// b is inserted before it.
struct CLEAN_SCRATCH {
  lPOINT a, b;
};
extern CLEAN_SCRATCH clean_scratch;

// One vertex entry of the ring while a pass works on it: the vertex and, for an arc entry, the
// arc of the edge leaving it.
struct CLEAN_ENTRY {
  int32_t x = 0, y = 0;
  bool arc = false;
  int32_t cx = 0, cy = 0, r = 0, arc_flags = 0;  // arc_flags: bit 0 set, bit 1 counter-clockwise

  lPOINT point() const { return {x, y}; }
  lPOINT centre() const { return {cx, cy}; }
  bool ccw() const { return arc_flags & SEG_CCW; }
  // The 5-word head {marker, cx, cy, r, flags} as stored in the packed array.
  void head(int32_t out[ARC_HEAD_WORDS]) const;
};

// What a corner rule decides for the candidate vertex P1 (the pass of lPOLY::clean_pass applies it).
enum CLEAN_OUTCOME {
  CLEAN_KEEP,
  CLEAN_REMOVE,             // P1 dropped; a straight incoming edge stays straight
  CLEAN_REMOVE_EXTEND,      // P1 dropped, the incoming arc now runs on to P2
  CLEAN_REMOVE_STRAIGHTEN,  // P1 dropped, the incoming arc becomes a straight edge
  CLEAN_MOVE,               // P1 was moved in place
  CLEAN_TAKE_OVER,          // P1 moves onto P0, P0 is dropped, P1 is examined again
  CLEAN_SPLIT,              // clean_scratch.b inserted after P0, P1 moved to clean_scratch.a
  CLEAN_STRAIGHTEN_OUT,     // the arc leaving P1 becomes straight (P1 possibly moved)
  CLEAN_STRAIGHTEN_IN,      // the arc entering P1 becomes straight (P1 possibly moved), examined again
};

// The corner at P1 between the last kept vertex P0 and the next vertex P2. The rules may move P1
// and change the centre and radius of the arcs of P0 (A) and P1 (B) in place.
struct CLEAN_CORNER {
  CLEAN_ENTRY* p0 = nullptr;
  CLEAN_ENTRY* p1 = nullptr;
  const CLEAN_ENTRY* p2 = nullptr;
};

bool is_protected_point(const lPOINT& p);

// The straight corner rule and the spike cut (a = P2 - P1, b = P0 - P1).
CLEAN_OUTCOME clean_line_corner(CLEAN_CORNER& c);
CLEAN_OUTCOME cut_spike(CLEAN_CORNER& c, double limit, double width);

// Exact signs of the dot and cross products of two integer vectors (-1, 0, 1).
int vector_dot_sign(int64_t x1, int64_t y1, int64_t x2, int64_t y2);
int vector_cross_sign(int64_t x1, int64_t y1, int64_t x2, int64_t y2);
// cross(a, b) > 0 and cross(a, c) >= 0, or cross(a, b) <= 0 and cross(a, c) < 0.
bool same_side_of(const lPOINT& a, const lPOINT& b, const lPOINT& c);
double arc_entry_distance(const CLEAN_ENTRY& arc, int32_t x, int32_t y);
int32_t arc_entry_distance_rounded(const CLEAN_ENTRY& arc, int32_t x, int32_t y);
// The point of the entry's circle nearest to (x, y), scaled with the at-least rounding.
lPOINT arc_entry_project(const CLEAN_ENTRY& arc, int32_t x, int32_t y);
// The same about a given centre and radius, with plain rounding.
lPOINT project_to_circle(double x, double y, double cx, double cy, double radius);
// (0, l), (l, 0), (0, -l), (-l, 0) for quadrants 0 to 3.
lPOINT quadrant_axis(int q, int32_t l);
// A vector with both components non-zero becomes the axis direction its quadrant runs to in the
// arc's travel direction; false (vector unchanged) when a component is zero.
bool snap_to_axis(const CLEAN_ENTRY& arc, lPOINT& v);
// Copies the entry at the from index (7 words for an arc entry, else 2) to the to index.
void copy_entry(lPOLY& poly, int32_t to, int32_t from);
// -1 below -324, 1 at 325 or more, else 0.
int sign_beyond_325(int64_t v);

// Word indices of vertex entries of one polygon. The full list holds every vertex index in ring
// order followed by the used length as an end mark.
struct VERTEX_INDEX_LIST {
  std::vector<uint32_t> indices;
  int32_t capacity = 0;
  const lPOLY* polygon = nullptr;

  static VERTEX_INDEX_LIST full(const lPOLY& poly);
  VERTEX_INDEX_LIST() = default;
  VERTEX_INDEX_LIST(const lPOLY& poly, int32_t n) : capacity(n), polygon(&poly) { indices.reserve(n); }
  int32_t count() const { return static_cast<int32_t>(indices.size()); }
  // An index below the last one appended first closes the run with the used length; then index 0
  // is not appended and any other index is preceded by a 0.
  void append(uint32_t index);
};

// Cuts the corners of the polygon at the given sorted points (sorted as protected_points are)
// which turn with the polygon's orientation, where they are 5 units wide; a corner at an arc is cut
// between a point on each edge, a smooth point of an arc is left. True when any corner changed.
bool blunt_corners(const lPOINT_ARRAY& points, lPOLY& poly);

// Exposed for the arc rules: the tangent direction of the entry's arc at the point.
lPOINT arc_tangent_at(const CLEAN_ENTRY& arc, const lPOINT& p);
