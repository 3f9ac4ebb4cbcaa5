#include "geometry/narrowest_width.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geometry/containment.h"
#include "geometry/distance.h"
#include "geometry/predicates.h"
#include "utility/process_state.h"

bool width_from_inscribed_circle = false;

namespace {
const bool registered =
    register_reset_state("geometry: width search state", [] { width_from_inscribed_circle = false; });

int64_t larger_component(const lPOINT& v) { return std::max(std::llabs(int64_t(v.x)), std::llabs(int64_t(v.y))); }

lPOINT edge_vector(const lPOLY& p, int32_t index) {
  POINT_PAIR e;
  p.edge_ends(e, index);
  return {e.x2 - e.x1, e.y2 - e.y1};
}

double angle_deg(const lPOINT& u, const lPOINT& v) {
  lSEG s;
  s.set_pair({u.x, u.y, v.x, v.y});
  return s.included_angle() / (M_PI / 180);
}

// The concave-vertex search over one outline.
struct WIDTH_SEARCH {
  const lPOLY* poly;
  pkPOLY_PG item;
  lPOINT c;
  int32_t leaving, arriving, before, after;
  uint32_t width;
  POINT_PAIR chord{NO_POINT, 0, NO_POINT, 0};

  void visit(const EDGE_BOX_NODE* n) {
    if (!n || width == 0) return;
    if (static_cast<uint32_t>(std::max(0, n->box.distance_to_point(c.x, c.y))) >= width) return;
    if (!n->is_leaf()) {
      visit(n->left);
      visit(n->right);
      return;
    }
    const int32_t i = n->index;
    if (i == leaving || i == arriving || i == before || i == after) return;
    lSEG e;
    poly->get_normalized_segment(e, i);
    lPOINT f;
    e.closest_point_any(f, c.x, c.y);
    const uint32_t d = static_cast<uint32_t>(c.distance_to(f.x, f.y));
    if (d >= width) return;
    if (!contains_segment(item, {c.x, c.y, f.x, f.y})) return;
    if (outline_detour_shorter(*poly, c.x, c.y, leaving, f.x, f.y, i, 4.0 * d)) return;
    width = d;
    chord = {c.x, c.y, f.x, f.y};
  }
};

bool is_concave_corner(const lPOLY& p, int32_t arriving, int32_t leaving, bool clockwise) {
  lPOINT din, dout;
  corner_directions(p, din, dout, arriving, leaving);
  double a = angle_deg(din, dout);
  if (a < 0.5) a = angle_deg(edge_vector(p, arriving), edge_vector(p, leaving));
  const bool left = cross(din, dout) > 0;
  return left == clockwise && a > 1.0;
}

void publish(uint32_t width, const POINT_PAIR& chord) {
  distance_best = width;
  distance_best_pair = chord;
}

// Gaps between the outline items of a quadtree, each unordered pair once.
struct GAP_SEARCH {
  uint32_t gap = NO_WIDTH;
  POINT_PAIR pair{NO_POINT, 0, NO_POINT, 0};

