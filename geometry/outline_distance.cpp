#include "geometry/outline_distance.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/containment.h"
#include "geometry/distance.h"
#include "geometry/edge_pairs.h"
#include "geometry/intersection_tests.h"
#include "geometry/line.h"
#include "geometry/segment_hits.h"
#include "utility/exceptions.h"
#include "utility/process_state.h"
#include "utility/text_units.h"

uint32_t distance_best = NO_DISTANCE;
POINT_PAIR distance_best_pair{NO_POINT, 0, NO_POINT, 0};
int64_t distance_holes_examined = 0;

namespace {
const bool registered = register_reset_state("geometry: distance state", [] {
  distance_best = NO_DISTANCE;
  distance_best_pair = {NO_POINT, 0, NO_POINT, 0};
});

uint32_t to_u32(double d) {
  if (!(d < 4294967294.5)) return NO_DISTANCE - 1;
  return static_cast<uint32_t>(std::nearbyint(d));
}
int32_t to_i32(double d) { return round_i32(d); }

dPOINT to_dpoint(const lPOINT& p) { return {double(p.x), double(p.y)}; }
lPOINT as_l(const dPOINT& p) { return lPOINT(p.x, p.y); }

// Distance from p to the segment, with the nearest point of the segment.
double point_line(const POINT_PAIR& s, const dPOINT& p, dPOINT& foot) {
  const double dx = double(s.x2) - s.x1, dy = double(s.y2) - s.y1, l2 = dx * dx + dy * dy;
  const double t = l2 == 0 ? 0 : ((p.x - s.x1) * dx + (p.y - s.y1) * dy) / l2;
  if (t <= 0) foot = to_dpoint(s.p1());
  else if (t >= 1) foot = to_dpoint(s.p2());
  else {
    foot = {s.x1 + t * dx, s.y1 + t * dy};
    return std::fabs((p.x - s.x1) * dy - (p.y - s.y1) * dx) / std::sqrt(l2);
  }
  return std::hypot(p.x - foot.x, p.y - foot.y);
}

// Is the direction (dx, dy) from the centre in the sweep of a normalised arc?
bool in_sweep(const lSEG& n, double dx, double dy) {
  const double l = std::hypot(dx, dy);
  if (l == 0) return false;
  const double k = 1073741824.0 / l;
  return n.direction_in_sweep(std::llround(dx * k), std::llround(dy * k));
}

// Distance from p to a normalised arc, with the nearest point of the arc.
double point_arc(const lSEG& n, const dPOINT& p, dPOINT& q) {
  const dPOINT s{double(n.x1) + n.cx, double(n.y1) + n.cy}, e{double(n.x2) + n.cx, double(n.y2) + n.cy};
  const double vx = p.x - n.cx, vy = p.y - n.cy, L = std::hypot(vx, vy);
  if (L == 0) {
    q = s;
    return std::hypot(p.x - s.x, p.y - s.y);
  }
  if (in_sweep(n, vx, vy)) {
    q = {n.cx + vx * n.r / L, n.cy + vy * n.r / L};
    return std::fabs(L - n.r);
  }
  const double ds = std::hypot(p.x - s.x, p.y - s.y), de = std::hypot(p.x - e.x, p.y - e.y);
  q = de < ds ? e : s;
  return std::min(ds, de);
}

// The smallest candidate and its pair (first on the first record, second on the second).
struct BEST {
  double d = INFINITY;
  dPOINT a, b;
  void consider(double dist, const dPOINT& pa, const dPOINT& pb) {
    if (dist < d) d = dist, a = pa, b = pb;
  }
  int32_t finish() const {
    const lPOINT pa = as_l(a), pb = as_l(b);
    closest_pair = {pa.x, pa.y, pb.x, pb.y};
    return to_i32(d);
  }
};

lSEG normalised(const lSEG& s) {
  lSEG n = s;
  n.normalize_direction();
  return n;
}
}  // namespace

int32_t point_edge_distance(const lSEG& edge, const lPOINT& p) {
  BEST best;
  dPOINT q;
  if (edge.is_arc()) best.consider(point_arc(normalised(edge), to_dpoint(p), q), to_dpoint(p), q);
  else best.consider(point_line(edge.pair(), to_dpoint(p), q), to_dpoint(p), q);
  return best.finish();
}

