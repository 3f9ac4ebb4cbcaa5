#include "geometry/traced_contours.h"

#include <algorithm>
#include <cmath>

#include "geometry/predicates.h"
#include "utility/process_state.h"

TRACED_CONTOUR* traced_contour_roots = nullptr;

namespace {
const bool registered = register_process_state(
    "traced contour tree", [] { return traced_contour_roots == nullptr; }, free_traced_contours);

int64_t cross3(const lPOINT& k, const lPOINT& a, const lPOINT& b) {
  // (a - k) x (b - a), exact: the differences fit 33 bits, the products 66 bits.
  return static_cast<int64_t>(sign_of(cross_wide(static_cast<int64_t>(a.x) - k.x, static_cast<int64_t>(a.y) - k.y,
                                                 static_cast<int64_t>(b.x) - a.x, static_cast<int64_t>(b.y) - a.y)));
}
}  // namespace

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

void TRACED_CONTOUR::set_points(const lPOINT* begin, const lPOINT* end) {
  count = static_cast<int32_t>(end - begin);
  std::vector<lPOINT> s(static_cast<size_t>(count) + 4);
  std::copy(begin, end, s.begin() + 2);
  storage = std::move(s);
  points = storage.data() + 2;
  refresh_guards();
}

void TRACED_CONTOUR::adopt_storage(std::vector<lPOINT>&& s, int32_t n) {
  storage = std::move(s);
  count = n;
  points = storage.size() >= 4 ? storage.data() + 2 : nullptr;
  refresh_guards();
}

void TRACED_CONTOUR::free_storage() {
  storage.clear();
  storage.shrink_to_fit();
  points = nullptr;
}

bool TRACED_CONTOUR::refresh_guards() {
  if (count < 3 || points == nullptr) return false;
  points[count] = points[0];
  points[count + 1] = points[1];
  points[-1] = points[count - 1];
  points[-2] = points[count - 2];
  return true;
}

bool point_within_edge_extent(const lPOINT& p, const POINT_PAIR& e) {
  if (e.x1 != e.x2) return p.x >= std::min(e.x1, e.x2) && p.x <= std::max(e.x1, e.x2);
  return p.y >= std::min(e.y1, e.y2) && p.y <= std::max(e.y1, e.y2);
}

bool segments_cross_at(const lPOINT& a, const lPOINT& b, const lPOINT& c, const lPOINT& d, lPOINT& out) {
  const int oc = orientation(c, a, b), od = orientation(d, a, b);
  const int oa = orientation(a, c, d), ob = orientation(b, c, d);
  if (oc == 0 || od == 0 || oa == 0 || ob == 0 || oc == od || oa == ob) return false;
  const double rx = static_cast<double>(b.x) - a.x, ry = static_cast<double>(b.y) - a.y;
  const double sx = static_cast<double>(d.x) - c.x, sy = static_cast<double>(d.y) - c.y;
  const double den = rx * sy - ry * sx;
  const double t = ((static_cast<double>(c.x) - a.x) * sy - (static_cast<double>(c.y) - a.y) * sx) / den;
  out = lPOINT(a.x + t * rx, a.y + t * ry);
  return true;
}

bool vertex_turns_right(const lPOINT* v) { return cross3(v[-1], v[0], v[1]) < 0; }

bool TRACED_CONTOUR::prepare(int mode) {
  if (!refresh_guards()) return false;
  // pred (K, C0, C1): whether C0 can go; the crossing rule may move K.
  const bool crossing = mode == 1 && count > 3;
  auto pred = [&](lPOINT& k, const lPOINT& before_k, const lPOINT& c0, const lPOINT& c1) {
    if (mode == 2) return k == c0;
    if (cross3(k, c0, c1) == 0) return true;
    if (!crossing || before_k == c1) return false;
    lPOINT ip;
    if (!segments_cross_at(before_k, k, c0, c1, ip)) return false;
    k = ip;
    return true;
  };
  const int32_t n = count;
  int32_t k = 0;
  for (int32_t i = 1; i < n; ++i) {
    const lPOINT c0 = points[i], c1 = points[i + 1];
    const lPOINT before_k = points[k - 1];
    if (!pred(points[k], before_k, c0, c1)) points[++k] = c0;
  }
  count = k + 1;
  for (;;) {
    if (!refresh_guards()) return false;
    if (pred(points[count - 1], points[count - 2], points[0], points[1])) {
      points[0] = points[count - 1];
      --count;
    } else {
      break;
    }
  }
  box = lRECT::empty();
  for (int32_t i = 0; i < count; ++i) box.extend(points[i].x, points[i].y);
  clockwise = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (points[i].x == box.xmax && points[i + 1].x != box.xmax) {
      clockwise = vertex_turns_right(points + i) ? 1 : 0;
      break;
    }
  }
  convex = 1;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t c = cross3(points[i - 1], points[i], points[i + 1]);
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

void TRACED_CONTOUR::for_each_vertex(const std::function<void(lPOINT*)>& callback) {
  for (int32_t i = 0; i < count; ++i) callback(points + i);
}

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

void walk_even_levels(TRACED_CONTOUR* list, const CONTOUR_CALLBACK& callback) {
  for (TRACED_CONTOUR* c = list; c != nullptr; c = c->next) {
    callback(c);
    for (TRACED_CONTOUR* h = c->first_child; h != nullptr; h = h->next) walk_even_levels(h->first_child, callback);
  }
}

void for_each_outline_contour(const CONTOUR_CALLBACK& callback) { walk_even_levels(traced_contour_roots, callback); }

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
  node->next = nullptr;
  walk_post_order(node, delete_contour_node);
}

void free_traced_contours() {
  TRACED_CONTOUR* roots = traced_contour_roots;
  traced_contour_roots = nullptr;
  walk_post_order(roots, delete_contour_node);
}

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
    if (x > exmax || y < std::min(v.y, w.y) || y > std::max(v.y, w.y) || y == w.y) continue;
    const int64_t dy = static_cast<int64_t>(w.y) - v.y;
    if (y != v.y) {
      if (x >= exmin) {
        const double dx = static_cast<double>(w.x) - v.x;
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
      if ((dy > 0 && p[j].y < y) || (dy < 0 && p[j].y > y)) ++c;
    }
  }
  return c % 2;
}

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

bool offset_rays_cross(const lPOINT& a, const lPOINT& b, const lPOINT& c, const lPOINT& d) {
  return orientation(a, c, d) != orientation(b, c, d) && orientation(c, a, b) != orientation(d, a, b);
}
