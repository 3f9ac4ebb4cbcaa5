#pragma once
// The independent oracle of the boolean tests: Boost.Polygon's booleans on chord-flattened copies of
// the operands, and the engine's answers reduced to the same measures (area, outline and hole
// counts).

#include <boost/polygon/polygon.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "geometry/arc.h"
#include "geometry/boolean_engine.h"
#include "geometry/intersection_tests.h"
#include "geometry/layer_poly_set.h"
#include "geometry/polygon_area.h"

namespace oracle {
namespace gtl = boost::polygon;
using POINT = gtl::point_data<int>;
using POLYGON = gtl::polygon_data<int>;
using POLYGON_WITH_HOLES = gtl::polygon_with_holes_data<int>;
using SET = gtl::polygon_set_data<int>;

// Arcs become chords between the points of their circle at whole multiples of 6 degrees (and the
// arc's own ends), so that two arcs on one circle, or an arc and a piece of it, are flattened to the
// same chords where they overlap: the two sides of a comparison see one boundary where the engine
// saw one. Comparisons allow for what flattening changes (flat_area_error).
constexpr double CHORD_STEP = M_PI / 30;

inline std::vector<POINT> flattened_points(const lPOLY& p) {
  std::vector<POINT> out;
  auto add = [&out](int64_t x, int64_t y) {
    const POINT q(static_cast<int>(x), static_cast<int>(y));
    if (out.empty() || !(out.back() == q)) out.push_back(q);
  };
  if (p.used <= 0) return out;
  int32_t i = 0;
  do {
    lSEG s;
    p.get_segment(s, i);
    if (!s.is_arc()) {
      add(s.x1, s.y1);
    } else {
      add(static_cast<int64_t>(s.x1) + s.cx, static_cast<int64_t>(s.y1) + s.cy);
      const double a0 = std::atan2(static_cast<double>(s.y1), s.x1), a1 = std::atan2(static_cast<double>(s.y2), s.x2);
      const bool ccw = s.is_ccw();
      double sweep = ccw ? a1 - a0 : a0 - a1;
      while (sweep <= 1e-12) sweep += 2 * M_PI;
      const double r = s.r;
      if (ccw) {
        for (double k = std::floor(a0 / CHORD_STEP + 1e-9) + 1; k * CHORD_STEP < a0 + sweep - 1e-9; ++k)
          add(s.cx + std::llround(r * std::cos(k * CHORD_STEP)), s.cy + std::llround(r * std::sin(k * CHORD_STEP)));
      } else {
        for (double k = std::ceil(a0 / CHORD_STEP - 1e-9) - 1; k * CHORD_STEP > a0 - sweep + 1e-9; --k)
          add(s.cx + std::llround(r * std::cos(k * CHORD_STEP)), s.cy + std::llround(r * std::sin(k * CHORD_STEP)));
      }
    }
    i = p.next_index(i);
  } while (i != 0);
  while (out.size() > 1 && out.back() == out.front()) out.pop_back();
  return out;
}

inline void add_group(SET& set, const lPOLYGROUP& g) {
  if (!g.polygons) return;
  POLYGON_WITH_HOLES pwh;
  const std::vector<POINT> outer = flattened_points(*g.polygons);
  gtl::set_points(pwh, outer.begin(), outer.end());
  std::vector<POLYGON> holes;
  for (const lPOLY* h = g.polygons->next; h; h = h->next) {
    const std::vector<POINT> pts = flattened_points(*h);
    POLYGON hp;
    gtl::set_points(hp, pts.begin(), pts.end());
    holes.push_back(hp);
  }
  gtl::set_holes(pwh, holes.begin(), holes.end());
  set.insert(pwh);
}

inline SET unite(const SET& a, const SET& b) {
  using namespace gtl::operators;
  return a | b;
}
inline SET intersect(const SET& a, const SET& b) {
  using namespace gtl::operators;
  return a & b;
}
inline SET subtract(const SET& a, const SET& b) {
  using namespace gtl::operators;
  return a - b;
}

inline SET set_of(const lPOLYGROUP* first) {
  SET s;
  for (; first; first = first->next) add_group(s, *first);
  return s;
}

struct MEASURE {
  double area = 0;
  int outlines = 0;
  int holes = 0;
  bool touching = false;  // some vertex stands on two rings, or twice on one
};

// Signed areas of the simple rings of a ring that may touch itself: whenever the walk comes back to
// a point it passed, the stretch since then is a ring of its own. Both sides are compared by these
// rings, so that two regions touching at a point count alike whether they come as one outline that
// touches itself or as two.
inline std::vector<double> ring_areas(const std::vector<POINT>& pts) {
  std::vector<double> out;
  std::vector<POINT> path;
  std::map<std::pair<int, int>, size_t> at;
  auto area_of = [](const std::vector<POINT>& r) {
    double s = 0;
    for (size_t i = 0; i < r.size(); ++i) {
      const POINT& a = r[i];
      const POINT& b = r[(i + 1) % r.size()];
      s += static_cast<double>(gtl::x(a)) * gtl::y(b) - static_cast<double>(gtl::x(b)) * gtl::y(a);
    }
    return s / 2;
  };
  for (const POINT& p : pts) {
    const std::pair<int, int> key(gtl::x(p), gtl::y(p));
    const auto it = at.find(key);
    if (it == at.end()) {
      at[key] = path.size();
      path.push_back(p);
      continue;
    }
    const size_t j = it->second;
    out.push_back(area_of(std::vector<POINT>(path.begin() + static_cast<std::ptrdiff_t>(j), path.end())));
    for (size_t k = j + 1; k < path.size(); ++k) at.erase({gtl::x(path[k]), gtl::y(path[k])});
    path.resize(j + 1);
  }
  out.push_back(area_of(path));
  return out;
}

// Counts the rings of a ring playing the outline (sign +1) or hole (-1) role; rings turning the
// other way play the other role.
inline void count_rings(MEASURE& m, const std::vector<POINT>& pts, double role_sign, double min_area) {
  const std::vector<double> rings = ring_areas(pts);
  double total = 0;
  for (const double a : rings) total += a;
  const double sign = total < 0 ? -1 : 1;
  for (const double a : rings) {
    if (std::fabs(a) < min_area) continue;
    const bool same = (a < 0 ? -1 : 1) == sign;
    if (same == (role_sign > 0)) ++m.outlines;
    else ++m.holes;
  }
}

inline MEASURE measure(const SET& s, double min_area) {
  MEASURE m;
  std::vector<POLYGON_WITH_HOLES> polys;
  s.get(polys);
  std::vector<std::pair<int, int>> all;
  auto collect = [&all](const std::vector<POINT>& pts) {
    for (const POINT& p : pts) all.emplace_back(gtl::x(p), gtl::y(p));
  };
  for (const POLYGON_WITH_HOLES& p : polys) {
    m.area += static_cast<double>(gtl::area(p));
    const std::vector<POINT> outer(gtl::begin_points(p), gtl::end_points(p));
    count_rings(m, outer, 1, min_area);
    collect(outer);
    for (auto it = gtl::begin_holes(p); it != gtl::end_holes(p); ++it) {
      const std::vector<POINT> hole(gtl::begin_points(*it), gtl::end_points(*it));
      count_rings(m, hole, -1, min_area);
      collect(hole);
    }
  }
  std::sort(all.begin(), all.end());
  m.touching = std::adjacent_find(all.begin(), all.end()) != all.end();
  return m;
}

inline MEASURE measure(const lPOLYGROUP* first, double min_area) {
  MEASURE m;
  for (const lPOLYGROUP* g = first; g; g = g->next) {
    if (!g->polygons) continue;
    m.area += g->area();
    count_rings(m, flattened_points(*g->polygons), 1, min_area);
    for (const lPOLY* h = g->polygons->next; h; h = h->next) count_rings(m, flattened_points(*h), -1, min_area);
  }
  return m;
}

// The area a list of groups lists: each group's outline less each hole it lists, on the flattened
// rings (a hole listed twice counts twice).
inline double listed_area(const lPOLYGROUP* first) {
  auto ring_area = [](const std::vector<POINT>& pts) {
    double s = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      const POINT& a = pts[i];
      const POINT& b = pts[(i + 1) % pts.size()];
      s += static_cast<double>(gtl::x(a)) * gtl::y(b) - static_cast<double>(gtl::x(b)) * gtl::y(a);
    }
    return std::fabs(s / 2);
  };
  double area = 0;
  for (; first; first = first->next) {
    if (!first->polygons) continue;
    area += ring_area(flattened_points(*first->polygons));
    for (const lPOLY* h = first->polygons->next; h; h = h->next) area -= ring_area(flattened_points(*h));
  }
  return area;
}

