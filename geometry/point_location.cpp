#include "geometry/point_location.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geometry/predicates.h"
#include "utility/process_state.h"

double point_tolerance = DEFAULT_POINT_TOLERANCE;
bool location_on_outer = false;
int32_t location_touches = 0;
int32_t location_winding = 0;
int32_t row_start_vertex = -1;
int64_t location_holes_examined = 0;

namespace {
const bool tolerance_registered = register_process_state(
    "geometry: point tolerance", [] { return point_tolerance == DEFAULT_POINT_TOLERANCE; },
    [] { point_tolerance = DEFAULT_POINT_TOLERANCE; });
const bool state_registered = register_reset_state("geometry: point location state", [] {
  location_on_outer = false;
  location_touches = 0;
  location_winding = 0;
  row_start_vertex = -1;
  location_holes_examined = 0;
});

enum WALK { ON_BOUNDARY, TIE_RULE, TOUCHES, ROWS };

// One query: the point, the walk and the winding counter. An on-boundary hit ends the walk.
struct QUERY {
  double qx, qy;
  WALK walk;
  int32_t winding = 0;
  bool on = false;
};

int sgn(int64_t v) { return (v > 0) - (v < 0); }

bool out_of_reach(const QUERY& q, const lRECT& b, int32_t spread = 0) {
  const double t = point_tolerance + spread;
  return b.xmax + t < q.qx || q.qy < b.ymin - t || q.qy > b.ymax + t;
}

// The radial offset of the point from an arc (relative ends in the record): negative inside.
double radial_offset(const lSEG& arc, double qx, double qy) {
  return vector_length(qx - arc.cx, qy - arc.cy) - located_arc_radius(arc, qx, qy);
}

bool crosses_at(double y1, double y2, double y) { return (y1 < y) != (y2 < y); }

// The side test of a slanted line: the point lies left of it (the ray meets it).
bool left_of_line(const lSEG& s, double qx, double qy) {
  const double dx = static_cast<double>(s.x2) - s.x1, dy = static_cast<double>(s.y2) - s.y1;
  const double ylin = s.y1 + (qx - s.x1) * dy / dx;
  return (ylin < qy) != ((dx > 0) != (dy > 0));
}

// Whether the ray from a point at radial offset d meets the arc (the point within the arc's rows):
// left of an arc on the right of its centre the point lies inside the circle, left of one on the
// left outside it. The side is that of the arc's ends; an arc whose ends lie at distances from its
// centre that differ can have them one above the other, which its travel does not tell.
bool arc_rule(const lSEG& arc, double d) {
  const int32_t x = arc.x1 != 0 ? arc.x1 : arc.x2;
  if (x == 0) {
    const int64_t dx = static_cast<int64_t>(arc.x2) - arc.x1, dy = static_cast<int64_t>(arc.y2) - arc.y1;
    const int32_t s = arc.y1 != 0 ? arc.y1 : arc.y2;
    return !((dx > 0) ^ (s > 0) ^ (dy > 0) ^ (d > 0));
  }
  return (x > 0) != (d > 0);
}

double perpendicular_distance(const lSEG& s, double qx, double qy) {
  const double dx = static_cast<double>(s.x2) - s.x1, dy = static_cast<double>(s.y2) - s.y1;
  return std::fabs(dx * (qy - s.y1) - dy * (qx - s.x1)) / std::hypot(dx, dy);
}

bool line_rises(const lSEG& s) {
  const int64_t dx = static_cast<int64_t>(s.x2) - s.x1, dy = static_cast<int64_t>(s.y2) - s.y1;
  return dy > 0 || (dy == 0 && dx > 0);
}

// Point exactly at the vertex where an edge ends and its successor starts: does the pair add +1?
bool vertex_rule(const lPOLY& poly, int32_t index, const lSEG& in) {
  const int64_t dx = static_cast<int64_t>(in.x2) - in.x1, dy = static_cast<int64_t>(in.y2) - in.y1;
  const bool up1 = in.is_arc() ? dy > 0 : line_rises(in);
  const lPOINT in_dir = in.is_arc() ? (in.is_ccw() ? lPOINT{-in.y2, in.x2} : lPOINT{in.y2, -in.x2})
                                    : lPOINT{static_cast<int32_t>(dx), static_cast<int32_t>(dy)};
  lSEG out;
  poly.get_segment(out, poly.next_index(index));
  const int64_t dx2 = static_cast<int64_t>(out.x2) - out.x1, dy2 = static_cast<int64_t>(out.y2) - out.y1;
  const bool up2 = out.is_arc() ? out.y2 > out.y1 : line_rises(out);
  const lPOINT out_dir = out.is_arc() ? (out.is_ccw() ? lPOINT{-out.y1, out.x1} : lPOINT{out.y1, -out.x1})
                                      : lPOINT{static_cast<int32_t>(dx2), static_cast<int32_t>(dy2)};
  int turn = sign_of(cross(in_dir, out_dir));
  if (turn == 0) {
    if (out.is_arc()) {
      turn = sign_of(cross_wide(in_dir.x, in_dir.y, dx2, dy2));
    } else if (in.is_arc()) {
      turn = sign_of(cross_wide(dx, dy, dx2, dy2));
    } else {
      return dy > 0;
    }
  }
  return (up1 && up2) || (up1 != up2 && turn > 0);
}

void count(QUERY& q, int64_t dy) { q.winding += dy > 0 ? 1 : -1; }

// The edge's ends made absolute.
POINT_PAIR absolute_ends(const lSEG& s) {
  if (!s.is_arc()) return s.pair();
  return {s.x1 + s.cx, s.y1 + s.cy, s.x2 + s.cx, s.y2 + s.cy};
}

void on_boundary_leaf(QUERY& q, const lPOLY& poly, int32_t index, const lRECT& box, int32_t spread) {
  lSEG s;
  poly.get_segment(s, index);
  const double t = point_tolerance, xmin = box.xmin;
  const int64_t dx = static_cast<int64_t>(s.x2) - s.x1, dy = static_cast<int64_t>(s.y2) - s.y1;
  const bool touches = q.walk == TOUCHES;
  auto hit_on = [&]() {
    if (touches) {
      ++location_touches;
      return false;
    }
    q.on = true;
    return true;
  };
  // Wholly right of the point, the edge only counts; an arc read at radii between its ends' may
  // still pass the point within its spread left of them.
  if (q.qx < xmin - spread) {
    if (!s.is_arc() && dx == 0 && std::fabs(q.qx - xmin) < t && hit_on()) return;
    const POINT_PAIR a = absolute_ends(s);
    if (crosses_at(a.y1, a.y2, q.qy)) count(q, dy);
    return;
  }
  if (!s.is_arc()) {
    if (dx == 0) {
      if (std::fabs(q.qx - xmin) < t) hit_on();
      return;
    }
    if (perpendicular_distance(s, q.qx, q.qy) < t && hit_on()) return;
    if (left_of_line(s, q.qx, q.qy) && crosses_at(s.y1, s.y2, q.qy)) count(q, dy);
    return;
  }
  const double d = radial_offset(s, q.qx, q.qy);
  if (std::fabs(d) < t && hit_on()) return;
  if (arc_rule(s, d) && crosses_at(s.y1, s.y2, q.qy - s.cy)) count(q, dy);
}

void tie_rule_leaf(QUERY& q, const lPOLY& poly, int32_t index, const lRECT& box) {
  lSEG s;
  poly.get_segment(s, index);
  const double t = point_tolerance, xmin = box.xmin;
  const int64_t dx = static_cast<int64_t>(s.x2) - s.x1, dy = static_cast<int64_t>(s.y2) - s.y1;
  const POINT_PAIR a = absolute_ends(s);
  if (q.qx < xmin) {
    if (crosses_at(a.y1, a.y2, q.qy)) count(q, dy);
    return;
  }
  const bool at_start = q.qx == a.x1 && q.qy == a.y1, at_end = q.qx == a.x2 && q.qy == a.y2;
  if (!s.is_arc()) {
    const bool near = dx == 0 ? std::fabs(q.qx - xmin) < t : perpendicular_distance(s, q.qx, q.qy) < t;
    if (!near) {
      if (dx != 0 && left_of_line(s, q.qx, q.qy) && crosses_at(s.y1, s.y2, q.qy)) count(q, dy);
      return;
    }
    if (at_start) return;
    if (at_end) {
      if (vertex_rule(poly, index, s)) ++q.winding;
      return;
    }
    if (line_rises(s)) ++q.winding;
    return;
  }
  if (at_start) return;
  if (at_end) {
    if (vertex_rule(poly, index, s)) ++q.winding;
    return;
  }
  const double d = radial_offset(s, q.qx, q.qy);
  if (std::fabs(d) < t) {
    if (dy > 0) ++q.winding;
    return;
  }
  if (arc_rule(s, d) && crosses_at(s.y1, s.y2, q.qy - s.cy)) count(q, dy);
}

void row_leaf(QUERY& q, const lPOLY& poly, int32_t index, const lRECT& box) {
  lSEG s;
  poly.get_segment(s, index);
  const int64_t dy = static_cast<int64_t>(s.y2) - s.y1;
  if (dy == 0) return;
  const POINT_PAIR a = absolute_ends(s);
  // The box rule lets the walk reach edges a little above or below the point's row; counting them
  // would count the row twice next to every vertex where the outline goes on up or down.
  if (q.qy < std::min(a.y1, a.y2) || q.qy > std::max(a.y1, a.y2)) return;
  if (q.qy == a.y1) {
    const int32_t v = row_start_vertex;
    if (v < 0 || v >= poly.used || poly.points[v] == NO_POINT) return;
    if (poly.next_index(v) != index) return;
    if (v + 1 >= poly.used || poly.points[v + 1] != a.y1) return;
  } else if (q.qy == a.y2) {
    if (sgn(dy) != first_vertical_direction(poly, poly.next_index(index))) return;
  }
  if (q.qx < box.xmin) {
    count(q, dy);
    return;
  }
  if (s.is_arc()) {
    const double d = radial_offset(s, q.qx, q.qy);
    if (std::fabs(d) < point_tolerance || arc_rule(s, d)) count(q, dy);
    return;
  }
  const double w = s.x1 + (q.qy - s.y1) * (static_cast<double>(s.x2) - s.x1) / static_cast<double>(dy) - q.qx;
  if (std::fabs(w) < point_tolerance || w > 0) count(q, dy);
}

// A run of edges wholly right of the point (beyond the tolerance) comes near it nowhere, and every
// edge of it adds what its ends' rows say, (end above) - (start above): the sum is the run's own
// ends. The walks that count by the ends' rows alone take it at once, so that a point in a long
// thin part whose boundary zig-zags along the ray walks the runs that reach across its x, not every
// edge of its row. The row walk matches its start vertex edge by edge and walks them.
bool takes_run(QUERY& q, const EDGE_BOX_NODE& n) {
  if (!n.run || q.walk == ROWS || !(q.qx < n.box.xmin - point_tolerance)) return false;
  q.winding += (n.run_y2 >= q.qy) - (n.run_y1 >= q.qy);
  return true;
}

// Walks one edge tree; false when an on-boundary hit ended the query.
bool walk_tree(QUERY& q, const EDGE_BOX_NODE* n) {
  // The walks that tell what lies on the boundary reach a leaf's arc within its spread; the others
  // count by the rows of its ends, as ever.
  const bool on_walk = q.walk == ON_BOUNDARY || q.walk == TOUCHES;
  if (!n || out_of_reach(q, n->box, on_walk ? n->spread : 0) || takes_run(q, *n)) return true;
  if (!n->is_leaf()) return walk_tree(q, n->left) && walk_tree(q, n->right);
  switch (q.walk) {
    case ON_BOUNDARY:
    case TOUCHES: on_boundary_leaf(q, *n->polygon, n->index, n->box, n->spread); break;
    case TIE_RULE: tie_rule_leaf(q, *n->polygon, n->index, n->box); break;
    case ROWS: row_leaf(q, *n->polygon, n->index, n->box); break;
  }
  return !q.on;
}

// A hole whose box lies wholly right of the point (beyond the tolerance) meets the ray as a closed
// outline does, going up as often as down, and no edge of it comes near the point: it adds nothing
// to the winding and has no touch to count. The walks that count by the ends' rows alone skip such
// holes, and a point query over a piece with a hole in every ring of a row walks the few holes
// around the point instead of the whole row. The row walk matches its start vertex by index in
// every outline it visits and walks them all.
bool skips_hole(const QUERY& q, const lRECT& b) { return q.walk != ROWS && q.qx < b.xmin - point_tolerance; }

// One hole entry; false when an on-boundary hit ended the query.
bool walk_hole(QUERY& q, const HOLE_ENTRY& e) {
  ++location_holes_examined;
  const EDGE_BOX_NODE* t = e.item.item.tree;
  return !t || skips_hole(q, t->box) || walk_tree(q, t);
}

// A grid of holes puts every hole that crosses a cell's centre line in that cell's list, some
// square root of their number in the lists of the biggest cells: a long list is walked through its
// side index, over the holes whose boxes reach the point's ray.
bool walk_hole_list(QUERY& q, const ENTRY_LIST<pkPOLY_PG>& list) {
  const auto* side = list.side_index(hole_index::side_key);
  if (!side) {
    for (const HOLE_ENTRY* e = list.head; e; e = e->next)
      if (!walk_hole(q, *e)) return false;
    return true;
  }
  // The reach and skip tests with a unit more room, so that rounding never drops a hole they keep.
  const double m = point_tolerance + 1;
  const bool rows = q.walk == ROWS;
  auto meets = [&](const lRECT& b) {
    return b.xmax + m >= q.qx && q.qy >= b.ymin - m && q.qy <= b.ymax + m && (rows || q.qx >= b.xmin - m);
  };
  return !side->visit(meets, [&](const auto& item) { return !walk_hole(q, *item.entry); });
}

// The root's cell is the outer outline's box, which a stray hole may overhang: only the entries of
// nodes below it lie inside their cells.
bool walk_holes(QUERY& q, const QUAD_NODE<pkPOLY_PG>* node, bool root) {
  if (!node || out_of_reach(q, node->cell) || (!root && skips_hole(q, node->cell))) return true;
  if (node->entries && !walk_hole_list(q, *node->entries)) return false;
  if (node->children)
    for (int k = 3; k >= 0; --k)
      if (!walk_holes(q, node->children[k], false)) return false;
  return true;
}

// The whole query over a group; the winding number, or on_value when the point lies on it.
int group_query(const pkPOLY& g, double x, double y, WALK walk, int on_value) {
  QUERY q{x, y, walk};
  if (walk == TOUCHES) location_touches = 0;
  if (g.outer) {
    location_on_outer = true;
    if (walk_tree(q, g.outer->tree) && g.holes) {
      location_on_outer = false;
      walk_holes(q, g.holes->root, true);
    }
  }
  location_winding = q.on ? on_value : q.winding;
  return location_winding;
}

int item_query(const pkPOLY_PG& item, double x, double y, WALK walk, int on_value) {
  QUERY q{x, y, walk};
  walk_tree(q, item.tree);
  location_winding = q.on ? on_value : q.winding;
  return location_winding;
}
}  // namespace

