#include "geometry/intersection_tests.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/edge_pairs.h"
#include "geometry/point_location.h"
#include "geometry/predicates.h"
#include "geometry/scan_crossings.h"
#include "geometry/seg_intersect.h"
#include "utility/process_state.h"

lPOINT last_intersection_point = lPOINT::none();
bool intersection_relaxed = false;
int32_t contact_state_value = 0;
uint64_t self_test_pair_limit = 0;
uint64_t pair_intersections = 0;
bool pair_shortcuts = true;

namespace {
const bool registered = register_reset_state("geometry: intersection test state", [] {
  last_intersection_point = lPOINT::none();
  intersection_relaxed = false;
  contact_state_value = 0;
  self_test_pair_limit = 0;
  pair_intersections = 0;
  pair_shortcuts = true;
});

struct MEETING {
  lPOINT p1, p2;
  POINT_PAIR ea, eb;  // the two edges' absolute ends
  bool a_arc, b_arc;

  bool end_of_a(const lPOINT& p) const { return p == ea.p1() || p == ea.p2(); }
  bool end_of_b(const lPOINT& p) const { return p == eb.p1() || p == eb.p2(); }
  bool common_end(const lPOINT& p) const { return !p.is_none() && end_of_a(p) && end_of_b(p); }
  int ends_count(const lPOINT& p) const { return (end_of_a(p) ? 1 : 0) + (end_of_b(p) ? 1 : 0); }
};

// Intersects two leaf edges; false when they do not meet.
bool meet(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b, MEETING& m) {
  const dSEG r = intersect_edges(a->edge(), b->edge());
  m.p1 = result_point(r, 0);
  if (m.p1.is_none()) return false;
  m.p2 = result_point(r, 1);
  a->polygon->edge_ends(m.ea, a->index);
  b->polygon->edge_ends(m.eb, b->index);
  m.a_arc = a->polygon->is_arc_entry(a->index);
  m.b_arc = b->polygon->is_arc_entry(b->index);
  return true;
}

bool hit(const lPOINT& p) {
  last_intersection_point = p;
  return true;
}

// Where the pair of edges breaks the strict rule (none where it does not): edges meet only where
// two that follow one another share their common vertex (an arc also at its other end).
lPOINT strict_breach(const MEETING& m, bool adjacent) {
  if (!adjacent || !m.common_end(m.p1)) return m.p1;
  if (m.p2.is_none()) return lPOINT::none();
  if (!m.common_end(m.p2)) return m.p2;
  if (m.a_arc || m.b_arc) return lPOINT::none();
  return m.p2;
}

// Where the pair breaks the relaxed rule, which also lets edges touch at a vertex of both.
lPOINT relaxed_breach(const MEETING& m) {
  const int c1 = m.ends_count(m.p1), c2 = m.p2.is_none() ? 3 : m.ends_count(m.p2);
  if (c1 + c2 == 4 && !m.a_arc && !m.b_arc) return m.p1;
  if (c1 <= 1) return m.p1;
  if (c1 == 2 && c2 <= 1) return m.p2;
  return lPOINT::none();
}

// Two straight edges that follow one another meet only at their common vertex unless the three
// points are collinear: settled exactly, without the intersection math.
bool meet_only_at_common_vertex(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b, int adjacency) {
  const EDGE_BOX_NODE* first = adjacency == 3 ? a : b;
  const EDGE_BOX_NODE* second = adjacency == 3 ? b : a;
  const lPOLY& p = *first->polygon;
  if (p.is_arc_entry(first->index) || p.is_arc_entry(second->index)) return false;
  const lPOINT start = p.vertex_point(first->index), common = p.vertex_point(second->index);
  const lPOINT end = p.vertex_point(p.next_index(second->index));
  return orientation(end, start, common) != 0;
}

// ---- Pairs settled without the intersection -------------------------------------------------------
//
// Most pairs a walk tests are an arc and the edge that follows it (a pad's quarter arcs, a track's
// round end), or two edges whose boxes overlap while the edges lie apart. The intersection answers
// only points within its reach of both edges: near ends (0.75 to 1.2 units), points computed on the
// arc's circle at one of its radii (within the radii's spread) and rounded. Where the geometry leaves
// it nothing beyond the common vertex to answer, with a few units to spare, the answer is known.
constexpr double CLEAR = 3;

double length(double x, double y) { return std::sqrt(x * x + y * y); }

// Distance from (px, py) to the segment.
double segment_distance(double px, double py, const POINT_PAIR& s) {
  const double dx = double(s.x2) - s.x1, dy = double(s.y2) - s.y1, wx = px - s.x1, wy = py - s.y1;
  const double dd = dx * dx + dy * dy;
  const double t = dd > 0 ? std::clamp((wx * dx + wy * dy) / dd, 0.0, 1.0) : 0.0;
  return length(wx - t * dx, wy - t * dy);
}

// All of t lies on one side of the line through s, farther than CLEAR from it.
bool beside_line(const POINT_PAIR& s, const POINT_PAIR& t) {
  const double dx = double(s.x2) - s.x1, dy = double(s.y2) - s.y1, len = length(dx, dy);
  if (len == 0) return false;
  const double c1 = (dx * (double(t.y1) - s.y1) - dy * (double(t.x1) - s.x1)) / len;
  const double c2 = (dx * (double(t.y2) - s.y1) - dy * (double(t.x2) - s.x1)) / len;
  return (c1 > CLEAR && c2 > CLEAR) || (c1 < -CLEAR && c2 < -CLEAR);
}

// The radii at which the intersection reads an arc: its own and the distances of its two ends.
struct ARC_REACH {
  double cx, cy, rmin, rmax;
  explicit ARC_REACH(const lSEG& arc) : cx(arc.cx), cy(arc.cy) {
    const double rs = length(arc.x1, arc.y1), re = length(arc.x2, arc.y2);
    rmin = std::min({double(arc.r), rs, re});
    rmax = std::max({double(arc.r), rs, re});
  }
  double centre_distance(int32_t x, int32_t y) const { return length(x - cx, y - cy); }
};

// The segment keeps clear of the arc's circle at every radius it is read at: wholly outside or
// wholly inside (the farthest point of a segment from a point is one of its ends).
bool clear_of_circle(const POINT_PAIR& line, const ARC_REACH& c) {
  const double d1 = c.centre_distance(line.x1, line.y1), d2 = c.centre_distance(line.x2, line.y2);
  if (std::max(d1, d2) < c.rmin - CLEAR) return true;
  return std::min(d1, d2) > c.rmax + CLEAR && segment_distance(c.cx, c.cy, line) > c.rmax + CLEAR;
}

// The rings round two arcs' centres that hold every radius each is read at keep clear of each
// other: apart, or one inside the other's hole (rings of one centre included).
bool rings_apart(const ARC_REACH& a, const ARC_REACH& b) {
  const double d = length(a.cx - b.cx, a.cy - b.cy);
  return d > a.rmax + b.rmax + CLEAR || d + a.rmax < b.rmin - CLEAR || d + b.rmax < a.rmin - CLEAR;
}

// Two edges that do not follow one another and lie apart (true: they do not meet).
bool lie_apart(const lSEG& a, const lSEG& b) {
  if (!a.is_arc() && !b.is_arc()) return beside_line(a.pair(), b.pair()) || beside_line(b.pair(), a.pair());
  if (a.is_arc() && b.is_arc()) return rings_apart(ARC_REACH(a), ARC_REACH(b));
  const lSEG& arc = a.is_arc() ? a : b;
  return clear_of_circle((a.is_arc() ? b : a).pair(), ARC_REACH(arc));
}

// A line and an arc that share the vertex q, the line leaving the circle there at a good angle with
// its other end, the arc's other end and the circle's second point on the line all well away: the
// intersection answers q or nothing. The arc is even (its ends at one rounded radius, its own within
// a unit of theirs) and not small, so that both points of the line on the circle exist, the one at q
// lies within two units of it and the other far beyond the line's box.
bool line_and_arc_meet_at_vertex_only(const POINT_PAIR& line, lSEG arc, const lPOINT& q) {
  if (arc.r < 20 || (q != line.p1() && q != line.p2())) return false;
  const lPOINT p = q == line.p1() ? line.p2() : line.p1();
  // The line q + t d on the circle: t^2 dd + 2 t ud + uu - r^2 = 0. A line that leaves the arc along
  // its tangent (a track's straight side) is left to the intersection.
  const double ux = double(q.x) - arc.cx, uy = double(q.y) - arc.cy;
  const double dx = double(p.x) - q.x, dy = double(p.y) - q.y;
  const double dd = dx * dx + dy * dy, ud = ux * dx + uy * dy, uu = ux * ux + uy * uy;
  if (!(ud * ud >= 0.25 * uu * dd) || dd == 0) return false;
  arc.normalize_direction();
  ARC_RADII radii;
  radii.set(arc);
  if (radii.uneven || std::fabs(radii.start_radius - arc.r) > 1 || std::fabs(radii.end_radius - arc.r) > 1)
    return false;
  const lPOINT e1{arc.x1 + arc.cx, arc.y1 + arc.cy}, e2{arc.x2 + arc.cx, arc.y2 + arc.cy};
  if ((q != e1 && q != e2) || !arc.point_in_sweep(q.x, q.y)) return false;
  const lPOINT far_end = q == e1 ? e2 : e1;
  const ARC_REACH c(arc);
  const double pd = c.centre_distance(p.x, p.y);
  if (!(pd > c.rmax + CLEAR || pd < c.rmin - CLEAR)) return false;
  if (!(segment_distance(far_end.x, far_end.y, line) > CLEAR)) return false;
  const double disc = ud * ud - dd * (uu - double(arc.r) * arc.r);
  if (!(disc > 0)) return false;
  const double root = std::sqrt(disc);
  const double t_near = ud > 0 ? (-ud + root) / dd : (-ud - root) / dd;
  const double t_far = ud > 0 ? (-ud - root) / dd : (-ud + root) / dd;
  if (!(std::fabs(t_near) * std::sqrt(dd) <= 2)) return false;
  const double fx = q.x + t_far * dx, fy = q.y + t_far * dy;
  const double m = CLEAR + 1;
  lRECT box;
  box.set_normalized(lRECT::from_pair(line));
  return fx < box.xmin - m || fx > box.xmax + m || fy < box.ymin - m || fy > box.ymax + m;
}

// Two arcs of one circle that share the vertex q, neither reaching over the other's other end: the
// intersection answers q or nothing (it takes the ends of each that lie in the other's sweep).
bool arcs_of_one_circle_meet_at_vertex_only(lSEG a, lSEG b, const lPOINT& q) {
  if (a.cx != b.cx || a.cy != b.cy || a.r != b.r) return false;
  a.normalize_direction();
  b.normalize_direction();
  ARC_RADII ra, rb;
  ra.set(a);
  rb.set(b);
  if (ra.uneven || rb.uneven) return false;
  const lPOINT a1{a.x1 + a.cx, a.y1 + a.cy}, a2{a.x2 + a.cx, a.y2 + a.cy};
  const lPOINT b1{b.x1 + b.cx, b.y1 + b.cy}, b2{b.x2 + b.cx, b.y2 + b.cy};
  if ((q != a1 && q != a2) || (q != b1 && q != b2)) return false;
  const lPOINT a_other = q == a1 ? a2 : a1, b_other = q == b1 ? b2 : b1;
  return !b.point_in_sweep(a_other.x, a_other.y) && !a.point_in_sweep(b_other.x, b_other.y);
}

// The pair is settled without the intersection: the two edges cannot break the rule.
bool settled_without_intersection(const EDGE_BOX_NODE* a, const lSEG& sa, const EDGE_BOX_NODE* b, const lSEG& sb,
                                  int adjacency) {
  if (a->spread || b->spread) return false;
  if (adjacency == 0) return lie_apart(sa, sb);
  if (adjacency != 2 && adjacency != 3) return false;
  const EDGE_BOX_NODE* second = adjacency == 3 ? b : a;
  const lPOINT q = second->polygon->vertex_point(second->index);
  if (sa.is_arc() && sb.is_arc()) return arcs_of_one_circle_meet_at_vertex_only(sa, sb, q);
  if (sa.is_arc()) return line_and_arc_meet_at_vertex_only(sb.pair(), sa, q);
  if (sb.is_arc()) return line_and_arc_meet_at_vertex_only(sa.pair(), sb, q);
  return false;
}

// Answers of the intersection for pairs of edges met before, by the two edges' segments (the
// intersection answers from the two alone): a group that grows by hundreds of unions, a pour taking
// in the pads on it one by one, has its whole outline tested again after each, nearly all of it the
// same pairs. Open addressing; forgotten at once (a new generation) when half full.
class PAIR_ANSWERS {
 public:
  static constexpr size_t SLOTS = size_t(1) << 15;
  using KEY = std::array<int32_t, 18>;

