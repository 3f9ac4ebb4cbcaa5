#include "geometry/segment_hits.h"

#include "geometry/edge_pairs.h"
#include "geometry/intersection_tests.h"
#include "geometry/scan_crossings.h"

namespace {

bool is_end(const lPOINT& p, const POINT_PAIR& s) { return p == s.p1() || p == s.p2(); }

bool first_hit_walk(const EDGE_BOX_NODE* n, const POINT_PAIR& seg, const lRECT& box, bool ends_count) {
  if (!n || n->box.disjoint(box)) return false;
  if (!n->is_leaf())
    return first_hit_walk(n->left, seg, box, ends_count) || first_hit_walk(n->right, seg, box, ends_count);
  const dSEG r = intersect_line_edge(n->edge(), seg);
  const lPOINT p1 = result_point(r, 0);
  if (p1.is_none()) return false;
  if (!ends_count && is_end(p1, seg)) {
    const lPOINT p2 = result_point(r, 1);
    if (p2.is_none() || is_end(p2, seg)) return false;
    last_intersection_point = p2;
    return true;
  }
  last_intersection_point = p1;
  return true;
}

int first_shared_point(pkPOLY_PG* a, pkPOLY_PG* b) {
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

lRECT box_of(const lSEG& s) {
  lRECT b;
  s.bounding_rect(b);
  return b;
}

void collect_tree(const EDGE_BOX_NODE* tree, const lSEG& segment, const lRECT& box, HIT_LIST& out) {
  edge_tree_walk_box(box, tree, [&](lPOLY* p, int32_t index) {
    lSEG e;
    p->get_segment(e, index);
    const dSEG r = intersect_seg_records(e, segment);
    const lPOINT start = p->vertex_point(index);
    for (int w = 0; w < 2; ++w) {
      const lPOINT q = result_point(r, w);
      if (!q.is_none() && q != start) out.AddHead(SEGMENT_HIT{p, index, q.x, q.y});
    }
    return false;
  });
}
}  // namespace

lPOINT first_segment_hit(const pkPOLY_PG& item, const POINT_PAIR& segment, bool ends_count) {
  last_intersection_point = lPOINT::none();
  lRECT box;
  box.set_normalized(lRECT::from_pair(segment));
  first_hit_walk(item.tree, segment, box, ends_count);
  return last_intersection_point;
}

lPOINT first_segment_hit(pkPOLY& group, const POINT_PAIR& segment) {
  last_intersection_point = lPOINT::none();
  group.prepare(true);
  if (!group.outer) return last_intersection_point;
  auto* line = new lPOLY();
  const int32_t w[4] = {segment.x1, segment.y1, segment.x2, segment.y2};
  line->set_points(w, 4, 2);
  line->flags = POLY_OPEN;
  line->recompute_bounds();
  pkPOLY probe(new lPOLYGROUP(line));
  probe.prepare(true);
  if (!probe.is_empty()) group.pair_walk(probe, first_shared_point);
  return last_intersection_point;
}

void collect_hits(const pkPOLY_PG& item, const lSEG& segment, HIT_LIST& out) {
  collect_tree(item.tree, segment, box_of(segment), out);
}

void collect_hits(const pkPOLY& group, const lSEG& segment, HIT_LIST& out) {
  if (!group.outer) return;
  const lRECT box = box_of(segment);
  collect_tree(group.outer->tree, segment, box, out);
  if (!group.holes) return;
  group.holes->query(
      group.holes->root,
      [&](HOLE_INDEX& t) {
        collect_tree(t.current->item.item.tree, segment, box, out);
        return false;
      },
      box);
}

void collect_line_hits(const pkPOLY_PG& item, const LINE_EQ& line, HIT_LIST& out) {
  if (!item.tree) return;
  lPOINT ends[2] = {lPOINT::none(), lPOINT::none()};
  line.clip_to_box(ends, item.tree->box);
  if (ends[0].is_none() || ends[1].is_none()) return;
  collect_hits(item, lSEG::line(ends[0].x, ends[0].y, ends[1].x, ends[1].y), out);
}

bool segment_meets(const pkPOLY& group, const lSEG& segment) {
  HIT_LIST hits;
  collect_hits(group, segment, hits);
  return hits.count > 0;
}

bool touch_filter(int32_t x, int32_t y, const POINT_PAIR& a, const POINT_PAIR& b) {
  const lPOINT p{x, y};
  if (is_end(p, a) && is_end(p, b)) return true;
  last_intersection_point = p;
  return false;
}