// How much flattening changed the area of the groups' rings, all together.
inline double flat_area_error(const lPOLYGROUP* first) {
  double err = 0;
  for (; first; first = first->next)
    for (const lPOLY* p = first->polygons; p; p = p->next) {
      const std::vector<POINT> pts = flattened_points(*p);
      double flat = 0;
      for (size_t i = 0; i < pts.size(); ++i) {
        const POINT& a = pts[i];
        const POINT& b = pts[(i + 1) % pts.size()];
        flat += static_cast<double>(gtl::x(a)) * gtl::y(b) - static_cast<double>(gtl::x(b)) * gtl::y(a);
      }
      err += std::fabs(std::fabs(p->signed_area()) - std::fabs(flat / 2));
    }
  return err;
}

// Twice the signed area of a ring flattened as above, summed in 128 bits.
inline __int128 flat_twice_area(const lPOLY& p) {
  const std::vector<POINT> pts = flattened_points(p);
  __int128 s = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const POINT& a = pts[i];
    const POINT& b = pts[(i + 1) % pts.size()];
    s += static_cast<__int128>(gtl::x(a)) * gtl::y(b) - static_cast<__int128>(gtl::x(b)) * gtl::y(a);
  }
  return s;
}

// The most flattening can change a ring's area: each arc gives way to chords no longer than
// CHORD_STEP of its turn, the circular segments between them and the arc, and every flattened point
// is rounded by under a unit along the chords beside it.
inline double flat_change_bound(const lPOLY& p) {
  if (!(p.flags & POLY_HAS_ARCS) || p.used <= 0) return 0;
  double bound = 0;
  int32_t i = 0;
  do {
    lSEG s;
    p.get_segment(s, i);
    if (s.is_arc()) {
      const double r =
          std::max(std::hypot(static_cast<double>(s.x1), s.y1), std::hypot(static_cast<double>(s.x2), s.y2));
      double sweep = std::fabs(std::remainder(
          std::atan2(static_cast<double>(s.y2), s.x2) - std::atan2(static_cast<double>(s.y1), s.x1), 2 * M_PI));
      const double pieces = std::ceil(sweep / CHORD_STEP) + 1;
      const double step = std::min(sweep, CHORD_STEP);
      bound += pieces * (r * r * (step - std::sin(step)) / 2 + r * step) + std::fabs(r - s.r) * r * sweep;
    }
    i = p.next_index(i);
  } while (i != 0);
  return bound;
}