double located_arc_radius(const lSEG& arc, double qx, double qy) {
  const double rs = vector_length(arc.x1, arc.y1), re = vector_length(arc.x2, arc.y2);
  if (round_i32(rs) == round_i32(re)) return arc.r;
  const lPOINT p(qx - arc.cx, qy - arc.cy);
  const int hit = end_square_hit(arc, p.x, p.y, 60);
  return hit == 1 ? rs : hit == 2 ? re : (rs + re) / 2;
}

int end_square_hit(const lSEG& arc, int64_t x, int64_t y, int32_t w) {
  auto in = [&](int64_t ex, int64_t ey) { return std::llabs(x - ex) <= w && std::llabs(y - ey) <= w; };
  return (in(arc.x1, arc.y1) ? 1 : 0) + (in(arc.x2, arc.y2) ? 2 : 0);
}

int first_vertical_direction(const lPOLY& poly, int32_t index) {
  if (poly.used <= 0 || index < 0 || index >= poly.used) return 1;
  int32_t i = index;
  do {
    POINT_PAIR e;
    poly.edge_ends(e, i);
    if (e.y1 != e.y2) return e.y2 > e.y1 ? 1 : -1;
    i = poly.next_index(i);
  } while (i != index);
  return 1;  // every edge horizontal: a degenerate outline
}

