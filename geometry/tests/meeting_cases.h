#pragma once
// Operand pairs built so that their boundaries MEET, for the differential tests of the boolean
// engine against Boost.Polygon: shared edges, shared and nested holes, holes and outlines one unit
// apart, a cutter whose boundary runs along a hole (its vertices on the hole's boundary), corners
// that touch, parts in a hole that reach its group only through each other, arcs on every one of
// them, and both orientations of every ring. Each case is made from its own seed, so a failing case
// is made again from the seed alone.
//
// Rings are written in the polygon text format and read back, so the text of a case is the text
// the engine saw. Arcs have their ends exactly on their circles (quarter points, or the points of a
// Pythagorean triple), so that two operands sharing a stretch of circle share it exactly.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "geometry/poly_text.h"
#include "geometry/polygon_group.h"

namespace meeting_cases {

// One vertex of a ring; an arc vertex starts an arc edge about (cx, cy) to the next vertex.
struct VERTEX {
  int64_t x = 0, y = 0;
  bool arc = false;
  int64_t cx = 0, cy = 0, r = 0;
  bool ccw = true;
};
using RING = std::vector<VERTEX>;

inline VERTEX pt(int64_t x, int64_t y) { return {x, y}; }
inline VERTEX arc_from(int64_t x, int64_t y, int64_t cx, int64_t cy, int64_t r, bool ccw) {
  return {x, y, true, cx, cy, r, ccw};
}

// Counter-clockwise rings.
inline RING rect(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  return {pt(x1, y1), pt(x2, y1), pt(x2, y2), pt(x1, y2)};
}
// A rectangle whose top is a half circle (two quarter arcs); x2 - x1 even.
inline RING capped(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  const int64_t r = (x2 - x1) / 2, cx = x1 + r;
  return {pt(x1, y1), pt(x2, y1), arc_from(x2, y2, cx, y2, r, true), arc_from(cx, y2 + r, cx, y2, r, true), pt(x1, y2)};
}
// A circle of four quarter arcs.
inline RING circle(int64_t cx, int64_t cy, int64_t r) {
  return {arc_from(cx + r, cy, cx, cy, r, true), arc_from(cx, cy + r, cx, cy, r, true),
          arc_from(cx - r, cy, cx, cy, r, true), arc_from(cx, cy - r, cx, cy, r, true)};
}
inline RING rounded_rect(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t r) {
  return {pt(x1 + r, y1), arc_from(x2 - r, y1, x2 - r, y1 + r, r, true),
          pt(x2, y1 + r), arc_from(x2, y2 - r, x2 - r, y2 - r, r, true),
          pt(x2 - r, y2), arc_from(x1 + r, y2, x1 + r, y2 - r, r, true),
          pt(x1, y2 - r), arc_from(x1, y1 + r, x1 + r, y1 + r, r, true)};
}
// The points of a circle of radius 25 k with whole coordinates, counter-clockwise from angle 0.
inline std::vector<std::pair<int64_t, int64_t>> exact_circle_points(int64_t k) {
  static const int base[][2] = {{25, 0}, {24, 7}, {20, 15}, {15, 20}, {7, 24}};
  std::vector<std::pair<int64_t, int64_t>> out;
  for (int q = 0; q < 4; ++q)
    for (const auto& b : base) {
      int64_t x = b[0] * k, y = b[1] * k;
      for (int t = 0; t < q; ++t) std::swap(x, y), x = -x;  // a quarter turn
      out.emplace_back(x, y);
    }
  return out;
}
// A polygon of n vertices rounded to whole units on a circle (a flattened via clearance).
inline RING ngon(int64_t cx, int64_t cy, double r, int n, double phase) {
  RING out;
  for (int k = 0; k < n; ++k) {
    const double a = phase + 2 * M_PI * k / n;
    out.push_back(pt(cx + std::llround(r * std::cos(a)), cy + std::llround(r * std::sin(a))));
  }
  return out;
}

inline RING translated(RING r, int64_t dx, int64_t dy) {
  for (VERTEX& v : r) v.x += dx, v.y += dy, v.cx += dx, v.cy += dy;
  return r;
}

inline std::string ring_text(const RING& ring, const char* keyword) {
  std::string s = std::string(keyword) + "\n";
  for (const VERTEX& v : ring) {
    if (v.arc)
      s += " A " + std::to_string(v.cx) + " " + std::to_string(v.cy) + " " + std::to_string(v.r) + " " +
           (v.ccw ? "ccw " : "cw ") + std::to_string(v.x) + " " + std::to_string(v.y) + "\n";
    else s += " P " + std::to_string(v.x) + " " + std::to_string(v.y) + "\n";
  }
  return s;
}

// One group: an outline and its holes.
struct GROUP {
  RING outline;
  std::vector<RING> holes;
};

inline std::string groups_text(const std::vector<GROUP>& groups) {
  std::string s;
  for (const GROUP& g : groups) {
    s += "group\n" + ring_text(g.outline, "outline");
    for (const RING& h : g.holes) s += ring_text(h, "hole");
  }
  return s;
}

// The kinds of meeting a case is built around.
enum KIND {
  SHARED_HOLE,
  ONE_UNIT_HOLE,
  CUTTER_ALONG_HOLE,
  TOUCHING_CORNERS,
  SHARED_EDGES,
  NESTED_HOLES,
  ONE_UNIT_OUTLINES,
  NEAR_CROSSINGS,
  CHAINED_PARTS,
  KIND_COUNT
};
inline const char* kind_name(int k) {
  static const char* names[] = {"shared hole",
                                "holes one unit apart",
                                "cutter along a hole",
                                "touching corners",
                                "shared edges",
                                "nested holes",
                                "outlines one unit apart",
                                "crossings between near meetings",
                                "parts chained into a hole"};
  return k >= 0 && k < KIND_COUNT ? names[k] : "?";
}

// A case: the two operands as polygon text, and what it was built around.
struct CASE {
  uint32_t seed = 0;
  int kind = 0;
  std::string a, b;
};

class GENERATOR {
 public:
  explicit GENERATOR(uint32_t seed) : rng_(seed) {}

