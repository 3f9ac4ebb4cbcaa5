/*
 * Keeps the tree of traced contours and does the geometry on their rings: thinning, walking,
 * containment and offsetting. A ring sits in a vector with two spare slots at each end that mirror
 * the opposite end, so loops read neighbours across the seam without wrapping; after points or
 * count change, refresh_guards has to run again. prepare thins a ring and derives box, clockwise
 * and convex, which contour_inside reads. offset builds its ring in a temporary and takes it over
 * only once prepare accepts it.
 */
#include "geometry/traced_contours.h"

#include <algorithm>
#include <cmath>

#include "geometry/predicates.h"
#include "geometry/seg_intersect.h"
#include "utility/process_state.h"

TRACED_CONTOUR* traced_contour_roots = nullptr;

namespace {
const bool registered = register_process_state(
    "traced contour tree", [] { return traced_contour_roots == nullptr; }, free_traced_contours);

// Yields only the sign of the turn, so compare it with zero. Coinciding neighbours (k == a or a ==
// b) give 0 as well, just like collinear points.
int64_t cross3(const lPOINT& k, const lPOINT& a, const lPOINT& b) {
  // (a - k) x (b - a), exact: the differences fit 33 bits, the products 66 bits.
  return static_cast<int64_t>(sign_of(cross_wide(static_cast<int64_t>(a.x) - k.x, static_cast<int64_t>(a.y) - k.y,
                                                 static_cast<int64_t>(b.x) - a.x, static_cast<int64_t>(b.y) - a.y)));
}
}  // namespace

// Moves the ring out of header, which keeps its count but has null points afterwards. The tree
// links are not carried over, and the caller owns the new node.
TRACED_CONTOUR* TRACED_CONTOUR::clone_node(TRACED_CONTOUR& header) {
  auto* node = new TRACED_CONTOUR;
  node->count = header.count;
  node->dcode = header.dcode;
  node->box = header.box;
  node->outline = header.outline;
  node->clockwise = header.clockwise;
  node->convex = header.convex;
  node->storage = std::move(header.storage);
  node->points = node->storage.empty() ? nullptr : node->storage.data() + 2;
  header.storage.clear();
  header.points = nullptr;
  return node;
}

// The copy is finished before storage is replaced, so begin and end may point into the current
// ring.
void TRACED_CONTOUR::set_points(const lPOINT* begin, const lPOINT* end) {
  count = static_cast<int32_t>(end - begin);
  std::vector<lPOINT> s(static_cast<size_t>(count) + 4);
  std::copy(begin, end, s.begin() + 2);
  storage = std::move(s);
  points = storage.data() + 2;
  refresh_guards();
}

// s must already have the guarded layout: n points from index 2 and two spare slots after them, n
// + 4 in all.
void TRACED_CONTOUR::adopt_storage(std::vector<lPOINT>&& s, int32_t n) {
  storage = std::move(s);
  count = n;
  points = storage.size() >= 4 ? storage.data() + 2 : nullptr;
  refresh_guards();
}

// count keeps its value; the null points make refresh_guards, and with it prepare and offset,
// return false.
void TRACED_CONTOUR::free_storage() {
  storage.clear();
  storage.shrink_to_fit();
  points = nullptr;
}

// With count 4, slots 4 and 5 repeat points 0 and 1, while slots -1 and -2 repeat points 3 and 2.
// Fewer than three points are refused and leave the guards stale.
bool TRACED_CONTOUR::refresh_guards() {
  if (count < 3 || points == nullptr) return false;
  points[count] = points[0];
  points[count + 1] = points[1];
  points[-1] = points[count - 1];
  points[-2] = points[count - 2];
  return true;
}

// Compares along one axis only, y for a vertical edge and x otherwise, which is enough just for a
// p already on the line through e.
bool point_within_edge_extent(const lPOINT& p, const POINT_PAIR& e) {
  if (e.x1 != e.x2) return p.x >= std::min(e.x1, e.x2) && p.x <= std::max(e.x1, e.x2);
  return p.y >= std::min(e.y1, e.y2) && p.y <= std::max(e.y1, e.y2);
}

bool vertex_turns_right(const lPOINT* v) { return cross3(v[-1], v[0], v[1]) < 0; }

