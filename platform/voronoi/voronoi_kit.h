#pragma once
// The Voronoi kit: offset curves, medial axis and largest inscribed circle of a set of straight
// segments and circular arcs, computed from the Voronoi diagram of the input (Boost.Polygon's
// builder for integer segments, whose predicates are exact).
//
// A run: reset(), add_segment()/add_arc() for every edge, compute_diagram(), then any of
// compute_offsets() + walk_offsets(), compute_medial_axis() + medial_axis(),
// maximum_inscribed_circle(), and finally release() (or reset() for the next run). A kit object
// holds one run; objects are independent of each other.
//
// Input contract (not checked): segments and arcs do not cross, overlap or touch each other except
// at shared end points; the callers feed well-formed outlines. Closed outlines are fed edge by edge
// in their travel order with the region on the LEFT of every edge: outer outlines counter-clockwise,
// holes clockwise (y axis up). Sides below are named from the input's travel direction.
//
// Coordinates are database units (64-bit integers, the 32-bit coordinate range in practice). The kit
// works internally in a frame shifted to the input's centre and scaled by a power of two to fill the
// builder's 32-bit grid, so inputs of any size keep sub-unit precision; results come back in database
// units.
//
// Arcs enter the diagram as chords. Every chord remembers its arc: offset pieces that come from the
// chords of one arc are merged back into one arc about the arc's own centre, ending on the exact
// offset circle, and the joints next to it are placed where the exact offsets meet (a corner that
// only the first chord's extra turn made, where the arc runs on tangentially, is dropped). By
// default the chords deviate at most VK_CHORD_TOLERANCE (1/8 unit) from their arc: this bounds what
// the approximation can still move (where an arc's offset is cut short by a far neighbour, the
// inscribed circle, the medial axis), so that with the rounding of the results to integers (up to
// 0.71) every offset element stays within one unit of its exact distance. A finer tolerance costs
// chords (about sqrt(radius / 8 tolerance) per radian of arc, and every chord is a site of the
// diagram). Arcs and the meetings of offsets are placed on the exact curves whatever the chords, so
// an offset by a distance far larger than the tolerance can take coarser chords (compute_diagram())
// and keep that unit: the chords then only decide which pieces meet.
//
// Degenerate diagrams: after every build the kit checks the diagram (every segment has its cell,
// Voronoi vertices are equidistant from the sites around them, segment cells lie within their
// segment's normal slab, no cell boundary crosses its own segment, no builder exception) and, while
// offsetting, that the cells join into closed curves. A diagram that fails is rebuilt from the input
// turned by another angle, and the results are turned back; when every angle fails the operation
// answers VK_RESULT::failed. Crossing input breaks the same checks, so it usually ends there too.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

struct VK_POINT {
  int64_t x = 0;
  int64_t y = 0;
  bool operator==(const VK_POINT&) const = default;
};

// Largest distance of a chord from its arc, in database units.
inline constexpr double VK_CHORD_TOLERANCE = 0.125;
// Largest distance of a straight medial-axis piece from the curved Voronoi edge it stands for.
inline constexpr double VK_AXIS_TOLERANCE = 0.25;

// Kinds of offset elements. An arc element runs from start to end about centre in the direction its
// kind names; a corner runs clockwise about the input vertex it rounds.
enum VK_ELEMENT_KIND : int {
  VK_LINE = 0,
  VK_ARC_CCW = 1,  // about an input arc's centre, counter-clockwise
  VK_ARC_CW = -1,  // about an input arc's centre, clockwise
  VK_CORNER = -2,  // about an input vertex (a round corner), clockwise
};

// One element of an offset curve, rounded to the nearest database unit (halves to even). centre is
// meaningful for arcs only (zero for lines).
struct VK_OFFSET_ELEMENT {
  int kind = VK_LINE;
  VK_POINT start;
  VK_POINT end;
  VK_POINT centre;
};

// One straight piece of the medial axis with the clearance (distance to the input) at both ends.
struct VK_AXIS_EDGE {
  double x1 = 0, y1 = 0, r1 = 0;
  double x2 = 0, y2 = 0, r2 = 0;
};

struct VK_CIRCLE {
  double x = 0;
  double y = 0;
  double radius = 0;
};

enum class VK_RESULT {
  ok,
  no_input,      // nothing was added, or every edge was a single point
  out_of_range,  // the input spans more than 2^40 units
  no_diagram,    // compute_diagram() has not succeeded since the last reset
  failed,        // the diagram stayed degenerate after every recovery attempt
};