  CASE make(uint32_t seed) {
    CASE c;
    c.seed = seed;
    c.kind = static_cast<int>(rng_() % KIND_COUNT);
    std::vector<GROUP> a, b;
    switch (c.kind) {
      case SHARED_HOLE: shared_hole(a, b, false); break;
      case ONE_UNIT_HOLE: shared_hole(a, b, true); break;
      case CUTTER_ALONG_HOLE: cutter_along_hole(a, b); break;
      case TOUCHING_CORNERS: touching_corners(a, b); break;
      case SHARED_EDGES: shared_edges(a, b); break;
      case NESTED_HOLES: nested_holes(a, b); break;
      case ONE_UNIT_OUTLINES: outlines_one_unit_apart(a, b); break;
      case NEAR_CROSSINGS: near_crossings(a, b); break;
      default: chained_parts(a, b); break;
    }
    if (chance(4)) std::swap(a, b);
    // Now and then a vertex written twice (an edge of no length, as in files written by other
    // programs), before a straight edge or an arc.
    for (std::vector<GROUP>* side : {&a, &b})
      for (GROUP& g : *side) {
        std::vector<RING*> rings{&g.outline};
        for (RING& h : g.holes) rings.push_back(&h);
        for (RING* r : rings) {
          if (!chance(6) || r->empty()) continue;
          const size_t at = rng_() % r->size();
          r->insert(r->begin() + static_cast<std::ptrdiff_t>(at), pt((*r)[at].x, (*r)[at].y));
        }
      }
    c.a = groups_text(a);
    c.b = groups_text(b);
    return c;
  }