  static KEY key_of(const lSEG& a, const lSEG& b) {
    return {a.x1, a.y1, a.x2, a.y2, a.cx, a.cy, a.r, static_cast<int32_t>(a.flags), a.quadrants,
            b.x1, b.y1, b.x2, b.y2, b.cx, b.cy, b.r, static_cast<int32_t>(b.flags), b.quadrants};
  }
  // The answer's two points, or false.
  bool find(const KEY& key, lPOINT& p1, lPOINT& p2) const {
    if (slots.empty()) return false;
    for (size_t i = hash(key);; i = (i + 1) & (SLOTS - 1)) {
      const SLOT& s = slots[i];
      if (s.generation != generation) return false;
      if (s.key == key) {
        p1 = s.p1;
        p2 = s.p2;
        return true;
      }
    }
  }
  void add(const KEY& key, const lPOINT& p1, const lPOINT& p2) {
    if (slots.empty()) slots.resize(SLOTS);
    if (count >= SLOTS / 2) forget();
    size_t i = hash(key);
    while (slots[i].generation == generation) i = (i + 1) & (SLOTS - 1);
    slots[i] = {key, p1, p2, generation};
    ++count;
  }
  void forget() {
    count = 0;
    if (++generation == 0) {
      std::fill(slots.begin(), slots.end(), SLOT{});
      generation = 1;
    }
  }