// The true minimum: a meeting point, the ends of each record against the other, and the arc's points
// whose tangent is parallel to the line.
int32_t line_arc_distance(const lSEG& line, const lSEG& arc0) {
  const lSEG arc = normalised(arc0);
  const POINT_PAIR L = line.pair();
  const dPOINT c{double(arc.cx), double(arc.cy)};
  BEST best;
  const double lx = double(L.x2) - L.x1, ly = double(L.y2) - L.y1, len = std::hypot(lx, ly);
  if (len > 0) {
    dSEG x;
    line_circle_intersection(x, LINE_EQ::from_points(L), CIRCLE{arc.cx, arc.cy, double(arc.r)});
    for (const dPOINT& p : {dPOINT{x.x1, x.y1}, dPOINT{x.x2, x.y2}}) {
      if (p.x == INFINITY) continue;
      const double t = ((p.x - L.x1) * lx + (p.y - L.y1) * ly) / (len * len);
      if (t >= -1e-9 && t <= 1 + 1e-9 && in_sweep(arc, p.x - c.x, p.y - c.y)) best.consider(0, p, p);
    }
  }
  if (best.d > 0) {
    dPOINT q, f;
    for (const lPOINT& e : {L.p1(), L.p2()}) best.consider(point_arc(arc, to_dpoint(e), q), to_dpoint(e), q);
    for (const dPOINT& s : {dPOINT{double(arc.x1) + arc.cx, double(arc.y1) + arc.cy},
                            dPOINT{double(arc.x2) + arc.cx, double(arc.y2) + arc.cy}})
      best.consider(point_line(L, s, f), f, s);
    if (len > 0) {
      const double nx = -ly / len, ny = lx / len;
      for (int sign : {1, -1}) {
        const dPOINT F{c.x + sign * arc.r * nx, c.y + sign * arc.r * ny};
        if (in_sweep(arc, sign * nx, sign * ny)) best.consider(point_line(L, F, f), f, F);
      }
    }
  }
  return best.finish();
}

// The true minimum: a meeting point, the ends of each arc against the other, and the points of
// both arcs on their centre line.
int32_t arc_arc_distance(const lSEG& a0, const lSEG& b0) {
  const lSEG A = normalised(a0), B = normalised(b0);
  BEST best;
  const double dx = double(B.cx) - A.cx, dy = double(B.cy) - A.cy, D = std::hypot(dx, dy);
  if (D > 0) {
    dSEG x;
    circle_circle_intersection(CIRCLE{A.cx, A.cy, double(A.r)}, x, CIRCLE{B.cx, B.cy, double(B.r)});
    for (const dPOINT& p : {dPOINT{x.x1, x.y1}, dPOINT{x.x2, x.y2}})
      if (p.x != INFINITY && in_sweep(A, p.x - A.cx, p.y - A.cy) && in_sweep(B, p.x - B.cx, p.y - B.cy))
        best.consider(0, p, p);
  }
  if (best.d > 0) {
    dPOINT q;
    for (const dPOINT& e :
         {dPOINT{double(A.x1) + A.cx, double(A.y1) + A.cy}, dPOINT{double(A.x2) + A.cx, double(A.y2) + A.cy}})
      best.consider(point_arc(B, e, q), e, q);
    for (const dPOINT& e :
         {dPOINT{double(B.x1) + B.cx, double(B.y1) + B.cy}, dPOINT{double(B.x2) + B.cx, double(B.y2) + B.cy}})
      best.consider(point_arc(A, e, q), q, e);
    if (D > 0) {
      const double ux = dx / D, uy = dy / D;
      for (int sa : {1, -1})
        for (int sb : {1, -1}) {
          if (!in_sweep(A, sa * ux, sa * uy) || !in_sweep(B, sb * ux, sb * uy)) continue;
          const dPOINT pa{A.cx + sa * A.r * ux, A.cy + sa * A.r * uy}, pb{B.cx + sb * B.r * ux, B.cy + sb * B.r * uy};
          best.consider(std::hypot(pa.x - pb.x, pa.y - pb.y), pa, pb);
        }
    }
  }
  return best.finish();
}