  // Reads a case's text into groups, each ring turned one way or the other at random and started at
  // a random vertex, and the whole case mirrored or turned a quarter turn at random.
  void read(const std::string& text, POLYGROUP_LIST& out, int quarter, bool mirror) {
    std::string error;
    POLYGROUP_LIST list;
    read_polygon_text(text, list, error);
    for (lPOLYGROUP* g = list.first; g; g = g->next)
      for (lPOLY* p = g->polygons; p; p = p->next) {
        if (mirror) mirror_x(*p);
        if (quarter) p->rotate_quarter(quarter);
        if (chance(2)) p->reverse();
        start_anywhere(*p);
        p->flags &= ~(POLY_ORIENT_KNOWN | POLY_CLOCKWISE);
        p->recompute_bounds();
      }
    out.prepend_list(list.first);
    list.first = nullptr;
  }

  uint32_t next() { return rng_(); }
  bool chance(int n) { return rng_() % static_cast<uint32_t>(n) == 0; }
  int64_t pick(int64_t lo, int64_t hi) {
    return lo + static_cast<int64_t>(rng_() % static_cast<uint32_t>(hi - lo + 1));
  }

 private:
  std::mt19937 rng_;
  static constexpr int64_t G = 10000;  // the grid of the shapes

  static void mirror_x(lPOLY& p) {
    for (int32_t i = 0; i < p.used;) {
      if (p.points[i] == NO_POINT) {
        p.points[i + 1] = -p.points[i + 1];
        p.points[i + 4] ^= SEG_CCW;
        i += ARC_HEAD_WORDS;
        continue;
      }
      p.points[i] = -p.points[i];
      i += 2;
    }
  }

  void start_anywhere(lPOLY& p) {
    std::vector<int32_t> starts;
    int32_t i = 0;
    do {
      starts.push_back(i);
      i = p.next_index(i);
    } while (i != 0 && starts.size() < 100000);
    p.rotate_start(starts[rng_() % starts.size()]);
  }

  // A hole shape inside the box (x1, y1)-(x2, y2), which is at least 20 G on each side.
  RING hole_shape(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int* shape = nullptr) {
    const int64_t cx = (x1 + x2) / 2 / G * G, cy = (y1 + y2) / 2 / G * G;
    const int64_t half = std::min(x2 - x1, y2 - y1) / 2 / G * G;
    const int s = static_cast<int>(rng_() % 6);
    if (shape) *shape = s;
    switch (s) {
      case 0: return rect(cx - half / 2, cy - half / 2, cx + half / 2, cy + half / 2);
      case 1: return capped(cx - half / 2, cy - half / 2, cx + half / 2, cy);
      case 2: return circle(cx, cy, half / 2);
      case 3: return ngon(cx, cy, static_cast<double>(half) / 2, 32, 0.1 * pick(0, 5));
      case 4: return rounded_rect(cx - half / 2, cy - half / 2, cx + half / 2, cy + half / 3, half / 8);
      default: {
        // A ring of arcs between some of the whole-unit points of a circle, chords elsewhere.
        const auto pts = exact_circle_points(half / 50);
        RING r;
        for (size_t k = 0; k < pts.size(); ++k) {
          if (!chance(3) && k % 5 != 0) continue;
          if (chance(2)) r.push_back(arc_from(cx + pts[k].first, cy + pts[k].second, cx, cy, 25 * (half / 50), true));
          else r.push_back(pt(cx + pts[k].first, cy + pts[k].second));
        }
        return r;
      }
    }
  }

  // A square outline around the hole area, perhaps with rounded corners.
  RING outline_shape(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    if (chance(3)) return rounded_rect(x1, y1, x2, y2, std::min<int64_t>(G * pick(1, 5), (x2 - x1) / 8));
    return rect(x1, y1, x2, y2);
  }