 private:
  struct SLOT {
    KEY key{};
    lPOINT p1, p2;
    uint32_t generation = 0;
  };
  static size_t hash(const KEY& key) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (const int32_t w : key) h = (h ^ static_cast<uint32_t>(w)) * 0xFF51AFD7ED558CCDull;
    return static_cast<size_t>(h ^ (h >> 29)) & (SLOTS - 1);
  }
  std::vector<SLOT> slots;
  size_t count = 0;
  uint32_t generation = 1;
};
PAIR_ANSWERS pair_answers;
const bool answers_registered = register_reset_state("geometry: pair answers", [] { pair_answers.forget(); });

// meet() through the answers met before.
bool meet_again(const EDGE_BOX_NODE* a, const lSEG& sa, const EDGE_BOX_NODE* b, const lSEG& sb, MEETING& m) {
  // Two lines are intersected about as fast as their answer is found.
  const bool kept = pair_shortcuts && (sa.is_arc() || sb.is_arc());
  const PAIR_ANSWERS::KEY key = kept ? PAIR_ANSWERS::key_of(sa, sb) : PAIR_ANSWERS::KEY{};
  if (!kept || !pair_answers.find(key, m.p1, m.p2)) {
    ++pair_intersections;
    const dSEG r = intersect_seg_records(sa, sb);
    m.p1 = result_point(r, 0);
    m.p2 = result_point(r, 1);
    if (kept) pair_answers.add(key, m.p1, m.p2);
  }
  if (m.p1.is_none()) return false;
  a->polygon->edge_ends(m.ea, a->index);
  b->polygon->edge_ends(m.eb, b->index);
  m.a_arc = a->polygon->is_arc_entry(a->index);
  m.b_arc = b->polygon->is_arc_entry(b->index);
  return true;
}

