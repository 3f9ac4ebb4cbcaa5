#include "geometry/polygon_tracer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geometry/arc.h"
#include "geometry/predicates.h"
#include "geometry/seg_intersect.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/text_units.h"

TRACER_STATE tracer;
POLY_EDGE_ARRAY poly_edges;
VERTEX_LIST vertex_list;

namespace {
const bool registered = register_reset_state("polygon tracer", [] {
  tracer = TRACER_STATE{};
  poly_edges.free_all();
  vertex_list.points.clear();
});

constexpr double ARC_STEP = 0.02617993877991494;  // 1.5 degrees
const lPOINT GUARD_POINT{INT32_MAX, INT32_MAX};

template <typename T>
int cmp(T a, T b) {
  return (a > b) - (a < b);
}

// Rounded length of a vector, as an unsigned distance.
uint32_t rounded_distance(const lPOINT& a, const lPOINT& b) {
  const double d = vector_length(std::fabs(static_cast<double>(b.x) - a.x), std::fabs(static_cast<double>(b.y) - a.y));
  return d >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(std::nearbyint(d));
}

int32_t first_real() { return 1; }
int32_t last_real() { return poly_edges.real_count(); }
POLY_EDGE& edge(int32_t i) { return poly_edges.edges[static_cast<size_t>(i)]; }
const lPOINT& first_list_point() { return vertex_list.points[2]; }

void use_edge(int32_t i) {
  edge(i).flags |= PE_USED;
  edge(edge(i).twin).flags |= PE_USED;
}

// Appends the start of an edge: for an arc its chord points from the start onwards.
void append_edge_start(const POLY_EDGE& s) {
  if (s.is_arc()) {
    flatten_arc_edge(s.arc, !(s.flags & PE_REVERSED), [](const lPOINT& p) { vertex_list.add_point(p); });
  } else {
    vertex_list.add_point(s.start());
  }
}

bool test_chain_end_candidate(int32_t i, const lPOINT& p, const lPOINT& q, int32_t& best) {
  const POLY_EDGE& c = edge(i);
  if (!c.is_free()) return false;
  const uint32_t d = rounded_distance(p, c.start());
  if (d >= tracer.best_distance || c.start() == q) return false;
  const int32_t lo = tracer.run_lo, hi = tracer.run_hi, single = tracer.single_candidate;
  const bool alone = count_free_edges_at(i, false) == 0;
  tracer.run_lo = lo;
  tracer.run_hi = hi;
  tracer.single_candidate = single;
  if (!alone) return false;
  tracer.best_distance = d;
  best = i;
  return true;
}

bool close_by_intersection(int32_t first, int32_t current, lPOINT& out) {
  const POLY_EDGE &a = edge(first), &b = edge(current);
  if (a.is_arc() || b.is_arc()) return false;
  intersect_carrier_lines(out, a.pair(), b.pair());
  return !out.is_none() && (point_within_edge_extent(out, a.pair()) || point_within_edge_extent(out, b.pair()));
}

void trace_chain(int32_t first) {
  ++tracer.chain_counter;
  tracing_progress(false, "%s (%d)", "Searching for polygons", tracer.chain_counter);
  vertex_list.reset();
  int32_t closing_index = -1, closing_edge = -1;
  int32_t s = first;
  bool append = true;
  for (;;) {
    if (append) {
      const size_t at = vertex_list.points.size();
      append_edge_start(edge(s));
      if (vertex_list.points.size() > at && first_list_point() == edge(s).start()) {
        closing_index = static_cast<int32_t>(at);
        closing_edge = s;
      }
    }
    append = true;
    use_edge(s);
    const lPOINT p = edge(s).end(), q = edge(s).start();
    const int32_t n = count_free_edges_at(edge(s).twin, true);
    if (n == 1) {
      s = tracer.single_candidate;
      continue;
    }
    if (n > 1) {
      s = choose_straightest_edge(edge(s).twin);
      continue;
    }
    if (first_list_point() == p) break;
    bool drop_tail = tracer.gap_mode == 1;
    if (tracer.gap_mode == 2) {
      vertex_list.add_point(p);
      break;
    }
    if (tracer.gap_mode == 0) {
      const int32_t b = nearest_chain_end(p, q);
      const lPOINT f = first_list_point();
      if (edge(s).start() != f && std::llabs(static_cast<int64_t>(f.x) - p.x) <= tracer.best_distance &&
          rounded_distance(p, f) < tracer.best_distance) {
        lPOINT ip;
        if (closing_edge >= 0 && close_by_intersection(closing_edge, s, ip)) {
          vertex_list.points[2] = ip;
        } else {
          vertex_list.add_point(p);
        }
        break;
      }
      if (b < 0) {
        drop_tail = true;
      } else if (edge(s).is_arc() || edge(b).is_arc()) {
        vertex_list.add_point(p);
        s = b;
        continue;
      } else {
        lPOINT ip;
        intersect_carrier_lines(ip, edge(b).pair(), edge(s).pair());
        if (!ip.is_none() &&
            (point_within_edge_extent(ip, edge(b).pair()) || point_within_edge_extent(ip, edge(s).pair()))) {
          vertex_list.add_point(ip);
          s = b;
          append = false;
        } else {
          vertex_list.add_point(p);
          s = b;
        }
        continue;
      }
    }
    if (drop_tail) {
      const size_t before = vertex_list.points.size();
      if (closing_index >= 0) vertex_list.points.resize(static_cast<size_t>(closing_index));
      const size_t dropped = before - vertex_list.points.size();
      if (tracer.open_state < 2) {
        tracer.open_state = dropped > 1 ? 2 : 1;
        tracer.open_point = p;
      }
      break;
    }
  }
  push_vertex_list_contour(tracer.current_dcode);
}

void trace_free_edges(bool (*pred)(int32_t)) {
  for (int32_t i = first_real(); i <= last_real(); ++i) {
    if (edge(i).is_free() && pred(count_free_edges_at(i, false))) trace_chain(i);
  }
}
}  // namespace