  // The same hole moved by a unit, or with one to three of its vertices moved by a unit (a vertex
  // of an arc keeps its circle: the arc's centre moves with it when needed), or one unit wider.
  RING nudged(RING h) {
    const int64_t dx = pick(-1, 1), dy = dx == 0 ? (chance(2) ? 1 : -1) : pick(-1, 1);
    switch (rng_() % 3) {
      case 0: return translated(h, dx, dy);
      case 1: {
        const int moves = static_cast<int>(pick(1, 3));
        bool any = false;
        for (int m = 0; m < moves; ++m) {
          // (Arcs keep their ends: an arc's end moved off its circle could carry it over an axis of
          // its centre, which no stored arc does.)
          const size_t at = rng_() % h.size();
          VERTEX& v = h[at];
          if (v.arc || h[(at + h.size() - 1) % h.size()].arc) continue;
          v.x += pick(-1, 1);
          v.y += pick(-1, 1);
          any = true;
        }
        if (any) return h;
        return translated(h, dx, dy);
      }
      default: {
        // Inserted vertex one unit off the middle of a straight edge of whole-unit middle.
        for (size_t k = 0; k < h.size(); ++k) {
          const VERTEX& v = h[k];
          const VERTEX& w = h[(k + 1) % h.size()];
          if (v.arc || (v.x + w.x) % 2 || (v.y + w.y) % 2) continue;
          VERTEX m = pt((v.x + w.x) / 2 + dx, (v.y + w.y) / 2 + dy);
          h.insert(h.begin() + static_cast<std::ptrdiff_t>(k + 1), m);
          return h;
        }
        return translated(h, dx, dy);
      }
    }
  }

  // Two squares overlapping (or one over the other), each holding the same hole; with one_unit the
  // second's copy of the hole differs by a unit.
  void shared_hole(std::vector<GROUP>& a, std::vector<GROUP>& b, bool one_unit) {
    const int64_t s = 100 * G;
    const int64_t sx = G * 10 * pick(-2, 2), sy = G * 10 * pick(-2, 2);
    GROUP ga{outline_shape(0, 0, s, s), {}};
    GROUP gb{outline_shape(sx, sy, sx + s, sy + s), {}};
    const int64_t lo = std::max<int64_t>(0, std::max(sx, sy)) + 10 * G, hi = std::min(s, s + std::min(sx, sy)) - 10 * G;
    const RING h = hole_shape(lo, lo, hi, hi);
    ga.holes.push_back(h);
    gb.holes.push_back(one_unit ? nudged(h) : h);
    // Sometimes a second hole, shared too or only in one.
    if (chance(3)) {
      const RING h2 = rect(lo, lo, lo + 5 * G, lo + 5 * G);
      if (!intersects_box(h, lo, lo, lo + 5 * G, lo + 5 * G)) {
        ga.holes.push_back(h2);
        if (chance(2)) gb.holes.push_back(one_unit && chance(2) ? nudged(h2) : h2);
      }
    }
    // Sometimes a pad in the shared hole (the copper inside a via clearance), on one side or both.
    if (chance(3)) {
      const int64_t c = (lo + hi) / 2 / G * G;
      GROUP pad{circle(c, c, 2 * G), {}};
      a.push_back(pad);
      if (chance(2)) b.push_back(pad);
    }
    a.push_back(ga);
    b.push_back(gb);
  }

  static bool intersects_box(const RING& r, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    int64_t bx1 = INT64_MAX, by1 = INT64_MAX, bx2 = INT64_MIN, by2 = INT64_MIN;
    for (const VERTEX& v : r) {
      bx1 = std::min(bx1, v.arc ? v.cx - v.r : v.x);
      by1 = std::min(by1, v.arc ? v.cy - v.r : v.y);
      bx2 = std::max(bx2, v.arc ? v.cx + v.r : v.x);
      by2 = std::max(by2, v.arc ? v.cy + v.r : v.y);
    }
    return !(bx2 < x1 || x2 < bx1 || by2 < y1 || y2 < by1);
  }

