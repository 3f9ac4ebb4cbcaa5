#include "geometry/offset.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <list>
#include <vector>

#include "geometry/arc_fit.h"
#include "geometry/intersection_tests.h"
#include "geometry/layer_poly_set.h"
#include "geometry/planar_graph.h"
#include "geometry/poly_builder.h"
#include "platform/voronoi/voronoi_kit.h"
#include "utility/progress.h"
#include "utility/str_printf.h"

namespace {

constexpr double PI_D = 3.14159265358979323846;

// One element of an offset curve as the kit delivers it; kind 0 straight, 1 / -1 an arc about an
// input arc (counter-clockwise / clockwise), -2 a round corner about an input vertex (clockwise).
struct OFFSET_ELEMENT {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, cx = 0, cy = 0, kind = 0;
};
constexpr int32_t KIND_CORNER = -2;

bool in_range(int64_t x, int64_t y) {
  return x >= -COORD_LIMIT && x <= COORD_LIMIT && y >= -COORD_LIMIT && y <= COORD_LIMIT;
}
int32_t narrow(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// An arc record from absolute ends and centre, in its travel direction.
lSEG arc_record(const lPOINT& from, const lPOINT& to, const lPOINT& centre, bool ccw) {
  lSEG a;
  a.flags = SEG_ARC | (ccw ? SEG_CCW : 0);
  a.cx = centre.x;
  a.cy = centre.y;
  a.set_pair({from.x, from.y, to.x, to.y});
  a.to_relative();
  a.normalize_arc(ccw);
  return a;
}

lPOLYGROUP* circle_group(int32_t cx, int32_t cy, int64_t r) {
  if (r < 1 || r > COORD_LIMIT) return nullptr;
  auto* p = new lPOLY(cx, cy, static_cast<int32_t>(2 * r));
  if (p->is_degenerate()) {
    delete p;
    return nullptr;
  }
  return new lPOLYGROUP(p);
}

// A ray: its origin and direction.
struct RAY {
  double x = 0, y = 0, dx = 0, dy = 0;
};

double ray_angle(const RAY& a, const RAY& b) {
  return std::atan2(std::fabs(a.dx * b.dy - a.dy * b.dx), a.dx * b.dx + a.dy * b.dy);
}

// The offsetter of one outline: the kit's curves rebuilt into polygons, each a group of its own.
class OFFSETTER {
 public:
  OFFSETTER(uint32_t offset, bool sharp_corners) : t(offset), sharp(sharp_corners) {}

  POLYGROUP_LIST result;

  void curve(bool begin) {
    if (begin) {
      elements.clear();
      return;
    }
    const bool replaced = sharp && sharpen_offset_corners();
    lPOLY* p = build_polygon();
    // A mitre that reaches past the offset of another stretch of the curve makes the curve cross
    // itself, and the loop beyond the crossing lies nearer the input than the distance (888 units
    // on a shrunk outline); a repair would keep that loop as a part. Such a corner stays round.
    for (int round = 0; p && replaced && round < 64 && is_self_intersecting(*p, false); ++round) {
      if (!unsharpen_at(last_intersection_point) && !unsharpen_at_any_crossing(*p)) break;
      delete p;
      p = build_polygon();
    }
    mitres.clear();
    elements.clear();
    if (!p) return;
    if (p->is_degenerate() || is_sliver(*p)) {
      delete p;
      return;
    }
    // A curve meets itself where the offset has no width: a trace shrunk by exactly half its width
    // leaves lenses at its bends joined by its centre line run there and back.
    if (replaced || is_self_intersecting(*p, false)) push_well_formed_parts(p);
    else push_offset_polygon(p);
  }

  void element(const platform::VK_OFFSET_ELEMENT& v) {
    if (v.start == v.end) return;
    OFFSET_ELEMENT e{narrow(v.start.x),  narrow(v.start.y),  narrow(v.end.x), narrow(v.end.y),
                     narrow(v.centre.x), narrow(v.centre.y), v.kind};
    const bool ends = in_range(v.start.x, v.start.y) && in_range(v.end.x, v.end.y);
    if (ends && (e.kind == 0 || in_range(v.centre.x, v.centre.y))) {
      elements.push_back(e);
      return;
    }
    // Out of range: a straight piece from a start that is still in range, else nothing.
    e.kind = 0;
    if (in_range(v.start.x, v.start.y)) elements.push_back(e);
  }

 private:
  uint32_t t;
  bool sharp;
  std::list<OFFSET_ELEMENT> elements;
  using IT = std::list<OFFSET_ELEMENT>::iterator;
  // A round corner made a mitre: the corner (now the straight piece to the mitre point), what it
  // was, and the straight piece inserted from the mitre point.
  struct MITRE {
    IT corner;
    OFFSET_ELEMENT was;
    IT inserted;
  };
  std::vector<MITRE> mitres;

  // The curve's polygon, cleaned; null when nothing is left.
  lPOLY* build_polygon() const {
    POLY_BUILDER builder;
    add_offset_elements(builder);
    lPOLY* p = builder.make_polygon(0, 0);
    if (p) p->clean(0);
    return p;
  }

  // Takes back the mitre one of whose two straight pieces passes within a unit or two of x; false
  // when none does.
  bool unsharpen_at(const lPOINT& x) {
    auto near = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
      const double vx = double(x2) - x1, vy = double(y2) - y1, l2 = vx * vx + vy * vy;
      const double u = l2 == 0 ? 0 : std::clamp(((double(x.x) - x1) * vx + (double(x.y) - y1) * vy) / l2, 0.0, 1.0);
      return std::hypot(double(x.x) - x1 - u * vx, double(x.y) - y1 - u * vy) <= 2.5;
    };
    for (size_t k = 0; k < mitres.size(); ++k) {
      const MITRE& m = mitres[k];
      const OFFSET_ELEMENT &c = *m.corner, &i = *m.inserted;
      if (!near(c.x1, c.y1, c.x2, c.y2) && !near(i.x1, i.y1, i.x2, i.y2)) continue;
      *m.corner = m.was;
      elements.erase(m.inserted);
      mitres.erase(mitres.begin() + static_cast<std::ptrdiff_t>(k));
      return true;
    }
    return false;
  }

  // The crossing found first may be one the curve has without its mitres (where the offset has no
  // width): the mitres at every crossing go back (two mitres across a slot narrower than twice the
  // distance overlapped, and the repair made their overlap a hole of 3,000 units).
  bool unsharpen_at_any_crossing(lPOLY& p) {
    std::vector<lPOINT> at;
    {
      const EDGE_BOX_TREE tree(&p);
      each_relaxed_breach(tree.root, [&](const POLY_EDGE_REF&, const POLY_EDGE_REF&, const lPOINT& q) {
        at.push_back(q);
        return false;
      });
    }
    bool any = false;
    for (const lPOINT& q : at)
      while (unsharpen_at(q)) any = true;
    return any;
  }

  void push_offset_polygon(lPOLY* p) { result.push_front(new lPOLYGROUP(p)); }

  // A curve whose corners were replaced, or that meets itself, is repaired: every part stands alone.
  // The curve covers what it winds round, once or more: by the even-odd rule a clearance that a
  // channel of no width joins to the rest of the curve was filled (the curve runs round it the other
  // way, so that its winding there is nought and the rule saw the inside of one more ring), and
  // where the mitres of two corners overlapped, the overlap, wound round twice, became a hole.
  void push_well_formed_parts(lPOLY* p) {
    POLYGROUP_LIST parts;
    parts.init_from_polygon(p);
    parts.make_well_formed(false, false, true);
    while (lPOLYGROUP* g = parts.pop_front()) {
      while (lPOLY* q = g->polygons) {
        g->polygons = q->next;
        q->next = nullptr;
        push_offset_polygon(q);
      }
      delete g;
    }
  }

  void add_offset_elements(POLY_BUILDER& builder) const {
    for (const OFFSET_ELEMENT& e : elements) {
      if (e.kind == 0) {
        builder.add_point(e.x1, e.y1);
        continue;
      }
      builder.add_arc_split(arc_record({e.x1, e.y1}, {e.x2, e.y2}, {e.cx, e.cy}, e.kind >= 1));
    }
  }

  // The tangent ray of an element at its start (forward) or at its end pointing back (backward).
  static RAY tangent(const OFFSET_ELEMENT& e, bool forward) {
    const double sx = e.x1, sy = e.y1, ex = e.x2, ey = e.y2;
    if (e.kind == 0) return forward ? RAY{sx, sy, ex - sx, ey - sy} : RAY{ex, ey, sx - ex, sy - ey};
    const bool ccw_arc = e.kind >= 1;
    const double px = forward ? sx : ex, py = forward ? sy : ey;
    const double rx = px - e.cx, ry = py - e.cy;
    const bool turn_ccw = forward == ccw_arc;
    return turn_ccw ? RAY{px, py, -ry, rx} : RAY{px, py, ry, -rx};
  }

  // Round corners between two tangential neighbours become mitres where the corner is not too
  // acute and the mitre point stays near the corner.
  bool sharpen_offset_corners() {
    static constexpr double MIN_CORNER = 1.4835298641951802;  // 85 degrees
    static constexpr double TANGENTIAL = 3.12413936106985;    // 179 degrees
    bool any = false;
    for (IT cur = elements.begin(); cur != elements.end(); ++cur) {
      const IT prev = cur == elements.begin() ? std::prev(elements.end()) : std::prev(cur);
      const IT next = std::next(cur) == elements.end() ? elements.begin() : std::next(cur);
      if (prev == next || prev == cur) break;
      if (cur->kind != KIND_CORNER || prev->kind == KIND_CORNER || next->kind == KIND_CORNER) continue;
      const RAY a = tangent(*prev, false), b = tangent(*next, true);
      const RAY c = tangent(*cur, true), d = tangent(*cur, false);
      if (ray_angle(a, b) < MIN_CORNER || ray_angle(a, c) < TANGENTIAL || ray_angle(b, d) < TANGENTIAL) continue;
      // The mitre point lies on the corner's bisector, t / cos(half its turn) from its vertex. Taken
      // from the corner's own ends (a full offset from the vertex), not from where the neighbours'
      // lines cross: a neighbour of a hundred units, its ends rounded, points as far off as a slight
      // corner turns, and its line then crossed the other's far behind the corner.
      const double sx = double(cur->x1) - cur->cx, sy = double(cur->y1) - cur->cy;
      const double ex = double(cur->x2) - cur->cx, ey = double(cur->y2) - cur->cy;
      const double rs = std::hypot(sx, sy), re = std::hypot(ex, ey);
      if (rs == 0 || re == 0) continue;
      const double mx = sx / rs + ex / re, my = sy / rs + ey / re, ml = std::hypot(mx, my);
      if (ml == 0) continue;
      const double reach = (rs + re) / 2 / (ml / 2);
      const double px = cur->cx + mx / ml * reach, py = cur->cy + my / ml * reach;
      if (!in_range(std::llround(std::clamp(px, -4e9, 4e9)), std::llround(std::clamp(py, -4e9, 4e9)))) continue;
      const lPOINT p(px, py);
      const double dist = std::hypot(static_cast<double>(p.x) - cur->cx, static_cast<double>(p.y) - cur->cy);
      if (std::nearbyint(dist) > 6.0 * t) continue;
      const OFFSET_ELEMENT was = *cur;
      cur->kind = 0;
      cur->x2 = p.x;
      cur->y2 = p.y;
      OFFSET_ELEMENT mitre = *next;
      mitre.x1 = p.x;
      mitre.y1 = p.y;
      mitre.kind = 0;
      mitres.push_back({cur, was, elements.insert(next, mitre)});
      any = true;
    }
    return any;
  }
};

// One edge for the kit: a straight piece, or an arc in its travel direction.
struct KIT_EDGE {
  bool arc = false;
  bool even = false;  // an arc whose ends lie on its circle (within a unit)
  platform::VK_POINT s, e, c;
  int32_t r = 0;
  int sense = 0;
  double sweep = 0;  // of an arc, radians
};

// The polygon's edges as the kit takes them. The pieces into which a polygon cuts an arc at the axes
// through its centre go in as one arc: the kit chords each arc on its own, and a piece that ends on
// an axis costs a chord and a joint of its own. Pieces whose ends lie off their circle stay apart:
// the kit blends an arc's radius from one end to the other, and the point between them is a vertex
// of the outline.
void feed_polygon_to_kit(platform::VORONOI_KIT& kit, const lPOLY& poly) {
  const int32_t count = poly.edge_count();
  std::vector<KIT_EDGE> edges;
  edges.reserve(static_cast<size_t>(count));
  int32_t i = 0;
  for (int32_t k = 0; k < count; ++k) {
    lSEG s;
    poly.next_segment(s, i);
    KIT_EDGE e;
    e.s = {s.x1, s.y1};
    e.e = {s.x2, s.y2};
    if (s.is_arc()) {
      s.to_absolute();
      e.s = {s.x1, s.y1};
      e.e = {s.x2, s.y2};
      // An arc whose ends lie on one ray from its centre turns by nothing, as the outline's own
      // measures take it (the arc fitting leaves such a piece of a unit where a circle starts a unit
      // off its radius on an axis); the kit would take it for a whole circle crossing its neighbours.
      const i128 ax = i128(s.x1) - s.cx, ay = i128(s.y1) - s.cy, bx = i128(s.x2) - s.cx, by = i128(s.y2) - s.cy;
      if (!(ax * by == ay * bx && ax * bx + ay * by > 0)) {
        e.arc = true;
        e.c = {s.cx, s.cy};
        e.r = s.r;
        e.sense = (s.flags & SEG_CCW) ? 1 : -1;
        const double rs = std::hypot(static_cast<double>(ax), static_cast<double>(ay)),
                     re = std::hypot(static_cast<double>(bx), static_cast<double>(by));
        e.even = std::fabs(rs - s.r) <= 1 && std::fabs(re - s.r) <= 1;
        const double turn = std::atan2(static_cast<double>(ax * by - ay * bx), static_cast<double>(ax * bx + ay * by));
        e.sweep = e.sense > 0 ? (turn < 0 ? turn + 2 * PI_D : turn) : (turn > 0 ? 2 * PI_D - turn : -turn);
      }
    }
    edges.push_back(e);
  }
  auto joins = [](const KIT_EDGE& a, const KIT_EDGE& b) {
    return a.arc && b.arc && a.even && b.even && a.e == b.s && a.c == b.c && a.r == b.r && a.sense == b.sense &&
           !(a.s == b.e) && a.sweep + b.sweep < 1.5 * PI_D;
  };
  // A ring starts where no arc runs on from the edge before, so that no arc is cut at its start.
  const size_t n = edges.size();
  size_t first = 0;
  while (!(poly.flags & POLY_OPEN) && first < n && joins(edges[(first + n - 1) % n], edges[first])) ++first;
  if (first == n) first = 0;
  kit.reserve(n);
  for (size_t k = 0; k < n;) {
    KIT_EDGE e = edges[(first + k) % n];
    ++k;
    while (k < n && joins(e, edges[(first + k) % n])) {
      const KIT_EDGE& b = edges[(first + k) % n];
      e.e = b.e;
      e.sweep += b.sweep;
      ++k;
    }
    if (e.arc) kit.add_arc(e.s, e.e, e.c, e.sense);
    else kit.add_segment(e.s, e.e);
  }
}

// The exact offsets of the outlines that need no diagram; `handled` tells whether one applied.
lPOLYGROUP* offset_shortcut(const lPOLY& poly, int64_t s, bool sharp, bool& handled) {
  handled = true;
  int32_t head[ARC_HEAD_WORDS];
  if (poly.is_circle(head)) return circle_group(head[1], head[2], head[3] + s);
  const lRECT b0 = poly.box;
  lRECT b{narrow(b0.xmin - s), narrow(b0.ymin - s), narrow(b0.xmax + s), narrow(b0.ymax + s)};
  const bool empty = b.xmin >= b.xmax || b.ymin >= b.ymax;
  if (poly.is_axis_rectangle()) {
    if (empty) return nullptr;
    if (s <= 0 || sharp) return new lPOLYGROUP(new lPOLY(b));
    const int32_t r = static_cast<int32_t>(s);
    const int32_t x1 = b0.xmin, y1 = b0.ymin, x2 = b0.xmax, y2 = b0.ymax;
    POLY_BUILDER builder;
    // Each quarter arc ends where the straight side to the next one begins.
    auto corner = [&](const lPOINT& from, const lPOINT& to, const lPOINT& centre) {
      builder.add_arc_split(arc_record(from, to, centre, true));
      builder.add_point(to.x, to.y);
    };
    corner({x1 - r, y1}, {x1, y1 - r}, {x1, y1});
    corner({x2, y1 - r}, {x2 + r, y1}, {x2, y1});
    corner({x2 + r, y2}, {x2, y2 + r}, {x2, y2});
    corner({x1, y2 + r}, {x1 - r, y2}, {x1, y2});
    lPOLY* p = builder.make_polygon(0, 0);
    return p ? new lPOLYGROUP(p) : nullptr;
  }
  if ((s < 0 || sharp) && poly.is_diamond()) {
    // Each side moves by s, so each corner moves by s times root two along its diagonal.
    const int64_t sd = static_cast<int64_t>(std::nearbyint(static_cast<double>(s) * std::sqrt(2.0)));
    b = {narrow(b0.xmin - sd), narrow(b0.ymin - sd), narrow(b0.xmax + sd), narrow(b0.ymax + sd)};
    if (b.xmin >= b.xmax || b.ymin >= b.ymax) return nullptr;
    lPOINT c;
    b.center(c);
    const int32_t w = static_cast<int32_t>((static_cast<int64_t>(b.xmax) - b.xmin + 1) / 2);
    const lPOINT pts[4] = {{c.x + w, c.y}, {c.x, c.y + w}, {c.x - w, c.y}, {c.x, c.y - w}};
    lPOLY* p = lPOLY::from_points(pts, 4);
    if (p->is_degenerate()) {
      delete p;
      return nullptr;
    }
    return new lPOLYGROUP(p);
  }
  handled = false;
  return nullptr;
}

// The round shortcuts of a group: a circle, or a ring of two concentric circles.
lPOLYGROUP* offset_round_group(const lPOLYGROUP& g, int32_t h, bool& handled) {
  handled = true;
  int32_t head[ARC_HEAD_WORDS];
  if (g.is_circle(head)) {
    // Oriented as every other offset: the outer outline counter-clockwise.
    lPOLYGROUP* circle = circle_group(head[1], head[2], static_cast<int64_t>(head[3]) + h);
    if (circle) circle->set_orientation(true);
    return circle;
  }
  const lPOLY* outer = g.polygons;
  int32_t hole_head[ARC_HEAD_WORDS];
  if (outer && outer->next && !outer->next->next && outer->is_circle(head) && outer->next->is_circle(hole_head) &&
      head[1] == hole_head[1] && head[2] == hole_head[2]) {
    const int64_t ro = static_cast<int64_t>(head[3]) + h, ri = static_cast<int64_t>(hole_head[3]) - h;
    if (ro <= 0 || ri >= ro) return nullptr;
    lPOLYGROUP* ring = circle_group(head[1], head[2], ro);
    if (ring && ri > 0) {
      if (lPOLYGROUP* hole = circle_group(head[1], head[2], ri)) {
        ring->add_hole(hole->polygons);
        hole->polygons = nullptr;
        delete hole;
      }
    }
    if (ring) ring->set_orientation(true);
    return ring;
  }
  handled = false;
  return nullptr;
}

// Outer outline offset, minus the offsets of the holes.
lPOLYGROUP* offset_fitted_group(const lPOLYGROUP& g, int32_t d, bool sharp, PROGRESS_REPORTER* p, bool fine) {
  if (!g.polygons) return nullptr;
  POLYGROUP_LIST outer;
  outer.first = offset_outline(*g.polygons, d, sharp, fine);
  if (!outer.first) return nullptr;
  POLYGROUP_LIST holes;
  for (const lPOLY* hole = g.polygons->next; hole; hole = hole->next) {
    if (p) check_user_cancel();
    holes.prepend_chain(offset_outline(*hole, d, sharp, fine));
  }
  if (holes.first) {
    holes.set_orientation(true);
    subtract_polygroup_lists(outer, holes, false);
  }
  lPOLYGROUP* out = outer.first;
  outer.first = nullptr;
  return out;
}

lPOLYGROUP* offset_group(int32_t d, const lPOLYGROUP& group, bool sharp, PROGRESS_REPORTER* p, bool fine,
                         bool repaired = false) {
  if (p) check_user_cancel();
  POLYGROUP_LIST work;
  work.init_from_group_copy(group);
  lPOLYGROUP* copy = work.first;
  copy->set_orientation(true);
  // The clean-up judges closed outlines: it would empty a polyline of one straight segment.
  const bool open = copy->polygons && (copy->polygons->flags & POLY_OPEN);
  if (!open && copy->clean()) {
    if (copy->is_degenerate()) return nullptr;
    for (lPOLY* q = copy->polygons; q; q = q->next) q->flags &= ~(POLY_ORIENT_KNOWN | POLY_CLOCKWISE);
    copy->set_orientation(true);
  }
  if (copy->is_degenerate()) return nullptr;
  // A self-crossing outline (a bow-tie) has no inside the diagram can offset, and the arc fitting
  // repairs it only when its tolerance happens to be coarse enough: its well-formed parts are offset
  // one by one.
  if (!open && !repaired && is_self_intersecting(*copy, false)) {
    work.make_well_formed(true, false, false);
    POLYGROUP_LIST out;
    for (const lPOLYGROUP* g = work.first; g; g = g->next) out.prepend_chain(offset_group(d, *g, sharp, p, fine, true));
    lPOLYGROUP* chain = out.first;
    out.first = nullptr;
    return chain;
  }
  bool handled = false;
  lPOLYGROUP* round = offset_round_group(*copy, d / 2, handled);
  if (handled) return round;
  // Fewer, exact edges for the diagram; a repair may split the group, and every part is offset.
  const uint32_t tolerance = static_cast<uint32_t>(std::min<int64_t>(std::llabs(static_cast<int64_t>(d)) / 10, 250));
  const lPOLYGROUP unfitted(*copy);
  POLYGROUP_LIST parts;
  const int32_t removed = fit_arcs_to_group(*copy, tolerance, parts, OFFSET_ARC_MIN_EDGES);
  if (!copy->is_degenerate()) {
    work.first = nullptr;
    parts.push_front(copy);
  }
  POLYGROUP_LIST out;
  try {
    for (const lPOLYGROUP* g = parts.first; g; g = g->next)
      out.prepend_chain(offset_fitted_group(*g, d, sharp, p, fine));
  } catch (const OFFSET_FAILURE&) {
    if (removed == 0) throw;
    // The fitting may end an arc off its circle by up to its tolerance, and the diagram draws the
    // arc through that end: beside a hair-thin spike of a real layer's difference it then crossed
    // the edge along the spike, and the diagram failed. The outline as it was is offset instead.
    free_polygroup_list(out.first);
    out.first = nullptr;
    out.prepend_chain(offset_fitted_group(unfitted, d, sharp, p, fine));
  }
  lPOLYGROUP* chain = out.first;
  out.first = nullptr;
  return chain;
}

}  // namespace

