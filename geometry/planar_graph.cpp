#include "geometry/planar_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "geometry/intersection_tests.h"
#include "geometry/line.h"
#include "geometry/poly_builder.h"
#include "geometry/poly_cleanup.h"
#include "geometry/predicates.h"
#include "geometry/prepared_group.h"
#include "geometry/scan_crossings.h"
#include "geometry/seg_intersect.h"
#include "utility/exceptions.h"
#include "utility/str_printf.h"

namespace {
constexpr uint32_t HALF_TURN = 0x80000000u;

// An object rather than a function, so that the sorts and searches that take it inline it.
constexpr auto point_less = [](const lPOINT& a, const lPOINT& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; };

// A key whose order is point_less's.
uint64_t ordered_key(const lPOINT& q) {
  return static_cast<uint64_t>(static_cast<uint32_t>(q.x) ^ 0x80000000u) << 32 |
         (static_cast<uint32_t>(q.y) ^ 0x80000000u);
}

// The points numbered in point order, equal points alike (ids[k] for points[k]); the count of
// distinct points. One sort of integer keys, where a search per end was most of the merge.
size_t number_points(const std::vector<lPOINT>& points, std::vector<uint32_t>& ids) {
  std::vector<std::pair<uint64_t, uint32_t>> keyed(points.size());
  for (size_t k = 0; k < points.size(); ++k) keyed[k] = {ordered_key(points[k]), static_cast<uint32_t>(k)};
  std::sort(keyed.begin(), keyed.end());
  ids.resize(points.size());
  uint32_t id = 0;
  for (size_t k = 0; k < keyed.size(); ++k) {
    if (k > 0 && keyed[k].first != keyed[k - 1].first) ++id;
    ids[keyed[k].second] = id;
  }
  return keyed.empty() ? 0 : size_t{id} + 1;
}

std::vector<int32_t> vertex_indices(const lPOLY& p) {
  std::vector<int32_t> idx;
  for (int32_t i = 0; i < p.used; i += p.points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2) idx.push_back(i);
  return idx;
}

int32_t chebyshev(const lPOINT& a, const lPOINT& b) {
  return static_cast<int32_t>(
      std::max(std::llabs(static_cast<int64_t>(a.x) - b.x), std::llabs(static_cast<int64_t>(a.y) - b.y)));
}

// One entry of a ring being traced: its start vertex and, for an arc, the head of the arc that
// leaves it.
struct RING_ENTRY {
  lPOINT start;
  bool arc = false;
  int32_t head[ARC_HEAD_WORDS] = {0, 0, 0, 0, 0};
};
using RING = std::vector<RING_ENTRY>;

RING_ENTRY entry_of(const DIRECTED_EDGE& e) {
  RING_ENTRY r;
  r.start = e.start();
  const int32_t* w = e.polygon->points + e.index;
  if (*w == NO_POINT) {
    r.arc = true;
    std::copy(w, w + ARC_HEAD_WORDS, r.head);
    if (e.reversed) r.head[4] ^= static_cast<int32_t>(SEG_CCW);
  }
  return r;
}

lPOLY* polygon_of(const RING& ring) {
  std::vector<int32_t> words;
  for (const RING_ENTRY& e : ring) {
    if (e.arc) words.insert(words.end(), e.head, e.head + ARC_HEAD_WORDS);
    words.push_back(e.start.x);
    words.push_back(e.start.y);
  }
  auto* p = new lPOLY();
  p->set_points(words.data(), static_cast<int32_t>(words.size()), static_cast<int32_t>(ring.size()));
  p->recompute_bounds();
  return p;
}

void push_group(lPOLYGROUP** result, lPOLY* p) {
  lPOLYGROUP* g = make_polygroup(p);
  g->next = *result;
  *result = g;
}

// Builds the ring's polygon, simplifies it and drops it when it is degenerate or negligible;
// otherwise cuts its corners at the blunt point, when given, and puts a new group in front.
void emit_contour(lPOLYGROUP** result, const RING& ring, const lPOINT_ARRAY& blunt) {
  if (ring.size() < 2) return;
  lPOLY* p = polygon_of(ring);
  p->simplify(6, 3);
  if (p->is_degenerate() || is_negligible(*p, 2, 3)) {
    delete p;
    return;
  }
  if (blunt.count > 0) blunt_corners(blunt, *p);
  push_group(result, p);
}

void emit_contour(lPOLYGROUP** result, const RING& ring, const std::optional<lPOINT>& blunt) {
  lPOINT_LIST l;
  if (blunt) l.points.push_back(*blunt);
  lPOINT_ARRAY a;
  a.sorted_from_list(l);
  emit_contour(result, ring, a);
}

// A face that pinches (its boundary passes a junction twice) becomes simple rings: whenever the walk
// comes back to a point it passed, the stretch since then is a ring of its own. A ring enclosed by
// the face turns the other way and becomes its hole when the pieces are grouped.
std::vector<RING> cut_at_repeated_points(const RING& ring) {
  std::vector<RING> out;
  std::vector<lPOINT> points(ring.size());
  for (size_t k = 0; k < ring.size(); ++k) points[k] = ring[k].start;
  std::vector<uint32_t> id;
  const size_t point_count = number_points(points, id);
  std::vector<size_t> seen(point_count, SIZE_MAX);  // by point: its place in the path
  RING path;
  std::vector<uint32_t> path_ids;
  for (size_t k = 0; k < ring.size(); ++k) {
    const RING_ENTRY& e = ring[k];
    const size_t at = seen[id[k]];
    if (at == SIZE_MAX) {
      seen[id[k]] = path.size();
      path.push_back(e);
      path_ids.push_back(id[k]);
      continue;
    }
    out.emplace_back(path.begin() + static_cast<std::ptrdiff_t>(at), path.end());
    for (size_t m = at + 1; m < path.size(); ++m) seen[path_ids[m]] = SIZE_MAX;
    path.resize(at);
    path_ids.resize(at);
    path.push_back(e);
    path_ids.push_back(id[k]);
  }
  out.push_back(std::move(path));
  return out;
}

// The junction points one contour has passed, each with the contour length when it was reached.
// Coming back to one cuts the stretch since then off as a ring of its own, so that no traced
// contour passes a junction twice.
struct JUNCTIONS {
  std::vector<std::pair<lPOINT, size_t>> visits;
  lPOLYGROUP** result = nullptr;
  RING* contour = nullptr;
  bool blunt = false;

  void visit(const lPOINT& p) {
    for (size_t k = visits.size(); k-- > 0;) {
      if (visits[k].first != p) continue;
      const size_t at = visits[k].second;
      const RING loop(contour->begin() + static_cast<std::ptrdiff_t>(at), contour->end());
      emit_contour(result, loop, blunt ? std::optional<lPOINT>(p) : std::nullopt);
      contour->resize(at);
      visits.resize(k);
      break;
    }
    visits.emplace_back(p, contour->size());
  }
};

// The loop's orientation by the sign of its area (a cleaned copy's when that is zero; the copy
// draws a serial number): 1 clockwise, 0 counter-clockwise, cached in the loop; -1 when the copy
// cleans to nothing or a sliver (the loop is freed then).
int accept_loop(lPOLY* poly) {
  lPOLY copy(*poly);
  copy.flags &= ~POLY_SIMPLIFIED;
  copy.clean(0);
  if (copy.used > 0) copy.fix_arc_centres();
  if (copy.is_degenerate() || is_sliver(copy)) {
    delete poly;
    return -1;
  }
  copy.flags &= ~(POLY_ORIENT_KNOWN | POLY_CLOCKWISE);
  int o = poly->compute_orientation();
  if (o < 0) o = copy.compute_orientation();
  if (o < 0) o = poly->get_orientation();
  poly->set_orientation_cache(o == 1);
  return o == 1 ? 1 : 0;
}

// Exact: q lies on the closed straight segment a-b.
bool on_segment(const lPOINT& a, const lPOINT& b, const lPOINT& q) {
  if (cross_wide(static_cast<int64_t>(b.x) - a.x, static_cast<int64_t>(b.y) - a.y, static_cast<int64_t>(q.x) - a.x,
                 static_cast<int64_t>(q.y) - a.y) != 0)
    return false;
  return std::min(a.x, b.x) <= q.x && q.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= q.y &&
         q.y <= std::max(a.y, b.y);
}

int side(const lPOINT& a, const lPOINT& b, const lPOINT& q) {
  return sign_of(cross_wide(static_cast<int64_t>(b.x) - a.x, static_cast<int64_t>(b.y) - a.y,
                            static_cast<int64_t>(q.x) - a.x, static_cast<int64_t>(q.y) - a.y));
}
}  // namespace

// ----- Directed edges and duplicate vertices ------------------------------------------------------

lPOINT DIRECTED_EDGE::start() const { return polygon->vertex_point(reversed ? polygon->next_index(index) : index); }
lPOINT DIRECTED_EDGE::end() const { return polygon->vertex_point(reversed ? index : polygon->next_index(index)); }

namespace {
lSEG travelled(const DIRECTED_EDGE& e) {
  lSEG s;
  e.polygon->get_segment(s, e.index);
  if (e.reversed) {
    s.reverse();
    if (s.is_arc()) s.quadrants = s.is_ccw() ? QUAD_REVERSED : 0;
  }
  return s;
}
}  // namespace

uint32_t DIRECTED_EDGE::start_direction() const { return travelled(*this).start_direction_code(); }
uint32_t DIRECTED_EDGE::end_direction() const { return travelled(*this).end_direction_code(); }