  // An outline holding a round hole (a 32-gon, or a circle of arcs), and a cutter whose boundary
  // runs along a stretch of that hole, on the copper side or inside the hole, and then crosses the
  // outline (or closes across the hole).
  void cutter_along_hole(std::vector<GROUP>& a, std::vector<GROUP>& b) {
    // A large hole, or a via clearance a few thousand units across.
    const int64_t R = chance(2) ? 25 * G : 25 * pick(40, 800), s = 4 * R, c = 2 * R;
    GROUP ga{outline_shape(0, 0, s, s), {}};
    const bool arcs = chance(2);
    const int n = arcs ? 20 : 32;
    std::vector<std::pair<int64_t, int64_t>> on;  // the hole's vertices, counter-clockwise
    if (arcs) {
      for (const auto& p : exact_circle_points(R / 25)) on.emplace_back(c + p.first, c + p.second);
      RING h;
      for (const auto& p : on) h.push_back(arc_from(p.first, p.second, c, c, R, true));
      ga.holes.push_back(h);
    } else {
      const RING h = ngon(c, c, static_cast<double>(R), n, 0.05 * pick(0, 4));
      for (const VERTEX& v : h) on.emplace_back(v.x, v.y);
      ga.holes.push_back(h);
    }
    // A stretch of k edges of the hole, from vertex i.
    const int side = static_cast<int>(rng_() % 3);
    // (Through the hole, the stretch stays under half the circle.)
    const int k = static_cast<int>(pick(2, side == 2 ? n / 2 - 1 : n - 3));
    const int i = static_cast<int>(pick(0, n - 1));
    // The stretch's vertices: the hole's own, or (on a polygon hole) points on its edges rounded to
    // whole units, with or without the hole's vertices between them.
    const int on_edges = arcs ? 0 : static_cast<int>(rng_() % 3);
    std::vector<std::pair<int64_t, int64_t>> run;
    std::vector<bool> run_arc;  // the edge leaving the vertex follows an arc of the hole
    for (int m = 0; m <= k; ++m) {
      const auto& p = on[(i + m) % n];
      if (on_edges != 1 || m == 0 || m == k) run.push_back(p), run_arc.push_back(arcs);
      if (on_edges > 0 && m < k) {
        const auto& q = on[(i + m + 1) % n];
        const double t = 0.1 + 0.8 * (rng_() % 1000) / 1000.0;
        run.emplace_back(p.first + std::llround((q.first - p.first) * t),
                         p.second + std::llround((q.second - p.second) * t));
        run_arc.push_back(false);
      }
    }
    const int kk = static_cast<int>(run.size()) - 1;
    const int64_t far = 16 * R / 10;  // beyond the outline
    auto out_point = [&](const std::pair<int64_t, int64_t>& p, double reach) {
      const double dx = static_cast<double>(p.first - c), dy = static_cast<double>(p.second - c);
      const double len = std::hypot(dx, dy);
      return pt(c + std::llround(dx / len * reach), c + std::llround(dy / len * reach));
    };
    RING cutter;
    if (side == 0) {
      // On the copper side: the annular sector from the hole out past the outline, the stretch
      // walked clockwise.
      const double reach = chance(2) ? static_cast<double>(far) : 1.4 * static_cast<double>(R);
      cutter.push_back(out_point(run.front(), reach));
      const double a0 =
          std::atan2(static_cast<double>(run.front().second - c), static_cast<double>(run.front().first - c));
      const double a1 =
          std::atan2(static_cast<double>(run.back().second - c), static_cast<double>(run.back().first - c));
      double sweep = a1 - a0;
      while (sweep <= 0) sweep += 2 * M_PI;
      for (int m = 1; m < 4; ++m) {
        const double ang = a0 + sweep * m / 4;
        cutter.push_back(
            pt(c + std::llround(std::cos(ang) * reach * 1.2), c + std::llround(std::sin(ang) * reach * 1.2)));
      }
      cutter.push_back(out_point(run.back(), reach));
      for (int m = kk; m >= 0; --m) {
        if (m > 0 && run_arc[m - 1]) cutter.push_back(arc_from(run[m].first, run[m].second, c, c, R, false));
        else cutter.push_back(pt(run[m].first, run[m].second));
      }
    } else {
      // Inside the hole: the stretch walked counter-clockwise, closed across the hole by a chord,
      // or going on out through the copper and the outline.
      for (int m = 0; m <= kk; ++m) {
        if (m < kk && run_arc[m]) cutter.push_back(arc_from(run[m].first, run[m].second, c, c, R, true));
        else cutter.push_back(pt(run[m].first, run[m].second));
      }
      if (side == 2) {
        // On through the hole and out across the copper on the far side: the cutter covers the
        // hole's stretch and a band of copper opposite it.
        const double mid =
            std::atan2(static_cast<double>(run[kk / 2].second - c), static_cast<double>(run[kk / 2].first - c));
        cutter.push_back(pt(c - std::llround(std::cos(mid - 0.3) * far), c - std::llround(std::sin(mid - 0.3) * far)));
        cutter.push_back(pt(c - std::llround(std::cos(mid + 0.3) * far), c - std::llround(std::sin(mid + 0.3) * far)));
      }
    }
    a.push_back(ga);
    b.push_back({cutter, {}});
  }