// Why a list of result groups is not a valid operand, or empty when it is: its rings meet where
// the kernel's relaxed rule does not allow it (a crossing, edges running along each other, or a
// vertex on another edge away from a vertex of both: rings may touch only at a vertex of both), a
// ring whose area has the sign of the other role (outlines counter-clockwise, holes clockwise), or
// a ring whose orientation, cached or computed afresh, is not the sign of its exact area. The role
// sign is read on the flattened ring where flattening cannot change it, else on the exact area.
// Without `touches` only crossings count among the meetings: for answers that keep an operand's
// ring which itself meets itself where the rule does not allow it.
inline std::string malformation(const lPOLYGROUP* first, bool touches = true) {
  int n = 0;
  for (const lPOLYGROUP* g = first; g; g = g->next, ++n) {
    std::string what;
    int k = 0;
    for (lPOLY* p = g->polygons; p && what.empty(); p = p->next, ++k) {
      const __int128 flat = flat_twice_area(*p);
      // Flattened, a thin lens between two arcs can turn over: its sign is then the exact area's.
      const double area = std::fabs(static_cast<double>(flat)) / 2 > flat_change_bound(*p)
                              ? static_cast<double>(flat)
                              : static_cast<double>(twice_area(*p).value());
      const bool outline = p == g->polygons;
      if (outline ? area <= 0 : area >= 0) {
        what = (outline ? "an outline of area " : "a hole of area ") + std::to_string(area / 2);
        break;
      }
      const int sign = twice_area(*p).sign();
      lPOLY cached(*p), fresh(*p);
      fresh.flags &= ~(POLY_ORIENT_KNOWN | POLY_CLOCKWISE);
      const int want = sign > 0 ? 0 : 1;
      if (sign == 0 || cached.get_orientation() != want || fresh.get_orientation() != want)
        what = "ring " + std::to_string(k) + " of exact area sign " + std::to_string(sign) + " reads orientation " +
               std::to_string(cached.get_orientation()) + " cached, " + std::to_string(fresh.get_orientation()) +
               " computed";
    }
    if (what.empty() && g->polygons) {
      lPOLYGROUP copy(*g);
      const EDGE_BOX_TREE tree(&copy);
      if (tree.root && (touches ? edge_tree_breaks_relaxed(tree.root) : edge_trees_cross(tree.root, tree.root)))
        what = "rings meet at " + std::to_string(last_intersection_point.x) + "," +
               std::to_string(last_intersection_point.y);
    }
    if (!what.empty()) return "group " + std::to_string(n + 1) + ": " + what;
  }
  return {};
}

