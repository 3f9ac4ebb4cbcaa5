#include "geometry/containment.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "geometry/direct_offset.h"
#include "geometry/edge_pairs.h"
#include "geometry/intersection_tests.h"
#include "geometry/outline_distance.h"
#include "geometry/point_location.h"
#include "geometry/scan_crossings.h"

namespace {

int touch_pair(pkPOLY_PG* a, pkPOLY_PG* b) {
  return walk_edge_pairs(a->tree, b->tree,
                         [](const EDGE_BOX_NODE* x, const EDGE_BOX_NODE* y) {
                           const dSEG r = intersect_edges(x->edge(), y->edge());
                           if (!has_point(r)) return false;
                           last_intersection_point = result_point(r, 0);
                           return true;
                         })
             ? PAIR_STOP
             : PAIR_GO_ON;
}

int cross_pair(pkPOLY_PG* a, pkPOLY_PG* b) { return edge_trees_cross(a->tree, b->tree) ? PAIR_STOP : PAIR_GO_ON; }

bool within_box_tolerance(const lRECT& a, const lRECT& b, uint32_t t) {
  return points_within(t, a.xmin, a.ymin, {b.xmin, b.ymin}) && points_within(t, a.xmax, a.ymax, {b.xmax, b.ymax});
}

// Every edge's start and midpoint lie within t of the boundary that `distance` measures.
template <class DIST>
bool outline_within(const lPOLY& p, uint32_t t, DIST&& distance) {
  if (p.used <= 0) return false;
  int32_t i = 0;
  for (int32_t k = 0, n = p.edge_count(); k < n; ++k) {
    lSEG e;
    p.get_normalized_segment(e, i);
    const lPOINT v = p.vertex_point(i);
    lPOINT m;
    e.midpoint_abs(m);
    const uint32_t dv = distance(v), dm = distance(m);
    if (dv == NO_DISTANCE || dv > t || dm == NO_DISTANCE || dm > t) return false;
    i = p.next_index(i);
  }
  return true;
}

int list_count(const lPOLYGROUP* g) { return g ? list_length(g->polygons) : 0; }
}  // namespace

int contains(pkPOLY& group, pkPOLY& other) {
  const lRECT* ob = other.outer_box();
  const lRECT* gb = group.outer_box();
  if (!ob || !gb || !ob->is_inside(*gb)) return 0;
  group.prepare(true);
  if (group.is_empty() || other.is_empty()) return 0;
  const lPOINT v = other.group->polygons->vertex_point(0);
  if (!group.contains_point(v.x, v.y)) return 0;
  other.prepare(true);
  if (other.is_empty()) return 0;
  if (!group.pair_walk(other, touch_pair)) {
    if (!group.holes) return 1;
    const bool hole_inside = group.holes->query(
        group.holes->root,
        [&](HOLE_INDEX& t) {
          const lPOINT h = t.current->item.item.polygon->vertex_point(0);
          return other.contains_point(h.x, h.y);
        },
        other.outer->polygon->box);
    return hole_inside ? 0 : 1;
  }
  if (group.pair_walk(other, cross_pair)) return 0;
  if (same_shape(0, group, other)) return -1;
  POINT_TOLERANCE_SCOPE scope(false);
  const lPOLY& p = *other.outer->polygon;
  int32_t i = 0;
  do {
    const lPOINT s = p.vertex_point(i);
    if (!group.contains_point(s.x, s.y)) return 0;
    lSEG e;
    p.get_normalized_segment(e, i);
    dPOINT m;
    e.midpoint_d(m);
    if (!group.contains_point(m.x, m.y)) return 0;
    i = p.next_index(i);
  } while (i != 0);
  return 1;
}

bool same_shape(uint32_t tolerance, pkPOLY& a, pkPOLY& b) {
  const uint32_t t = std::max<uint32_t>(tolerance, 5);
  const lRECT* ba = a.outer_box();
  const lRECT* bb = b.outer_box();
  if (!ba || !bb || !within_box_tolerance(*ba, *bb, t)) return false;
  if (list_count(a.group) != list_count(b.group)) return false;
  a.prepare(true);
  b.prepare(true);
  if (a.is_empty() || b.is_empty()) return false;
  for (int pass = 0; pass < 2; ++pass) {
    const pkPOLY& from = pass ? b : a;
    const pkPOLY& to = pass ? a : b;
    for (const lPOLY* p = from.group->polygons; p; p = p->next)
      if (!outline_within(*p, t, [&](const lPOINT& q) { return distance_to_point(to, q.x, q.y); })) return false;
  }
  return true;
}

