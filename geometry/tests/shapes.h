#pragma once
// Small shape builders and brute-force oracles shared by the geometry tests. Outlines are written
// word by word, so the tests do not depend on the builder's normalisation.

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

#include "geometry/polygon_group.h"

namespace shapes {

inline lPOLY* from_words(const std::vector<int32_t>& w, uint32_t extra_flags = 0) {
  auto* p = new lPOLY();
  p->set_points(w.data(), static_cast<int32_t>(w.size()), 0);
  p->recompute_bounds();
  p->flags |= extra_flags;
  return p;
}

inline lPOLY* from_points(std::initializer_list<lPOINT> pts, uint32_t extra_flags = 0) {
  std::vector<int32_t> w;
  for (const lPOINT& p : pts) w.insert(w.end(), {p.x, p.y});
  return from_words(w, extra_flags);
}

inline lPOLY* from_points(const std::vector<lPOINT>& pts) {
  std::vector<int32_t> w;
  for (const lPOINT& p : pts) w.insert(w.end(), {p.x, p.y});
  return from_words(w);
}

// Counter-clockwise, starting at the lower left corner; clockwise when cw.
inline lPOLY* rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool cw = false) {
  if (cw) return from_points({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
  return from_points({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// Four quarter arcs, counter-clockwise from (cx + r, cy); clockwise when cw.
inline lPOLY* circle(int32_t cx, int32_t cy, int32_t r, bool cw = false) {
  const int32_t f = cw ? 1 : 3;
  if (cw)
    return from_words({NO_POINT, cx, cy, r, f, cx + r, cy, NO_POINT, cx, cy, r, f, cx, cy - r,
                       NO_POINT, cx, cy, r, f, cx - r, cy, NO_POINT, cx, cy, r, f, cx, cy + r});
  return from_words({NO_POINT, cx, cy, r, f, cx + r, cy, NO_POINT, cx, cy, r, f, cx, cy + r,
                     NO_POINT, cx, cy, r, f, cx - r, cy, NO_POINT, cx, cy, r, f, cx, cy - r});
}

inline lPOLYGROUP* group(lPOLY* outer, std::initializer_list<lPOLY*> holes = {}) {
  auto* g = new lPOLYGROUP(outer);
  for (lPOLY* h : holes) g->add_hole(h);
  return g;
}

// A counter-clockwise gear about (cx, cy): n sectors, each an arc about the centre at its own
// radius followed by a radial line to the next sector's radius. Arcs are split at the axes.
inline lPOLY* gear(int32_t cx, int32_t cy, int n, int32_t rmin, int32_t rmax, std::mt19937& rng) {
  std::uniform_int_distribution<int32_t> rad(rmin, rmax);
  std::vector<int32_t> w;
  auto at = [&](int32_t r, double a) { return lPOINT(cx + r * std::cos(a), cy + r * std::sin(a)); };
  for (int k = 0; k < n; ++k) {
    const int32_t r = rad(rng);
    const double a0 = 2 * M_PI * k / n + 0.01, a1 = 2 * M_PI * (k + 1) / n + 0.01;
    std::vector<double> cuts = {a0};
    for (int q = 1; q <= 8; ++q)
      if (q * M_PI / 2 > a0 && q * M_PI / 2 < a1) cuts.push_back(q * M_PI / 2);
    for (double a : cuts) {
      const lPOINT p = at(r, a);
      w.insert(w.end(), {NO_POINT, cx, cy, r, 3, p.x, p.y});
    }
    const lPOINT e = at(r, a1);
    w.insert(w.end(), {e.x, e.y});
  }
  return from_words(w);
}

// Dense even-odd on an outline flattened in doubles (arcs in steps of at most max_step radians).
struct FLAT {
  std::vector<double> x, y;
};
inline FLAT flatten(const lPOLY& p, double max_step = 0.01) {
  FLAT f;
  int32_t i = 0;
  do {
    const lPOINT v = p.vertex_point(i);
    f.x.push_back(v.x);
    f.y.push_back(v.y);
    if (p.is_arc_entry(i)) {
      const int32_t* e = p.points + i;
      const lPOINT n = p.vertex_point(p.next_index(i));
      const double a0 = std::atan2(double(v.y) - e[2], double(v.x) - e[1]);
      double a1 = std::atan2(double(n.y) - e[2], double(n.x) - e[1]);
      const bool ccw = e[4] & 2;
      if (ccw && a1 < a0) a1 += 2 * M_PI;
      if (!ccw && a1 > a0) a1 -= 2 * M_PI;
      const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(a1 - a0) / max_step)));
      for (int k = 1; k < steps; ++k) {
        const double a = a0 + (a1 - a0) * k / steps;
        f.x.push_back(e[1] + e[3] * std::cos(a));
        f.y.push_back(e[2] + e[3] * std::sin(a));
      }
    }
    i = p.next_index(i);
  } while (i != 0);
  return f;
}

inline bool even_odd(const FLAT& f, double px, double py) {
  bool in = false;
  const size_t n = f.x.size();
  for (size_t a = 0, b = n - 1; a < n; b = a++) {
    if ((f.y[a] > py) != (f.y[b] > py)) {
      const double x = f.x[b] + (py - f.y[b]) * (f.x[a] - f.x[b]) / (f.y[a] - f.y[b]);
      if (x > px) in = !in;
    }
  }
  return in;
}

// Distance from a point to the outline's true edges, in doubles (arcs as circles within their sweep).
inline double outline_distance(const lPOLY& p, double px, double py) {
  double best = INFINITY;
  int32_t i = 0;
  do {
    const lPOINT a = p.vertex_point(i), b = p.vertex_point(p.next_index(i));
    double d;
    if (p.is_arc_entry(i)) {
      const int32_t* e = p.points + i;
      const double ux = px - e[1], uy = py - e[2];
      const double sa = std::atan2(double(a.y) - e[2], double(a.x) - e[1]);
      double sb = std::atan2(double(b.y) - e[2], double(b.x) - e[1]), sp = std::atan2(uy, ux);
      const bool ccw = e[4] & 2;
      // Sweep from a to b in the travel direction; is sp inside?
      auto norm = [](double v) { return v < 0 ? v + 2 * M_PI : v; };
      const double span = ccw ? norm(sb - sa) : norm(sa - sb), at = ccw ? norm(sp - sa) : norm(sa - sp);
      if (at <= span) d = std::fabs(std::hypot(ux, uy) - e[3]);
      else d = std::min(std::hypot(px - a.x, py - a.y), std::hypot(px - b.x, py - b.y));
    } else {
      const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, l2 = dx * dx + dy * dy;
      const double t = l2 == 0 ? 0 : std::clamp(((px - a.x) * dx + (py - a.y) * dy) / l2, 0.0, 1.0);
      d = std::hypot(px - a.x - t * dx, py - a.y - t * dy);
    }
    best = std::min(best, d);
    i = p.next_index(i);
  } while (i != 0);
  return best;
}

// Distance from a point to the flattened outline.
inline double flat_distance(const FLAT& f, double px, double py) {
  double best = INFINITY;
  const size_t n = f.x.size();
  for (size_t a = 0, b = n - 1; a < n; b = a++) {
    const double dx = f.x[a] - f.x[b], dy = f.y[a] - f.y[b];
    const double l2 = dx * dx + dy * dy;
    double t = l2 == 0 ? 0 : ((px - f.x[b]) * dx + (py - f.y[b]) * dy) / l2;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(px - f.x[b] - t * dx, py - f.y[b] - t * dy));
  }
  return best;
}

// Winding number of a straight ring about a point (non-zero rule oracle).
inline int winding(const std::vector<lPOINT>& pts, double px, double py) {
  int w = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const lPOINT& a = pts[i];
    const lPOINT& b = pts[(i + 1) % pts.size()];
    const double c = (b.x - static_cast<double>(a.x)) * (py - a.y) - (px - a.x) * (b.y - static_cast<double>(a.y));
    if (a.y <= py && b.y > py && c > 0) ++w;
    if (a.y > py && b.y <= py && c < 0) --w;
  }
  return w;
}