// Mode 2 drops only repeated points, other modes also collinear ones, and mode 1 cuts off small
// crossings too. On false the ring may already be thinned, with box, clockwise and convex not
// updated.
bool TRACED_CONTOUR::prepare(int mode) {
  if (!refresh_guards()) return false;
  // pred (K, C0, C1): whether C0 can go; the crossing rule may move K.
  const bool crossing = mode == 1 && count > 3;
  auto pred = [&](lPOINT& k, const lPOINT& before_k, const lPOINT& c0, const lPOINT& c1) {
    if (mode == 2) return k == c0;
    if (cross3(k, c0, c1) == 0) return true;
    if (!crossing || before_k == c1) return false;
    lPOINT ip;
    // With before_k (0,0), k (10,0), c0 (5,5) and c1 (5,-5), k moves to (5,0) and c0 goes, which
    // trims the loop between them.
    intersect_two_lines(ip, {before_k.x, before_k.y, k.x, k.y}, {c0.x, c0.y, c1.x, c1.y});
    if (ip.is_none()) return false;
    k = ip;
    return true;
  };
  const int32_t n = count;
  int32_t k = 0;
  for (int32_t i = 1; i < n; ++i) {
    // Compacts in place: k stays below i, so writes never reach points[i + 1]. c0 is copied
    // because the predicate may alter points[k].
    const lPOINT c0 = points[i], c1 = points[i + 1];
    const lPOINT before_k = points[k - 1];
    if (!pred(points[k], before_k, c0, c1)) points[++k] = c0;
  }
  count = k + 1;
  for (;;) {
    if (!refresh_guards()) return false;
    // The first pass never tested point 0. If it can go, the last point takes its slot and the
    // shorter ring is tested again, until point 0 stays or fewer than three points are left.
    if (pred(points[count - 1], points[count - 2], points[0], points[1])) {
      points[0] = points[count - 1];
      --count;
    } else {
      break;
    }
  }
  box = lRECT::empty();
  for (int32_t i = 0; i < count; ++i) box.extend(points[i].x, points[i].y);
  // By the sign of the area: a turn at the rightmost vertex misreads a contour that touches
  // itself there.
  __int128 area = 0;
  // Sums a triangle fan around point 0, giving twice the signed area: (0,0), (0,10), (10,10),
  // (10,0) adds up to -200, so clockwise becomes 1.
  for (int32_t i = 0; i < count; ++i)
    area += cross_wide(static_cast<int64_t>(points[i].x) - points[0].x, static_cast<int64_t>(points[i].y) - points[0].y,
                       static_cast<int64_t>(points[i + 1].x) - points[0].x,
                       static_cast<int64_t>(points[i + 1].y) - points[0].y);
  clockwise = area < 0 ? 1 : 0;
  convex = 1;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t c = cross3(points[i - 1], points[i], points[i + 1]);
    // Collinear points are ignored; a single turn against the winding makes the ring non-convex.
    if (c != 0 && (c < 0) != (clockwise == 1)) {
      convex = 0;
      break;
    }
  }
  return true;
}

void TRACED_CONTOUR::reverse() {
  clockwise ^= 1;
  if (points != nullptr) std::reverse(points, points + count);
  refresh_guards();
}

// The callback gets pointers into the ring, so it can read v[-1] and v[1] through the guards.
// Moving end points through them leaves the guards stale.
void TRACED_CONTOUR::for_each_vertex(const std::function<void(lPOINT*)>& callback) {
  for (int32_t i = 0; i < count; ++i) callback(points + i);
}

// Children come before their parent and next is read before the call, so the callback may delete
// the node it is given.
void TRACED_CONTOUR::walk_subtree(TRACED_CONTOUR* node, const CONTOUR_CALLBACK& callback) {
  for (TRACED_CONTOUR* c = node->first_child; c != nullptr;) {
    TRACED_CONTOUR* next = c->next;
    walk_subtree(c, callback);
    c = next;
  }
  callback(node);
}

void walk_post_order(TRACED_CONTOUR* list, const CONTOUR_CALLBACK& callback) {
  for (TRACED_CONTOUR* c = list; c != nullptr;) {
    TRACED_CONTOUR* next = c->next;
    TRACED_CONTOUR::walk_subtree(c, callback);
    c = next;
  }
}

void for_each_traced_contour(const CONTOUR_CALLBACK& callback) { walk_post_order(traced_contour_roots, callback); }