// The leaf rule of the pair test, strict or relaxed (intersection_relaxed). A relaxed walk also
// notes whether some pair breaks the strict rule, so that one walk settles both.
bool strict_rule_broken = false;
// Pairs tested by the running self-test, against self_test_pair_limit.
uint64_t pairs_tested = 0;

bool pair_test_leaf(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b) {
  if (self_test_pair_limit != 0 && ++pairs_tested > self_test_pair_limit) throw SELF_TEST_LIMIT{self_test_pair_limit};
  const int adjacency = edge_adjacency(a->edge(), b->edge());
  if (adjacency != 0 && meet_only_at_common_vertex(a, b, adjacency)) return false;
  lSEG sa, sb;
  a->polygon->get_segment(sa, a->index);
  b->polygon->get_segment(sb, b->index);
  if (pair_shortcuts && settled_without_intersection(a, sa, b, sb, adjacency)) return false;
  MEETING m;
  if (!meet_again(a, sa, b, sb, m)) return false;
  if (!intersection_relaxed) {
    const lPOINT at = strict_breach(m, adjacency != 0);
    return !at.is_none() && hit(at);
  }
  if (!strict_rule_broken) strict_rule_broken = !strict_breach(m, adjacency != 0).is_none();
  const lPOINT at = relaxed_breach(m);
  return !at.is_none() && hit(at);
}