namespace {
// The direction in which a directed edge leaves its start, for ordering the edges round a vertex:
// towards its point at the distance reach (at most its chord) from the start. Edges that meet
// nowhere but at their ends lie in the same order at every such distance, and so their ends agree
// on it. The tangent of an arc's circle at an end rounded to a whole unit points up to a degree off
// where the arc is a few units long, and an offset's round corner leaves a vertex along the straight
// piece before it, its tangent a hundredth of a degree off to either side: of two arcs between the
// same ends, one was taken to lie left of the other at one end and right of it at the other, or a
// corner left of the straight piece it turns away from to the right; the faces traced round them
// made no plane, and the face outside came out as two (a pad shrunk by exactly half the width of
// its neck was lost, and a loop of copper beside a trace shrunk to two units).
uint32_t leaving_direction(const DIRECTED_EDGE& e, double reach) {
  const lSEG s = travelled(e);
  if (!s.is_arc() || s.r <= 0) return e.start_direction();
  const lPOINT a = e.start(), b = e.end();
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y, chord = std::hypot(dx, dy);
  if (chord == 0) return e.start_direction();
  // The chord turned back by half the sweep is the tangent; on by half the sweep to the point at
  // reach, the direction to that point.
  const double r2 = 2.0 * s.r, half = std::asin(std::min(1.0, chord / r2)),
               near = std::asin(std::min(1.0, std::min(reach, chord) / r2));
  const double turn = s.is_ccw() ? near - half : half - near;
  const double ux = (dx * std::cos(turn) - dy * std::sin(turn)) / chord,
               uy = (dx * std::sin(turn) + dy * std::cos(turn)) / chord;
  constexpr double SCALE = 1099511627776.0;  // 2^40: the pseudo-angle's own resolution
  return pseudo_angle(std::llround(ux * SCALE), std::llround(uy * SCALE));
}
}  // namespace

DUPLICATE_VERTICES::DUPLICATE_VERTICES(const lPOLY& p) : polygon(&p) {
  if (p.count < 4 || p.used <= 0) return;
  std::vector<POINT_AND_POS> all;
  for (const int32_t i : vertex_indices(p)) {
    const lPOINT v = p.vertex_point(i);
    if (v != p.vertex_point(p.next_index(i))) all.push_back({v.x, v.y, i});
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const POINT_AND_POS& a, const POINT_AND_POS& b) { return point_less(a.point(), b.point()); });
  for (size_t k = 0; k < all.size();) {
    size_t e = k + 1;
    while (e < all.size() && all[e].point() == all[k].point()) ++e;
    if (e - k >= 2)
      insert(end(), all.begin() + static_cast<std::ptrdiff_t>(k), all.begin() + static_cast<std::ptrdiff_t>(e));
    k = e;
  }
  std::vector<uint32_t> dir(size());
  for (size_t k = 0; k < size(); ++k) dir[k] = p.edge_start_direction((*this)[k].pos);
  std::vector<size_t> order(size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const lPOINT pa = (*this)[a].point(), pb = (*this)[b].point();
    if (pa != pb) return point_less(pa, pb);
    return dir[a] < dir[b];
  });
  std::vector<POINT_AND_POS> sorted;
  for (const size_t k : order) sorted.push_back((*this)[k]);
  assign(sorted.begin(), sorted.end());
}

int32_t DUPLICATE_VERTICES::find_pos(int32_t word_index) const {
  if (!polygon || word_index < 0 || word_index >= polygon->used) return -1;
  const lPOINT v = polygon->vertex_point(word_index);
  auto it = std::lower_bound(begin(), end(), v,
                             [](const POINT_AND_POS& e, const lPOINT& q) { return point_less(e.point(), q); });
  for (; it != end() && it->point() == v; ++it)
    if (it->pos == word_index) return static_cast<int32_t>(it - begin());
  return -1;
}

// ----- Smallness ----------------------------------------------------------------------------------

bool is_sliver(const lPOLY& p) {
  if (p.count != 2 || p.used <= 0) return false;
  const bool a0 = p.points[0] == NO_POINT;
  const int32_t i1 = p.next_index(0);
  const bool a1 = p.points[i1] == NO_POINT;
  if (!a0 && !a1) return true;
  lSEG s0, s1;
  p.get_normalized_segment(s0, 0);
  p.get_normalized_segment(s1, i1);
  if (a0 && a1) {
    lPOINT m0, m1;
    s0.midpoint_abs(m0);
    s1.midpoint_abs(m1);
    return points_within(3, m0.x, m0.y, m1);
  }
  const lSEG& arc = a0 ? s0 : s1;
  const lPOINT v0 = p.vertex_point(0), v1 = p.vertex_point(i1);
  const double mx = (static_cast<double>(v0.x) + v1.x) / 2, my = (static_cast<double>(v0.y) + v1.y) / 2;
  const int32_t d = round_i32(std::hypot(mx - arc.cx, my - arc.cy));
  return std::llabs(static_cast<int64_t>(arc.r) - d) < 4;
}

bool is_negligible(const lPOLY& p, uint32_t w, int32_t n) {
  if (p.used <= 0) return true;
  const uint32_t larger = static_cast<uint32_t>(
      std::max(static_cast<int64_t>(p.box.xmax) - p.box.xmin, static_cast<int64_t>(p.box.ymax) - p.box.ymin));
  if (larger <= w || is_sliver(p)) return true;
  if (w == 0 || p.count > n) return false;
  const std::vector<int32_t> idx = vertex_indices(p);
  // A triangle with a short edge is no wider than that edge; with an arc among its edges it may be.
  if (p.count == 3 && !(p.flags & POLY_HAS_ARCS)) {
    for (const int32_t i : idx)
      if (static_cast<uint32_t>(chebyshev(p.vertex_point(i), p.vertex_point(p.next_index(i)))) <= w) return true;
    return false;
  }
  if (p.flags & POLY_HAS_ARCS) return false;
  size_t longest = 0;
  int32_t best = -1;
  for (size_t k = 0; k < idx.size(); ++k) {
    const int32_t len = chebyshev(p.vertex_point(idx[k]), p.vertex_point(p.next_index(idx[k])));
    if (len > best) best = len, longest = k;
  }
  const lPOINT a = p.vertex_point(idx[longest]), b = p.vertex_point(p.next_index(idx[longest]));
  LINE_EQ line = LINE_EQ::from_two_points(a, b);
  line.normalize();
  const LINE_EQ up{line.a, line.b, line.c - static_cast<double>(w), line.flags};
  const LINE_EQ down{line.a, line.b, line.c + static_cast<double>(w), line.flags};
  for (size_t k = 0; k < idx.size(); ++k) {
    if (k == longest || idx[k] == p.next_index(idx[longest])) continue;
    const lPOINT v = p.vertex_point(idx[k]);
    const int s1 = up.side_of(v), s2 = down.side_of(v);
    if (s1 != 0 && s1 == s2) return false;
  }
  return true;
}

// ----- Splitting edges where the outline meets itself ---------------------------------------------

uint64_t split_box_visits = 0;

namespace {
// One ring of the splitting: its edges (word indices in ring order) and the points found on each.
struct SPLIT_RING {
  lPOLY* p;
  std::vector<int32_t> idx;
  std::vector<size_t> ring_pos;  // by word index
  std::vector<std::vector<lPOINT>> hits;