  // Rectangles (and circles) touching at a corner or a point: outline to outline, a pad in a hole
  // touching the hole's corner, an outline's corner touching a hole's corner from outside.
  void touching_corners(std::vector<GROUP>& a, std::vector<GROUP>& b) {
    const int64_t s = 40 * G;
    switch (rng_() % 5) {
      case 0: {
        a.push_back({rect(0, 0, s, s), {}});
        b.push_back({rect(s, s, 2 * s, 2 * s), {}});
        if (chance(2)) b.push_back({rect(s, -s, 2 * s, 0), {}});  // two corners, across
        break;
      }
      case 1: {
        // A pad in the hole touching the hole's corner (inside), and perhaps a square outside
        // touching the outline's corner.
        a.push_back({rect(0, 0, 3 * s, 3 * s), {rect(s, s, 2 * s, 2 * s)}});
        const int64_t w = s / 2;
        b.push_back({rect(s, s, s + w, s + w), {}});
        if (chance(2)) b.push_back({rect(3 * s, 3 * s, 4 * s, 4 * s), {}});
        break;
      }
      case 2: {
        // Two circles touching at one point, and a circle touching a square's side.
        const int64_t r = 10 * G;
        a.push_back({circle(0, 0, r), {}});
        b.push_back({circle(2 * r, 0, r), {}});
        if (chance(2)) b.push_back({rect(-r, r, r, 2 * r), {}});
        break;
      }
      case 3: {
        // Holes of the two operands touching at a corner, the outlines overlapping.
        a.push_back({rect(0, 0, 4 * s, 4 * s), {rect(s, s, 2 * s, 2 * s)}});
        b.push_back({rect(s / 2, s / 2, 4 * s + s / 2, 4 * s + s / 2), {rect(2 * s, 2 * s, 3 * s, 3 * s)}});
        break;
      }
      default: {
        // A diamond touching the square's sides at their middles from outside and inside.
        a.push_back({rect(0, 0, 2 * s, 2 * s), {}});
        b.push_back({{pt(2 * s, s), pt(3 * s, 0), pt(4 * s, s), pt(3 * s, 2 * s)}, {}});
        if (chance(2)) b.push_back({{pt(s, 0), pt(2 * s, s), pt(s, 2 * s), pt(0, s)}, {}});
        break;
      }
    }
  }