bool same_edge(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b) {
  return a->polygon == b->polygon && a->index == b->index;
}

// Every unordered pair of different leaves of one tree once: the pairs within each child, then the
// pairs across the two.
template <class LEAF>
bool walk_pairs_within(const EDGE_BOX_NODE* n, LEAF&& leaf) {
  if (!n || n->is_leaf()) return false;
  return walk_pairs_within(n->left, leaf) || walk_pairs_within(n->right, leaf) ||
         walk_edge_pairs(n->left, n->right, leaf);
}

uint64_t mix_word(uint64_t h, uint64_t w) {
  h = (h ^ w) * 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 32);
}

// A digest of the vertex words of the outline, or of the chain of outlines from it.
uint64_t vertex_words_key(const lPOLY& first, bool whole_chain) {
  uint64_t h = 0x243F6A8885A308D3ull;
  for (const lPOLY* p = &first; p; p = whole_chain ? p->next : nullptr) {
    h = mix_word(h, static_cast<uint64_t>(static_cast<uint32_t>(p->used)) << 1 | ((p->flags & POLY_OPEN) ? 1 : 0));
    for (int32_t i = 0; i < p->used; ++i) h = mix_word(h, static_cast<uint32_t>(p->points[i]));
  }
  return h;
}

// ---- Edges traced more than once ------------------------------------------------------------------
//
// The relaxed rule lets arcs that cover the same stretch of one circle lie on each other, so an
// outline that goes round one circle thousands of times has no hit, while every edge's box meets
// every other's: the pair walk would test them all. The relaxed answer depends only on the edges'
// geometry, so copies of one edge answer as the first of them: the walk runs over one edge of each
// kind, and one pair of copies per kind settles how copies meet.

// The point set an edge covers: a line by its two ends in order, an arc by its centre, radius and
// ends in counter-clockwise order.
struct EDGE_SHAPE {
  int32_t words[8];
  auto operator<=>(const EDGE_SHAPE&) const = default;
};

EDGE_SHAPE edge_shape(const EDGE_BOX_NODE& leaf) {
  POINT_PAIR ends;
  leaf.polygon->edge_ends(ends, leaf.index);
  lPOINT a = ends.p1(), b = ends.p2();
  if (!leaf.polygon->is_arc_entry(leaf.index)) {
    if (b.x < a.x || (b.x == a.x && b.y < a.y)) std::swap(a, b);
    return {{0, a.x, a.y, b.x, b.y, 0, 0, 0}};
  }
  lSEG s;
  leaf.polygon->get_segment(s, leaf.index);
  if (!s.is_ccw()) std::swap(a, b);
  return {{1, a.x, a.y, b.x, b.y, s.cx, s.cy, s.r}};
}

void collect_leaves(const EDGE_BOX_NODE* root, std::vector<const EDGE_BOX_NODE*>& out) {
  std::vector<const EDGE_BOX_NODE*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    const EDGE_BOX_NODE* n = stack.back();
    stack.pop_back();
    if (n->is_leaf()) {
      out.push_back(n);
      continue;
    }
    if (n->right) stack.push_back(n->right);
    if (n->left) stack.push_back(n->left);
  }
}

// A balanced tree over the leaves' edges, in their order.
EDGE_BOX_NODE* tree_over(const std::vector<const EDGE_BOX_NODE*>& leaves, size_t lo, size_t hi) {
  if (lo == hi) return EDGE_BOX_NODE::make_leaf(leaves[lo]->edge());
  const size_t mid = lo + (hi - lo) / 2;
  std::unique_ptr<EDGE_BOX_NODE> left(tree_over(leaves, lo, mid));
  std::unique_ptr<EDGE_BOX_NODE> right(tree_over(leaves, mid + 1, hi));
  EDGE_BOX_NODE* n = EDGE_BOX_NODE::combine(left.get(), right.get());
  left.release();
  right.release();
  return n;
}