  explicit SPLIT_RING(lPOLY* ring) : p(ring), idx(vertex_indices(*ring)), ring_pos(static_cast<size_t>(ring->used)) {
    for (size_t k = 0; k < idx.size(); ++k) ring_pos[static_cast<size_t>(idx[k])] = k;
    hits.resize(idx.size());
  }
  lPOINT start_of(size_t k) const { return p->vertex_point(idx[k]); }
  lPOINT end_of(size_t k) const { return p->vertex_point(p->next_index(idx[k])); }
};

// Rebuilds the ring with its points inserted; false when there were none. Normalised after, unless
// the points are where the ring meets other rings: the normaliser, blind to those, would take a
// point off again that lies a fraction of a unit off the line of its neighbours.
bool rebuild_with_hits(SPLIT_RING& r, bool normalise) {
  lPOLY& p = *r.p;
  // Most rings meet others only at their vertices: nothing to insert, nothing to rebuild.
  bool any = false;
  for (size_t k = 0; k < r.idx.size() && !any; ++k)
    for (const lPOINT& q : r.hits[k])
      if (q != r.start_of(k) && q != r.end_of(k)) {
        any = true;
        break;
      }
  if (!any) return false;
  bool inserted = false;
  std::vector<int32_t> words;
  for (size_t k = 0; k < r.idx.size(); ++k) {
    const lPOINT s = r.start_of(k), e = r.end_of(k);
    std::vector<lPOINT>& h = r.hits[k];
    h.erase(std::remove_if(h.begin(), h.end(), [&](const lPOINT& q) { return q == s || q == e; }), h.end());
    lSEG seg;
    p.get_segment(seg, r.idx[k]);
    seg.x1 = s.x, seg.y1 = s.y;  // compare_along measures a straight edge from its absolute start
    // Points at one place along the edge (a meeting rounded beside it) in point order, whatever
    // order the meetings were found in.
    std::sort(h.begin(), h.end(), [&](const lPOINT& a, const lPOINT& b) {
      const int along = seg.compare_along(a.x, a.y, b.x, b.y);
      return along != 0 ? along < 0 : point_less(a, b);
    });
    h.erase(std::unique(h.begin(), h.end()), h.end());
    inserted |= !h.empty();
    const int32_t* entry = p.points + r.idx[k];
    auto put = [&](const lPOINT& q) {
      if (*entry == NO_POINT) words.insert(words.end(), entry, entry + ARC_HEAD_WORDS);
      words.push_back(q.x);
      words.push_back(q.y);
    };
    put(s);
    for (const lPOINT& q : h) put(q);
  }
  if (!inserted) return false;
  lPOLY pieces;
  pieces.set_points(words.data(), static_cast<int32_t>(words.size()), 0);
  pieces.recompute_bounds();
  pieces.flags |= p.flags & POLY_OPEN;
  SEG_LIST list(pieces, false);
  list.remove_backtracks();
  lPOLY rebuilt(list);
  if (normalise) rebuilt.simplify(6, 3);
  p.take(rebuilt);
  p.flags &= ~POLY_BORROWED;
  return true;
}

// Finds every point where an edge of the rings meets another edge of them (edges of other rings in
// the tree are passed over) and rebuilds the rings that got points.
bool split_rings_at_meetings(std::vector<SPLIT_RING>& rings, const EDGE_BOX_NODE* root, size_t edges_at_first,
                             bool normalise) {
  size_t edge_count = 0;
  std::unordered_map<const lPOLY*, size_t> ring_of;
  for (size_t r = 0; r < rings.size(); ++r) edge_count += rings[r].idx.size(), ring_of.emplace(rings[r].p, r);
  // An outline that meets itself at about every pair of its edges makes pieces, and takes work, by
  // the square of its size: beyond these bounds it is refused, saying which bound it met.
  const uint64_t edges = edges_at_first ? edges_at_first : edge_count;
  const uint64_t visit_limit = SPLIT_VISIT_BASE + SPLIT_VISITS_PER_EDGE * edges;
  const uint64_t hit_limit = SPLIT_HIT_BASE + SPLIT_HITS_PER_EDGE * edges;
  auto refuse = [&](const char* what, uint64_t limit) {
    throw WORK_BOUND_EXCEPTION(
        str_printf("The outline is too complex to repair: its %llu edges %s more than %llu "
                   "times",
                   static_cast<unsigned long long>(edges), what, static_cast<unsigned long long>(limit)));
  };
  uint64_t visits = 0, hit_count = 0;

  // Each pair of edges whose boxes meet is intersected once, so both edges get the same points.
  // A meeting within 1 of an end of either edge is that end for both edges: both then share the
  // vertex, and no crossing is left between a rounded point and a vertex beside it.
  auto meet = [&](SPLIT_RING& ri, size_t i, SPLIT_RING& rj, size_t j) {
    auto settle = [&](lPOINT q) {
      for (const lPOINT& v : {ri.start_of(i), ri.end_of(i), rj.start_of(j), rj.end_of(j)})
        if (points_within(1, q.x, q.y, v)) return v;
      return q;
    };
    std::vector<lPOINT>&hi = ri.hits[i], &hj = rj.hits[j];
    lSEG a, b;
    ri.p->get_segment(a, ri.idx[i]);
    rj.p->get_segment(b, rj.idx[j]);
    if (!a.is_arc() && !b.is_arc()) {
      const lPOINT a1 = ri.start_of(i), a2 = ri.end_of(i), b1 = rj.start_of(j), b2 = rj.end_of(j);
      // Touching and overlapping are found exactly: an end of one on the other (an end of its own
      // is no point to insert).
      for (const lPOINT& q : {b1, b2})
        if (q != a1 && q != a2 && on_segment(a1, a2, q)) hi.push_back(q);
      for (const lPOINT& q : {a1, a2})
        if (q != b1 && q != b2 && on_segment(b1, b2, q)) hj.push_back(q);
      if (side(a1, a2, b1) * side(a1, a2, b2) < 0 && side(b1, b2, a1) * side(b1, b2, a2) < 0) {
        lPOINT x;
        intersect_two_lines(x, a.pair(), b.pair());
        if (x.x != NO_POINT) x = settle(x), hi.push_back(x), hj.push_back(x);
      }
      return;
    }
    POINT_PAIR out;
    intersect_segments(out, a, b);
    for (const lPOINT& q : {out.p1(), out.p2()})
      if (q.x != NO_POINT) hi.push_back(settle(q)), hj.push_back(settle(q));
    // The self-test and the booleans also take a line passing within a fraction of a unit of an
    // arc as meeting it: such a meeting is split here too, or the outline is still judged to cross
    // itself where this split saw nothing.
    const dSEG r = intersect_seg_records(a, b);
    for (int w = 0; w < 2; ++w) {
      const lPOINT q = result_point(r, w);
      if (!q.is_none()) hi.push_back(settle(q)), hj.push_back(settle(q));
    }
  };
  auto ring_index = [&](const lPOLY* p) {
    if (rings.size() == 1) return p == rings.front().p ? size_t{0} : SIZE_MAX;
    const auto found = ring_of.find(p);
    return found == ring_of.end() ? SIZE_MAX : found->second;
  };
  // Each pair of leaves whose boxes meet, met once with the edge first in ring order first.
  auto meet_leaves = [&](const EDGE_BOX_NODE* x, const EDGE_BOX_NODE* y) {
    size_t rl = ring_index(x->polygon), rn = ring_index(y->polygon);
    if (rl == SIZE_MAX || rn == SIZE_MAX) return;
    size_t i = rings[rl].ring_pos[static_cast<size_t>(x->index)], j = rings[rn].ring_pos[static_cast<size_t>(y->index)];
    if (rn < rl || (rn == rl && j < i)) std::swap(rl, rn), std::swap(i, j);
    if (rn == rl && j == i) return;
    SPLIT_RING &a = rings[rl], &b = rings[rn];
    const size_t before = a.hits[i].size() + b.hits[j].size();
    meet(a, i, b, j);
    hit_count += a.hits[i].size() + b.hits[j].size() - before;
    if (hit_count > hit_limit) refuse("cross or touch each other", hit_limit);
  };
  // The tree walked against itself: the pairs within each node's children, then across them.
  auto across = [&](auto&& self, const EDGE_BOX_NODE* x, const EDGE_BOX_NODE* y) -> void {
    if (!x || !y || x->box.disjoint(y->box)) return;
    ++split_box_visits;
    if (++visits > visit_limit) refuse("lie in each other's boxes", visit_limit);
    if (!x->is_leaf()) {
      self(self, x->left, y);
      self(self, x->right, y);
    } else if (!y->is_leaf()) {
      self(self, x, y->left);
      self(self, x, y->right);
    } else if (x != y) {
      meet_leaves(x, y);
    }
  };
  auto within = [&](auto&& self, const EDGE_BOX_NODE* n) -> void {
    if (!n || n->is_leaf()) return;
    self(self, n->left);
    self(self, n->right);
    across(across, n->left, n->right);
  };
  within(within, root);
  bool inserted = false;
  for (SPLIT_RING& r : rings) inserted |= rebuild_with_hits(r, normalise);
  return inserted;
}
}  // namespace

bool split_edges_at_crossings(lPOLY& p, size_t edges_at_first) {
  if (p.is_degenerate() || p.count < 3) return false;
  std::vector<SPLIT_RING> rings{SPLIT_RING(&p)};
  const EDGE_BOX_TREE tree(&p);
  return split_rings_at_meetings(rings, tree.root, edges_at_first, true);
}

bool split_group_edges_at_crossings(lPOLYGROUP& g) {
  std::vector<SPLIT_RING> rings;
  for (lPOLY* p = g.polygons; p; p = p->next)
    if (!p->is_degenerate() && p->count >= 3) rings.emplace_back(p);
  if (rings.empty()) return false;
  const EDGE_BOX_TREE tree(&g);
  return split_rings_at_meetings(rings, tree.root, 0, false);
}

// ----- Touches pinned to vertices of both ----------------------------------------------------------

namespace {
// Each edge of the outline given points is split there, in order along it; an arc's pieces keep
// its circle.
void split_edges_at(lPOLY& p, const std::map<int32_t, std::vector<lPOINT>>& at) {
  std::vector<int32_t> words;
  for (const int32_t i : vertex_indices(p)) {
    const int32_t* entry = p.points + i;
    auto put = [&](const lPOINT& q) {
      if (*entry == NO_POINT) words.insert(words.end(), entry, entry + ARC_HEAD_WORDS);
      words.push_back(q.x);
      words.push_back(q.y);
    };
    const lPOINT s = p.vertex_point(i), e = p.vertex_point(p.next_index(i));
    put(s);
    const auto found = at.find(i);
    if (found == at.end()) continue;
    std::vector<lPOINT> h = found->second;
    h.erase(std::remove_if(h.begin(), h.end(), [&](const lPOINT& q) { return q == s || q == e; }), h.end());
    lSEG seg;
    p.get_segment(seg, i);
    seg.x1 = s.x, seg.y1 = s.y;  // compare_along measures a straight edge from its absolute start
    // Points at one place along the edge (a meeting rounded beside it) in point order, whatever
    // order the meetings were found in.
    std::sort(h.begin(), h.end(), [&](const lPOINT& a, const lPOINT& b) {
      const int along = seg.compare_along(a.x, a.y, b.x, b.y);
      return along != 0 ? along < 0 : point_less(a, b);
    });
    h.erase(std::unique(h.begin(), h.end()), h.end());
    for (const lPOINT& q : h) put(q);
  }
  const uint32_t open = p.flags & POLY_OPEN;
  p.set_points(words.data(), static_cast<int32_t>(words.size()), 0);
  p.recompute_bounds();
  p.flags &= ~(POLY_SIMPLIFIED | POLY_ORIENT_KNOWN | POLY_CLOCKWISE | POLY_OPEN);
  p.flags |= open;
}

// The group's inside lies left of every ring (outlines counter-clockwise, holes clockwise): turning
// counter-clockwise about a point, the inside begins at a ray on which a ring leaves the point and
// ends at one back along which a ring came. The rings meet there without passing through each other
// when, in angular order, the two kinds of rays alternate (a tie is taken as a meeting).
bool rays_alternate(std::vector<std::pair<uint32_t, bool>>& rays) {
  std::sort(rays.begin(), rays.end());
  for (size_t k = 0; k < rays.size(); ++k) {
    const auto& a = rays[k];
    const auto& b = rays[(k + 1) % rays.size()];
    if (a.second == b.second || a.first == b.first) return false;
  }
  return true;
}

// The words of the entries of p from the one at word index `from` on, up to the one at `stop`
// (not included), round the ring.
void append_entries(std::vector<int32_t>& words, const lPOLY& p, int32_t from, int32_t stop) {
  for (int32_t i = from; i != stop; i = p.next_index(i)) {
    const int32_t n = p.is_arc_entry(i) ? ARC_ENTRY_WORDS : 2;
    words.insert(words.end(), p.points + i, p.points + i + n);
  }
}

// A straight edge, or an arc piece a unit or two long on a circle of ten units or more: it stands
// off its chord by a hundredth of a unit at most.
bool edge_near_straight(const lPOLY& p, int32_t i) {
  return !p.is_arc_entry(i) ||
         (chebyshev(p.vertex_point(i), p.vertex_point(p.next_index(i))) <= 2 && p.points[i + 3] >= 10);
}

// Two rings of the group that run along one straight edge in opposite directions hold the group's
// inside on both sides of a stretch of no width: they become one ring without it, the edge left out
// of both. False when the edge is not of that kind (the same ring, an arc, the same direction).
bool join_along_edge(lPOLYGROUP& g, const POLY_EDGE_REF& a, const POLY_EDGE_REF& b) {
  if (a.polygon == b.polygon || !edge_near_straight(*a.polygon, a.index) || !edge_near_straight(*b.polygon, b.index))
    return false;
  POINT_PAIR ea, eb;
  a.polygon->edge_ends(ea, a.index);
  b.polygon->edge_ends(eb, b.index);
  if (ea.p1() != eb.p2() || ea.p2() != eb.p1() || ea.p1() == ea.p2()) return false;
  // The outline, when it is one of them, keeps its place.
  const POLY_EDGE_REF& keep = b.polygon == g.polygons ? b : a;
  const POLY_EDGE_REF& drop = b.polygon == g.polygons ? a : b;
  std::vector<int32_t> words;
  append_entries(words, *keep.polygon, keep.polygon->next_index(keep.index), keep.index);
  append_entries(words, *drop.polygon, drop.polygon->next_index(drop.index), drop.index);
  lPOLY& p = *keep.polygon;
  p.set_points(words.data(), static_cast<int32_t>(words.size()), 0);
  p.recompute_bounds();
  p.flags &= ~(POLY_SIMPLIFIED | POLY_ORIENT_KNOWN | POLY_CLOCKWISE);
  for (lPOLY* q = g.polygons; q->next; q = q->next)
    if (q->next == drop.polygon) {
      q->next = drop.polygon->next;
      delete drop.polygon;
      break;
    }
  return true;
}
}  // namespace