  // Squares sharing the whole or part of a side, side by side or one inside the other, a side on a
  // hole's side; rounded squares sharing a rounded corner.
  void shared_edges(std::vector<GROUP>& a, std::vector<GROUP>& b) {
    const int64_t s = 40 * G;
    const int64_t off = G * pick(-4, 4) * 5;
    switch (rng_() % 5) {
      case 0:
        a.push_back({outline_shape(0, 0, s, s), {}});
        b.push_back({rect(s, off, 2 * s, off + s), {}});
        break;
      case 1:
        // Inside, one side on the outline's.
        a.push_back({rect(0, 0, s, s), {}});
        b.push_back({rect(0, s / 4, s / 2, s / 2 + std::max<int64_t>(0, off)), {}});
        break;
      case 2:
        // A side on a hole's side, from inside the hole or across it.
        a.push_back({rect(0, 0, 3 * s, 3 * s), {rect(s, s, 2 * s, 2 * s)}});
        if (chance(2)) b.push_back({rect(s, s + s / 4, s + s / 2, 2 * s - s / 4), {}});
        else b.push_back({rect(s / 2, s, 3 * s + s / 2, 2 * s), {}});
        break;
      case 3: {
        // The same rounded square, or one sharing a rounded corner.
        const int64_t r = G * pick(2, 8);
        a.push_back({rounded_rect(0, 0, s, s, r), {}});
        if (chance(2)) b.push_back({rounded_rect(0, 0, s, s, r), {}});
        else b.push_back({rounded_rect(0, 0, s + s / 2, s / 2 + r * 2, r), {}});
        break;
      }
      default: {
        // Capped shapes sharing the half circle.
        a.push_back({capped(0, 0, s, s), {}});
        b.push_back({capped(0, s / 2, s, s), {}});
        break;
      }
    }
  }

  // A hole and a second hole inside it, around it, or sharing sides with it; an island in a hole.
  void nested_holes(std::vector<GROUP>& a, std::vector<GROUP>& b) {
    const int64_t s = 100 * G;
    const int64_t sx = G * 10 * pick(-1, 1);
    GROUP ga{outline_shape(0, 0, s, s), {}};
    GROUP gb{outline_shape(sx, 0, sx + s, s), {}};
    const RING h1 = hole_shape(20 * G, 20 * G, 80 * G, 80 * G);
    ga.holes.push_back(h1);
    switch (rng_() % 4) {
      case 0: gb.holes.push_back(rect(40 * G, 40 * G, 60 * G, 60 * G)); break;   // inside
      case 1: gb.holes.push_back(rect(15 * G, 15 * G, 85 * G, 85 * G)); break;   // around
      case 2: gb.holes.push_back(rect(35 * G, 35 * G, 50 * G, 50 * G)); break;   // sharing a corner point
      default: gb.holes.push_back(rect(35 * G, 35 * G, 65 * G, 50 * G)); break;  // sharing the side
    }
    a.push_back(ga);
    b.push_back(gb);
    // An island in the hole, of one or both, perhaps touching the hole.
    if (chance(2)) {
      GROUP island{rect(45 * G, 45 * G, 55 * G, 55 * G), {}};
      if (chance(2)) island.holes.push_back(rect(48 * G, 48 * G, 52 * G, 52 * G));
      a.push_back(island);
      if (chance(2)) b.push_back(island);
    }
  }

  // Outlines one unit apart or overlapping by one unit; an outline one unit inside or outside a
  // hole's boundary.
  void outlines_one_unit_apart(std::vector<GROUP>& a, std::vector<GROUP>& b) {
    const int64_t s = 40 * G;
    const int64_t u = pick(-1, 1);
    switch (rng_() % 3) {
      case 0:
        a.push_back({outline_shape(0, 0, s, s), {}});
        b.push_back({rect(s + u, G * pick(-5, 5), 2 * s, s + G * pick(-5, 5)), {}});
        break;
      case 1: {
        // An island one unit inside (or over) the hole's boundary, or its own copy.
        const RING h = hole_shape(s, s, 2 * s, 2 * s);
        a.push_back({rect(0, 0, 3 * s, 3 * s), {h}});
        b.push_back({chance(2) ? nudged(h) : h, {}});
        break;
      }
      default: {
        // Concentric circles a unit apart, the one a hole of the other operand.
        const int64_t r = 10 * G;
        a.push_back({rect(0, 0, 4 * r, 4 * r), {circle(2 * r, 2 * r, r)}});
        b.push_back({circle(2 * r, 2 * r, r + u), {}});
        break;
      }
    }
  }