// The relaxed pair walk with copies of an edge taken once. Also says whether copies were found, for
// the strict rule is then not known to hold.
bool relaxed_walk(const EDGE_BOX_NODE* tree, bool& copies) {
  copies = false;
  std::vector<const EDGE_BOX_NODE*> leaves;
  collect_leaves(tree, leaves);
  std::vector<std::pair<EDGE_SHAPE, size_t>> shapes;
  shapes.reserve(leaves.size());
  for (size_t i = 0; i < leaves.size(); ++i) shapes.emplace_back(edge_shape(*leaves[i]), i);
  std::sort(shapes.begin(), shapes.end());
  std::vector<uint8_t> copy(leaves.size(), 0);
  for (size_t i = 1; i < shapes.size(); ++i) {
    if (shapes[i].first != shapes[i - 1].first) continue;
    copy[shapes[i].second] = 1;
    copies = true;
    // The first copy of a kind against the edge it copies.
    if (i == 1 || shapes[i - 2].first != shapes[i - 1].first) {
      const size_t a = shapes[i - 1].second, b = shapes[i].second;
      if (pair_test_leaf(leaves[std::min(a, b)], leaves[std::max(a, b)])) return true;
    }
  }
  if (!copies) return walk_pairs_within(tree, pair_test_leaf);
  std::vector<const EDGE_BOX_NODE*> kept;
  for (size_t i = 0; i < leaves.size(); ++i)
    if (!copy[i]) kept.push_back(leaves[i]);
  const std::unique_ptr<EDGE_BOX_NODE> once(tree_over(kept, 0, kept.size() - 1));
  return walk_pairs_within(once.get(), pair_test_leaf);
}

// The self-test of an outline or a group, skipped when its marks show it passed before with the
// same vertices. The marks are a cache of the outline's geometry, so a const outline still gets them.
template <class BUILD_TREE>
bool self_test(const lPOLY& first, bool whole_chain, bool relaxed, BUILD_TREE&& build_tree) {
  last_intersection_point = lPOINT::none();
  intersection_relaxed = relaxed;
  auto& marked = const_cast<lPOLY&>(first);
  const uint64_t key = vertex_words_key(first, whole_chain);
  const uint32_t needed = relaxed ? POLY_PASSED_RELAXED : POLY_PASSED_STRICT;
  if (marked.self_test_key == key && (marked.flags & needed)) return false;
  const std::unique_ptr<EDGE_BOX_NODE> tree(build_tree());
  strict_rule_broken = false;
  pairs_tested = 0;
  bool copies = false;
  const bool found = relaxed ? relaxed_walk(tree.get(), copies) : walk_pairs_within(tree.get(), pair_test_leaf);
  if (copies) strict_rule_broken = true;
  if (marked.self_test_key != key) marked.flags &= ~POLY_SELF_TEST_MARKS;
  marked.self_test_key = key;
  if (!found) marked.flags |= relaxed && strict_rule_broken ? POLY_PASSED_RELAXED : POLY_SELF_TEST_MARKS;
  return found;
}
bool touch_leaf(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b) {
  const dSEG r = intersect_edges(a->edge(), b->edge());
  if (!has_point(r)) return false;
  return hit(result_point(r, 0));
}

int touch_pair(pkPOLY_PG* a, pkPOLY_PG* b) {
  return walk_edge_pairs(a->tree, b->tree, touch_leaf) ? PAIR_STOP : PAIR_GO_ON;
}

int cross_pair(pkPOLY_PG* a, pkPOLY_PG* b) { return outlines_cross(a->tree, b->tree) ? PAIR_STOP : PAIR_GO_ON; }

// The arc's sagitta over a chord of length c.
double sagitta(double r, double c) {
  const double h = r * r - c * c / 4;
  return std::fabs(r - std::sqrt(h > 0 ? h : 0));
}

bool same_ends_set(const lPOINT& p1, const lPOINT& p2, const POINT_PAIR& e) {
  return (p1 == e.p1() && p2 == e.p2()) || (p1 == e.p2() && p2 == e.p1());
}

// The two points are ends, one of each edge: the edges meet only at their ends.
bool ends_of_both(const lPOINT& p1, const lPOINT& p2, const POINT_PAIR& ea, const POINT_PAIR& eb) {
  auto end_of = [](const lPOINT& p, const POINT_PAIR& e) { return p == e.p1() || p == e.p2(); };
  return (end_of(p1, ea) && end_of(p2, eb)) || (end_of(p1, eb) && end_of(p2, ea));
}

POINT_PAIR abs_ends(const lSEG& s) {
  if (!s.is_arc()) return s.pair();
  return {s.x1 + s.cx, s.y1 + s.cy, s.x2 + s.cx, s.y2 + s.cy};
}