// Distance from a point to a straight ring.
inline double distance_to_ring(const std::vector<lPOINT>& pts, double px, double py) {
  double best = INFINITY;
  for (size_t i = 0; i < pts.size(); ++i) {
    const lPOINT& a = pts[i];
    const lPOINT& b = pts[(i + 1) % pts.size()];
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 == 0 ? 0 : std::clamp(((px - a.x) * dx + (py - a.y) * dy) / l2, 0.0, 1.0);
    best = std::min(best, std::hypot(px - a.x - t * dx, py - a.y - t * dy));
  }
  return best;
}

// A closed loop of 3 to 6 points on a coarse grid.
inline std::vector<lPOINT> grid_loop(std::mt19937& rng) {
  std::vector<lPOINT> loop(3 + rng() % 4);
  for (lPOINT& q : loop) q = {100 * static_cast<int32_t>(rng() % 11), 100 * static_cast<int32_t>(rng() % 11)};
  return loop;
}

// Appends the loop travelled once from its first point, forward or backward; the walk is back at the
// first point with the next point appended.
inline void travel(std::vector<lPOINT>& ring, const std::vector<lPOINT>& loop, bool backward) {
  ring.push_back(loop[0]);
  for (size_t k = 1; k < loop.size(); ++k) ring.push_back(loop[backward ? loop.size() - k : k]);
}

// An outline that runs along parts of itself many times: a loop travelled several times either way,
// with loops hung on it by bridges walked there and back, and spikes out and back.
inline std::vector<lPOINT> retraced_outline(std::mt19937& rng) {
  const std::vector<lPOINT> base = grid_loop(rng);
  std::vector<lPOINT> ring;
  for (int rep = 0, reps = 1 + static_cast<int>(rng() % 5); rep < reps; ++rep) travel(ring, base, rng() % 2);
  for (int visit = 0, visits = static_cast<int>(rng() % 4); visit < visits; ++visit) {
    const std::vector<lPOINT> hung = grid_loop(rng);
    ring.push_back(base[0]);
    for (int rep = 0, reps = 1 + static_cast<int>(rng() % 4); rep < reps; ++rep) travel(ring, hung, rng() % 2);
    ring.push_back(hung[0]);
  }
  for (int spike = 0, spikes = static_cast<int>(rng() % 3); spike < spikes; ++spike) {
    const lPOINT tip{100 * static_cast<int32_t>(rng() % 11), 100 * static_cast<int32_t>(rng() % 11)};
    for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) ring.push_back(tip), ring.push_back(base[0]);
  }
  return ring;
}

}  // namespace shapes