int32_t segment_distance(const lSEG& a, const lSEG& b) {
  if (!a.is_arc() && !b.is_arc()) return straight_segment_distance(a.pair(), b.pair());
  if (a.is_arc() && b.is_arc()) return arc_arc_distance(a, b);
  if (b.is_arc()) return line_arc_distance(a, b);
  // The line goes first; the pair is turned back to (a, b).
  const int32_t d = line_arc_distance(b, a);
  closest_pair = {closest_pair.x2, closest_pair.y2, closest_pair.x1, closest_pair.y1};
  return d;
}

// ---- Point to outline ------------------------------------------------------------------------------

namespace {
struct POINT_SEARCH {
  lPOINT p;
  uint32_t best = NO_DISTANCE;
  POINT_PAIR pair{NO_POINT, 0, NO_POINT, 0};
};

uint32_t box_bound(const lRECT& box, const lPOINT& p) {
  return static_cast<uint32_t>(std::max(0, box.distance_to_point(p.x, p.y)));
}

void point_walk(const EDGE_BOX_NODE* n, POINT_SEARCH& s) {
  if (!n || s.best == 0) return;
  if (n->is_leaf()) {
    lSEG e;
    n->polygon->get_normalized_segment(e, n->index);
    const uint32_t d = static_cast<uint32_t>(point_edge_distance(e, s.p));
    if (d < s.best) s.best = d, s.pair = closest_pair;
    return;
  }
  const uint32_t bl = n->left ? box_bound(n->left->box, s.p) : NO_DISTANCE;
  const uint32_t br = n->right ? box_bound(n->right->box, s.p) : NO_DISTANCE;
  const EDGE_BOX_NODE* first = br < bl ? n->right : n->left;
  const EDGE_BOX_NODE* second = br < bl ? n->left : n->right;
  const uint32_t b1 = br < bl ? br : bl, b2 = br < bl ? bl : br;
  if (first && b1 < s.best) point_walk(first, s);
  if (second && b2 < s.best) point_walk(second, s);
}

void point_tree(const EDGE_BOX_NODE* tree, POINT_SEARCH& s) {
  if (tree && box_bound(tree->box, s.p) < s.best) point_walk(tree, s);
}

// Where a hole comes in a walk of the hole index in order (a cell's list in list order before its
// children, the children from 3 down to 0): the cell's path from the root, three bits a level with
// the child taken first as 1 and none as 0, then the place in the cell's list.
struct WALK_RANK {
  uint64_t path = 0;
  int32_t order = -1;
  auto operator<=>(const WALK_RANK&) const = default;
};
constexpr int RANK_LEVELS = 21;

uint64_t child_path(uint64_t path, int level, int q) {
  return level > RANK_LEVELS ? path : path | uint64_t(4 - q) << (63 - 3 * level);
}

// The search over the holes goes to the nearest cells and holes first, not in the walk's order, so
// that a near hole soon bounds it; a hole as near as the best keeps the place of the one that comes
// first in the walk, so the nearest pair is the one the walk in order finds.
struct HOLE_SEARCH {
  POINT_SEARCH& s;
  WALK_RANK best_rank{};  // the outer outline's: before every hole
};

void point_hole(HOLE_SEARCH& h, const HOLE_ENTRY& e, WALK_RANK rank) {
  POINT_SEARCH& s = h.s;
  ++distance_holes_examined;
  POINT_SEARCH one;
  one.p = s.p;
  one.best = s.best == NO_DISTANCE ? NO_DISTANCE : s.best + 1;  // a hole as near counts
  point_tree(e.item.item.tree, one);
  if (one.best < s.best || (one.best == s.best && one.best != NO_DISTANCE && rank < h.best_rank)) {
    s.best = one.best;
    s.pair = one.pair;
    h.best_rank = rank;
  }
}

// A long list (the holes over a big cell's centre lines, some square root of a plane's clearances)
// is searched through its side index in rings round the point, each twice as wide as the last,
// until the best distance lies within the ring: the holes looked at are those near the point.
void point_hole_list(HOLE_SEARCH& h, const ENTRY_LIST<pkPOLY_PG>& list, uint64_t path) {
  POINT_SEARCH& s = h.s;
  const auto* side = list.side_index(hole_index::side_key);
  if (!side) {
    int32_t order = 0;
    for (const HOLE_ENTRY* e = list.head; e; e = e->next) point_hole(h, *e, {path, order++});
    return;
  }
  using SIDE_ITEM = ENTRY_LIST<pkPOLY_PG>::SIDE_ITEM;
  int64_t inner = -1;  // holes whose box lies this near were looked at in a ring before
  for (int64_t ring = 256;; ring *= 2) {
    const int64_t reach = std::min<int64_t>(ring, s.best);
    side->visit([&](const lRECT& b) { return box_bound(b, s.p) <= std::min<int64_t>(reach, s.best); },
                [&](const SIDE_ITEM& item) {
                  if (box_bound(hole_index::side_key(*item.entry), s.p) > inner)
                    point_hole(h, *item.entry, {path, item.order});
                  return false;
                });
    if (s.best <= ring) return;
    inner = ring;
  }
}

void point_holes(HOLE_SEARCH& h, const QUAD_NODE<pkPOLY_PG>* node, uint64_t path, int level) {
  const POINT_SEARCH& s = h.s;
  if (!node || box_bound(node->cell, s.p) > s.best) return;
  if (node->children) {
    std::pair<uint32_t, int> next[4];
    int count = 0;
    for (int q = 3; q >= 0; --q)
      if (node->children[q]) next[count++] = {box_bound(node->children[q]->cell, s.p), q};
    for (int k = 1; k < count; ++k)
      for (int j = k; j > 0 && next[j] < next[j - 1]; --j) std::swap(next[j], next[j - 1]);
    for (int k = 0; k < count; ++k)
      point_holes(h, node->children[next[k].second], child_path(path, level + 1, next[k].second), level + 1);
  }
  // The cell's own list last: its holes lie along the cell's centre lines, maybe far from the point,
  // and the holes of the cells round the point have bounded the search by then.
  if (node->entries && box_bound(node->entries->box, s.p) <= s.best) point_hole_list(h, *node->entries, path);
}

void publish(const POINT_SEARCH& s) {
  pick_reference_point = s.p;
  distance_best = s.best;
  distance_best_pair = s.pair;
}

void other_member(const POINT_SEARCH& s, lPOINT& out) {
  if (s.best == NO_DISTANCE) {
    out = lPOINT::none();
    return;
  }
  out = s.pair.p1() != s.p ? s.pair.p1() : s.pair.p2();
  if (s.pair.p1() == s.p && s.pair.p2() == s.p) out = s.p;
}
}  // namespace

