/*
 * Copies a group's outlines into a flat list of edges in doubles, then measures against that list
 * by brute force, taking the minimum over all edges. Sampling walks one edge by a fraction from 0
 * to 1. Both read an arc the same way: its radius changes linearly from the start's to the end's,
 * so sampled points lie on the curve that distances are measured to.
 */
#pragma once
// Exact distances from points to outlines of segments and arcs, and points sampled along them: the
// oracle of the offset and arc-fitting tests.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "geometry/polygon_group.h"

namespace outline_oracle {

constexpr double PI = 3.14159265358979323846;

// Coordinates are absolute; ccw, cx and cy mean something only when arc is set.
struct EDGE {
  bool arc = false;
  bool ccw = false;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, cx = 0, cy = 0;
};

// The edges of every outline of the group, arcs with their absolute ends.
inline std::vector<EDGE> edges_of(const lPOLYGROUP& g) {
  std::vector<EDGE> out;
  for (const lPOLY* p = g.polygons; p; p = p->next) {
    int32_t i = 0;
    for (int32_t k = 0, n = p->edge_count(); k < n; ++k) {
      lSEG s;
      p->next_segment(s, i);
      EDGE e;
      if (s.is_arc()) {
        // Arc ends are relative to the centre until this call, so it must come before they are
        // copied below.
        s.to_absolute();
        e.arc = true;
        e.ccw = s.flags & SEG_CCW;
        e.cx = s.cx, e.cy = s.cy;
      }
      e.x1 = s.x1, e.y1 = s.y1, e.x2 = s.x2, e.y2 = s.y2;
      out.push_back(e);
    }
  }
  return out;
}

// The counter-clockwise angle from direction a to direction b, in [0, 2 pi).
inline double ccw_sweep(double a, double b) {
  // Equal directions give 0, not a full turn, so an arc whose ends coincide has no sweep.
  double s = b - a;
  while (s < 0) s += 2 * PI;
  while (s >= 2 * PI) s -= 2 * PI;
  return s;
}

inline double distance_to_edge(const EDGE& e, double x, double y) {
  const double d1 = std::hypot(x - e.x1, y - e.y1), d2 = std::hypot(x - e.x2, y - e.y2);
  if (!e.arc) {
    const double vx = e.x2 - e.x1, vy = e.y2 - e.y1, l2 = vx * vx + vy * vy;
    // A zero-length edge is a point; this also avoids dividing by zero below.
    if (l2 == 0) return d1;
    const double u = std::clamp(((x - e.x1) * vx + (y - e.y1) * vy) / l2, 0.0, 1.0);
    return std::hypot(x - e.x1 - u * vx, y - e.y1 - u * vy);
  }
  const double a1 = std::atan2(e.y1 - e.cy, e.x1 - e.cx), a2 = std::atan2(e.y2 - e.cy, e.x2 - e.cx);
  const double ap = std::atan2(y - e.cy, x - e.cx);
  const double sweep = e.ccw ? ccw_sweep(a1, a2) : ccw_sweep(a2, a1);
  // Both angles are measured from the arc's start in its own direction. Clockwise from 90 to 0
  // degrees, a point at 30 has sweep 90 and at 60.
  const double at = e.ccw ? ccw_sweep(a1, ap) : ccw_sweep(ap, a1);
  if (at <= sweep) {
    const double r1 = std::hypot(e.x1 - e.cx, e.y1 - e.cy), r2 = std::hypot(e.x2 - e.cx, e.y2 - e.cy);
    // With end radii 100 and 102, halfway round gives 101.
    const double r = r1 + (r2 - r1) * (sweep > 0 ? at / sweep : 0);
    return std::fabs(std::hypot(x - e.cx, y - e.cy) - r);
  }
  return std::min(d1, d2);
}

inline double distance_to(const std::vector<EDGE>& edges, double x, double y) {
  // An empty list yields infinity.
  double best = INFINITY;
  for (const EDGE& e : edges) best = std::min(best, distance_to_edge(e, x, y));
  return best;
}

// Points along an edge, both ends included.
inline std::vector<std::pair<double, double>> sample(const EDGE& e, int count) {
  std::vector<std::pair<double, double>> pts;
  for (int k = 0; k <= count; ++k) {
    // Needs count of at least 1, as 0 would divide zero by zero.
    const double u = static_cast<double>(k) / count;
    if (!e.arc) {
      pts.emplace_back(e.x1 + u * (e.x2 - e.x1), e.y1 + u * (e.y2 - e.y1));
      continue;
    }
    const double a1 = std::atan2(e.y1 - e.cy, e.x1 - e.cx), a2 = std::atan2(e.y2 - e.cy, e.x2 - e.cx);
    // Negative for clockwise arcs, so the angle runs down from a1.
    const double sweep = e.ccw ? ccw_sweep(a1, a2) : -ccw_sweep(a2, a1);
    const double r1 = std::hypot(e.x1 - e.cx, e.y1 - e.cy), r2 = std::hypot(e.x2 - e.cx, e.y2 - e.cy);
    const double r = r1 + u * (r2 - r1), a = a1 + u * sweep;
    pts.emplace_back(e.cx + r * std::cos(a), e.cy + r * std::sin(a));
  }
  return pts;
}

}  // namespace outline_oracle