int compare_poly_edges_full(const POLY_EDGE& a, const POLY_EDGE& b) {
  if (int c = cmp(a.x1, b.x1)) return c;
  if (int c = cmp(a.y1, b.y1)) return c;
  if (int c = cmp(a.x2, b.x2)) return c;
  if (int c = cmp(a.y2, b.y2)) return c;
  if (int c = cmp(a.flags & PE_ARC, b.flags & PE_ARC)) return c;
  if (int c = cmp(a.key, b.key)) return c;
  return cmp(a.flags & PE_REVERSED, b.flags & PE_REVERSED);
}

int32_t POLY_EDGE_ARRAY::guard(bool start) {
  if (start) {
    edges.clear();
    edges.reserve(1000);
    POLY_EDGE g;
    g.x1 = g.y1 = g.x2 = g.y2 = INT32_MIN;
    edges.push_back(g);
    return 0;
  }
  POLY_EDGE g;
  g.x1 = g.y1 = g.x2 = g.y2 = INT32_MAX;
  edges.push_back(g);
  edges.push_back(g);
  return real_count();
}

void POLY_EDGE_ARRAY::add_pair(const POINT_PAIR& seg, uint32_t key, uint8_t flags, const lSEG* arc) {
  POLY_EDGE e;
  e.x1 = seg.x1;
  e.y1 = seg.y1;
  e.x2 = seg.x2;
  e.y2 = seg.y2;
  e.key = key;
  e.flags = flags;
  if (arc != nullptr) e.arc = *arc;
  edges.push_back(e);
  std::swap(e.x1, e.x2);
  std::swap(e.y1, e.y2);
  e.flags |= PE_REVERSED;
  edges.push_back(e);
}

void VERTEX_LIST::reset() {
  points.clear();
  points.push_back(GUARD_POINT);
  points.push_back(GUARD_POINT);
}

bool VERTEX_LIST::take_contour(TRACED_CONTOUR& contour) {
  if (points.size() < 2) reset();
  points.push_back(GUARD_POINT);
  points.push_back(GUARD_POINT);
  const int32_t n = static_cast<int32_t>(points.size()) - 4;
  bool ok = false;
  if (n >= 3) {
    contour.adopt_storage(std::move(points), n);
    ok = true;
  }
  points = {};
  return ok;
}

void push_vertex_list_contour(int32_t dcode) {
  TRACED_CONTOUR header;
  if (!vertex_list.take_contour(header)) return;
  TRACED_CONTOUR* node = TRACED_CONTOUR::clone_node(header);
  node->outline = 1;
  node->dcode = dcode;
  node->next = traced_contour_roots;
  traced_contour_roots = node;
  tracer.found = true;
}

void finish_vertex_list_contour() {
  push_vertex_list_contour(0);
  vertex_list.reset();
}

void begin_tracing(int8_t gap_mode) {
  tracer.gap_mode = gap_mode;
  tracer.open_state = 0;
  tracer.open_point = {};
  tracer.gap_tolerance = INT32_MAX;
}

void tracing_progress(bool force, const char* fmt, ...) {
  if (!force && !progress_interval_elapsed()) return;
  AbortIfCancelled();
  if (!tracer.progress_texts) return;
  va_list args;
  va_start(args, fmt);
  show_progress_v(fmt, args);
  va_end(args);
}