// Which sides of the input the offsets are taken on (flags).
enum VK_SIDES : unsigned {
  VK_LEFT_SIDE = 1,   // the region side of a closed outline fed as above: shrinks the region
  VK_RIGHT_SIDE = 2,  // grows the region
  VK_BOTH_SIDES = 3,  // open polylines: the closed curve around them
};

using VK_CURVE_CALLBACK = std::function<void(bool begin)>;
using VK_ELEMENT_CALLBACK = std::function<void(const VK_OFFSET_ELEMENT&)>;

class VORONOI_KIT {
 public:
  VORONOI_KIT();
  ~VORONOI_KIT();
  VORONOI_KIT(const VORONOI_KIT&) = delete;
  VORONOI_KIT& operator=(const VORONOI_KIT&) = delete;

  // Forgets the input and every result.
  void reset();
  // Room for this many more edges: an outline fed edge by edge grows its input once.
  void reserve(size_t edges);
  // A straight edge from a to b; a single point is ignored.
  void add_segment(VK_POINT a, VK_POINT b);
  // A circular arc from start to end about centre, counter-clockwise for sense > 0, clockwise
  // otherwise; start == end is a full circle. When rounding left the two ends at slightly different
  // distances from the centre, the radius blends from one to the other along the arc. A zero radius
  // makes it the segment start-end.
  void add_arc(VK_POINT start, VK_POINT end, VK_POINT centre, int sense);

  // Builds the diagram of everything added since the last reset, with arcs chorded within
  // chord_tolerance (database units, at least VK_CHORD_TOLERANCE).
  VK_RESULT compute_diagram(double chord_tolerance = VK_CHORD_TOLERANCE);

  // The offset curves at distance `distance` (> 0) on the given sides. Every curve is closed and
  // runs with the input on its RIGHT: around a region's outer outline a grown curve runs clockwise,
  // and corners (VK_CORNER) always run clockwise about their vertex. A distance that leaves nothing
  // gives no curve. Closed outlines take one side; the curve around an open polyline has pieces on
  // both of its sides, so open polylines take VK_BOTH_SIDES.
  VK_RESULT compute_offsets(double distance, unsigned sides);
  // Calls curve(true) before each curve, element() once per element in curve order (each element
  // starts where the one before it ended, the last ends where the first started), curve(false) after.
  void walk_offsets(const VK_CURVE_CALLBACK& curve, const VK_ELEMENT_CALLBACK& element) const;
  int offset_curve_count() const;

  // The medial axis of the region on the LEFT of the input, as straight pieces. A point p of a
  // Voronoi edge, with f1 and f2 its nearest points on the edge's two sites, belongs to the axis
  // when the angle f1-p-f2 is at least angle_threshold (radians) and |f1 - f2| is at least
  // distance_threshold (database units). The angle keeps out the branches that the chord vertices
  // of an arc (and any other nearly straight vertex, turning by less than the angle) would grow:
  // along such a branch f1-p-f2 is the vertex's turn. The distance trims the branches that run into
  // convex corners back to where the corner is distance_threshold wide. Secondary edges (those that
  // end on the input) never belong to it, and of the edges between two chords of one arc only the
  // ends at the arc's centre do (an arc's own axis is its centre: a round pad's axis is a point
  // there, made of tiny pieces). Curved edges arrive as straight pieces within VK_AXIS_TOLERANCE.
  VK_RESULT compute_medial_axis(double angle_threshold, double distance_threshold);
  const std::vector<VK_AXIS_EDGE>& medial_axis() const;

  // The largest circle in the region on the LEFT of the input: the Voronoi vertex inside it that is
  // farthest from the input. failed when the region has no inner vertex (nothing encloses area).
  VK_RESULT maximum_inscribed_circle(VK_CIRCLE& out) const;

  // Frees the diagram and the results; the input is kept.
  void release();

  // How many builds the diagram in use needed (1 when the first one passed its checks); 0 when
  // there is none.
  int diagram_attempts() const;
  // The circle events (Voronoi vertices tried) of the last build, and how many of them needed
  // exact arithmetic: the cost of a build beyond its sites.
  uint64_t circle_events() const;
  uint64_t exact_circle_events() const;

  struct IMPL;  // the kit's state, opaque to callers

 private:
  std::unique_ptr<IMPL> impl_;
};

}  // namespace platform