// Visits roots, then their grandchildren, and so on, skipping the odd levels. Links are read after
// the callback, so it must not delete the node.
void walk_even_levels(TRACED_CONTOUR* list, const CONTOUR_CALLBACK& callback) {
  for (TRACED_CONTOUR* c = list; c != nullptr; c = c->next) {
    callback(c);
    for (TRACED_CONTOUR* h = c->first_child; h != nullptr; h = h->next) walk_even_levels(h->first_child, callback);
  }
}

void for_each_outline_contour(const CONTOUR_CALLBACK& callback) { walk_even_levels(traced_contour_roots, callback); }

// The callback may delete a child but not node itself, whose first_child is read after the first
// call.
void visit_node_and_children(TRACED_CONTOUR* node, const CONTOUR_CALLBACK& callback) {
  callback(node);
  for (TRACED_CONTOUR* c = node->first_child; c != nullptr;) {
    TRACED_CONTOUR* next = c->next;
    callback(c);
    c = next;
  }
}

void delete_contour_node(TRACED_CONTOUR* node) { delete node; }

void delete_contour_subtree(TRACED_CONTOUR* node) {
  // Without this the walk would go on to delete the following siblings. The caller must already
  // have unlinked node from its list.
  node->next = nullptr;
  walk_post_order(node, delete_contour_node);
}

void free_traced_contours() {
  TRACED_CONTOUR* roots = traced_contour_roots;
  // Cleared before the walk, so the global never points at a deleted node.
  traced_contour_roots = nullptr;
  walk_post_order(roots, delete_contour_node);
}

// Returns 0 outside, 1 inside or on an edge, 2 on a vertex. It counts the edges that a ray towards
// larger x crosses, an odd count meaning inside, and needs valid guards for p[n].
int point_in_contour(int32_t x, int32_t y, const TRACED_CONTOUR& contour) {
  const lPOINT* p = contour.points;
  const int32_t n = contour.count;
  int c = 0;
  for (int32_t i = 0; i < n; ++i) {
    const lPOINT v = p[i], w = p[i + 1];
    if (v.x == x && v.y == y) return 2;
    if (w.y == v.y) {
      if (y == v.y && x >= std::min(v.x, w.x) && x <= std::max(v.x, w.x)) return (w.x == x) ? 2 : 1;
      continue;
    }
    const int32_t exmin = std::min(v.x, w.x), exmax = std::max(v.x, w.x);
    // An edge ending on the scan line is skipped; the edge that starts at that vertex decides
    // whether it counts, so a crossing is not counted twice.
    if (x > exmax || y < std::min(v.y, w.y) || y > std::max(v.y, w.y) || y == w.y) continue;
    const int64_t dy = static_cast<int64_t>(w.y) - v.y;
    if (y != v.y) {
      if (x >= exmin) {
        const double dx = static_cast<double>(w.x) - v.x;
        // For the edge (0,0) to (10,5) and y = 2, xi is 4: x = 4 is on the edge, x = 3 counts a
        // crossing and x = 7 does not.
        const int32_t xi = round_i32(v.x + dx * (static_cast<double>(y) - v.y) / static_cast<double>(dy));
        if (x == xi) return 1;
        if (x < xi) ++c;
      } else {
        ++c;
      }
    } else if (x < v.x) {
      // Level with v: look back for the nearest vertex off the scan line.
      int32_t j = i;
      for (;;) {
        j = (j == 0) ? n - 1 : j - 1;
        if (j == i) return 0;
        if (p[j].y != y) break;
      }
      // Counts only if the ring passes through the scan line here. A tip that touches it and turns
      // back adds nothing.
      if ((dy > 0 && p[j].y < y) || (dy < 0 && p[j].y > y)) ++c;
    }
  }
  return c % 2;
}

// Returns 0 when a is not inside b, 1 when it is, and 2 when both have equally many points and
// each vertex of a is a vertex of b. Only vertices are tested, not the edges between them.
int contour_inside(const TRACED_CONTOUR* a, const TRACED_CONTOUR* b, bool shortcut) {
  if (a == b || !a->box.is_inside(b->box)) return 0;
  if (shortcut && b->convex) {
    // Corners of a's box inside a convex b put all of a inside it.
    lPOINT corners[4];
    const int k = static_cast<int>(rect_outline(corners, a->box) - corners) + 1;
    bool all = k > 0;
    for (int i = k - 1; i >= 0 && all; --i) all = point_in_contour(corners[i].x, corners[i].y, *b) == 1;
    if (all) return 1;
  }
  bool any_inside = false;
  for (int32_t i = 0; i < a->count; ++i) {
    const int r = point_in_contour(a->points[i].x, a->points[i].y, *b);
    if (r == 0) return 0;
    if (r == 1) any_inside = true;
  }
  if (any_inside) return 1;
  return a->count == b->count ? 2 : 1;
}