inline double perimeter(const lPOLYGROUP* first) {
  double p = 0;
  for (; first; first = first->next)
    for (const lPOLY* q = first->polygons; q; q = q->next) p += q->perimeter();
  return p;
}

// `camtool geom`'s operations on copies of the lists, and the oracle's answer to each.
enum OP { UNION, INTERSECTION, DIFFERENCE, REVERSE_DIFFERENCE };
inline const char* op_name(int op) {
  static const char* names[] = {"union", "intersection", "difference", "difference B - A"};
  return names[op];
}

inline POLYGROUP_LIST run_op(int op, const POLYGROUP_LIST& a_in, const POLYGROUP_LIST& b_in) {
  const bool swapped = op == REVERSE_DIFFERENCE;
  POLYGROUP_LIST a(swapped ? b_in : a_in), b(swapped ? a_in : b_in), out;
  GEOMETRY_SESSION session(nullptr, false);
  switch (op) {
    case UNION:
      out.take(a);
      out.prepend_list(b.first);
      b.first = nullptr;
      unite_overlapping_groups(out);
      break;
    case INTERSECTION:
      unite_overlapping_groups(a);
      unite_overlapping_groups(b);
      intersect_polygroup_lists(a, b, true);
      out.take(a);
      break;
    default:
      subtract_polygroup_lists(a, b, false);
      out.take(a);
      break;
  }
  out.remove_degenerate();
  return out;
}

inline SET expected(int op, const SET& a, const SET& b) {
  switch (op) {
    case UNION: return unite(a, b);
    case INTERSECTION: return intersect(a, b);
    case DIFFERENCE: return subtract(a, b);
    default: return subtract(b, a);
  }
}

}  // namespace oracle