namespace {
// A pin at the end of an edge that the ring runs back along (a ring's tip a unit wide, its vertex on
// the edge coming back) leaves the ring going there and straight back: those two edges hold no area
// and are dropped, the ring then passing the pin once. False when none was found.
bool drop_straight_returns(lPOLY& p) {
  struct ENTRY {
    int32_t from;  // word index in p
    lPOINT at;
    bool straight;
  };
  std::vector<ENTRY> e;
  for (const int32_t i : vertex_indices(p)) e.push_back({i, p.vertex_point(i), edge_near_straight(p, i)});
  bool dropped = false;
  // Entries a, b, c in ring order with straight edges a-b and b-c and c at a: a and b go, the edge
  // before a now ending at c, where it ended before.
  for (size_t k = 0; e.size() > 3 && k < e.size();) {
    const size_t b = (k + 1) % e.size(), c = (k + 2) % e.size();
    if (e[k].straight && e[b].straight && e[k].at == e[c].at && e[k].at != e[b].at) {
      const size_t first = std::min(k, b), second = std::max(k, b);
      e.erase(e.begin() + static_cast<std::ptrdiff_t>(second));
      e.erase(e.begin() + static_cast<std::ptrdiff_t>(first));
      dropped = true;
      k = k == 0 ? 0 : k - 1;
      continue;
    }
    ++k;
  }
  if (!dropped) return false;
  std::vector<int32_t> words;
  for (const ENTRY& x : e) {
    const int32_t n = p.is_arc_entry(x.from) ? ARC_ENTRY_WORDS : 2;
    words.insert(words.end(), p.points + x.from, p.points + x.from + n);
  }
  const uint32_t open = p.flags & POLY_OPEN;
  p.set_points(words.data(), static_cast<int32_t>(words.size()), 0);
  p.recompute_bounds();
  p.flags &= ~(POLY_SIMPLIFIED | POLY_ORIENT_KNOWN | POLY_CLOCKWISE | POLY_OPEN);
  p.flags |= open;
  return true;
}
}  // namespace

namespace {
// Pins can bring two rings onto one short edge, run in opposite directions (a hole's tip and the
// outline a unit apart, each pinned to the other's vertex): they are joined along it. False when
// no such edge was found.
bool join_reversed_edges(lPOLYGROUP& g, std::vector<lPOINT>& pins) {
  std::map<std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>>, POLY_EDGE_REF> edges;
  auto key = [](const lPOINT& a, const lPOINT& b) { return std::pair{std::pair{a.x, a.y}, std::pair{b.x, b.y}}; };
  for (lPOLY* p = g.polygons; p; p = p->next)
    for (const int32_t i : vertex_indices(*p))
      edges.emplace(key(p->vertex_point(i), p->vertex_point(p->next_index(i))), POLY_EDGE_REF{p, i});
  for (const auto& [ends, e] : edges) {
    const auto back = edges.find({ends.second, ends.first});
    if (back == edges.end() || back->second.polygon == e.polygon) continue;
    const POLY_EDGE_REF a = e, b = back->second;
    if (!join_along_edge(g, a, b)) continue;
    pins.push_back({ends.first.first, ends.first.second});
    pins.push_back({ends.second.first, ends.second.second});
    return true;
  }
  return false;
}
}  // namespace

namespace {
// An arc entry whose end lies in the very direction of its start from its centre.
bool flat_arc_at(const lPOLY& p, int32_t i) {
  const int64_t cx = p.points[i + 1], cy = p.points[i + 2];
  const lPOINT s = p.vertex_point(i), e = p.vertex_point(p.next_index(i));
  const int64_t sx = s.x - cx, sy = s.y - cy, ex = e.x - cx, ey = e.y - cy;
  return s != e && cross_wide(sx, sy, ex, ey) == 0 && dot_wide(sx, sy, ex, ey) > 0;
}
}  // namespace

bool straighten_flat_arcs(lPOLY& p) {
  if (p.used <= 0 || !(p.flags & POLY_HAS_ARCS)) return false;
  // Most rings have none: they are only read.
  int32_t first = -1;
  for (int32_t i = 0; i < p.used && first < 0; i += p.points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2)
    if (p.points[i] == NO_POINT && flat_arc_at(p, i)) first = i;
  if (first < 0) return false;
  std::vector<int32_t> words(p.points, p.points + first);
  bool arcs = false;
  for (int32_t i = 0; i < first; i += p.points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2)
    arcs = arcs || p.points[i] == NO_POINT;
  for (int32_t i = first; i < p.used; i += p.points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2) {
    if (p.is_arc_entry(i)) {
      if (flat_arc_at(p, i)) {
        const lPOINT s = p.vertex_point(i);
        words.push_back(s.x);
        words.push_back(s.y);
        continue;
      }
      arcs = true;
    }
    const int32_t n = p.is_arc_entry(i) ? ARC_ENTRY_WORDS : 2;
    words.insert(words.end(), p.points + i, p.points + i + n);
  }
  const uint32_t open = p.flags & POLY_OPEN;
  p.set_points(words.data(), static_cast<int32_t>(words.size()), 0);
  p.recompute_bounds();
  p.flags &= ~(POLY_SIMPLIFIED | POLY_ORIENT_KNOWN | POLY_CLOCKWISE | POLY_OPEN | (arcs ? 0 : POLY_HAS_ARCS));
  p.flags |= open;
  return true;
}

namespace {
// The pins of pinned_at_touches, round after round, on the copy; the points pinned are collected.
// With returns, a ring's edge that the pins brought onto its own edge run back (a stretch of no
// width between two parts of one ring) is left for the split into loops, and returns is set. False
// when a ring meets another elsewhere (a crossing, a stretch run twice) or the rounds run out.
bool pin_rounds(lPOLYGROUP& copy, std::vector<lPOINT>& pins, bool* returns) {
  for (int round = 0;; ++round) {
    std::map<std::pair<lPOLY*, int32_t>, std::vector<lPOINT>> splits;
    bool elsewhere = false, joined = false;
    {
      const EDGE_BOX_TREE tree(&copy);
      each_relaxed_breach(tree.root, [&](const POLY_EDGE_REF& a, const POLY_EDGE_REF& b, const lPOINT& q) {
        POINT_PAIR ea, eb;
        a.polygon->edge_ends(ea, a.index);
        b.polygon->edge_ends(eb, b.index);
        const bool end_of_a = q == ea.p1() || q == ea.p2(), end_of_b = q == eb.p1() || q == eb.p2();
        if (end_of_a && end_of_b && splits.empty() && join_along_edge(copy, a, b)) {
          // The tree is of the rings as they were: walked again.
          pins.push_back(ea.p1());
          pins.push_back(ea.p2());
          return joined = true;
        }
        if (returns && end_of_a && end_of_b && a.polygon == b.polygon && ea.p1() == eb.p2() && ea.p2() == eb.p1()) {
          *returns = true;
          return false;
        }
        // Only a vertex of one edge on the other is a touch to pin.
        if (end_of_a == end_of_b) return elsewhere = true;
        const POLY_EDGE_REF& on = end_of_a ? b : a;
        splits[{on.polygon, on.index}].push_back(q);
        return false;
      });
    }
    if (elsewhere || round == 8) return false;
    if (joined) continue;
    if (splits.empty()) return true;
    for (lPOLY* p = copy.polygons; p; p = p->next) {
      std::map<int32_t, std::vector<lPOINT>> at;
      for (auto it = splits.lower_bound({p, INT32_MIN}); it != splits.end() && it->first.first == p; ++it) {
        at[it->first.second] = it->second;
        pins.insert(pins.end(), it->second.begin(), it->second.end());
      }
      if (!at.empty()) {
        split_edges_at(*p, at);
        // A ring whose two sides lie within the meeting distance all along is pinned to itself
        // everywhere and goes back on itself to nothing: no pin makes it valid.
        if (drop_straight_returns(*p) && (p->count < 3 || p->is_degenerate())) return false;
      }
    }
    for (int joins = 0; joins < 8 && join_reversed_edges(copy, pins); ++joins) {}
  }
}
}  // namespace

