/*
 * Finds the narrowest place of copper over a list of polygon groups, and supplies the tests that
 * judge whether a gap between two edges is a real one. A gap is a POINT_PAIR whose first end lies
 * on edge e and whose second end lies on edge f. The tests keep no state and can be called in any
 * order. They take copper to lie on the left of an edge's travel direction, and treat a point
 * within one unit of a vertex as being on it. The width search reads its segment from the shared
 * distance_best_pair.
 */
#include "geometry/narrow_place.h"

#include <cmath>

#include "geometry/narrowest_width.h"
#include "geometry/outline_distance.h"
#include "geometry/predicates.h"

namespace {
constexpr double FULL_TURN = 2 * M_PI;
constexpr double DEGREE = M_PI / 180;

// The angle taken into [0, 2 pi).
double wrapped(double a) {
  // fmod keeps the sign of its argument, so -pi/2 stays negative here and becomes 3 pi/2 below.
  a = std::fmod(a, FULL_TURN);
  return a < 0 ? a + FULL_TURN : a;
}

double distance(const lPOINT& a, const lPOINT& b) {
  return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

bool arc_faces(const int32_t* entry, const lPOINT& a, const lPOINT& b, const lPOINT& point, double extra) {
  const double cx = entry[1], cy = entry[2], r = entry[3];
  if (r <= 0) return false;
  if (a == b) return true;  // a full circle
  auto angle = [&](const lPOINT& p) { return std::atan2(p.y - cy, p.x - cx); };
  const bool ccw = entry[4] & 2;
  // Both angles are measured from a in the arc's own direction, so one comparison serves either
  // direction and arcs that cross the atan2 jump at pi.
  const double sweep = wrapped(ccw ? angle(b) - angle(a) : angle(a) - angle(b));
  const double along = wrapped(ccw ? angle(point) - angle(a) : angle(a) - angle(point));
  const double slack = extra / r;
  // A point just before a wraps to nearly a full turn, hence the second test. With r = 100 and
  // extra = 1 the slack is 0.01 radian at either end.
  return along <= sweep + slack || along >= FULL_TURN - slack;
}

// The travel direction of the edges arriving at and leaving the vertex.
void directions_at_vertex(const lPOLY& poly, int32_t vertex, lPOINT& arriving, lPOINT& leaving) {
  const lPOINT v = poly.vertex_point(vertex);
  poly.edge_direction_at(arriving, poly.prev_index(vertex), v.x, v.y);
  poly.edge_direction_at(leaving, vertex, v.x, v.y);
}

// The direction leaves the point on the edge towards the side away from the copper.
bool leaves_outside(const POLY_EDGE_REF& edge, const lPOINT& from, const lPOINT& to) {
  const lPOINT v{to.x - from.x, to.y - from.y};
  // Coinciding ends give no direction to judge, so they never count as leaving.
  if (v.x == 0 && v.y == 0) return false;
  const int32_t vertex = vertex_at_point(edge, from);
  if (vertex < 0) {
    lPOINT d;
    edge.polygon->edge_direction_at(d, edge.index, from.x, from.y);
    return cross(d, v) < 0;
  }
  lPOINT in, out;
  directions_at_vertex(*edge.polygon, vertex, in, out);
  const bool left_of_out = cross(out, v) >= 0, left_of_in = cross(in, v) >= 0;
  const i128 turn = cross(in, out);
  // At a left turn the copper is the wedge left of both edges; at a right turn or a reversal,
  // being left of one is enough. Arriving (1,0) and leaving (0,1), the direction (-1,1) is left of
  // both and so inside, while (1,1) is right of the leaving edge and so outside.
  const bool inside = (turn > 0 || (turn == 0 && dot_wide(in.x, in.y, out.x, out.y) > 0)) ? left_of_out && left_of_in
                                                                                          : left_of_out || left_of_in;
  return !inside;
}
}  // namespace

bool point_faces_edge(const POLY_EDGE_REF& edge, const lPOINT& point, double extra) {
  const lPOINT a = edge.vertex(), b = edge.next_vertex();
  if (edge.polygon->is_arc_entry(edge.index)) return arc_faces(edge.polygon->points + edge.index, a, b, point, extra);
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  const double length = std::hypot(dx, dy);
  if (length == 0) return false;
  // Position of the point's projection along the edge, in length units from a; its distance from
  // the edge plays no part.
  const double along = ((static_cast<double>(point.x) - a.x) * dx + (static_cast<double>(point.y) - a.y) * dy) / length;
  return along >= -extra && along <= length + extra;
}

bool facing(const POINT_PAIR& gap, const POLY_EDGE_REF& e, const POLY_EDGE_REF& f) {
  // Each edge is tested against the gap's far end, and one edge facing it is enough.
  return point_faces_edge(e, {gap.x2, gap.y2}, 1) || point_faces_edge(f, {gap.x1, gap.y1}, 1);
}

bool gap_inside(const pkPOLY& group, const POINT_PAIR& gap) {
  return group.contains_point((static_cast<double>(gap.x1) + gap.x2) / 2, (static_cast<double>(gap.y1) + gap.y2) / 2);
}

bool short_boundary(const lPOLY& poly, const lPOINT& p, int32_t edge_p, const lPOINT& q, int32_t edge_q,
                    double tolerance) {
  if (edge_p == edge_q) return distance(p, q) < tolerance;
  // Forward from p to q over whole edges between them, stopping once the tolerance is reached.
  auto forward = [&](const lPOINT& from, int32_t from_edge, const lPOINT& to, int32_t to_edge) {
    // The end pieces are measured as straight chords, the edges between at their full length. With
    // a tolerance of 10, pieces of 3, 4 and 2 sum to 9 and count as short; a sum of exactly 10
    // does not.
    double sum = distance(from, poly.vertex_point(poly.next_index(from_edge)));
    for (int32_t i = poly.next_index(from_edge); i != to_edge && sum < tolerance; i = poly.next_index(i))
      sum += poly.edge_length(i);
    return sum + distance(poly.vertex_point(to_edge), to);
  };
  return forward(p, edge_p, q, edge_q) < tolerance || forward(q, edge_q, p, edge_p) < tolerance;
}

int32_t vertex_at_point(const POLY_EDGE_REF& edge, const lPOINT& point) {
  auto near = [&](const lPOINT& v) { return std::abs(v.x - point.x) <= 1 && std::abs(v.y - point.y) <= 1; };
  // On an edge so short that both ends are near, the start vertex wins.
  if (near(edge.vertex())) return edge.index;
  const int32_t next = edge.polygon->next_index(edge.index);
  return near(edge.polygon->vertex_point(next)) ? next : -1;
}

bool corner_artifact(const POINT_PAIR& gap, const POLY_EDGE_REF& e, const POLY_EDGE_REF& f) {
  const lPOINT p{gap.x1, gap.y1}, q{gap.x2, gap.y2};
  return leaves_outside(e, p, q) || leaves_outside(f, q, p);
}

bool near_straight_corner(const POLY_EDGE_REF& edge, const lPOINT& point) {
  const int32_t vertex = vertex_at_point(edge, point);
  if (vertex < 0) return false;
  lPOINT in, out;
  directions_at_vertex(*edge.polygon, vertex, in, out);
  const double turn = std::atan2(static_cast<double>(in.x) * out.y - static_cast<double>(in.y) * out.x,
                                 static_cast<double>(in.x) * out.x + static_cast<double>(in.y) * out.y);
  // The sign is flipped for orientation 1, so a left turn of 0.5 degrees passes in the other
  // orientation and a right turn of 0.5 degrees passes in this one. The lower bound rejects
  // corners that are straight up to rounding.
  const double with_orientation = edge.polygon->get_orientation() == 1 ? -turn : turn;
  return with_orientation > 0.01 * DEGREE && with_orientation <= 1 * DEGREE;
}

uint32_t min_width(const lPOLYGROUP& group, POINT_PAIR& segment) {
  const uint32_t width = narrowest_width(group, true);
  // distance_best_pair is shared, so it is copied right after the search; without a width both x
  // fields hold NO_POINT.
  segment = width == NO_WIDTH ? POINT_PAIR{NO_POINT, 0, NO_POINT, 0} : distance_best_pair;
  return width;
}

bool narrowest_place(const POLYGROUP_LIST& list, POINT_PAIR& segment) {
  segment = {0, 0, 0, 0};
  uint32_t best = NO_WIDTH;
  for (const lPOLYGROUP* g = list.first; g; g = g->next) {
    POINT_PAIR s;
    const uint32_t w = min_width(*g, s);
    // Strictly less keeps the first of equally narrow groups, and a width without a segment is
    // passed over. If no group qualifies, segment stays all zero and the result is false.
    if (w < best && s.x1 != NO_POINT) best = w, segment = s;
  }
  return best != NO_WIDTH;
}