uint32_t distance_to_point(const pkPOLY_PG& item, int32_t x, int32_t y) {
  POINT_SEARCH s;
  s.p = {x, y};
  point_tree(item.tree, s);
  publish(s);
  return s.best;
}

void closest_pair_to_point(const pkPOLY_PG& item, POINT_PAIR& out, int32_t x, int32_t y) {
  distance_to_point(item, x, y);
  out = distance_best_pair;
}

void nearest_point(const pkPOLY_PG& item, lPOINT& out, int32_t x, int32_t y) {
  POINT_SEARCH s;
  s.p = {x, y};
  point_tree(item.tree, s);
  publish(s);
  other_member(s, out);
}

namespace {
POINT_SEARCH group_point_search(const pkPOLY& g, int32_t x, int32_t y) {
  POINT_SEARCH s;
  s.p = {x, y};
  if (g.outer) point_tree(g.outer->tree, s);
  if (g.holes) {
    HOLE_SEARCH h{s};
    point_holes(h, g.holes->root, 0, 0);
  }
  publish(s);
  return s;
}
}  // namespace

uint32_t distance_to_point(const pkPOLY& group, int32_t x, int32_t y) { return group_point_search(group, x, y).best; }

void nearest_point(const pkPOLY& group, lPOINT& out, int32_t x, int32_t y) {
  other_member(group_point_search(group, x, y), out);
}