  // A group holding a hole, and parts in the hole that reach it only through each other: the first
  // across the hole's side, each next one overlapping the one before, sharing its side (a circle
  // touching it) or a unit apart from it. United in one list, a part found apart from the group
  // joins it once the part before it has.
  void chained_parts(std::vector<GROUP>& a, std::vector<GROUP>& b) {
    const int64_t c = 50 * G, h = 20 * G, w = 3 * G, left = c - h;
    RING hole;
    switch (rng_() % 3) {
      case 0: hole = rect(left, c - h, c + h, c + h); break;
      case 1: hole = circle(c, c, h); break;
      default: hole = rounded_rect(left, c - h, c + h, c + h, G * pick(2, 6)); break;
    }
    a.push_back({outline_shape(0, 0, 100 * G, 100 * G), {hole}});
    int64_t x = left + w;  // the right side of the last part
    b.push_back({rect(left - 2 * G, c - w, x, c + w), {}});
    for (int64_t k = pick(1, 3); k > 0; --k) {
      const int64_t from = rng_() % 3 == 0 ? x - G : chance(2) ? x : x + 1;
      const int64_t dy = G * pick(-1, 1) / 2;
      if (chance(4)) b.push_back({circle(from + w, c + dy, w), {}});
      else b.push_back({rect(from, c - w + dy, from + 2 * w, c + w + dy), {}});
      x = from + 2 * w;
    }
  }

  // A boundary that zig-zags along the other's straight edge, its vertices a fraction of a unit
  // either side of it (or on it), so that each of its edges crosses the other edge halfway between
  // two places where the two come within a unit. The edge runs along d = (q + 1, q): the vertices
  // are its whole-unit points moved by (1, 1), 1 / |d| across it. The other operand lies on either
  // side of the edge, or is a frame holding it as a hole (a cutter's complement).
  void near_crossings(std::vector<GROUP>& a, std::vector<GROUP>& b) {
    const int64_t q = pick(1, 12), dx = q + 1, dy = q, m = pick(1, 200), steps = pick(1, 6);
    const int64_t nx = -dy, ny = dx;  // across the edge
    auto on_edge = [&](int64_t k) { return pt(k * m * dx, k * m * dy); };
    RING zig;
    for (int64_t k = 0; k <= steps; ++k) {
      VERTEX v = on_edge(k);
      const int64_t off = chance(5) ? 0 : (k % 2 ? -1 : 1);
      v.x += off;
      v.y += off;
      zig.push_back(v);
    }
    const int64_t reach = m * pick(1, 4) + 10, side = chance(2) ? 1 : -1;
    zig.push_back(pt(steps * m * dx + side * reach * nx, steps * m * dy + side * reach * ny));
    zig.push_back(pt(side * reach * nx, side * reach * ny));
    const int64_t b_side = chance(2) ? side : -side;
    // The far sides, when on one side of the edge, lie on each other or apart by more than the width
    // below which the engine drops a strip by design (4 units): closer, the strip between them went.
    int64_t extra = pick(-5, 5 * m);
    if (extra != 0 &&
        std::abs(static_cast<double>(extra)) * std::hypot(static_cast<double>(nx), static_cast<double>(ny)) < 12)
      extra = extra < 0 ? -6 : 6;
    const int64_t b_reach = reach + extra;
    const VERTEX s = on_edge(-2), e = on_edge(steps + 2);
    RING other{s, e, pt(e.x + b_side * b_reach * nx, e.y + b_side * b_reach * ny),
               pt(s.x + b_side * b_reach * nx, s.y + b_side * b_reach * ny)};
    a.push_back({zig, {}});
    if (chance(3)) {
      const int64_t far = (steps + 4) * m * (dx + dy) + 2 * (reach + b_reach) * (dx + dy);
      b.push_back({rect(-far, -far, far, far), {other}});
    } else {
      b.push_back({other, {}});
    }
  }
};

}  // namespace meeting_cases