lPOLYGROUP* pinned_at_touches(const lPOLYGROUP& g) {
  if (!g.polygons) return nullptr;
  std::unique_ptr<lPOLYGROUP> copy(new lPOLYGROUP(g));
  std::vector<lPOINT> pins;
  if (!pin_rounds(*copy, pins, nullptr) || pins.empty()) return nullptr;
  {
    const EDGE_BOX_TREE tree(copy.get());
    if (edge_trees_cross(tree.root, tree.root)) return nullptr;
  }
  std::sort(pins.begin(), pins.end(), point_less);
  pins.erase(std::unique(pins.begin(), pins.end()), pins.end());
  // Per pinned point, each ring's rays there: on along the edge leaving it (true), back along the
  // edge entering it (false).
  std::vector<std::vector<std::pair<uint32_t, bool>>> rays(pins.size());
  for (const lPOLY* p = copy->polygons; p; p = p->next)
    for (const int32_t i : vertex_indices(*p)) {
      const lPOINT v = p->vertex_point(i);
      const auto at = std::lower_bound(pins.begin(), pins.end(), v, point_less);
      if (at == pins.end() || *at != v) continue;
      lSEG in;
      p->get_segment(in, p->prev_index(i));
      std::vector<std::pair<uint32_t, bool>>& r = rays[static_cast<size_t>(at - pins.begin())];
      r.emplace_back(p->edge_start_direction(i), true);
      r.emplace_back(in.end_direction_code() + 0x80000000u, false);
    }
  for (std::vector<std::pair<uint32_t, bool>>& r : rays)
    if (!rays_alternate(r)) return nullptr;
  return copy.release();
}

lPOLYGROUP* pinned_with_returns(const lPOLYGROUP& g) {
  if (!g.polygons) return nullptr;
  std::unique_ptr<lPOLYGROUP> copy(new lPOLYGROUP(g));
  std::vector<lPOINT> pins;
  bool returns = false;
  if (!pin_rounds(*copy, pins, &returns) || !returns) return nullptr;
  return copy.release();
}

// ----- Coincident edges ---------------------------------------------------------------------------

namespace {

using wide = __int128;

// One edge of the outline: from a to b, straight or an arc of the head words.
struct GRAPH_EDGE {
  lPOINT a, b;
  bool arc = false;
  int32_t head[ARC_HEAD_WORDS] = {0, 0, 0, 0, 0};

  GRAPH_EDGE reversed() const {
    GRAPH_EDGE r = *this;
    std::swap(r.a, r.b);
    if (arc) r.head[4] ^= static_cast<int32_t>(SEG_CCW);
    return r;
  }
};

GRAPH_EDGE straight_edge(const lPOINT& a, const lPOINT& b) {
  GRAPH_EDGE e;
  e.a = a, e.b = b;
  return e;
}

GRAPH_EDGE arc_edge(const lPOINT& a, const lPOINT& b, const lPOINT& c, int32_t r, bool ccw) {
  GRAPH_EDGE e;
  e.a = a, e.b = b, e.arc = true;
  e.head[0] = NO_POINT, e.head[1] = c.x, e.head[2] = c.y, e.head[3] = r;
  e.head[4] = static_cast<int32_t>(SEG_ARC | (ccw ? SEG_CCW : 0));
  return e;
}

// The line or circle an edge lies on: a line by its reduced direction (made to point right, or up)
// and its offset, a circle by its centre and radius.
struct SUPPORT {
  bool arc = false;
  int64_t u = 0, v = 0;
  wide w = 0;
  friend bool operator==(const SUPPORT&, const SUPPORT&) = default;
  bool operator<(const SUPPORT& o) const {
    if (arc != o.arc) return arc < o.arc;
    if (u != o.u) return u < o.u;
    if (v != o.v) return v < o.v;
    return w < o.w;
  }
};

SUPPORT support_of(const GRAPH_EDGE& e) {
  if (e.arc) return {true, e.head[1], e.head[2], e.head[3]};
  int64_t dx = int64_t{e.b.x} - e.a.x, dy = int64_t{e.b.y} - e.a.y;
  const int64_t g = std::gcd(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
  dx /= g, dy /= g;
  if (dx < 0 || (dx == 0 && dy < 0)) dx = -dx, dy = -dy;
  return {false, dx, dy, wide{dy} * e.a.x - wide{dx} * e.a.y};
}

// The stretches between the ends of the edges on one support, and how often each is run along
// forward (along the line's direction, counter-clockwise round the circle) and backward.
struct STRETCHES {
  std::vector<lPOINT> points;  // in order along the support
  std::vector<int64_t> forward, backward;
};

void add_run(std::vector<int64_t>& diff, size_t from, size_t to, size_t k, bool circular) {
  if (from < to || !circular) {
    ++diff[from];
    --diff[to];
  } else {  // round past the first point of the circle, or (from == to) all the way round
    ++diff[from];
    --diff[k];
    ++diff[0];
    --diff[to];
  }
}

std::vector<int64_t> prefix_sums(std::vector<int64_t> diff) {
  for (size_t k = 1; k < diff.size(); ++k) diff[k] += diff[k - 1];
  diff.pop_back();
  return diff;
}

// The stretches of the straight edges of one line; every end lies exactly on it.
STRETCHES line_stretches(const SUPPORT& s, const std::vector<GRAPH_EDGE>& edges) {
  auto along = [&](const lPOINT& q) { return wide{s.u} * q.x + wide{s.v} * q.y; };
  std::vector<std::pair<wide, lPOINT>> ends;
  for (const GRAPH_EDGE& e : edges) ends.push_back({along(e.a), e.a}), ends.push_back({along(e.b), e.b});
  std::sort(ends.begin(), ends.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  ends.erase(std::unique(ends.begin(), ends.end(), [](const auto& x, const auto& y) { return x.first == y.first; }),
             ends.end());
  STRETCHES out;
  for (const auto& e : ends) out.points.push_back(e.second);
  const size_t k = ends.size();
  auto index_of = [&](const lPOINT& q) {
    const wide t = along(q);
    return static_cast<size_t>(
        std::lower_bound(ends.begin(), ends.end(), t, [](const auto& x, const wide& y) { return x.first < y; }) -
        ends.begin());
  };
  std::vector<int64_t> fwd(k, 0), bwd(k, 0);
  for (const GRAPH_EDGE& e : edges) {
    const size_t i = index_of(e.a), j = index_of(e.b);
    if (i < j) add_run(fwd, i, j, k, false);
    else add_run(bwd, j, i, k, false);
  }
  out.forward = prefix_sums(std::move(fwd));
  out.backward = prefix_sums(std::move(bwd));
  return out;
}

// The stretches of the arcs of one circle, in counter-clockwise order from the +x direction; false
// when two ends lie in one direction from the centre (ends off the circle by different amounts),
// on the centre, or an arc ends where it starts.
bool circle_stretches(const SUPPORT& s, const std::vector<GRAPH_EDGE>& edges, STRETCHES& out) {
  const lPOINT c{static_cast<int32_t>(s.u), static_cast<int32_t>(s.v)};
  auto upper_half = [&](const lPOINT& q) {
    const int64_t y = int64_t{q.y} - c.y;
    return y > 0 || (y == 0 && int64_t{q.x} - c.x > 0);
  };
  auto cross_of = [&](const lPOINT& p, const lPOINT& q) {
    return wide{int64_t{p.x} - c.x} * (int64_t{q.y} - c.y) - wide{int64_t{p.y} - c.y} * (int64_t{q.x} - c.x);
  };
  // Strictly before in counter-clockwise order; points in one direction compare equal.
  auto before = [&](const lPOINT& p, const lPOINT& q) {
    const bool hp = upper_half(p), hq = upper_half(q);
    if (hp != hq) return hp;
    return cross_of(p, q) > 0;
  };
  std::vector<lPOINT> ends;
  for (const GRAPH_EDGE& e : edges) {
    if (e.a == e.b || e.a == c || e.b == c) return false;
    ends.push_back(e.a), ends.push_back(e.b);
  }
  std::sort(ends.begin(), ends.end(), before);
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  for (size_t k = 1; k < ends.size(); ++k)
    if (!before(ends[k - 1], ends[k])) return false;
  const size_t k = ends.size();
  auto index_of = [&](const lPOINT& q) {
    return static_cast<size_t>(std::lower_bound(ends.begin(), ends.end(), q, before) - ends.begin());
  };
  std::vector<int64_t> fwd(k + 1, 0), bwd(k + 1, 0);
  for (const GRAPH_EDGE& e : edges) {
    const size_t i = index_of(e.a), j = index_of(e.b);
    if (e.head[4] & SEG_CCW) add_run(fwd, i, j, k, true);
    else add_run(bwd, j, i, k, true);
  }
  out.points = std::move(ends);
  out.forward = prefix_sums(std::move(fwd));
  out.backward = prefix_sums(std::move(bwd));
  return true;
}

struct UNION_FIND {
  std::vector<size_t> parent;
  explicit UNION_FIND(size_t n) : parent(n) {
    for (size_t k = 0; k < n; ++k) parent[k] = k;
  }
  size_t find(size_t k) {
    while (parent[k] != k) k = parent[k] = parent[parent[k]];
    return k;
  }
  bool join(size_t a, size_t b) {
    a = find(a), b = find(b);
    if (a == b) return false;
    parent[a] = b;
    return true;
  }
};

// A closed walk through every edge once (Hierholzer), as the edges travelled in order; undirected
// edges are travelled either way. Edge e runs from point from[e] to point to[e] (numbers below
// point_count). Empty when the edges are not one connected, balanced whole.
std::vector<GRAPH_EDGE> closed_walk(const std::vector<GRAPH_EDGE>& edges, const std::vector<uint32_t>& from,
                                    const std::vector<uint32_t>& to, size_t point_count, bool directed) {
  if (edges.empty()) return {};
  // The edges at each point, in edge order, packed in one array.
  std::vector<uint32_t> first(point_count + 1, 0);
  for (size_t e = 0; e < edges.size(); ++e) {
    ++first[from[e] + 1];
    if (!directed && to[e] != from[e]) ++first[to[e] + 1];
  }
  for (size_t v = 0; v < point_count; ++v) first[v + 1] += first[v];
  std::vector<uint32_t> at(first[point_count]);
  std::vector<uint32_t> next(first.begin(), first.end() - 1);
  for (size_t e = 0; e < edges.size(); ++e) {
    at[next[from[e]]++] = static_cast<uint32_t>(e);
    if (!directed && to[e] != from[e]) at[next[to[e]]++] = static_cast<uint32_t>(e);
  }
  std::copy(first.begin(), first.end() - 1, next.begin());
  std::vector<bool> used(edges.size(), false);
  // The stack holds the vertex reached and the edge (times two, plus one when travelled backward)
  // that reached it.
  std::vector<std::pair<size_t, size_t>> stack{{from[0], SIZE_MAX}};
  std::vector<size_t> walk;
  walk.reserve(edges.size());
  while (!stack.empty()) {
    const size_t v = stack.back().first;
    const uint32_t end = first[v + 1];
    while (next[v] < end && used[at[next[v]]]) ++next[v];
    if (next[v] < end) {
      const size_t e = at[next[v]];
      used[e] = true;
      const bool back = from[e] != v;
      stack.push_back({back ? from[e] : to[e], 2 * e + (back ? 1 : 0)});
    } else {
      if (stack.back().second != SIZE_MAX) walk.push_back(stack.back().second);
      stack.pop_back();
    }
  }
  if (walk.size() != edges.size()) return {};
  std::vector<GRAPH_EDGE> out;
  out.reserve(walk.size());
  for (size_t k = walk.size(); k-- > 0;) {
    const GRAPH_EDGE& e = edges[walk[k] / 2];
    out.push_back(walk[k] % 2 ? e.reversed() : e);
  }
  for (size_t k = 0; k < out.size(); ++k)
    if (out[k].b != out[(k + 1) % out.size()].a) return {};
  return out;
}

}  // namespace

bool merge_coincident_edges(lPOLY& p, bool nonzero) {
  if (p.used <= 0 || p.count < 2 || (p.flags & POLY_OPEN)) return false;
  std::vector<GRAPH_EDGE> edges;
  for (const int32_t i : vertex_indices(p)) {
    GRAPH_EDGE e;
    e.a = p.vertex_point(i), e.b = p.vertex_point(p.next_index(i));
    e.arc = p.points[i] == NO_POINT;
    if (e.arc) std::copy(p.points + i, p.points + i + ARC_HEAD_WORDS, e.head);
    else if (e.a == e.b) continue;  // a straight edge of no length bounds nothing
    edges.push_back(e);
  }
  std::vector<SUPPORT> supports(edges.size());
  std::vector<size_t> order(edges.size());
  for (size_t k = 0; k < edges.size(); ++k) supports[k] = support_of(edges[k]), order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return supports[a] < supports[b]; });