// Three points collinear within 3 units: the pair farthest apart (larger coordinate difference)
// makes the line, the third lies within 3 of it.
bool collinear_within_3(const lPOINT& p, const lPOINT& c1, const lPOINT& c2) {
  const lPOINT pts[3] = {p, c1, c2};
  int best = 0;
  int64_t far = -1;
  for (int k = 0; k < 3; ++k) {
    const lPOINT &u = pts[k], &v = pts[(k + 1) % 3];
    const int64_t d =
        std::max(std::llabs(static_cast<int64_t>(u.x) - v.x), std::llabs(static_cast<int64_t>(u.y) - v.y));
    if (d > far) far = d, best = k;
  }
  const lPOINT &u = pts[best], &v = pts[(best + 1) % 3], &w = pts[(best + 2) % 3];
  if (u == v) return true;
  return distance_to_line(w.x, w.y, {u.x, u.y, v.x, v.y}) <= 3.0;
}
}  // namespace

int edge_adjacency(const POLY_EDGE_REF& a, const POLY_EDGE_REF& b) {
  if (a.polygon != b.polygon || !a.polygon) return 0;
  if (a.index == b.index) return 1;
  if (a.index == a.polygon->next_index(b.index)) return 2;
  if (b.index == a.polygon->next_index(a.index)) return 3;
  return 0;
}

bool is_self_intersecting(const lPOLY& poly, bool relaxed) {
  return self_test(poly, false, relaxed, [&] { return build_edge_box_tree(const_cast<lPOLY*>(&poly)); });
}

bool is_self_intersecting(const lPOLYGROUP& group, bool relaxed) {
  if (!group.polygons) {
    last_intersection_point = lPOINT::none();
    intersection_relaxed = relaxed;
    return false;
  }
  return self_test(*group.polygons, true, relaxed,
                   [&] { return build_group_edge_tree(const_cast<lPOLYGROUP*>(&group)); });
}

bool any_self_intersecting(const POLYGROUP_LIST& list, bool relaxed) {
  for (const lPOLYGROUP* g = list.first; g; g = g->next)
    if (is_self_intersecting(*g, relaxed)) return true;
  return false;
}

bool edge_trees_intersect(const pkPOLY_PG& a, const pkPOLY_PG& b) {
  const bool saved = intersection_relaxed;
  intersection_relaxed = true;
  const bool found = walk_edge_pairs(a.tree, b.tree, pair_test_leaf);
  intersection_relaxed = saved;
  return found;
}

bool boundaries_intersect(pkPOLY& a, pkPOLY& b) {
  a.prepare(true);
  b.prepare(true);
  last_intersection_point = lPOINT::none();
  return a.pair_walk(b, touch_pair);
}

namespace {
uint64_t relations_tested = 0;
}

uint64_t relation_tests() { return relations_tested; }

int relation(pkPOLY& a, pkPOLY& b) {
  ++relations_tested;
  a.prepare(true);
  b.prepare(true);
  if (!a.outer || !b.outer) return 0;
  const lRECT &ba = a.outer->polygon->box, &bb = b.outer->polygon->box;
  if (ba.disjoint(bb)) return 0;
  if (boundaries_intersect(a, b)) return 3;
  if (!ba.is_inside(bb)) {
    const lPOINT v = b.outer->polygon->vertex_point(0);
    return a.contains_point(v.x, v.y) ? 2 : 0;
  }
  const lPOINT v = a.outer->polygon->vertex_point(0);
  return b.contains_point(v.x, v.y) ? 1 : 0;
}