  void measure(const pkPOLY_PG& a, const pkPOLY_PG& b) {
    if (gap == 0 || static_cast<uint32_t>(std::max(0, a.box().distance_to_rect(b.box()))) >= gap) return;
    const uint32_t d = distance_to(a, b);
    if (d < gap) gap = d, pair = distance_best_pair;
  }
  void list_pairs(const ENTRY_LIST<pkPOLY_PG>* l) {
    if (!l) return;
    for (const HOLE_ENTRY* x = l->head; x; x = x->next)
      for (const HOLE_ENTRY* y = x->next; y; y = y->next) measure(x->item.item, y->item.item);
  }
  void lists(const ENTRY_LIST<pkPOLY_PG>* a, const ENTRY_LIST<pkPOLY_PG>* b) {
    if (!a || !b) return;
    for (const HOLE_ENTRY* x = a->head; x; x = x->next)
      for (const HOLE_ENTRY* y = b->head; y; y = y->next) measure(x->item.item, y->item.item);
  }
  // A list against every entry below the node.
  void list_below(const ENTRY_LIST<pkPOLY_PG>* l, const QUAD_NODE<pkPOLY_PG>* node) {
    if (!l || !node || !node->children) return;
    for (int q = 3; q >= 0; --q) {
      const QUAD_NODE<pkPOLY_PG>* c = node->children[q];
      if (!c || static_cast<uint32_t>(std::max(0, c->cell.distance_to_rect(l->box))) >= gap) continue;
      lists(l, c->entries);
      list_below(l, c);
    }
  }
  void nodes(const QUAD_NODE<pkPOLY_PG>* a, const QUAD_NODE<pkPOLY_PG>* b) {
    if (!a || !b || gap == 0) return;
    if (static_cast<uint32_t>(std::max(0, a->cell.distance_to_rect(b->cell))) >= gap) return;
    if (a == b) {
      list_pairs(a->entries);
      list_below(a->entries, a);
    } else {
      lists(a->entries, b->entries);
      list_below(a->entries, b);
      list_below(b->entries, a);
    }
    if (!a->children || !b->children) return;
    for (int i = 3; i >= 0; --i)
      for (int j = (a == b ? i : 3); j >= 0; --j) nodes(a->children[i], b->children[j]);
  }
};
}  // namespace

int32_t simple_shape_width(const lPOLY& poly) {
  int32_t head[ARC_HEAD_WORDS];
  if (poly.used <= 0 || !(poly.is_circle(head) || poly.is_axis_rectangle())) return -1;
  const lRECT& b = poly.box;
  const uint32_t w = static_cast<uint32_t>(int64_t(b.xmax) - b.xmin),
                 h = static_cast<uint32_t>(int64_t(b.ymax) - b.ymin);
  lPOINT c;
  b.center(c);
  if (w >= h) {
    const int32_t top = c.y + static_cast<int32_t>((h + 1) >> 1);
    publish(h, {c.x, top, c.x, top - static_cast<int32_t>(h)});
    return static_cast<int32_t>(h);
  }
  const int32_t right = c.x + static_cast<int32_t>((w + 1) >> 1);
  publish(w, {right, c.y, right - static_cast<int32_t>(w), c.y});
  return static_cast<int32_t>(w);
}

void corner_directions(const lPOLY& p, lPOINT& din, lPOINT& dout, int32_t arriving, int32_t leaving) {
  const int64_t la = larger_component(edge_vector(p, arriving)), ll = larger_component(edge_vector(p, leaving));
  if (la <= 10 && ll >= 51) arriving = p.prev_index(arriving);
  else if (ll <= 10 && la >= 51) leaving = p.next_index(leaving);
  const lPOINT v = p.vertex_point(p.next_index(arriving));
  p.edge_direction_at(din, arriving, v.x, v.y);
  const lPOINT w = p.vertex_point(leaving);
  p.edge_direction_at(dout, leaving, w.x, w.y);
}

bool outline_detour_shorter(const lPOLY& p, int32_t x1, int32_t y1, int32_t e1, int32_t x2, int32_t y2, int32_t e2,
                            double limit) {
  return p.path_length(x1, y1, e1, x2, y2, limit) < limit || p.path_length(x2, y2, e2, x1, y1, limit) < limit;
}

uint32_t concave_vertex_width(const lPOLY& poly, uint32_t limit) {
  if (poly.used <= 0 || poly.is_degenerate()) {
    publish(limit, {NO_POINT, 0, NO_POINT, 0});
    return limit;
  }
  auto* copy = new lPOLY(poly);
  copy->next = nullptr;
  WIDTH_SEARCH s{copy, {build_edge_box_tree(copy), copy}};
  s.width = limit;
  const bool clockwise = copy->get_orientation() == 1;
  int32_t prev = copy->prev_index(0);
  for (int32_t i = 0;;) {
    if (is_concave_corner(*copy, prev, i, clockwise)) {
      s.c = copy->vertex_point(i);
      s.leaving = i;
      s.arriving = prev;
      s.before = copy->prev_index(prev);
      s.after = copy->next_index(i);
      s.visit(s.item.tree);
      if (s.width == 0) break;
    }
    prev = i;
    i = copy->next_index(i);
    if (i == 0) break;
  }
  s.item.free_owned();
  publish(s.width, s.chord);
  return s.width;
}

