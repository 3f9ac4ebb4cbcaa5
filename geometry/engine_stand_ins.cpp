#include "geometry/engine_stand_ins.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "geometry/boolean_engine.h"
#include "geometry/direct_offset.h"
#include "geometry/offset.h"
#include "geometry/line.h"
#include "geometry/poly_cleanup.h"
#include "geometry/predicates.h"

namespace {
struct ENTRY {
  std::vector<int32_t> words;  // 2 or 7 words
  lPOINT point() const { return {words[words.size() - 2], words[words.size() - 1]}; }
};

std::vector<ENTRY> entries_of(const lPOLY& p) {
  std::vector<ENTRY> out;
  for (int32_t i = 0; i < p.used;) {
    const int32_t n = p.points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2;
    out.push_back({std::vector<int32_t>(p.points + i, p.points + i + n)});
    i += n;
  }
  return out;
}

lPOLY* ring_of(const std::vector<ENTRY>& ring, uint32_t flags) {
  std::vector<int32_t> w;
  for (const ENTRY& e : ring) w.insert(w.end(), e.words.begin(), e.words.end());
  auto* p = new lPOLY();
  p->set_points(w.data(), static_cast<int32_t>(w.size()), static_cast<int32_t>(ring.size()));
  p->flags = flags;
  p->recompute_bounds();
  return p;
}

// Cuts the ring into simple rings: whenever the walk comes back to a point it passed, the stretch
// since then is a ring of its own. The junction points are collected.
std::vector<std::vector<ENTRY>> cut_rings(const lPOLY& p, std::vector<lPOINT>& junctions) {
  std::vector<std::vector<ENTRY>> rings;
  const std::vector<ENTRY> all = entries_of(p);
  std::vector<ENTRY> path;
  std::map<std::pair<int32_t, int32_t>, size_t> at;
  for (const ENTRY& e : all) {
    const lPOINT q = e.point();
    const auto found = at.find({q.x, q.y});
    if (found == at.end()) {
      at[{q.x, q.y}] = path.size();
      path.push_back(e);
      continue;
    }
    const size_t j = found->second;
    rings.emplace_back(path.begin() + static_cast<std::ptrdiff_t>(j), path.end());
    for (size_t k = j + 1; k < path.size(); ++k) at.erase({path[k].point().x, path[k].point().y});
    path.resize(j);
    path.push_back(e);
    junctions.push_back(q);
  }
  rings.push_back(path);
  return rings;
}

bool has_repeated_vertex(const lPOLY& p) {
  std::vector<lPOINT> pts;
  for (int32_t i = 0; i < p.used; i += p.points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2) pts.push_back(p.vertex_point(i));
  std::sort(pts.begin(), pts.end(), [](const lPOINT& a, const lPOINT& b) { return compare_points(a, b) < 0; });
  return std::adjacent_find(pts.begin(), pts.end()) != pts.end();
}

int32_t chebyshev(const lPOINT& a, const lPOINT& b) {
  return static_cast<int32_t>(std::max(std::llabs(static_cast<int64_t>(a.x) - b.x), std::llabs(static_cast<int64_t>(a.y) - b.y)));
}
}  // namespace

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
  const uint32_t side = static_cast<uint32_t>(std::max(static_cast<int64_t>(p.box.xmax) - p.box.xmin,
                                                       static_cast<int64_t>(p.box.ymax) - p.box.ymin));
  if (side <= w || is_sliver(p)) return true;
  if (w == 0 || p.count > n) return false;
  std::vector<int32_t> idx;
  for (int32_t i = 0; i < p.used; i += p.points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2) idx.push_back(i);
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
    const lPOINT v = p.vertex_point(idx[k]);
    if (v == a || v == b) continue;
    const int s1 = up.side_of(v), s2 = down.side_of(v);
    if (s1 != 0 && s1 == s2) return false;
  }
  return true;
}

bool separate_loops(const lPOLY& p, lPOLY** out, bool, bool) {
  if (p.count < 4 || !has_repeated_vertex(p)) return false;
  std::vector<lPOINT> junctions;
  const std::vector<std::vector<ENTRY>> rings = cut_rings(p, junctions);
  lPOINT_LIST jl;
  jl.points = junctions;
  lPOINT_ARRAY at;
  at.sorted_from_list(jl);
  std::vector<lPOLY*> outer, loops;
  for (const std::vector<ENTRY>& r : rings) {
    if (r.size() < 2) continue;
    lPOLY* q = ring_of(r, p.flags & ~(POLY_ORIENT_KNOWN | POLY_CLOCKWISE | POLY_SIMPLIFIED | POLY_BORROWED));
    if (q->is_degenerate() || is_sliver(*q)) {
      delete q;
      continue;
    }
    const int o = q->compute_orientation();
    const bool cw = o < 0 ? q->signed_area() < 0 : o == 1;
    q->set_orientation_cache(cw);
    (cw ? loops : outer).push_back(q);
  }
  for (lPOLY* l : loops) blunt_corners(at, *l);
  lPOLY* chain = nullptr;
  lPOLY** tail = &chain;
  for (lPOLY* q : outer) {
    *tail = q;
    tail = &q->next;
  }
  for (lPOLY* q : loops) {
    if (q->is_degenerate()) {
      delete q;
      continue;
    }
    *tail = q;
    tail = &q->next;
  }
  *tail = nullptr;
  *out = chain;
  return true;
}