bool edges_cross(const lSEG& a, const lSEG& b, const lPOINT& p1, const lPOINT& p2) {
  const POINT_PAIR ea = abs_ends(a), eb = abs_ends(b);
  auto end_of = [](const lPOINT& p, const POINT_PAIR& e) { return p == e.p1() || p == e.p2(); };
  const bool two = !p2.is_none();
  if (!a.is_arc() && !b.is_arc()) return !two && !end_of(p1, ea) && !end_of(p1, eb);
  if (a.is_arc() != b.is_arc()) {
    const lSEG& arc = a.is_arc() ? a : b;
    const POINT_PAIR& ae = a.is_arc() ? ea : eb;
    const POINT_PAIR& le = a.is_arc() ? eb : ea;
    if (two) {
      if (same_ends_set(p1, p2, ae) || ends_of_both(p1, p2, ea, eb)) return false;
      const double c = vector_length(double(p2.x) - p1.x, double(p2.y) - p1.y);
      return sagitta(arc.r, c) > 9;
    }
    if (end_of(p1, ea) || end_of(p1, eb)) return false;
    const int s1 = orientation(ae.p1(), le.p1(), le.p2()), s2 = orientation(ae.p2(), le.p1(), le.p2());
    if (s1 * s2 < 0) return true;
    const int64_t r = arc.r;
    const int64_t d1 = lPOINT{arc.cx, arc.cy}.distance_to(le.x1, le.y1);
    const int64_t d2 = lPOINT{arc.cx, arc.cy}.distance_to(le.x2, le.y2);
    if (d1 == r || d2 == r) return false;
    return (d1 < r) != (d2 < r);
  }
  if (two) return !(same_ends_set(p1, p2, ea) || ends_of_both(p1, p2, ea, eb));
  if (end_of(p1, ea) || end_of(p1, eb)) return false;
  return !collinear_within_3(p1, a.centre(), b.centre());
}

namespace {
bool classify_leaf(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b, bool stop_on_cross_only) {
  if (same_edge(a, b)) return false;
  MEETING m;
  if (!meet(a, b, m)) return false;
  lSEG sa, sb;
  a->polygon->get_segment(sa, a->index);
  b->polygon->get_segment(sb, b->index);
  if (edges_cross(sa, sb, m.p1, m.p2)) {
    contact_state_value = 3;
    last_intersection_point = m.p1;
    return true;
  }
  if (stop_on_cross_only) return false;
  contact_state_value = m.common_end(m.p1) && (m.p2.is_none() || m.common_end(m.p2)) ? 1 : 2;
  return false;
}
}  // namespace

int contact_state(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b) {
  contact_state_value = 0;
  walk_edge_pairs(a, b, [](const EDGE_BOX_NODE* x, const EDGE_BOX_NODE* y) { return classify_leaf(x, y, false); });
  return contact_state_value;
}

bool edge_trees_cross(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b) {
  const int32_t saved = contact_state_value;
  const bool found =
      walk_edge_pairs(a, b, [](const EDGE_BOX_NODE* x, const EDGE_BOX_NODE* y) { return classify_leaf(x, y, true); });
  contact_state_value = saved;
  return found;
}

namespace {
// The relaxed pair walk outside a self-test: its state and the readers' pair bound left as they were.
template <class WALK>
bool relaxed_pairs(WALK&& walk) {
  const SELF_TEST_LIMIT_SCOPE unbounded(0);
  const bool saved_relaxed = intersection_relaxed, saved_strict = strict_rule_broken;
  const uint64_t saved_pairs = pairs_tested;
  intersection_relaxed = true;
  const bool found = walk();
  intersection_relaxed = saved_relaxed;
  strict_rule_broken = saved_strict;
  pairs_tested = saved_pairs;
  return found;
}
}  // namespace

bool edge_tree_breaks_relaxed(const EDGE_BOX_NODE* tree) {
  return relaxed_pairs([&] { return walk_pairs_within(tree, pair_test_leaf); });
}

bool edge_trees_break_relaxed(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b) {
  return relaxed_pairs([&] { return walk_edge_pairs(a, b, pair_test_leaf); });
}

bool each_relaxed_breach(const EDGE_BOX_NODE* tree,
                         const std::function<bool(const POLY_EDGE_REF&, const POLY_EDGE_REF&, const lPOINT&)>& each) {
  return relaxed_pairs([&] {
    return walk_pairs_within(tree, [&](const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b) {
      return pair_test_leaf(a, b) && each(a->edge(), b->edge(), last_intersection_point);
    });
  });
}

bool is_disjoint(pkPOLY& a, pkPOLY& b) {
  a.prepare(true);
  b.prepare(true);
  if (!a.outer || !b.outer) return true;
  if (a.outer->polygon->box.disjoint(b.outer->polygon->box)) return true;
  if (a.pair_walk(b, cross_pair)) return false;
  lPOINT m;
  a.outer->polygon->first_edge_midpoint(m);
  if (b.winding_at(m.x, m.y) != 0) return false;
  b.outer->polygon->first_edge_midpoint(m);
  return a.winding_at(m.x, m.y) == 0;
}