bool same_shape(uint32_t tolerance, const pkPOLY_PG& a, const pkPOLY_PG& b) {
  const uint32_t t = std::max<uint32_t>(tolerance, 5);
  if (!a.polygon || !b.polygon || !within_box_tolerance(a.polygon->box, b.polygon->box, t)) return false;
  return outline_within(*a.polygon, t, [&](const lPOINT& q) { return distance_to_point(b, q.x, q.y); }) &&
         outline_within(*b.polygon, t, [&](const lPOINT& q) { return distance_to_point(a, q.x, q.y); });
}

bool same_shape(uint32_t tolerance, const lPOLYGROUP& a, const lPOLYGROUP& b) {
  const uint32_t t = std::max<uint32_t>(tolerance, 5);
  if (!a.polygons || !b.polygons || !within_box_tolerance(a.polygons->box, b.polygons->box, t)) return false;
  if (list_count(&a) != list_count(&b)) return false;
  pkPOLY pa(a), pb(b);
  return same_shape(t, pa, pb);
}

bool outline_inside(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b) {
  if (!a || !b || !b->box.is_inside(a->box)) return false;
  const pkPOLY_PG in{const_cast<EDGE_BOX_NODE*>(a), a->is_leaf() ? a->polygon : nullptr};
  switch (contact_state(a, b)) {
    case 0: {
      lPOINT v;
      return b->any_vertex(v) && in.contains_point(v.x, v.y);
    }
    case 3: return false;
    default: {
      // Touching: every edge start of b lies in a or on its boundary.
      struct ARG {
        const pkPOLY_PG* in;
      } arg{&in};
      return b->all_edges(
          [](lPOLY* p, int32_t i, void* x) {
            const lPOINT v = p->vertex_point(i);
            return static_cast<ARG*>(x)->in->contains_point(v.x, v.y);
          },
          &arg);
    }
  }
}

void fit_circle(const lPOLY& poly, CIRCLE_FIT& out, uint32_t tolerance) {
  out = CIRCLE_FIT{};
  if (poly.used <= 0) return;
  lPOINT c;
  poly.box.center(c);
  const int64_t w64 = int64_t(poly.box.xmax) - poly.box.xmin, h64 = int64_t(poly.box.ymax) - poly.box.ymin;
  const int32_t d = static_cast<int32_t>((w64 + h64) / 2);
  const int32_t w = static_cast<int32_t>(2 * std::max<uint32_t>(tolerance, 3));
  lPOLY outer(c.x, c.y, d + w);
  EDGE_BOX_TREE outer_tree(&outer);
  lPOLY* inner = d > w ? new lPOLY(c.x, c.y, d - w) : nullptr;
  EDGE_BOX_TREE inner_tree(inner);
  lPOLY copy(poly);
  EDGE_BOX_TREE poly_tree(&copy);
  bool round = copy.box.is_inside(outer.box);
  if (round && inner) round = inner->box.is_inside(copy.box);
  if (round) round = outline_inside(outer_tree.root, poly_tree.root);
  if (round && inner) round = outline_inside(poly_tree.root, inner_tree.root);
  delete inner;
  if (!round) return;
  out = {c.x, c.y, d};
}

int polygon_location(const pkPOLY_PG& a, const pkPOLY_PG& b) {
  if (!a.polygon || !b.polygon || a.polygon->box.disjoint(b.polygon->box)) return LOC_APART;
  const lPOLY& p = *a.polygon;
  switch (contact_state(a.tree, b.tree)) {
    case 0: {
      int last = LOC_APART, previous = -1;
      int32_t i = 0;
      do {
        const lPOINT v = p.vertex_point(i);
        last = b.winding_at(v.x, v.y) != 0 ? LOC_INSIDE : LOC_APART;
        if (last == previous) return last;
        previous = last;
        i = p.next_index(i);
      } while (i != 0);
      return last;
    }
    case 3: return LOC_CROSSING;
    default: break;
  }
  int state = -1;
  int32_t i = 0;
  do {
    const lPOINT v = p.vertex_point(i);
    const int w = b.locate_point(v.x, v.y, NO_POINT);
    i = p.next_index(i);
    if (w == NO_POINT) continue;
    const int kind = w != 0 ? LOC_INSIDE_TOUCHING : LOC_OUTSIDE_TOUCHING;
    if (state < 0) state = kind;
    else if (kind != state) return LOC_CROSSING;
  } while (i != 0);
  if (state >= 0) return state;
  if (p.count != b.polygon->count) return LOC_INSIDE_TOUCHING;
  return p.box == b.polygon->box ? LOC_SAME : LOC_INSIDE_TOUCHING;
}