  std::vector<GRAPH_EDGE> kept, cancelled;
  kept.reserve(edges.size());
  const uint64_t kept_limit = MERGE_EDGE_BASE + MERGE_EDGES_PER_EDGE * edges.size();
  bool merged = false;
  std::vector<GRAPH_EDGE> group;
  for (size_t g = 0; g < order.size();) {
    size_t h = g + 1;
    while (h < order.size() && supports[order[h]] == supports[order[g]]) ++h;
    if (h == g + 1) {  // alone on its line or circle: nothing runs along it
      kept.push_back(edges[order[g]]);
      g = h;
      continue;
    }
    group.clear();
    for (size_t k = g; k < h; ++k) group.push_back(edges[order[k]]);
    const SUPPORT s = supports[order[g]];
    g = h;
    STRETCHES st;
    const bool ok = s.arc ? circle_stretches(s, group, st) : (st = line_stretches(s, group), true);
    bool overlap = false;
    for (size_t k = 0; ok && k < st.forward.size(); ++k) overlap |= st.forward[k] + st.backward[k] >= 2;
    if (!overlap) {
      kept.insert(kept.end(), group.begin(), group.end());
      continue;
    }
    merged = true;
    const size_t n = st.points.size();
    for (size_t k = 0; k < st.forward.size(); ++k) {
      const lPOINT a = st.points[k], b = st.points[(k + 1) % n];
      const GRAPH_EDGE piece = s.arc ? arc_edge(a, b, {static_cast<int32_t>(s.u), static_cast<int32_t>(s.v)},
                                                static_cast<int32_t>(s.w), true)
                                     : straight_edge(a, b);
      const int64_t f = st.forward[k], r = st.backward[k];
      // Even-odd counts how often the stretch is crossed; the non-zero rule counts it with direction.
      const int64_t copies = nonzero ? (f > r ? f - r : r - f) : (f + r) % 2;
      if (copies == 0) {
        if (f + r > 0) cancelled.push_back(piece);
        continue;
      }
      if (kept.size() + static_cast<uint64_t>(copies) > kept_limit)
        throw WORK_BOUND_EXCEPTION(
            str_printf("The outline is too complex to repair: where its %llu edges run along "
                       "each other, more than %llu edges would remain",
                       static_cast<unsigned long long>(edges.size()), static_cast<unsigned long long>(kept_limit)));
      for (int64_t c = 0; c < copies; ++c) kept.push_back(nonzero && r > f ? piece.reversed() : piece);
    }
  }
  if (!merged) return false;

  // Stretches that cancelled out may have held parts of the outline together: the fewest of them
  // needed come back as a stretch run there and back, which bounds nothing.
  std::vector<lPOINT> ends;
  ends.reserve(2 * (kept.size() + cancelled.size()));
  for (const std::vector<GRAPH_EDGE>* list : {&kept, &cancelled})
    for (const GRAPH_EDGE& e : *list) ends.push_back(e.a), ends.push_back(e.b);
  std::vector<uint32_t> id;  // kept edge k from id[2k] to id[2k + 1], then the cancelled ones
  const size_t point_count = number_points(ends, id);
  const size_t kept_ends = 2 * kept.size();
  UNION_FIND parts(point_count);
  std::vector<uint64_t> degree(point_count, 0);
  for (size_t k = 0; k < kept_ends; k += 2) parts.join(id[k], id[k + 1]), ++degree[id[k]], ++degree[id[k + 1]];
  std::vector<size_t> bridges;  // cancelled edges
  std::vector<std::vector<size_t>> bridges_at(point_count);
  for (size_t c = 0; c < cancelled.size(); ++c) {
    const uint32_t a = id[kept_ends + 2 * c], b = id[kept_ends + 2 * c + 1];
    if (parts.join(a, b)) {
      bridges_at[a].push_back(bridges.size());
      bridges_at[b].push_back(bridges.size());
      degree[a] += 2, degree[b] += 2;
      bridges.push_back(c);
    }
  }
  // Bridges out to nothing but other bridges are taken back, from their loose ends inwards.
  std::vector<bool> dropped(bridges.size(), false);
  std::vector<size_t> loose;
  for (size_t v = 0; v < point_count; ++v)
    if (degree[v] == 2 && !bridges_at[v].empty()) loose.push_back(v);
  while (!loose.empty()) {
    const size_t v = loose.back();
    loose.pop_back();
    if (degree[v] != 2) continue;
    for (const size_t b : bridges_at[v]) {
      if (dropped[b]) continue;
      dropped[b] = true;
      const size_t a = id[kept_ends + 2 * bridges[b]], c = id[kept_ends + 2 * bridges[b] + 1];
      degree[a] -= 2, degree[c] -= 2;
      const size_t other = a == v ? c : a;
      if (degree[other] == 2) loose.push_back(other);
      break;
    }
  }
  std::vector<uint32_t> from(kept.size()), to(kept.size());
  for (size_t k = 0; k < kept.size(); ++k) from[k] = id[2 * k], to[k] = id[2 * k + 1];
  for (size_t b = 0; b < bridges.size(); ++b) {
    if (dropped[b]) continue;
    const GRAPH_EDGE& e = cancelled[bridges[b]];
    const uint32_t a = id[kept_ends + 2 * bridges[b]], c = id[kept_ends + 2 * bridges[b] + 1];
    kept.push_back(e), from.push_back(a), to.push_back(c);
    kept.push_back(e.reversed()), from.push_back(c), to.push_back(a);
  }

  const std::vector<GRAPH_EDGE> walk = closed_walk(kept, from, to, point_count, nonzero);
  if (!kept.empty() && walk.empty()) return false;  // cannot happen for a closed outline; left as it was
  std::vector<int32_t> words;
  for (const GRAPH_EDGE& e : walk) {
    if (e.arc) words.insert(words.end(), e.head, e.head + ARC_HEAD_WORDS);
    words.push_back(e.a.x);
    words.push_back(e.a.y);
  }
  lPOLY rebuilt;
  rebuilt.set_points(words.data(), static_cast<int32_t>(words.size()), static_cast<int32_t>(walk.size()));
  rebuilt.recompute_bounds();
  p.take(rebuilt);
  p.flags &= ~(POLY_BORROWED | POLY_CLOCKWISE | POLY_ORIENT_KNOWN | POLY_SIMPLIFIED);
  return true;
}