uint32_t distance_to_point_all(const lPOLY& poly, int32_t x, int32_t y) {
  if (poly.used <= 0) return NO_DISTANCE;
  uint32_t best = NO_DISTANCE;
  int32_t i = 0;
  for (int32_t k = 0, n = poly.edge_count(); k < n; ++k) {
    lSEG e;
    poly.next_normalized_segment(e, i);
    best = std::min(best, static_cast<uint32_t>(point_edge_distance(e, {x, y})));
  }
  return best;
}

uint32_t distance_to_point_all(const lPOLYGROUP& group, int32_t x, int32_t y) {
  uint32_t best = NO_DISTANCE;
  for (const lPOLY* p = group.polygons; p; p = p->next) best = std::min(best, distance_to_point_all(*p, x, y));
  return best;
}

uint32_t distance_to_point_all(const POLYGROUP_LIST& list, int32_t x, int32_t y) {
  uint32_t best = NO_DISTANCE;
  for (const lPOLYGROUP* g = list.first; g; g = g->next) best = std::min(best, distance_to_point_all(*g, x, y));
  return best;
}

// ---- Outline to outline ----------------------------------------------------------------------------

namespace {
uint32_t pair_bound(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b) {
  return static_cast<uint32_t>(std::max(0, a->box.distance_to_rect(b->box)));
}

struct PAIR_SEARCH {
  uint32_t best = NO_DISTANCE;
  POINT_PAIR pair{NO_POINT, 0, NO_POINT, 0};
};

// Nearer pairs first; the leaf function measures two edges.
template <class LEAF>
void pair_walk(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b, PAIR_SEARCH& s, LEAF& leaf) {
  if (!a || !b || s.best == 0 || pair_bound(a, b) >= s.best) return;
  if (a->is_leaf() && b->is_leaf()) {
    leaf(a, b, s);
    return;
  }
  struct P {
    const EDGE_BOX_NODE *x, *y;
    uint32_t bound;
  };
  P pairs[4];
  int n = 0;
  auto add = [&](const EDGE_BOX_NODE* x, const EDGE_BOX_NODE* y) {
    if (x && y) pairs[n++] = {x, y, pair_bound(x, y)};
  };
  if (a->is_leaf()) {
    add(a, b->left), add(a, b->right);
  } else if (b->is_leaf()) {
    add(a->left, b), add(a->right, b);
  } else {
    add(a->left, b->left), add(a->left, b->right), add(a->right, b->left), add(a->right, b->right);
  }
  std::stable_sort(pairs, pairs + n, [](const P& p, const P& q) { return p.bound < q.bound; });
  for (int k = 0; k < n; ++k)
    if (pairs[k].bound < s.best) pair_walk(pairs[k].x, pairs[k].y, s, leaf);
}

void measure_leaves(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b, PAIR_SEARCH& s) {
  lSEG ea, eb;
  a->polygon->get_normalized_segment(ea, a->index);
  b->polygon->get_normalized_segment(eb, b->index);
  const uint32_t d = static_cast<uint32_t>(segment_distance(ea, eb));
  if (d < s.best) s.best = d, s.pair = closest_pair;
}

void trees(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b, PAIR_SEARCH& s) { pair_walk(a, b, s, measure_leaves); }

void publish(const PAIR_SEARCH& s) {
  distance_best = s.best;
  distance_best_pair = s.pair;
}

// The holes of g whose boxes come within reach of the box (all of them for NO_DISTANCE): a piece of
// copper with thousands of holes is measured against its neighbours through its hole index, not hole
// by hole.
std::vector<const pkPOLY_PG*> holes_near(const pkPOLY& g, const lRECT& box, uint32_t reach) {
  std::vector<const pkPOLY_PG*> v;
  if (!g.holes) return v;
  const int64_t r = std::min<int64_t>(reach, int64_t{2} * COORD_LIMIT);
  const auto coordinate = [](int64_t c) { return static_cast<int32_t>(std::clamp<int64_t>(c, INT32_MIN, INT32_MAX)); };
  const lRECT grown{coordinate(box.xmin - r), coordinate(box.ymin - r), coordinate(box.xmax + r),
                    coordinate(box.ymax + r)};
  g.holes->query(
      g.holes->root,
      [&](HOLE_INDEX& index) {
        v.push_back(&index.current->item.item);
        return false;
      },
      grown);
  return v;
}
}  // namespace