bool mostly_inside(const pkPOLY_PG& p, const pkPOLY_PG& q) {
  const lPOLY& poly = *p.polygon;
  enum { IN, OUT, ON };
  auto cls = [&](const lPOINT& v) {
    const int w = q.locate_point(v.x, v.y, NO_POINT);
    return w == NO_POINT ? ON : w != 0 ? IN : OUT;
  };
  double inside = 0, outside = 0;
  int32_t i = 0;
  for (int32_t k = 0, n = poly.edge_count(); k < n; ++k) {
    lSEG e;
    poly.get_normalized_segment(e, i);
    const lPOINT s = poly.vertex_point(i), t = poly.vertex_point(poly.next_index(i));
    const int cs = cls(s), ct = cls(t);
    if (cs == ON && ct == ON) outside += e.length();
    else if (cs == ct || ct == ON) (cs == IN ? inside : cs == OUT ? outside : outside) += e.length();
    i = poly.next_index(i);
  }
  return outside <= inside;
}

bool contains_polygon(const pkPOLY_PG& outline, const pkPOLY_PG& other, bool strict) {
  if (!outline.polygon || !other.polygon || outline.polygon == other.polygon) return false;
  if (!other.polygon->box.is_inside(outline.polygon->box)) return false;
  if (strict && other.polygon->box == outline.polygon->box) return false;
  switch (polygon_location(other, outline)) {
    case LOC_INSIDE: return true;
    case LOC_INSIDE_TOUCHING: return !strict;
    case LOC_CROSSING: return !strict && mostly_inside(other, outline);
    default: return false;
  }
}

namespace {
// Does an edge of the tree meet the segment anywhere but at its ends (an overlap from end to end
// excepted)?
bool segment_blocked(const EDGE_BOX_NODE* tree, const POINT_PAIR& s) {
  lRECT box;
  box.set_normalized(lRECT::from_pair(s));
  return edge_tree_walk_box(box, tree, [&](lPOLY* p, int32_t index) {
    const dSEG r = intersect_line_edge({p, index}, s);
    const lPOINT p1 = result_point(r, 0), p2 = result_point(r, 1);
    if (p1.is_none()) return false;
    auto is_end = [&](const lPOINT& q) { return q == s.p1() || q == s.p2(); };
    if (p2.is_none()) return !is_end(p1);
    const bool end_to_end = (p1 == s.p1() && p2 == s.p2()) || (p1 == s.p2() && p2 == s.p1());
    return !end_to_end;
  });
}
}  // namespace

bool contains_segment(const pkPOLY_PG& outline, const POINT_PAIR& s) {
  if (segment_blocked(outline.tree, s)) return false;
  return outline.contains_point(static_cast<int32_t>((int64_t(s.x1) + s.x2) / 2),
                                static_cast<int32_t>((int64_t(s.y1) + s.y2) / 2));
}

bool contains_segment(const pkPOLY& group, const POINT_PAIR& s) {
  if (!group.outer) return false;
  if (segment_blocked(group.outer->tree, s)) return false;
  if (group.holes) {
    lRECT box;
    box.set_normalized(lRECT::from_pair(s));
    if (group.holes->query(
            group.holes->root, [&](HOLE_INDEX& t) { return segment_blocked(t.current->item.item.tree, s); }, box))
      return false;
  }
  return group.contains_point(static_cast<int32_t>((int64_t(s.x1) + s.x2) / 2),
                              static_cast<int32_t>((int64_t(s.y1) + s.y2) / 2));
}

void interior_point(const pkPOLY& group, lPOINT& out) {
  out = {};
  if (group.is_empty() || !group.group->polygons) return;
  const lPOLY& p = *group.group->polygons;
  p.box.center(out);
  if (group.contains_point(out.x, out.y)) return;
  int32_t i = 0;
  do {
    lPOINT v;
    offset_vertex(p, v, i, -10);
    if (!v.is_none() && group.contains_point(v.x, v.y)) {
      out = v;
      return;
    }
    i = p.next_index(i);
  } while (i != 0);
  out = p.vertex_point(0);
}