// Ends touching the other segment count as crossing; four collinear points do not.
bool offset_rays_cross(const lPOINT& a, const lPOINT& b, const lPOINT& c, const lPOINT& d) {
  return orientation(a, c, d) != orientation(b, c, d) && orientation(c, a, b) != orientation(d, a, b);
}

namespace {

constexpr double CHAMFER_OBTUSE = 2.373647782712288;  // 136 degrees
constexpr double CHAMFER_ACUTE = 0.767944870877505;   // 44 degrees

struct OFFSET_STATE {
  double d = 0;  // signed distance
  int32_t abs_d = 0;
};

lPOINT turned_by(double x, double y, double b) {
  const double c = std::cos(b), s = std::sin(b);
  return lPOINT(x * c - y * s, x * s + y * c);
}

// The offset points of v between u and w, in storage order: none for a spike, one mitre point, or
// two chamfer points.
int vertex_offset_points(const OFFSET_STATE& st, const lPOINT& u, const lPOINT& v, const lPOINT& w, lPOINT out[2]) {
  const double a_next = v.angle_to(w), a_prev = v.angle_to(u);
  const double half = (a_next - a_prev) / 2, s = std::sin(half);
  // The edges nearly double back here, and the mitre would be over 100 times the distance long.
  if (std::fabs(s) < 0.01) return 0;
  // b is the bisector direction and l the signed mitre length. A full turn added to either angle
  // flips both l and the direction, so the point stays the same.
  const double l = st.d / s, b = a_next - half;
  // Both tests describe the same corner, seen with either angle wrap: one under 88 degrees, pushed
  // out beyond its tip. A right angle has half at 45 or 135 degrees and keeps its mitre.
  const bool chamfer = (l >= 0 && std::fabs(half) > CHAMFER_OBTUSE) || (l < 0 && std::fabs(half) < CHAMFER_ACUTE);
  if (!chamfer) {
    out[0] = lPOINT(v.x + l * std::cos(b), v.y + l * std::sin(b));
    return 1;
  }
  const double h = l < 0 ? -st.abs_d : st.abs_d;
  // Half the chamfer width. For d = 10 and half = -30 degrees the mitre would reach 20; instead
  // two points lie 10 beyond v, 6 to either side.
  const double wv = std::nearbyint((1 - std::fabs(s)) * st.d / std::cos(half));
  out[0] = v + turned_by(h, -wv, b);
  out[1] = v + turned_by(h, wv, b);
  return 2;
}

int32_t rounded_length(const lPOINT& a, const lPOINT& b) {
  return round_i32(std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y));
}

// The intersection of the line through a and b with the line through c and d; false when parallel.
bool lines_meet(const lPOINT& a, const lPOINT& b, const lPOINT& c, const lPOINT& d, lPOINT& out) {
  const double rx = static_cast<double>(b.x) - a.x, ry = static_cast<double>(b.y) - a.y;
  const double sx = static_cast<double>(d.x) - c.x, sy = static_cast<double>(d.y) - c.y;
  // Parallelism is decided in exact integers, so rounding cannot hide it. A zero-length edge
  // counts as parallel, and out is then left alone.
  if (cross_wide(static_cast<int64_t>(b.x) - a.x, static_cast<int64_t>(b.y) - a.y, static_cast<int64_t>(d.x) - c.x,
                 static_cast<int64_t>(d.y) - c.y) == 0)
    return false;
  const double t =
      ((static_cast<double>(c.x) - a.x) * sy - (static_cast<double>(c.y) - a.y) * sx) / (rx * sy - ry * sx);
  out = lPOINT(a.x + t * rx, a.y + t * ry);
  return true;
}

enum FOLD_ACTION { REMOVE_V, REMOVE_U, MERGE };