void flatten_arc_edge(const lSEG& arc, bool forward, const std::function<void(const lPOINT&)>& callback) {
  lSEG seg = arc;
  seg.flags |= SEG_ARC | SEG_NORMALIZED;
  flatten_arc_steps(
      seg, forward, ARC_STEP, [&](const POINT_PAIR& chord, void*, bool) { callback(chord.p1()); }, nullptr);
}

int32_t count_free_edges_at(int32_t e, bool remember) {
  const lPOINT at = edge(e).start();
  int32_t n = 0, single = -1;
  int32_t lo = e, hi = e;
  while (lo - 1 >= first_real() && edge(lo - 1).start() == at) --lo;
  while (hi + 1 <= last_real() && edge(hi + 1).start() == at) ++hi;
  for (int32_t i = lo; i <= hi; ++i) {
    if (i == e || !edge(i).is_free()) continue;
    ++n;
    single = i;
  }
  if (remember) {
    tracer.run_lo = lo;
    tracer.run_hi = hi;
    tracer.single_candidate = n == 1 ? single : -1;
  }
  return n;
}

int32_t choose_straightest_edge(int32_t twin) {
  const POLY_EDGE& t = edge(twin);
  const uint32_t ref = pseudo_angle(static_cast<int64_t>(t.x2) - t.x1, static_cast<int64_t>(t.y2) - t.y1);
  const int32_t lo = tracer.run_lo, hi = tracer.run_hi;
  for (int pass = 0; pass < 2; ++pass) {
    int32_t best = -1;
    int64_t best_score = -1;
    uint32_t best_length = 0;
    for (int32_t i = lo; i <= hi; ++i) {
      const POLY_EDGE& c = edge(i);
      if (i == twin || !c.is_free()) continue;
      if (pass == 0 && count_free_edges_at(c.twin, false) == 0) continue;
      const uint32_t a = pseudo_angle(static_cast<int64_t>(c.x2) - c.x1, static_cast<int64_t>(c.y2) - c.y1);
      const int64_t score = std::llabs(static_cast<int64_t>(static_cast<int32_t>(ref - a)));
      const uint32_t len = rounded_distance(c.start(), c.end());
      if (score > best_score || (score == best_score && len > best_length)) {
        best = i;
        best_score = score;
        best_length = len;
      }
    }
    if (best >= 0) return best;
  }
  return -1;
}

int32_t nearest_chain_end(const lPOINT& p, const lPOINT& q) {
  tracer.best_distance = tracer.gap_tolerance;
  int32_t best = -1;
  const int32_t lo = tracer.run_lo, hi = tracer.run_hi;
  for (int32_t i = lo - 1; i >= first_real(); --i) {
    if (static_cast<uint64_t>(std::llabs(static_cast<int64_t>(edge(i).x1) - p.x)) > tracer.best_distance) break;
    test_chain_end_candidate(i, p, q, best);
  }
  for (int32_t i = hi + 1; i <= last_real(); ++i) {
    if (static_cast<uint64_t>(std::llabs(static_cast<int64_t>(edge(i).x1) - p.x)) > tracer.best_distance) break;
    test_chain_end_candidate(i, p, q, best);
  }
  return best;
}

bool trace_collected_edges() {
  const int32_t n = poly_edges.real_count();
  if (n <= 0) return false;
  auto& e = poly_edges.edges;
  std::sort(e.begin() + 1, e.begin() + 1 + n,
            [](const POLY_EDGE& a, const POLY_EDGE& b) { return compare_poly_edges_full(a, b) < 0; });
  // Link twins: rebuild the edge each reversed copy copies and find it by halving.
  for (int32_t i = 1; i <= n; ++i) {
    if (!(e[i].flags & PE_REVERSED)) continue;
    POLY_EDGE k = e[i];
    k.flags &= ~PE_REVERSED;
    std::swap(k.x1, k.x2);
    std::swap(k.y1, k.y2);
    auto it = std::lower_bound(e.begin() + 1, e.begin() + 1 + n, k, [](const POLY_EDGE& a, const POLY_EDGE& b) {
      return compare_poly_edges_full(a, b) < 0;
    });
    const int32_t j = static_cast<int32_t>(it - e.begin());
    e[i].twin = j;
    e[j].twin = i;
  }
  tracer.chain_counter = 0;
  if (tracer.gap_mode == 2) {
    trace_free_edges([](int32_t k) { return k == 0; });
  } else {
    trace_free_edges([](int32_t k) { return k > 1; });
    trace_free_edges([](int32_t k) { return k > 0; });
  }
  for (int32_t i = first_real(); i <= last_real(); ++i) {
    if (edge(i).is_free()) trace_chain(i);
  }
  return tracer.found;
}