// ----- Tracers ------------------------------------------------------------------------------------

uint64_t junction_edges_ordered = 0;

lPOLYGROUP* split_at_touching_points(const lPOLY& p, bool nonzero) {
  const DUPLICATE_VERTICES dup(p);
  if (dup.empty()) return nullptr;
  // Every edge of non-zero length as two directed edges (2k forward, 2k + 1 backward); the faces
  // of the graph are traced by the leftmost turn, each directed edge once. Under the non-zero rule
  // edges run along more than once (the same ends, the same arc) are one edge of the graph, weighed
  // by how often it is run along forward less how often backward: no face lies between them.
  struct COPY {
    lPOINT lo, hi;
    int32_t head[ARC_HEAD_WORDS];
    int32_t index;
    int sign;
  };
  std::vector<COPY> copies;
  for (const int32_t i : vertex_indices(p)) {
    const lPOINT a = p.vertex_point(i), b = p.vertex_point(p.next_index(i));
    if (a == b) continue;
    COPY c{a, b, {0, 0, 0, 0, 0}, i, 1};
    if (p.points[i] == NO_POINT) std::copy(p.points + i, p.points + i + ARC_HEAD_WORDS, c.head);
    if (point_less(b, a)) {
      std::swap(c.lo, c.hi);
      c.sign = -1;
      c.head[4] ^= c.head[0] == NO_POINT ? static_cast<int32_t>(SEG_CCW) : 0;
    }
    copies.push_back(c);
  }
  auto copy_less = [](const COPY& x, const COPY& y) {
    if (x.lo != y.lo) return point_less(x.lo, y.lo);
    if (x.hi != y.hi) return point_less(x.hi, y.hi);
    return std::lexicographical_compare(x.head, x.head + ARC_HEAD_WORDS, y.head, y.head + ARC_HEAD_WORDS);
  };
  if (nonzero) std::stable_sort(copies.begin(), copies.end(), copy_less);
  std::vector<DIRECTED_EDGE> half;
  std::vector<int64_t> weight;  // of edge k, counted along its forward directed edge
  for (size_t k = 0; k < copies.size();) {
    size_t e = k + 1;
    int64_t w = copies[k].sign;
    while (nonzero && e < copies.size() && !copy_less(copies[k], copies[e])) w += copies[e++].sign;
    half.push_back({&p, copies[k].index, false}), half.push_back({&p, copies[k].index, true});
    weight.push_back(w * copies[k].sign);
    k = e;
  }
  const size_t n = half.size();
  std::vector<lPOINT> starts(n);
  for (size_t h = 0; h < n; ++h) starts[h] = half[h].start();
  // The edges leaving each vertex, together.
  std::vector<std::pair<uint64_t, size_t>> by_start(n);
  for (size_t h = 0; h < n; ++h) by_start[h] = {ordered_key(starts[h]), h};
  std::sort(by_start.begin(), by_start.end());
  std::vector<size_t> leaving(n);
  for (size_t k = 0; k < n; ++k) leaving[k] = by_start[k].second;
  std::vector<size_t> at(n), group_begin(n), group_end(n);
  for (size_t k = 0; k < n;) {
    size_t e = k + 1;
    while (e < n && starts[leaving[e]] == starts[leaving[k]]) ++e;
    for (size_t m = k; m < e; ++m) group_begin[leaving[m]] = k, group_end[leaving[m]] = e;
    k = e;
  }
  // Round a vertex of one or two leaving edges the leftmost turn takes the other edge (or the way
  // back) in any order: only the junctions are ordered. Every edge leaving one is measured at half
  // the shortest chord there (an edge's two directions have one chord).
  auto chord = [&](size_t h) {
    const lPOINT a = starts[h], b = starts[h ^ 1];
    return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
  };
  // Counter-clockwise order round each junction: by direction, then edges leaving in the same
  // direction by how they bend (right-bending first), then coincident edges as if bowed apart: by
  // edge number at their lower end and the other way round at their upper end, so that the faces
  // stay planar.
  auto bend = [&](size_t h) {
    const int32_t* w = p.points + half[h].index;
    if (*w != NO_POINT || w[3] <= 0) return 0.0;
    const bool ccw = ((w[4] & SEG_CCW) != 0) != half[h].reversed;
    return (ccw ? 1.0 : -1.0) / w[3];
  };
  auto key = [&](size_t h) {
    const int64_t id = static_cast<int64_t>(h / 2);
    return point_less(starts[h], starts[h ^ 1]) ? id : -id - 1;
  };
  struct ORDER {
    uint32_t dir;
    double bend;
    int64_t key;
    size_t h;
  };
  std::vector<ORDER> round;
  for (size_t k = 0; k < n; k = group_end[leaving[k]]) {
    const size_t e = group_end[leaving[k]];
    if (e - k <= 2) continue;
    double shortest = chord(leaving[k]);
    for (size_t m = k + 1; m < e; ++m) shortest = std::min(shortest, chord(leaving[m]));
    round.clear();
    for (size_t m = k; m < e; ++m) {
      const size_t h = leaving[m];
      round.push_back({leaving_direction(half[h], shortest / 2), bend(h), key(h), h});
    }
    junction_edges_ordered += round.size();
    std::sort(round.begin(), round.end(), [](const ORDER& a, const ORDER& b) {
      if (a.dir != b.dir) return a.dir < b.dir;
      if (a.bend != b.bend) return a.bend < b.bend;
      return a.key < b.key;
    });
    for (size_t m = k; m < e; ++m) leaving[m] = round[m - k].h;
  }
  for (size_t k = 0; k < n; ++k) at[leaving[k]] = k;
  // The leftmost turn: the leaving edge next clockwise from the way back (the arriving edge's twin).
  auto next_of = [&](size_t h) {
    const size_t twin = h ^ 1, k = at[twin];
    return leaving[k > group_begin[twin] ? k - 1 : group_end[twin] - 1];
  };
  std::vector<int32_t> face(n, -1);
  std::vector<std::vector<size_t>> faces;
  for (size_t h0 = 0; h0 < n; ++h0) {
    if (face[h0] >= 0) continue;
    const int32_t id = static_cast<int32_t>(faces.size());
    faces.emplace_back();
    for (size_t h = h0, step = 0; face[h] < 0 && step < n; h = next_of(h), ++step) {
      face[h] = id;
      faces.back().push_back(h);
    }
  }
  // The unbounded face is the most negative one (the graph is connected).
  std::vector<RING> rings(faces.size());
  std::vector<double> areas(faces.size());
  size_t outside = 0;
  for (size_t f = 0; f < faces.size(); ++f) {
    for (const size_t h : faces[f]) rings[f].push_back(entry_of(half[h]));
    std::unique_ptr<lPOLY> poly(polygon_of(rings[f]));
    areas[f] = poly->signed_area();
    if (areas[f] < areas[outside]) outside = f;
  }
  // The winding number of every face, from the outside (0) across the edges: the face left of an
  // edge travelled forward winds once more than the face on its right.
  std::vector<int64_t> winding(faces.size(), 0);
  std::vector<bool> reached(faces.size(), false);
  std::vector<size_t> queue{outside};
  reached[outside] = true;
  for (size_t q = 0; q < queue.size(); ++q)
    for (const size_t h : faces[queue[q]]) {
      const int32_t other = face[h ^ 1];
      if (other < 0 || reached[static_cast<size_t>(other)]) continue;
      reached[static_cast<size_t>(other)] = true;
      winding[static_cast<size_t>(other)] = winding[queue[q]] + (half[h].reversed ? 1 : -1) * weight[h / 2];
      queue.push_back(static_cast<size_t>(other));
    }
  lPOINT_LIST junction_list;
  for (const POINT_AND_POS& d : dup) junction_list.points.push_back(d.point());
  lPOINT_ARRAY junctions;
  junctions.sorted_from_list(junction_list);
  lPOLYGROUP* result = nullptr;
  if (!nonzero) {
    for (size_t f = 0; f < faces.size(); ++f)
      if (f != outside && reached[f] && (winding[f] & 1) != 0 && areas[f] > 0)
        for (const RING& simple : cut_at_repeated_points(rings[f])) emit_contour(&result, simple, junctions);
    return result;
  }
  // Under the non-zero rule faces of different windings lie side by side, all filled: the rings are
  // the boundary of the filled faces together (the edges with a filled face on the left only),
  // outlines counter-clockwise and holes clockwise, so that no filled face is left as another's hole.
  auto filled = [&](int32_t f) {
    return f >= 0 && static_cast<size_t>(f) != outside && reached[static_cast<size_t>(f)] &&
           winding[static_cast<size_t>(f)] != 0;
  };
  std::vector<bool> boundary(n), traced(n, false);
  for (size_t h = 0; h < n; ++h) boundary[h] = filled(face[h]) && !filled(face[h ^ 1]);
  // The next boundary edge round the end of h: the leftmost turn, past edges with the filled region
  // on both sides.
  auto next_on_boundary = [&](size_t h) {
    size_t e = next_of(h);
    for (size_t step = 0; !boundary[e] && step < n; ++step) e = next_of(e ^ 1);
    return e;
  };
  for (size_t h0 = 0; h0 < n; ++h0) {
    if (!boundary[h0] || traced[h0]) continue;
    RING ring;
    size_t h = h0;
    for (size_t step = 0; step < n && boundary[h] && !traced[h]; ++step, h = next_on_boundary(h)) {
      traced[h] = true;
      ring.push_back(entry_of(half[h]));
    }
    for (const RING& simple : cut_at_repeated_points(ring)) emit_contour(&result, simple, junctions);
  }
  return result;
}