lPOLYGROUP* split_at_duplicate_points(const lPOLY& p) {
  if (p.count < 4 || !has_repeated_vertex(p)) return nullptr;
  std::vector<lPOINT> junctions;
  const std::vector<std::vector<ENTRY>> rings = cut_rings(p, junctions);
  lPOLYGROUP* head = nullptr;
  for (const std::vector<ENTRY>& r : rings) {
    if (r.size() < 2) continue;
    lPOLY* q = ring_of(r, 0);
    if (q->is_degenerate() || is_negligible(*q, 2, 3)) {
      delete q;
      continue;
    }
    lPOLYGROUP* g = make_polygroup(q);
    g->next = head;
    head = g;
  }
  return head;
}

bool POLYGROUP_LIST::make_well_formed(bool reorient, bool /*relaxed*/, bool /*outline_mode*/) {
  bool changed = false;
  lPOLYGROUP* chain = first;
  first = nullptr;
  while (chain) {
    lPOLYGROUP* g = chain;
    chain = chain->next;
    g->next = nullptr;
    if (g->simplify_all()) changed = true;
    if (g->is_degenerate()) {
      delete g;
      changed = true;
      continue;
    }
    if (reorient) {
      g->set_orientation(true);
      if (g->clean() && g->is_degenerate()) {
        delete g;
        continue;
      }
    }
    push_front(g);
  }
  return changed;
}

POLYGROUP_LIST& POLYGROUP_LIST::init_from_polygon(lPOLY* p) {
  free_polygroup_list(first);
  first = new lPOLYGROUP(p);
  return *this;
}

void POLYGROUP_LIST::group_polygons(int32_t /*mode*/, bool /*silent*/) {
  std::vector<lPOLY*> rings;
  while (lPOLYGROUP* g = pop_front()) {
    lPOLY* p = g->polygons;
    if (p) {
      g->polygons = p->next;
      p->next = nullptr;
      rings.push_back(p);
    }
    delete g;
  }
  std::vector<double> area(rings.size());
  std::vector<size_t> order(rings.size());
  for (size_t i = 0; i < rings.size(); ++i) {
    area[i] = std::fabs(rings[i]->signed_area());
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return area[a] > area[b]; });
  std::vector<int32_t> depth(rings.size(), 0);
  std::vector<lPOLYGROUP*> group_of(rings.size(), nullptr);
  std::vector<lPOLYGROUP*> made;
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t i = order[k];
    const lPOINT v = rings[i]->vertex_point(0);
    size_t parent = SIZE_MAX;
    for (size_t m = k; m-- > 0;) {
      const size_t j = order[m];
      if (area[j] > area[i] && rings[j]->strictly_contains_point(v.x, v.y)) {
        parent = j;
        break;
      }
    }
    if (parent != SIZE_MAX && depth[parent] % 2 == 0) {
      depth[i] = depth[parent] + 1;
      group_of[parent]->add_hole(rings[i]);
      continue;
    }
    depth[i] = parent == SIZE_MAX ? 0 : depth[parent] + 1;
    group_of[i] = new lPOLYGROUP(rings[i]);
    made.push_back(group_of[i]);
  }
  for (auto it = made.rbegin(); it != made.rend(); ++it) push_front(*it);
}

// Offsets by moving each edge (no Voronoi diagram): right for convex outlines and small distances.
lPOLYGROUP* offset_polygroup(int32_t d, const lPOLYGROUP& g, bool sharp, PROGRESS_REPORTER*, bool) {
  auto* copy = new lPOLYGROUP(g);
  copy->next = nullptr;
  if (d > -2 && d < 2) return copy;
  copy->set_orientation(true);
  for (lPOLY* p = copy->polygons; p; p = p->next) offset_by_edges(*p, d / 2, !sharp, 0);
  if (copy->polygons && copy->polygons->is_degenerate()) {
    delete copy;
    return nullptr;
  }
  copy->remove_degenerate();
  return copy;
}

void offset_polygroup_list(POLYGROUP_LIST& list, int32_t d, bool sharp, PROGRESS_REPORTER* p, bool fine) {
  if (d > -2 && d < 2) return;
  POLYGROUP_LIST result;
  while (lPOLYGROUP* g = list.pop_front()) {
    result.prepend_chain(offset_polygroup(d, *g, sharp, p, fine));
    delete g;
  }
  list.take(result);
}