uint32_t distance_to(const pkPOLY_PG& a, const pkPOLY_PG& b) {
  PAIR_SEARCH s;
  trees(a.tree, b.tree, s);
  publish(s);
  return s.best;
}

uint32_t distance_to(const pkPOLY& a, const pkPOLY& b) { return distance_below(a, b, NO_DISTANCE); }

uint32_t distance_below(const pkPOLY& a, const pkPOLY& b, uint32_t below) {
  PAIR_SEARCH s;
  s.best = below;
  if (a.outer && b.outer) {
    trees(a.outer->tree, b.outer->tree, s);
    auto near = [&](const pkPOLY_PG* x, const pkPOLY_PG* y) {
      return x->tree && y->tree && static_cast<uint32_t>(x->tree->box.distance_to_rect(y->tree->box)) < s.best;
    };
    if (a.outer->tree && b.outer->tree) {
      // A hole lies inside its outline's box: only the holes near the other outline's box can be near
      // anything of the other group.
      const std::vector<const pkPOLY_PG*> ha = holes_near(a, b.outer->tree->box, s.best);
      for (const pkPOLY_PG* h : holes_near(b, a.outer->tree->box, s.best))
        if (near(a.outer, h)) trees(a.outer->tree, h->tree, s);
      for (const pkPOLY_PG* h : ha)
        if (near(h, b.outer)) trees(h->tree, b.outer->tree, s);
      for (const pkPOLY_PG* x : ha) {
        if (!x->tree || !near(x, b.outer)) continue;
        for (const pkPOLY_PG* y : holes_near(b, x->tree->box, s.best))
          if (near(x, y)) trees(x->tree, y->tree, s);
      }
    }
  }
  if (s.best == below) s = PAIR_SEARCH{};  // nothing below the bound
  publish(s);
  return s.best;
}

// ---- Narrowest gap ---------------------------------------------------------------------------------

uint32_t narrowest_gap(const pkPOLY_PG& item, uint32_t limit) {
  PAIR_SEARCH s;
  s.best = limit;
  bool found = false;
  auto leaf = [&](const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b, PAIR_SEARCH& st) {
    if (a->polygon != b->polygon || a->index >= b->index) return;
    lSEG ea, eb;
    a->polygon->get_normalized_segment(ea, a->index);
    b->polygon->get_normalized_segment(eb, b->index);
    const uint32_t d = static_cast<uint32_t>(segment_distance(ea, eb));
    if (d >= st.best) return;
    const POINT_PAIR cp = closest_pair;
    if (item.contains_point((double(cp.x1) + cp.x2) / 2, (double(cp.y1) + cp.y2) / 2)) return;
    if (!eb.foot_inside(cp.p1()) && !ea.foot_inside(cp.p2())) return;
    if (first_segment_hit(item, cp, false).x != NO_POINT) return;
    st.best = d;
    st.pair = cp;
    found = true;
  };
  pair_walk(item.tree, item.tree, s, leaf);
  if (!found) s.best = NO_DISTANCE, s.pair = {NO_POINT, 0, NO_POINT, 0};
  publish(s);
  return s.best;
}

// ---- Points on an axis line, and the walk within the best distance ---------------------------------

void nearest_point_at(const lPOLY& poly, POINT_ON_EDGE& out, int axis, int32_t x, int32_t y) {
  out = POINT_ON_EDGE{};
  if (poly.used <= 0) return;
  int64_t best = INT64_MAX;
  int32_t i = 0;
  for (int32_t k = 0, n = poly.edge_count(); k < n; ++k) {
    const int32_t at = i;
    lSEG e;
    poly.next_normalized_segment(e, i);
    lPOINT p;
    e.point_at_coordinate(p, axis, x, y);
    if (p.x == NO_POINT) continue;
    const int64_t dx = int64_t(p.x) - x, dy = int64_t(p.y) - y, d = dx * dx + dy * dy;
    if (d < best) best = d, out = {p.x, p.y, at};
  }
}