lPOLYGROUP* split_at_duplicate_points(const lPOLY& p) {
  if (p.count < 4 || p.used <= 0) return nullptr;
  const int o = (p.flags & POLY_ORIENT_KNOWN) ? ((p.flags & POLY_CLOCKWISE) ? 1 : 0) : -1;
  const std::vector<int32_t> idx = vertex_indices(p);
  const size_t m = idx.size();
  // The start points of edges that occur at two or more edges, sorted by point (ring order within).
  std::vector<size_t> entries(m);
  for (size_t k = 0; k < m; ++k) entries[k] = k;
  std::stable_sort(entries.begin(), entries.end(),
                   [&](size_t a, size_t b) { return point_less(p.vertex_point(idx[a]), p.vertex_point(idx[b])); });
  {
    std::vector<size_t> kept;
    for (size_t k = 0; k < m;) {
      size_t e = k + 1;
      const lPOINT v = p.vertex_point(idx[entries[k]]);
      while (e < m && p.vertex_point(idx[entries[e]]) == v) ++e;
      if (e - k >= 2)
        kept.insert(kept.end(), entries.begin() + static_cast<std::ptrdiff_t>(k),
                    entries.begin() + static_cast<std::ptrdiff_t>(e));
      k = e;
    }
    entries.swap(kept);
  }
  if (entries.empty()) return nullptr;
  std::vector<lPOINT> entry_points(entries.size());
  for (size_t k = 0; k < entries.size(); ++k) entry_points[k] = p.vertex_point(idx[entries[k]]);
  std::vector<bool> entry_taken(entries.size(), false), seg_used(m, false);
  size_t entries_left = entries.size(), segs_left = m;
  auto edge = [&](size_t k) { return DIRECTED_EDGE{&p, idx[k], false}; };

  lPOLYGROUP* result = nullptr;
  // The pieces made so far are freed when an allocation fails part way.
  struct PIECES_GUARD {
    lPOLYGROUP*& pieces;
    ~PIECES_GUARD() { free_polygroup_list(pieces); }
  } pieces_guard{result};
  const std::optional<lPOINT> none;
  size_t e0 = 0;  // entries before it are all taken
  while (entries_left > 1 && segs_left > 0) {
    while (entry_taken[e0]) ++e0;
    entry_taken[e0] = true;
    --entries_left;
    const lPOINT S = entry_points[e0];
    size_t k = entries[e0];
    RING contour;
    JUNCTIONS junctions{{}, &result, &contour, o == 1};
    bool closed = false;
    while (!seg_used[k]) {
      contour.push_back(entry_of(edge(k)));
      seg_used[k] = true;
      --segs_left;
      const lPOINT E = edge(k).end();
      if (E == S) {
        closed = true;
        break;
      }
      auto lo = std::lower_bound(entry_points.begin(), entry_points.end(), E, point_less);
      size_t chosen = SIZE_MAX;
      uint32_t best = UINT32_MAX;
      const uint32_t back = edge(k).end_direction() + HALF_TURN;
      for (size_t e = static_cast<size_t>(lo - entry_points.begin()); e < entries.size() && entry_points[e] == E; ++e) {
        if (entry_taken[e]) continue;
        const uint32_t angle = p.edge_start_direction(idx[entries[e]]);
        const uint32_t diff = o == 1 ? angle - back : back - angle;
        if (chosen == SIZE_MAX || diff < best) best = diff, chosen = e;
        if (diff == 0) break;
      }
      if (chosen != SIZE_MAX) {
        entry_taken[chosen] = true;
        --entries_left;
        junctions.visit(E);
        k = entries[chosen];
        continue;
      }
      if (segs_left == 0) break;
      do k = (k + 1) % m;
      while (seg_used[k]);
    }
    if (closed) emit_contour(&result, contour, o == 1 ? std::optional<lPOINT>(S) : none);
    else emit_contour(&result, contour, none);
  }
  RING rest;
  for (size_t k = 0; k < m; ++k)
    if (!seg_used[k]) rest.push_back(entry_of(edge(k)));
  emit_contour(&result, rest, none);
  POLYGROUP_LIST list;
  list.first = std::exchange(result, nullptr);
  list.remove_degenerate();
  return std::exchange(list.first, nullptr);
}

bool separate_loops(const lPOLY& p, lPOLY** out, bool join_outer, bool clockwise_first) {
  const DUPLICATE_VERTICES dup(p);
  if (dup.empty()) return false;
  std::vector<int32_t> starts;
  for (const POINT_AND_POS& d : dup) starts.push_back(d.pos);
  if (clockwise_first)
    std::stable_partition(starts.begin(), starts.end(), [&](int32_t i) { return p.orientation_at(i); });
  std::vector<bool> taken(dup.size(), false);
  auto entries_at = [&](const lPOINT& q) {
    auto it = std::lower_bound(dup.begin(), dup.end(), q,
                               [](const POINT_AND_POS& e, const lPOINT& v) { return point_less(e.point(), v); });
    return static_cast<size_t>(it - dup.begin());
  };
  auto has_entry = [&](const lPOINT& q) {
    for (size_t e = entries_at(q); e < dup.size() && dup[e].point() == q; ++e)
      if (!taken[e]) return true;
    return false;
  };
  // The continuation at q for the edge arriving at vertex `at`.
  auto choose = [&](const lPOINT& q, int32_t at) {
    const DIRECTED_EDGE arriving{&p, p.prev_index(at), false};
    size_t chosen = SIZE_MAX;
    if (clockwise_first) {
      const uint32_t back = arriving.end_direction() + HALF_TURN;
      uint32_t best = UINT32_MAX;
      for (size_t e = entries_at(q); e < dup.size() && dup[e].point() == q; ++e) {
        if (taken[e]) continue;
        const uint32_t diff = p.edge_start_direction(dup[e].pos) - back;
        if (chosen == SIZE_MAX || diff < best) best = diff, chosen = e;
        if (diff == 0) break;
      }
    } else {
      const lPOINT from = arriving.start();
      const uint32_t back = pseudo_angle(static_cast<int64_t>(from.x) - q.x, static_cast<int64_t>(from.y) - q.y);
      int64_t best = INT64_MAX;
      for (size_t e = entries_at(q); e < dup.size() && dup[e].point() == q; ++e) {
        if (taken[e]) continue;
        const int64_t diff = std::llabs(static_cast<int32_t>(p.edge_start_direction(dup[e].pos) - back));
        if (diff < best) best = diff, chosen = e;
      }
    }
    return chosen;
  };

  struct LOOP {
    lPOLY* polygon;
    std::vector<lPOINT> junctions;
  };
  std::vector<LOOP> loops;
  std::vector<lPOLY*> outer;
  for (const int32_t v : starts) {
    const int32_t at_v = dup.find_pos(v);
    if (at_v < 0 || taken[static_cast<size_t>(at_v)]) continue;
    taken[static_cast<size_t>(at_v)] = true;
    const lPOINT S = p.vertex_point(v);
    std::vector<int32_t> runs{v};
    std::vector<lPOINT> stack{S};
    int32_t cur = v;
    // Each step either moves on along the ring or takes out a junction entry, so the walk is finite;
    // the bound only guards against a ring the rules cannot close.
    const size_t max_steps = (dup.size() + 2) * static_cast<size_t>(p.count) + 8;
    for (size_t step = 0; step < max_steps; ++step) {
      cur = p.next_index(cur);
      const lPOINT q = p.vertex_point(cur);
      if (q == S) break;
      if (!has_entry(q)) continue;
      if (q == stack.back()) {
        const int32_t range[2] = {runs.back(), cur};
        auto* loop = new lPOLY(p, range, 2);
        const int r = accept_loop(loop);
        if (r == 1) {
          loops.push_back({loop, {q}});
          runs.pop_back();
        } else if (r == 0) {
          delete loop;
          runs.push_back(cur);
        } else {
          runs.pop_back();
        }
      } else {
        runs.push_back(cur);
        stack.push_back(q);
      }
      const size_t e = choose(q, cur);
      if (e == SIZE_MAX) {
        runs.push_back(cur);
        continue;
      }
      taken[e] = true;
      cur = dup[e].pos;
      runs.push_back(cur);
    }
    runs.push_back(cur);
    auto* ring = new lPOLY(p, runs.data(), static_cast<int32_t>(runs.size()));
    const int r = accept_loop(ring);
    if (r == 1) loops.push_back({ring, stack});
    else if (r == 0) outer.push_back(ring);
  }

  // Outer rings lying in a clockwise loop's box go into that loop at a shared vertex; one that
  // shares none stays an outer ring (nothing is lost).
  std::vector<lPOLY*> kept;
  for (lPOLY* o : outer) {
    bool joined = false;
    for (LOOP& l : loops)
      if (o->box.is_inside(l.polygon->box)) {
        joined = join_at_shared_vertex(*l.polygon, *o);
        break;
      }
    if (joined) delete o;
    else kept.push_back(o);
  }
  lPOLY* outer_chain = nullptr;
  for (lPOLY* o : kept) {
    o->flags = (o->flags & 0xFFFFu) | (p.flags & ~0xFFFFu);
    if (!outer_chain) {
      outer_chain = o;
      continue;
    }
    if (join_outer && join_at_shared_vertex(*outer_chain, *o)) {
      delete o;
      continue;
    }
    o->next = outer_chain->next;
    outer_chain->next = o;
  }
  lPOLY* loop_chain = nullptr;
  lPOLY** tail = &loop_chain;
  for (LOOP& l : loops) {
    lPOINT_LIST list;
    list.points = l.junctions;
    lPOINT_ARRAY at;
    at.sorted_from_list(list);
    blunt_corners(at, *l.polygon);
    if (l.polygon->is_degenerate()) {
      delete l.polygon;
      continue;
    }
    *tail = l.polygon;
    tail = &l.polygon->next;
  }
  if (outer_chain) {
    lPOLY* last = outer_chain;
    while (last->next) last = last->next;
    last->next = loop_chain;
    *out = outer_chain;
  } else {
    *out = loop_chain;
  }
  return true;
}