OFFSET_FAILURE::OFFSET_FAILURE(const lPOLY& outline, int32_t d, std::string why)
    : vertices(outline.count), distance(d), reason(std::move(why)) {
  first = outline.used > 0 ? outline.vertex_point(0) : lPOINT::none();
  number = 42;
  text = str_printf("The outline of %d vertices from (%d, %d) cannot be offset by %d: %s", vertices, first.x, first.y,
                    d, reason.c_str());
}

// The offset of one outline by d / 2: closed outlines as groups of outer outlines with their holes,
// oriented like the input; an open polyline as the closed outline around it.
lPOLYGROUP* offset_outline(const lPOLY& input, int32_t d, bool sharp, bool fine) {
  const int32_t h = d / 2;
  if (h == 0) return new lPOLYGROUP(input);
  lPOLY poly(input);
  const uint32_t t = static_cast<uint32_t>(std::llabs(static_cast<int64_t>(h)));
  const bool open = poly.flags & POLY_OPEN;
  const bool shrink = h < 0;
  const int bit = open ? 0 : poly.get_orientation();
  const int64_t s = (open || bit == (shrink ? 1 : 0)) ? static_cast<int64_t>(t) : -static_cast<int64_t>(t);

  POLYGROUP_LIST result;
  bool handled = false;
  if (!open && poly.count == 4) result.first = offset_shortcut(poly, s, sharp, handled);
  if (!handled) {
    if (!open && s < 0) {
      const lRECT& b = poly.box;
      if (b.xmin - s >= b.xmax + s || b.ymin - s >= b.ymax + s) return nullptr;
    }
    OFFSETTER offsetter(t, sharp);
    platform::VORONOI_KIT kit;
    kit.reset();
    feed_polygon_to_kit(kit, poly);
    // The kit rebuilds every offset arc and every meeting of two offsets on the exact curves, so its
    // chords only decide which pieces meet: chords within a twenty-fifth of the distance (at most
    // 2 units: at 4 a walked outline shrunk by 1500 got a spike of a few units) keep that order. Arcs fitted to a noisy
    // outline then get two or three chords instead of a dozen, and the diagram of a long noisy outline loses half its
    // sites. Chords that coarse can come to cross a neighbour the arc passes close by: an outline whose diagram then
    // fails is taken again with the finest.
    const double coarse = std::clamp(t / 25.0, platform::VK_CHORD_TOLERANCE, 2.0);
    platform::VK_RESULT r = platform::VK_RESULT::failed;
    for (const double chords : {fine ? platform::VK_CHORD_TOLERANCE : coarse, platform::VK_CHORD_TOLERANCE}) {
      r = kit.compute_diagram(chords);
      if (r == platform::VK_RESULT::ok)
        r = kit.compute_offsets(
            static_cast<double>(t),
            open ? platform::VK_BOTH_SIDES : (shrink ? platform::VK_LEFT_SIDE : platform::VK_RIGHT_SIDE));
      if (r != platform::VK_RESULT::failed || chords == platform::VK_CHORD_TOLERANCE) break;
    }
    // An outline of single points has no offset; any other failure would pass for one that vanished.
    if (r != platform::VK_RESULT::ok && r != platform::VK_RESULT::no_input)
      throw OFFSET_FAILURE(input, d, "its offset curves could not be computed");
    if (r == platform::VK_RESULT::ok)
      kit.walk_offsets([&](bool begin) { offsetter.curve(begin); },
                       [&](const platform::VK_OFFSET_ELEMENT& e) { offsetter.element(e); });
    kit.release();
    result.take(offsetter.result);
    if (!open) result.group_polygons(1, true);
  }
  if (!open && result.first && !result.all_degenerate()) result.set_orientation(bit == 0);
  lPOLYGROUP* out = result.first;
  result.first = nullptr;
  return out;
}

// fine asks for the finest arc approximation in the diagram (chords within an eighth of a unit).
lPOLYGROUP* offset_polygroup(int32_t d, const lPOLYGROUP& g, bool sharp, PROGRESS_REPORTER* p, bool fine) {
  if (d > -2 && d < 2) {
    auto* copy = new lPOLYGROUP(g);
    copy->next = nullptr;
    return copy;
  }
  return offset_group(d, g, sharp, p, fine);
}

void offset_polygroup_list(POLYGROUP_LIST& list, int32_t d, bool sharp, PROGRESS_REPORTER* p, bool fine) {
  if (d > -2 && d < 2) return;
  POLYGROUP_LIST result;
  while (lPOLYGROUP* g = list.pop_front()) {
    POLYGROUP_LIST hold;
    hold.first = g;
    result.prepend_chain(offset_polygroup(d, *g, sharp, p, fine));
  }
  list.take(result);
}

void POLYGROUP_LIST::offset(int32_t d, bool sharp, PROGRESS_REPORTER* p, bool fine) {
  offset_polygroup_list(*this, d, sharp, p, fine);
}