namespace {
bool walk_within(const EDGE_BOX_NODE* n, bool (*callback)(lPOLY*, int32_t, void*), void* arg) {
  if (!n || box_bound(n->box, pick_reference_point) >= distance_best) return false;
  if (n->is_leaf()) return callback(n->polygon, n->index, arg);
  return walk_within(n->left, callback, arg) || walk_within(n->right, callback, arg);
}
}  // namespace

bool edge_tree_walk_within(const EDGE_BOX_NODE* tree, bool (*callback)(lPOLY*, int32_t, void*), void* arg) {
  return walk_within(tree, callback, arg);
}

// ---- The chord through the inscribed circle ---------------------------------------------------------

void inscribed_chord(const pkPOLY_PG& item, POINT_PAIR& out, const CIRCLE& circle) {
  struct CHORD {
    const pkPOLY_PG* item;
    lPOINT centre;
    uint32_t radius;
    double target;
    POINT_PAIR chord{NO_POINT, 0, NO_POINT, 0};
    uint32_t length = 1000000000;
    bool done = false;
  } st{&item, {circle.x, circle.y}, to_u32(1.3 * circle.r), 2 * circle.r};
  pick_reference_point = st.centre;
  distance_best = st.radius + 1;
  edge_tree_walk_within(
      item.tree,
      [](lPOLY* poly, int32_t index, void* arg) {
        auto& s = *static_cast<CHORD*>(arg);
        lSEG e;
        poly->get_normalized_segment(e, index);
        lPOINT F;
        e.closest_point_any(F, s.centre.x, s.centre.y);
        if (static_cast<uint32_t>(F.distance_to(s.centre.x, s.centre.y)) > s.radius || F == s.centre) return false;
        HIT_LIST hits;
        collect_line_hits(*s.item, LINE_EQ::from_two_points(F, s.centre), hits);
        for (auto* h = hits.head; h; h = h->next) {
          const lPOINT G{h->item.x, h->item.y};
          const uint32_t L = static_cast<uint32_t>(F.distance_to(G.x, G.y));
          if (L < 4 || L >= s.length) continue;
          lRECT span;
          span.set_normalized({F.x, F.y, G.x, G.y});
          if (!span.contains(s.centre)) continue;
          if (!contains_segment(*s.item, {F.x, F.y, G.x, G.y})) continue;
          if (edge_adjacency({poly, index}, {h->item.polygon, h->item.index}) != 0) {
            lSEG other;
            h->item.polygon->get_normalized_segment(other, h->item.index);
            perpendicular_pair(F, s.chord, other);
            s.length = static_cast<uint32_t>(segment_length(s.chord));
            s.done = true;
            return true;
          }
          s.chord = {F.x, F.y, G.x, G.y};
          s.length = L;
          if (nearly_equal_pct(0.5, L, s.target)) {
            s.done = true;
            return true;
          }
        }
        return false;
      },
      &st);
  out = st.chord;
  distance_best_pair = st.chord;
}

// ---- Maximum inscribed circle ----------------------------------------------------------------------

namespace {
INSCRIBED_CIRCLE_SOURCE installed_circle_source = nullptr;

CIRCLE circle_from_engine(const lPOLYGROUP& group) {
  if (!installed_circle_source) throw_system_error("%s", "The medial-axis engine is not linked with this program.");
  return installed_circle_source(group);
}
}  // namespace

void set_inscribed_circle_source(INSCRIBED_CIRCLE_SOURCE source) { installed_circle_source = source; }
INSCRIBED_CIRCLE_SOURCE inscribed_circle_source() { return installed_circle_source; }

void maximum_inscribed_circle(CIRCLE& out, const lPOLYGROUP& group) { out = circle_from_engine(group); }

void maximum_inscribed_circle(CIRCLE& out, const lPOLY& poly) {
  const lPOLYGROUP g(poly);
  out = circle_from_engine(g);
}