uint32_t narrowest_width(const lPOLY& poly) {
  const int32_t simple = simple_shape_width(poly);
  if (simple >= 0) return static_cast<uint32_t>(simple);
  return concave_vertex_width(poly, NO_WIDTH);
}

int32_t inscribed_width(const lPOLY& poly) {
  CIRCLE c;
  maximum_inscribed_circle(c, poly);
  lPOLY copy(poly);
  const pkPOLY_PG item{build_edge_box_tree(&copy), &copy};
  POINT_PAIR chord;
  inscribed_chord(item, chord, c);
  free_edge_box_tree(const_cast<EDGE_BOX_NODE**>(&item.tree));
  if (chord.x1 == NO_POINT) {
    // No chord found: the circle's diameter across the centre.
    const int32_t r = round_i32(c.r);
    chord = {c.x, c.y + r, c.x, c.y - r};
  }
  const int32_t w = segment_length(chord);
  publish(static_cast<uint32_t>(w), chord);
  return w;
}

uint32_t width_or_inscribed(const lPOLY& poly, uint32_t limit) {
  const uint32_t w = concave_vertex_width(poly, limit);
  if (w != NO_WIDTH) return w;
  width_from_inscribed_circle = true;
  return static_cast<uint32_t>(inscribed_width(poly));
}

uint32_t min_gap_in_tree(const lPOLYGROUP& group) {
  HOLE_INDEX index;
  hole_index::index_group_copies(index, group);
  GAP_SEARCH s;
  s.nodes(index.root, index.root);
  hole_index::free_group_copies(index);
  publish(s.gap, s.pair);
  return s.gap;
}

uint32_t narrowest_width(const lPOLYGROUP& group, bool all_pairs) {
  width_from_inscribed_circle = false;
  const lPOLY* outer = group.polygons;
  if (!outer || outer->used <= 0) return NO_WIDTH;
  if (!outer->next) {
    const int32_t simple = simple_shape_width(*outer);
    if (simple >= 0) return static_cast<uint32_t>(simple);
    return width_or_inscribed(*outer, NO_WIDTH);
  }
  uint32_t g = NO_WIDTH;
  POINT_PAIR pair{NO_POINT, 0, NO_POINT, 0};
  if (all_pairs) {
    g = min_gap_in_tree(group);
    pair = distance_best_pair;
  } else {
    lPOLY oc(*outer);
    const pkPOLY_PG o{build_edge_box_tree(&oc), &oc};
    for (const lPOLY* h = outer->next; h; h = h->next) {
      lPOLY hc(*h);
      const pkPOLY_PG hi{build_edge_box_tree(&hc), &hc};
      const uint32_t d = distance_to(o, hi);
      if (d < g) g = d, pair = distance_best_pair;
      EDGE_BOX_NODE* t = hi.tree;
      free_edge_box_tree(&t);
    }
    EDGE_BOX_NODE* t = o.tree;
    free_edge_box_tree(&t);
  }
  const uint32_t w = width_or_inscribed(*outer, g);
  if (g != NO_WIDTH && w == g) publish(g, pair);  // the gap between the outlines stands
  return w;
}

void narrowest_width_points(const POLYGROUP_LIST& list, int32_t out[4], bool all_pairs) {
  out[0] = out[1] = out[2] = out[3] = 0;
  uint32_t best = NO_WIDTH;
  for (const lPOLYGROUP* g = list.first; g; g = g->next) {
    const uint32_t w = narrowest_width(*g, all_pairs);
    if (w < best) {
      best = w;
      out[0] = distance_best_pair.x1;
      out[1] = distance_best_pair.y1;
      out[2] = distance_best_pair.x2;
      out[3] = distance_best_pair.y2;
    }
  }
}