// ---- Prepared outlines ---------------------------------------------------------------------------

bool pkPOLY_PG::contains_point(double x, double y) const {
  if (!tree || !tree->box.contains(dPOINT{x, y})) return false;
  return locate_point(x, y, 1) != 0;
}
bool pkPOLY_PG::contains_point(int32_t x, int32_t y) const {
  return contains_point(static_cast<double>(x), static_cast<double>(y));
}
int pkPOLY_PG::locate_point(double x, double y, int on_value) const {
  return item_query(*this, x, y, ON_BOUNDARY, on_value);
}
int pkPOLY_PG::winding_at(int32_t x, int32_t y) const { return item_query(*this, x, y, TIE_RULE, 0); }

// ---- Prepared groups -----------------------------------------------------------------------------

bool pkPOLY::contains_point(double x, double y) const {
  const lRECT* box = outer_box();
  if (!box || !box->contains(dPOINT{x, y})) return false;
  return locate_point(x, y, 1) != 0;
}
bool pkPOLY::contains_point(int32_t x, int32_t y) const {
  return contains_point(static_cast<double>(x), static_cast<double>(y));
}
int pkPOLY::locate_point(double x, double y, int on_value) const {
  return group_query(*this, x, y, ON_BOUNDARY, on_value);
}
int pkPOLY::winding_at(double x, double y) const { return group_query(*this, x, y, TIE_RULE, 0); }
int pkPOLY::winding_and_touches_at(double x, double y) const { return group_query(*this, x, y, TOUCHES, 0); }
int pkPOLY::row_winding_at(double x, double y) const { return group_query(*this, x, y, ROWS, 0); }
