#include "geometry/planar_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "geometry/line.h"
#include "geometry/poly_builder.h"
#include "geometry/poly_cleanup.h"
#include "geometry/predicates.h"
#include "geometry/prepared_group.h"
#include "geometry/scan_crossings.h"
#include "geometry/seg_intersect.h"

namespace {
constexpr uint32_t HALF_TURN = 0x80000000u;

bool point_less(const lPOINT& a, const lPOINT& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }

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
  RING path;
  std::map<std::pair<int32_t, int32_t>, size_t> seen;
  for (const RING_ENTRY& e : ring) {
    const auto it = seen.find({e.start.x, e.start.y});
    if (it == seen.end()) {
      seen[{e.start.x, e.start.y}] = path.size();
      path.push_back(e);
      continue;
    }
    const size_t at = it->second;
    out.emplace_back(path.begin() + static_cast<std::ptrdiff_t>(at), path.end());
    for (size_t k = at + 1; k < path.size(); ++k) seen.erase({path[k].start.x, path[k].start.y});
    path.resize(at);
    path.push_back(e);
  }
  out.push_back(path);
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

// The loop's orientation read on a cleaned copy (the copy draws a serial number): 1 clockwise,
// 0 counter-clockwise, cached in the loop; -1 when the copy cleans to nothing or a sliver (the loop
// is freed then).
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
  int o = copy.compute_orientation();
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

bool split_edges_at_crossings(lPOLY& p) {
  if (p.is_degenerate() || p.count < 3) return false;
  const std::vector<int32_t> idx = vertex_indices(p);
  const size_t m = idx.size();
  std::unordered_map<int32_t, size_t> ring_pos;
  for (size_t k = 0; k < m; ++k) ring_pos[idx[k]] = k;
  std::vector<std::vector<lPOINT>> hits(m);
  auto start_of = [&](size_t k) { return p.vertex_point(idx[k]); };
  auto end_of = [&](size_t k) { return p.vertex_point(p.next_index(idx[k])); };

  // Each pair of edges whose boxes meet is intersected once, so both edges get the same points.
  // A meeting within 1 of an end of either edge is that end for both edges: both then share the
  // vertex, and no crossing is left between a rounded point and a vertex beside it.
  auto settle = [&](size_t i, size_t j, lPOINT q) {
    for (const lPOINT& v : {start_of(i), end_of(i), start_of(j), end_of(j)})
      if (points_within(1, q.x, q.y, v)) return v;
    return q;
  };
  auto meet = [&](size_t i, size_t j) {
    lSEG a, b;
    p.get_segment(a, idx[i]);
    p.get_segment(b, idx[j]);
    if (!a.is_arc() && !b.is_arc()) {
      const lPOINT a1 = start_of(i), a2 = end_of(i), b1 = start_of(j), b2 = end_of(j);
      // Touching and overlapping are found exactly: an end of one on the other.
      for (const lPOINT& q : {b1, b2})
        if (on_segment(a1, a2, q)) hits[i].push_back(q);
      for (const lPOINT& q : {a1, a2})
        if (on_segment(b1, b2, q)) hits[j].push_back(q);
      if (side(a1, a2, b1) * side(a1, a2, b2) < 0 && side(b1, b2, a1) * side(b1, b2, a2) < 0) {
        lPOINT x;
        intersect_two_lines(x, a.pair(), b.pair());
        if (x.x != NO_POINT) x = settle(i, j, x), hits[i].push_back(x), hits[j].push_back(x);
      }
      return;
    }
    POINT_PAIR out;
    intersect_segments(out, a, b);
    for (const lPOINT& q : {out.p1(), out.p2()})
      if (q.x != NO_POINT) hits[i].push_back(settle(i, j, q)), hits[j].push_back(settle(i, j, q));
  };
  EDGE_BOX_TREE tree(&p);
  std::vector<const EDGE_BOX_NODE*> leaves;
  auto collect = [&](auto&& self, const EDGE_BOX_NODE* n) -> void {
    if (!n) return;
    if (n->is_leaf()) leaves.push_back(n);
    self(self, n->left);
    self(self, n->right);
  };
  collect(collect, tree.root);
  for (const EDGE_BOX_NODE* leaf : leaves) {
    const size_t i = ring_pos[leaf->index];
    auto walk = [&](auto&& self, const EDGE_BOX_NODE* n) -> void {
      if (!n || n->box.disjoint(leaf->box)) return;
      if (n->is_leaf()) {
        const size_t j = ring_pos[n->index];
        if (j > i) meet(i, j);
        return;
      }
      self(self, n->left);
      self(self, n->right);
    };
    walk(walk, tree.root);
  }

  bool inserted = false;
  std::vector<int32_t> words;
  for (size_t k = 0; k < m; ++k) {
    const lPOINT s = start_of(k), e = end_of(k);
    std::vector<lPOINT>& h = hits[k];
    h.erase(std::remove_if(h.begin(), h.end(), [&](const lPOINT& q) { return q == s || q == e; }), h.end());
    lSEG seg;
    p.get_segment(seg, idx[k]);
    seg.x1 = s.x, seg.y1 = s.y;  // compare_along measures a straight edge from its absolute start
    std::sort(h.begin(), h.end(),
              [&](const lPOINT& a, const lPOINT& b) { return seg.compare_along(a.x, a.y, b.x, b.y) < 0; });
    h.erase(std::unique(h.begin(), h.end()), h.end());
    inserted |= !h.empty();
    const int32_t* entry = p.points + idx[k];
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
  rebuilt.simplify(6, 3);
  p.take(rebuilt);
  p.flags &= ~POLY_BORROWED;
  return true;
}

// ----- Tracers ------------------------------------------------------------------------------------

lPOLYGROUP* split_at_touching_points(const lPOLY& p, bool nonzero) {
  const DUPLICATE_VERTICES dup(p);
  if (dup.empty()) return nullptr;
  // Every edge of non-zero length as two directed edges (2k forward, 2k + 1 backward); the faces
  // of the graph are traced by the leftmost turn, each directed edge once.
  std::vector<DIRECTED_EDGE> half;
  for (const int32_t i : vertex_indices(p))
    if (p.vertex_point(i) != p.vertex_point(p.next_index(i)))
      half.push_back({&p, i, false}), half.push_back({&p, i, true});
  const size_t n = half.size();
  std::vector<lPOINT> starts(n);
  std::vector<uint32_t> dirs(n);
  for (size_t h = 0; h < n; ++h) starts[h] = half[h].start(), dirs[h] = half[h].start_direction();
  // Counter-clockwise order round each vertex: by direction, then edges leaving in the same
  // direction by how they bend (right-bending first), then coincident edges as if bowed apart: by
  // edge number at their lower end and the other way round at their upper end, so that the faces
  // stay planar.
  std::vector<double> bend(n, 0.0);
  std::vector<int64_t> keys(n);
  for (size_t h = 0; h < n; ++h) {
    const int64_t id = static_cast<int64_t>(h / 2);
    keys[h] = point_less(starts[h], half[h].end()) ? id : -id - 1;
    const int32_t* w = p.points + half[h].index;
    if (*w == NO_POINT && w[3] > 0) {
      const bool ccw = ((w[4] & SEG_CCW) != 0) != half[h].reversed;
      bend[h] = (ccw ? 1.0 : -1.0) / w[3];
    }
  }
  std::vector<size_t> leaving(n);
  for (size_t h = 0; h < n; ++h) leaving[h] = h;
  std::sort(leaving.begin(), leaving.end(), [&](size_t a, size_t b) {
    if (starts[a] != starts[b]) return point_less(starts[a], starts[b]);
    if (dirs[a] != dirs[b]) return dirs[a] < dirs[b];
    if (bend[a] != bend[b]) return bend[a] < bend[b];
    return keys[a] < keys[b];
  });
  std::vector<size_t> at(n), group_begin(n), group_end(n);
  for (size_t k = 0; k < n;) {
    size_t e = k + 1;
    while (e < n && starts[leaving[e]] == starts[leaving[k]]) ++e;
    for (size_t m = k; m < e; ++m) at[leaving[m]] = m, group_begin[leaving[m]] = k, group_end[leaving[m]] = e;
    k = e;
  }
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
      winding[static_cast<size_t>(other)] = winding[queue[q]] + (half[h].reversed ? 1 : -1);
      queue.push_back(static_cast<size_t>(other));
    }
  lPOINT_LIST junction_list;
  for (const POINT_AND_POS& d : dup) junction_list.points.push_back(d.point());
  lPOINT_ARRAY junctions;
  junctions.sorted_from_list(junction_list);
  lPOLYGROUP* result = nullptr;
  for (size_t f = 0; f < faces.size(); ++f)
    if (f != outside && reached[f] && (nonzero ? winding[f] != 0 : (winding[f] & 1) != 0) && areas[f] > 0)
      for (const RING& simple : cut_at_repeated_points(rings[f])) emit_contour(&result, simple, junctions);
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
