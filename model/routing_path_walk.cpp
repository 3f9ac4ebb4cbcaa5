#include "model/routing_path_walk.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double TWO_PI = 2 * M_PI;

double wrapped_angle(double a) {
  a = std::fmod(a, TWO_PI);
  return a < 0 ? a + TWO_PI : a;
}

dPOINT unit_or_x(double x, double y) {
  const double len = std::hypot(x, y);
  return len > 0 ? dPOINT{x / len, y / len} : dPOINT{1, 0};
}
}  // namespace

OUTLINE_WALK::OUTLINE_WALK(const lPOLY& poly) {
  closed = !(poly.flags & POLY_OPEN);
  if (poly.used <= 0) return;
  int32_t i = 0;
  for (int32_t k = 0, n = poly.edge_count(); k < n; ++k) {
    EDGE e;
    const lPOINT a = poly.vertex_point(i), b = poly.vertex_point(poly.next_index(i));
    e.vertex = a;
    e.a = {double(a.x), double(a.y)};
    e.b = {double(b.x), double(b.y)};
    if (poly.is_arc_entry(i) && a != b) {
      const int32_t* head = poly.points + i;
      e.centre = {double(head[1]), double(head[2])};
      e.ccw = head[4] & SEG_CCW;
      e.start_angle = std::atan2(e.a.y - e.centre.y, e.a.x - e.centre.x);
      const double end_angle = std::atan2(e.b.y - e.centre.y, e.b.x - e.centre.x);
      e.sweep = wrapped_angle(e.ccw ? end_angle - e.start_angle : e.start_angle - end_angle);
      e.radius = std::hypot(e.a.x - e.centre.x, e.a.y - e.centre.y);
      e.length = e.sweep * e.radius;
    } else {
      e.length = std::hypot(e.b.x - e.a.x, e.b.y - e.a.y);
    }
    total += e.length;
    edges.push_back(e);
    i = poly.next_index(i);
  }
}

double OUTLINE_WALK::wrap(double s) const {
  if (total <= 0) return 0;
  if (!closed) return std::clamp(s, 0.0, total);
  s = std::fmod(s, total);
  return s < 0 ? s + total : s;
}

void OUTLINE_WALK::point_at(double s, dPOINT& point, dPOINT& direction) const {
  point = {0, 0};
  direction = {1, 0};
  if (edges.empty()) return;
  s = wrap(s);
  size_t k = 0;
  while (k + 1 < edges.size() && s > edges[k].length) s -= edges[k++].length;
  const EDGE& e = edges[k];
  if (e.radius > 0) {
    const double t = e.radius > 0 ? std::min(s, e.length) / e.radius : 0;
    const double angle = e.start_angle + (e.ccw ? t : -t);
    const double vx = std::cos(angle), vy = std::sin(angle);
    point = {e.centre.x + e.radius * vx, e.centre.y + e.radius * vy};
    direction = e.ccw ? dPOINT{-vy, vx} : dPOINT{vy, -vx};
    return;
  }
  const double f = e.length > 0 ? std::min(s, e.length) / e.length : 0;
  point = {e.a.x + f * (e.b.x - e.a.x), e.a.y + f * (e.b.y - e.a.y)};
  direction = unit_or_x(e.b.x - e.a.x, e.b.y - e.a.y);
}

double OUTLINE_WALK::position_of(const dPOINT& p) const {
  double best = INFINITY, best_pos = 0, start = 0;
  for (const EDGE& e : edges) {
    double along, dist;
    if (e.radius > 0) {
      const double angle = std::atan2(p.y - e.centre.y, p.x - e.centre.x);
      const double into = wrapped_angle(e.ccw ? angle - e.start_angle : e.start_angle - angle);
      if (into <= e.sweep) {
        along = into * e.radius;
        dist = std::fabs(std::hypot(p.x - e.centre.x, p.y - e.centre.y) - e.radius);
      } else {
        const double da = std::hypot(p.x - e.a.x, p.y - e.a.y), db = std::hypot(p.x - e.b.x, p.y - e.b.y);
        along = da <= db ? 0 : e.length;
        dist = std::min(da, db);
      }
    } else {
      const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y, len2 = dx * dx + dy * dy;
      const double t = len2 > 0 ? std::clamp(((p.x - e.a.x) * dx + (p.y - e.a.y) * dy) / len2, 0.0, 1.0) : 0;
      along = t * e.length;
      dist = std::hypot(p.x - (e.a.x + t * dx), p.y - (e.a.y + t * dy));
    }
    if (dist < best) {
      best = dist;
      best_pos = start + along;
    }
    start += e.length;
  }
  return wrap(best_pos);
}

double OUTLINE_WALK::snap_to_vertex(double s, double snap) const {
  dPOINT p, dir;
  point_at(s, p, dir);
  double start = 0, best = snap, best_pos = s;
  for (size_t k = 0; k <= edges.size(); ++k) {
    // The end of an open outline is a vertex too.
    if (k == edges.size() && closed) break;
    const dPOINT v = k < edges.size() ? edges[k].a : edges.back().b;
    const double d = std::hypot(p.x - v.x, p.y - v.y);
    if (d <= best) {
      best = d;
      best_pos = start;
    }
    if (k < edges.size()) start += edges[k].length;
  }
  return wrap(best_pos);
}