// Chooses the repair when edge u-v collapses under the offset. ip is meaningful to the caller only
// for MERGE.
FOLD_ACTION fold_action(const lPOINT& u2, const lPOINT& u, const lPOINT& v, const lPOINT& w, bool clockwise,
                        lPOINT& ip) {
  const bool has_ip = lines_meet(u2, u, v, w, ip);
  const int64_t lnext = rounded_length(v, w), lprev = rounded_length(u2, u);
  const int side_u2 = orientation(u2, u, v), side_w = orientation(w, u, v);
  auto shorter_goes = [&] { return lnext <= lprev ? REMOVE_V : REMOVE_U; };
  if (side_u2 == side_w) {
    // Both neighbours lie on the same side of u-v. One at most a sixteenth as long as the other,
    // say 5 against 80, is dropped without looking for a meeting point.
    if (lnext * 16 <= lprev) return REMOVE_V;
    if (lprev * 16 <= lnext) return REMOVE_U;
    if (!has_ip) {
      ip = midpoint(u, v);
      return (lnext <= 2 * lprev && lprev <= 2 * lnext) ? MERGE : shorter_goes();
    }
    // The neighbours, extended past u-v, meet beyond it, so that point can replace both ends.
    if (orientation(ip, u, v) != side_u2 && orientation(ip, u, v) != 0) return MERGE;
    return shorter_goes();
  }
  const bool turns_right = cross3(u, v, w) < 0;
  if (turns_right == clockwise)
    return has_ip && point_within_edge_extent(ip, {u2.x, u2.y, u.x, u.y}) ? MERGE : REMOVE_U;
  return has_ip && point_within_edge_extent(ip, {v.x, v.y, w.x, w.y}) ? MERGE : REMOVE_V;
}

}  // namespace

// On false the ring's points and flags are unchanged. On success it runs the other way round, and
// clockwise is taken from the new ring.
bool TRACED_CONTOUR::offset(int32_t distance) {
  if (!refresh_guards()) return false;
  OFFSET_STATE st;
  // This makes the result independent of the winding: a positive distance moves the ring inwards
  // when outline is set and outwards when it is clear.
  st.d = (outline == clockwise) ? distance : -static_cast<double>(distance);
  st.abs_d = distance < 0 ? -distance : distance;
  std::vector<lPOINT> ring(points, points + count);
  std::vector<lPOINT> out;
  // Every fold repair removes a source vertex, so the walk restarts at most count times.
  for (size_t rounds = ring.size() + 1; rounds > 0; --rounds) {
    const size_t n = ring.size();
    if (n < 3) return false;
    auto at = [&](size_t i, int k) -> const lPOINT& {
      return ring[(i + n + static_cast<size_t>(k + 2 * static_cast<int>(n))) % n];
    };
    out.clear();
    bool restart = false;
    for (size_t i = 0; i < n && !restart; ++i) {
      const lPOINT &u2 = at(i, -2), &u = at(i, -1), &v = ring[i], &w = at(i, 1);
      lPOINT pv[2], pu[2];
      const int nv = v == u ? 0 : vertex_offset_points(st, u, v, w, pv);
      if (nv == 0) {
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
        restart = true;
        break;
      }
      const int nu = vertex_offset_points(st, u2, u, v, pu);
      // Crossing offset rays mean the edge u-v has turned over. If u is a spike, the test is
      // skipped, since u is removed at its own turn.
      if (nu == 0 || !offset_rays_cross(v, pv[0], u, pu[0])) {
        // Written backwards: the (h, -w) point of a chamfer ends up first.
        if (nv == 2) out.push_back(pv[1]);
        out.push_back(pv[0]);
        continue;
      }
      lPOINT ip;
      switch (fold_action(u2, u, v, w, clockwise == 1, ip)) {
        case REMOVE_V: ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i)); break;
        case REMOVE_U: ring.erase(ring.begin() + static_cast<std::ptrdiff_t>((i + n - 1) % n)); break;
        case MERGE:
          // Stored before the erase, which would shift v to another index unless i is 0.
          ring[i] = ip;
          ring.erase(ring.begin() + static_cast<std::ptrdiff_t>((i + n - 1) % n));
          break;
      }
      restart = true;
    }
    if (restart) continue;
    if (out.size() < 3) return false;
    // The offset points were stored from the end backwards: the new ring runs the other way round.
    std::reverse(out.begin(), out.end());
    TRACED_CONTOUR result;
    result.outline = outline;
    result.set_points(out.data(), out.data() + out.size());
    if (!result.prepare(0)) return false;
    storage = std::move(result.storage);
    points = storage.data() + 2;
    count = result.count;
    box = result.box;
    clockwise = result.clockwise;
    convex = result.convex;
    return true;
  }
  return false;
}
