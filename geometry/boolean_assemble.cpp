#include "geometry/boolean_assemble.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geometry/edge_pairs.h"
#include "geometry/hole_index.h"
#include "geometry/intersection_tests.h"
#include "geometry/meetings.h"
#include "geometry/narrowest_width.h"
#include "geometry/planar_graph.h"
#include "geometry/point_location.h"
#include "geometry/poly_cleanup.h"
#include "geometry/polygon_area.h"
#include "geometry/predicates.h"
#include "geometry/scan_crossings.h"
#include "utility/exceptions.h"

namespace {
constexpr uint32_t RUN_FLAGS = POLY_CROSSED | POLY_MOVED | POLY_TRACED | POLY_TAKEN_WHOLE;

lPOLY* holes_of(pkPOLY& p) { return p.group && p.group->polygons ? p.group->polygons->next : nullptr; }

// 0 outside, 1 inside, 2 on the boundary.
int where(pkPOLY& operand, const lPOINT& v) {
  const int r = operand.locate_point(v.x, v.y, 2);
  if (r == 2) return 2;
  return r != 0 ? 1 : 0;
}

void copy_into_result(const lPOLY& p) { current_run->result->add_hole(new lPOLY(p)); }

// Cleans a traced contour (lPOLY::clean). The clean-up cuts hair-thin spikes, and a contour that
// is a strip a unit or two wide all along (an outline less its copy moved by a unit) is a spike
// from either end: cut from both, the arcs of its two sides were joined round the whole circle, an
// outline of a few units' area turned into a clockwise disc. A clean-up that turns the contour the
// other way round or adds area to it is taken back: a contour no wider than the half unit along
// its boundary that rounding moves goes, another stays as traced.
void clean_traced(lPOLY& p, int mode, const TWICE_AREA* traced_area = nullptr) {
  const lPOLY traced(p);
  const uint32_t flags = p.flags;
  p.clean(mode);
  if (p.used <= 0) return;
  // Most contours come out of the clean-up as they went in.
  if (p.used == traced.used && std::equal(p.points, p.points + p.used, traced.points)) return;
  const double before = static_cast<double>((traced_area ? *traced_area : twice_area(traced)).value() / 2);
  const double after = p.signed_area();
  // The perimeter only where the answer hangs on it.
  if (after * before >= 0 && std::fabs(after) <= std::fabs(before)) return;
  const double reach = 0.5 * traced.perimeter() + 100;
  if (after * before >= 0 && std::fabs(after) <= std::fabs(before) + reach) return;
  lPOLY* next = p.next;
  if (std::fabs(before) <= reach) {
    p.used = p.count = 0;
  } else {
    p = traced;
    p.flags = flags;
    p.next = next;
  }
}

// A cleaned ring that no longer turns its role's way by its exact area (want 1 for an outline, -1
// for a hole) and is no wider than the half unit along its boundary that rounding moves: a lens
// between two arcs a unit apart, whose refitted centres turned it over. It holds nothing of the
// answer.
bool turned_sliver(const lPOLY& p, int want) {
  if (p.used <= 0 || twice_area(p).sign() == want) return false;
  return std::fabs(p.signed_area()) <= 0.5 * p.perimeter() + 100;
}

// The orientation of a traced contour by the sign of its own area (the cleaned copy's when that
// is zero); -2 when the contour cleans to nothing or a sliver (the caller drops it then).
int orientation_of_traced(lPOLY& p) {
  lPOLY copy(p);
  copy.flags &= ~(POLY_SIMPLIFIED | POLY_ORIENT_KNOWN | POLY_CLOCKWISE);
  // The contour's exact area, read once: it judges the clean-up and gives the orientation.
  const TWICE_AREA area = twice_area(p);
  clean_traced(copy, 0, &area);
  if (copy.used > 0) copy.fix_arc_centres();
  if (copy.is_degenerate() || is_sliver(copy)) return -2;
  int o = -1;
  if (p.used > 0 && p.count >= 2) o = area.sign() < 0 ? 1 : area.sign() > 0 ? 0 : -1;
  if (o < 0) o = copy.compute_orientation();
  if (o >= 0) return o;
  return p.get_orientation();
}

bool is_sliver_outline(lPOLY& p) {
  if (is_sliver(p)) return true;
  return p.count <= 8 && p.circularity(0) < 0.3 && static_cast<uint32_t>(inscribed_width(p)) <= tiny_polygon_threshold;
}

lPOLY* pop(lPOLY*& chain) {
  lPOLY* p = chain;
  chain = p->next;
  p->next = nullptr;
  return p;
}

// Polygons owned while the union is assembled, so that a failing step frees them.
using OWNED_POLY = std::unique_ptr<lPOLY>;
using OWNED_POLYS = std::vector<OWNED_POLY>;

// The first contour of the run's result, taken out of its chain; null when none is left. The rest
// stays owned by the run.
OWNED_POLY take_result_contour() {
  lPOLY*& chain = current_run->result->polygons;
  return OWNED_POLY(chain ? pop(chain) : nullptr);
}

using OWNED_GROUP = std::unique_ptr<lPOLYGROUP>;

// Links the holes behind the outline's chain, which owns them from then on.
void link_behind(lPOLY* outline, OWNED_POLYS& holes) {
  lPOLY* tail = outline;
  while (tail->next) tail = tail->next;
  for (OWNED_POLY& h : holes) {
    h->next = nullptr;
    tail->next = h.release();
    tail = tail->next;
  }
  holes.clear();
}

// An arc entry of a few units' chord turned more than half a circle: a piece cut between two
// meetings rounded to within a unit of each other, its centre refitted on the far side, reads as a
// whole turn.
bool hair_arc_at(const lPOLY& p, int32_t i) {
  const lPOINT s = p.vertex_point(i), e = p.vertex_point(p.next_index(i));
  if (std::abs(static_cast<int64_t>(s.x) - e.x) > 4 || std::abs(static_cast<int64_t>(s.y) - e.y) > 4) return false;
  lSEG seg;
  p.get_segment(seg, i);
  return seg.r > 4 && std::fabs(seg.sweep_angle()) > M_PI;
}

bool has_hair_arc(const lPOLY& p) {
  if (!(p.flags & POLY_TRACED) || !(p.flags & POLY_HAS_ARCS)) return false;
  for (int32_t i = 0; i < p.used; i += p.is_arc_entry(i) ? ARC_ENTRY_WORDS : 2)
    if (p.is_arc_entry(i) && hair_arc_at(p, i)) return true;
  return false;
}

// Makes the contour's hair arcs the straight edges they are; true when there were any.
bool straighten_hair_arcs(lPOLY& p) {
  if (!(p.flags & POLY_TRACED) || p.used <= 0 || !(p.flags & POLY_HAS_ARCS)) return false;
  std::vector<int32_t> words;
  bool straightened = false, arcs = false;
  for (int32_t i = 0; i < p.used; i += p.is_arc_entry(i) ? ARC_ENTRY_WORDS : 2) {
    if (p.is_arc_entry(i) && hair_arc_at(p, i)) {
      const lPOINT v = p.vertex_point(i);
      words.push_back(v.x);
      words.push_back(v.y);
      straightened = true;
      continue;
    }
    const int32_t n = p.is_arc_entry(i) ? ARC_ENTRY_WORDS : 2;
    arcs = arcs || p.is_arc_entry(i);
    words.insert(words.end(), p.points + i, p.points + i + n);
  }
  if (!straightened) return false;
  p.set_points(words.data(), static_cast<int32_t>(words.size()), 0);
  p.recompute_bounds();
  p.flags &= ~(POLY_SIMPLIFIED | POLY_ORIENT_KNOWN | POLY_CLOCKWISE | (arcs ? 0 : POLY_HAS_ARCS));
  return true;
}

// Every hole goes behind the smallest outline that contains the midpoint of its first edge and its
// box; one that none holds is placed as a stray contour.
void distribute_holes(std::vector<OWNED_GROUP>& groups, OWNED_POLYS& holes) {
  lRECT bounds = lRECT::empty();
  for (const OWNED_GROUP& g : groups) bounds.add(g->polygons->box);
  HOLE_INDEX tree;
  // The index's edge trees go with it, however the distribution ends.
  struct TREES_FREED {
    HOLE_INDEX& index;
    ~TREES_FREED() {
      index.for_each(index.root, [](BBNODE<pkPOLY_PG>& e) { e.item.free_tree(); });
    }
  } trees_freed{tree};
  tree.init(bounds, static_cast<int32_t>(groups.size()));
  for (const OWNED_GROUP& g : groups) {
    std::unique_ptr<EDGE_BOX_NODE> edges(build_edge_box_tree(g->polygons));
    tree.insert_entry({pkPOLY_PG(edges.get(), g->polygons), g->polygons->box});
    edges.release();
  }
  const auto owner_of = [&](const lPOLY& h) -> lPOLYGROUP* {
    lPOINT m;
    h.first_edge_midpoint(m);
    lPOLY* best = nullptr;
    double best_area = 0;
    tree.query(
        tree.root,
        [&](HOLE_INDEX& t) {
          const pkPOLY_PG& item = t.current->item.item;
          if (h.box.is_inside(item.polygon->box) && item.contains_point(m.x, m.y)) {
            const double area = (static_cast<double>(item.polygon->box.xmax) - item.polygon->box.xmin) *
                                (static_cast<double>(item.polygon->box.ymax) - item.polygon->box.ymin);
            if (!best || area < best_area) best = item.polygon, best_area = area;
          }
          return false;
        },
        lRECT{m.x, m.y, m.x, m.y});
    for (const OWNED_GROUP& g : groups)
      if (g->polygons == best) return g.get();
    return nullptr;
  };
  std::vector<OWNED_GROUP> strays;
  for (OWNED_POLY& h : holes) {
    lPOLYGROUP* owner = owner_of(*h);
    // A traced contour read as a hole that no outline holds is no hole: a hair arc read as a whole
    // turn gave it the orientation. With such arcs straight it is an outline (the clean-up drops it
    // when it holds no area) or a hole of the outline that holds it; otherwise it holds nothing.
    if (!owner && straighten_hair_arcs(*h) && !h->is_degenerate()) {
      if (h->get_orientation() == 0) {
        strays.push_back(std::make_unique<lPOLYGROUP>());
        strays.back()->polygons = h.release();
        continue;
      }
      owner = owner_of(*h);
    }
    if (owner) {
      h->next = owner->polygons->next;
      owner->polygons->next = h.release();
    }
  }
  for (OWNED_GROUP& g : strays) groups.push_back(std::move(g));
  holes.clear();
}

lPOLYGROUP* piece_from_cutter_hole(const lPOLY& hole, pkPOLY& entry) {
  lPOLYGROUP* g = make_polygroup(new lPOLY(hole));
  pkPOLY_PG outline(build_edge_box_tree(g->polygons), g->polygons);
  const lRECT& pb = g->polygons->box;
  for (lPOLY* h = holes_of(entry); h; h = h->next) {
    const lRECT& hb = h->box;
    if (!(hb.xmin > pb.xmin && hb.xmax < pb.xmax && hb.ymin > pb.ymin && hb.ymax < pb.ymax)) continue;
    const lPOINT v = h->vertex_point(0);
    if (outline.winding_at(v.x, v.y) != 0) g->add_hole(new lPOLY(*h));
  }
  outline.free_tree();
  g->net = (entry.group->net & ~63) | (g->net & 63);
  return g;
}
}  // namespace

namespace {
// A point a few units inside the polygon, off the middle of its first edge.
lPOINT point_just_inside(const lPOLY& poly) {
  lSEG s;
  poly.get_segment(s, 0);
  lPOINT m;
  poly.first_edge_midpoint(m);
  lPOINT d;
  s.direction_at(d, m.x, m.y);
  // The inside is on the left of travel for a counter-clockwise ring, on the right otherwise.
  dPOINT n{static_cast<double>(-d.y), static_cast<double>(d.x)};
  if (const_cast<lPOLY&>(poly).get_orientation() == 1) n = {-n.x, -n.y};
  const double len = std::hypot(n.x, n.y);
  if (len == 0) return m;
  const double step = std::min(3.0, std::max(1.0, poly.box.larger_side() / 8.0));
  return lPOINT(m.x + n.x * step / len, m.y + n.y * step / len);
}
}  // namespace

bool samples_inside(int n, const lPOLY& poly, pkPOLY& operand, int on_value, bool* all_on) {
  if (all_on) *all_on = false;
  if (!operand.outer_box() || !poly.box.is_inside(*operand.outer_box())) return false;
  int32_t i = 0;
  bool any_clear = false;
  for (int k = 0; k < n && k < poly.count; ++k) {
    const lPOINT v = poly.vertex_point(i);
    const int r = operand.locate_point(v.x, v.y, 2);
    if (r == 0) return false;
    if (r == 2 && on_value == 0) return false;
    any_clear |= r != 2;
    i = poly.next_index(i);
  }
  if (any_clear) return true;
  // Every sample lies on the operand's boundary (the same outline, or one fitted into a hole): a
  // point just inside the polygon decides.
  if (all_on) *all_on = true;
  const lPOINT inner = point_just_inside(poly);
  return operand.locate_point(inner.x, inner.y, on_value) != 0;
}

bool outline_mostly_inside(const lPOLY& outline, pkPOLY& operand) {
  if (!operand.outer_box() || !outline.box.is_inside(*operand.outer_box())) return false;
  int32_t i = 0;
  int previous = -1;
  bool last = false;
  for (int k = 0; k < outline.count; ++k) {
    const lPOINT v = outline.vertex_point(i);
    const int r = operand.locate_point(v.x, v.y, 2);
    // On the operand's outline counts as in, on a hole's boundary as out.
    const bool in = r == 2 ? location_on_outer : r != 0;
    if (previous >= 0 && (previous == 1) == in) return in;
    previous = in ? 1 : 0;
    last = in;
    i = outline.next_index(i);
  }
  return last;
}

namespace {
// The middle of an edge, exactly on it as point location reads the edge: an arc whose ends lie at
// distances from its centre that differ is read at radii between the two (located_arc_radius), and
// its middle at either end's radius lies off the same arc of the other operand by up to their
// difference, beyond the tolerance once they differ by more than a unit or so.
dPOINT edge_middle(const lSEG& e) {
  dPOINT m;
  if (!e.is_arc() || e.is_full_circle()) {
    e.midpoint_d(m);
    return m;
  }
  const double rs = std::hypot(static_cast<double>(e.x1), e.y1), re = std::hypot(static_cast<double>(e.x2), e.y2);
  const double a1 = std::atan2(static_cast<double>(e.y1), e.x1);
  double sweep = std::atan2(static_cast<double>(e.y2), e.x2) - a1;
  if (e.is_ccw()) {
    if (sweep <= 0) sweep += 2 * M_PI;
  } else if (sweep >= 0) {
    sweep -= 2 * M_PI;
  }
  const double a = a1 + sweep / 2, c = std::cos(a), s = std::sin(a);
  const double mean = (rs + re) / 2;
  const double radius = located_arc_radius(e, e.cx + mean * c, e.cy + mean * s);
  return {e.cx + radius * c, e.cy + radius * s};
}

// Where an untouched polygon lies against the operand: 0 outside, 1 inside, 2 on its boundary.
// Its vertices and points along its edges are tried in turn until one is clear of the boundary
// (a hole whose corners all graze the operand's boundary is told by its edges).
int clear_side(const lPOLY& p, pkPOLY& operand) {
  int32_t i = 0;
  for (int k = 0; k < p.count; ++k) {
    const lPOINT v = p.vertex_point(i);
    const int w = where(operand, v);
    if (w != 2) return w;
    // The middle of the edge, exactly on it (a rounded point would lie beside it: inside a hole
    // of the other operand that runs along the same edge, or outside an arc the two share).
    lSEG e;
    p.get_segment(e, i);
    const dPOINT along = edge_middle(e);
    const int r = operand.locate_point(along.x, along.y, 2);
    if (r != 2) return r != 0 ? 1 : 0;
    i = p.next_index(i);
  }
  return 2;
}
}  // namespace

namespace {
// The direction of travel along the edge at the point (on or next to it), as a double vector.
dPOINT travel_direction(const lSEG& e, const dPOINT& at) {
  if (!e.is_arc()) return {static_cast<double>(e.x2) - e.x1, static_cast<double>(e.y2) - e.y1};
  const double vx = at.x - e.cx, vy = at.y - e.cy;
  return e.is_ccw() ? dPOINT{-vy, vx} : dPOINT{vy, -vx};
}

// Distance from the point to the edge (travel-order record, arc ends relative to the centre).
double distance_to_edge(const lSEG& e, const dPOINT& q) {
  if (!e.is_arc()) {
    const double dx = static_cast<double>(e.x2) - e.x1, dy = static_cast<double>(e.y2) - e.y1;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((q.x - e.x1) * dx + (q.y - e.y1) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(q.x - (e.x1 + t * dx), q.y - (e.y1 + t * dy));
  }
  const double rx = q.x - e.cx, ry = q.y - e.cy;
  const lPOINT rounded(q.x - e.cx, q.y - e.cy);
  lSEG n = e;
  n.normalize_direction();
  if (!n.direction_in_sweep(rounded.x, rounded.y)) {
    const double d1 = std::hypot(rx - e.x1, ry - e.y1), d2 = std::hypot(rx - e.x2, ry - e.y2);
    return std::min(d1, d2);
  }
  const double r = (std::hypot(static_cast<double>(e.x1), e.y1) + std::hypot(static_cast<double>(e.x2), e.y2)) / 2;
  return std::fabs(std::hypot(rx, ry) - r);
}

// A polygon lying all along the operand's boundary: whether the operand's boundary runs the same
// way there (regions on the same side), read at the middle of the polygon's first edge of length.
bool runs_same_way(const lPOLY& p, pkPOLY& operand) {
  int32_t i = 0;
  for (int k = 0; k < p.count && is_empty_edge(p, i); ++k) i = p.next_index(i);
  lSEG e;
  p.get_segment(e, i);
  dPOINT m;
  e.midpoint_d(m);
  const dPOINT d = travel_direction(e, m);
  double best = INFINITY;
  double dot = 0;
  for (const lPOLY* q = operand.group ? operand.group->polygons : nullptr; q; q = q->next) {
    if (m.x < q->box.xmin - 2 || m.x > q->box.xmax + 2 || m.y < q->box.ymin - 2 || m.y > q->box.ymax + 2) continue;
    int32_t j = 0;
    for (int k = 0; k < q->count; ++k, j = q->next_index(j)) {
      if (is_empty_edge(*q, j)) continue;
      lSEG f;
      q->get_segment(f, j);
      const double dist = distance_to_edge(f, m);
      if (dist >= best) continue;
      best = dist;
      const dPOINT g = travel_direction(f, m);
      dot = d.x * g.x + d.y * g.y;
    }
  }
  return dot > 0;
}
}  // namespace

int ring_side(const lPOLY& p, pkPOLY& operand) {
  const int side = clear_side(p, operand);
  if (side != 2) return side;
  return runs_same_way(p, operand) ? RING_ON_SAME : RING_ON_OPPOSITE;
}

int classify_uncrossed_hole(const lPOLY& hole, pkPOLY& operand) {
  const int side = clear_side(hole, operand);
  return side == 0 ? 2 : side == 1 ? 0 : 4;
}

void take_uncrossed_polygons(uint32_t move_flag, pkPOLY& other, pkPOLY& own, bool first) {
  lPOLY* outline = own.group ? own.group->polygons : nullptr;
  if (!outline) return;
  const bool is_union = boolean_operation == BOOL_UNION;
  if (!(outline->flags & POLY_CROSSED)) {
    bool taken;
    if (outline->flags & POLY_TAKEN_WHOLE) {
      outline->flags &= ~POLY_TAKEN_WHOLE;
      taken = true;
    } else {
      bool all_on = false;
      taken = is_union ? !samples_inside(2, *outline, other, 1, &all_on) : !outline_mostly_inside(*outline, other);
      // An outline along the other's boundary (the same outline, or one fitted into a hole): the
      // two regions on one side take it once, on opposite sides not at all.
      if (all_on) {
        const int side = ring_side(*outline, other);
        taken = side == RING_OUTSIDE || (side == RING_ON_SAME && first);
      }
    }
    if (taken) {
      if (is_union) {
        current_run->flags |= move_flag;
      } else {
        lPOLY* copy = new lPOLY(*outline);
        copy->next = current_run->result->polygons;
        current_run->result->polygons = copy;
      }
    }
  }
  for (lPOLY* h = outline->next; h; h = h->next) {
    if (h->flags & POLY_CROSSED) continue;
    bool taken;
    if (h->flags & POLY_TAKEN_WHOLE) {
      h->flags &= ~POLY_TAKEN_WHOLE;
      taken = true;
    } else if (other.outer_box() && h->box.is_inside(*other.outer_box())) {
      const int side = ring_side(*h, other);
      taken = side == RING_OUTSIDE || (side == RING_ON_SAME && first);
    } else {
      taken = true;
    }
    if (!taken) continue;
    if (is_union) {
      current_run->flags |= 2 * move_flag;
      h->flags |= POLY_MOVED;
      ++moved_hole_count;
    } else {
      copy_into_result(*h);
    }
  }
}

void take_cutter_polygons(pkPOLY& cutter, pkPOLY& entry) {
  const lRECT* box = entry.outer_box();
  if (!cutter.group || !box) return;
  for (lPOLY* p = cutter.group->polygons; p; p = p->next) {
    if ((p->flags & POLY_CROSSED) || p->box.disjoint(*box)) continue;
    // Along the entry's boundary the entry's own polygon stands for both.
    if (p->box.is_inside(*box) && ring_side(*p, entry) == RING_INSIDE) copy_into_result(*p);
  }
}

void take_uncrossed_inside(pkPOLY& own, pkPOLY& other, bool first) {
  lPOLY* outline = own.group ? own.group->polygons : nullptr;
  if (!outline) return;
  bool all_on = false;
  if (!(outline->flags & POLY_CROSSED) && samples_inside(2, *outline, other, 1, &all_on)) {
    // Along the other's boundary: the regions on one side keep it once (the first operand's
    // copy stands for both), on opposite sides not at all.
    const int side = all_on ? ring_side(*outline, other) : RING_INSIDE;
    if (side == RING_INSIDE || (side == RING_ON_SAME && first)) copy_into_result(*outline);
  }
  for (lPOLY* h = outline->next; h; h = h->next) {
    if ((h->flags & POLY_CROSSED) || !other.outer_box() || !h->box.is_inside(*other.outer_box())) continue;
    const int side = ring_side(*h, other);
    if (side == RING_INSIDE || (side == RING_ON_SAME && first)) copy_into_result(*h);
  }
}

namespace {
bool crossing_result = false;
// Touches away from a vertex of both count as well as crossings (off inside a repair).
bool check_touches = true;

bool trees_meet(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b) {
  if (a == b) return check_touches ? edge_tree_breaks_relaxed(a) : edge_trees_cross(a, a);
  return check_touches ? edge_trees_break_relaxed(a, b) : outlines_cross(a, b);
}

// A ring meets itself or another ring of the group where the relaxed rule does not allow it (a
// crossing, or a vertex on another edge away from its vertices): one walk of a tree over all the
// group's edges.
bool rings_cross(lPOLYGROUP& g) {
  if (!g.polygons) return false;
  const EDGE_BOX_TREE tree(&g);
  return tree.root && trees_meet(tree.root, tree.root);
}

void note_if_crossing(lPOLYGROUP& g) {
  if (!crossing_result && rings_cross(g)) crossing_result = true;
}

// The edge trees the check built over traced rings, each with the vertex words it was built over:
// the result's cache takes a tree only while its ring is word for word what the tree was built on.
class CHECKED_TREES : public EDGE_TREE_SOURCE {
 public:
  // Owns the tree from the call on.
  const EDGE_BOX_NODE* add(lPOLY* p, EDGE_BOX_NODE* tree) {
    entries.push_back({p, {}, 0, std::unique_ptr<EDGE_BOX_NODE>(tree)});
    ENTRY& e = entries.back();
    at.emplace(p, entries.size() - 1);
    if (tree) {
      e.words.assign(p->points, p->points + p->used);
      e.open = p->flags & POLY_OPEN;
    }
    return tree;
  }
  const EDGE_BOX_NODE* find(const lPOLY* p) {
    const ENTRY* e = entry(p);
    return e ? e->tree.get() : nullptr;
  }
  EDGE_BOX_NODE* take(lPOLY* p) override {
    ENTRY* e = entry(p);
    return e ? e->tree.release() : nullptr;
  }

 private:
  struct ENTRY {
    lPOLY* poly;
    std::vector<int32_t> words;
    uint32_t open;
    std::unique_ptr<EDGE_BOX_NODE> tree;
  };
  // A hole index asks for every hole of the result: the entries are found by their ring.
  ENTRY* entry(const lPOLY* p) {
    const auto found = at.find(p);
    if (found == at.end()) return nullptr;
    ENTRY& e = entries[found->second];
    return e.tree && unchanged(e) ? &e : nullptr;
  }
  static bool unchanged(const ENTRY& e) {
    const lPOLY& p = *e.poly;
    return p.used > 0 && static_cast<size_t>(p.used) == e.words.size() && (p.flags & POLY_OPEN) == e.open &&
           std::equal(e.words.begin(), e.words.end(), p.points);
  }
  std::vector<ENTRY> entries;
  std::unordered_map<const lPOLY*, size_t> at;
};

// The union's check: its traced rings against themselves and each other only, since the holes it
// moved over from the operands can be thousands that a sweep would test again at every merge. The
// trees it builds are kept for the result's cache.
void note_if_traced_cross(const std::vector<lPOLY*>& traced, CHECKED_TREES& checked) {
  if (crossing_result) return;
  // Room first: a tree built is owned before anything else can fail.
  std::vector<const EDGE_BOX_NODE*> trees(traced.size());
  for (size_t i = 0; i < traced.size(); ++i)
    if (traced[i]->used > 0 && !traced[i]->is_degenerate())
      trees[i] = checked.add(traced[i], build_edge_box_tree(traced[i]));
  for (size_t i = 0; i < trees.size() && !crossing_result; ++i) {
    if (!trees[i]) continue;
    crossing_result = trees_meet(trees[i], trees[i]);
    for (size_t j = i + 1; j < trees.size() && !crossing_result; ++j)
      crossing_result = trees[j] && !traced[i]->box.disjoint(traced[j]->box) && trees_meet(trees[i], trees[j]);
  }
}

// The holes a union moves over from its operands are not traced again, but an outline traced past
// one can come within the meeting distance of it where the operand's outline kept a vertex of both
// (the clean-up of the traced outline drops a vertex within a unit of its neighbours' chord): each
// moved hole near an edge of the traced outline is tested against it, with the trees the result's
// caches hold.
void note_if_moved_hole_meets(pkPOLY& result) {
  lPOLYGROUP& g = *result.group;
  if (crossing_result || !check_touches || !g.polygons || !g.polygons->next || g.polygons->is_degenerate()) return;
  std::unique_ptr<EDGE_BOX_NODE> built;
  const EDGE_BOX_NODE* outline = result.outer && result.outer->polygon == g.polygons ? result.outer->tree : nullptr;
  if (!outline) {
    built.reset(build_edge_box_tree(g.polygons));
    outline = built.get();
  }
  for (lPOLY* h = g.polygons->next; h && !crossing_result; h = h->next) {
    if (!(h->flags & POLY_MOVED) || h->is_degenerate()) continue;
    if (!edge_tree_walk_box(h->box, outline, [](lPOLY*, int32_t) { return true; })) continue;
    const EDGE_BOX_NODE* tree = nullptr;
    if (result.holes)
      result.holes->query(
          result.holes->root,
          [&](HOLE_INDEX& index) {
            const pkPOLY_PG& item = index.current->item.item;
            if (item.polygon != h) return false;
            tree = item.tree;
            return true;
          },
          h->box);
    std::unique_ptr<EDGE_BOX_NODE> own;
    if (!tree) {
      own.reset(build_edge_box_tree(h));
      tree = own.get();
    }
    crossing_result = edge_trees_break_relaxed(outline, tree);
  }
}
}  // namespace

CROSSINGS_ONLY_SCOPE::CROSSINGS_ONLY_SCOPE() : saved(std::exchange(check_touches, false)) {}
CROSSINGS_ONLY_SCOPE::~CROSSINGS_ONLY_SCOPE() { check_touches = saved; }

bool take_crossing_result() { return std::exchange(crossing_result, false); }

bool group_rings_cross(lPOLYGROUP& g) { return rings_cross(g); }

double rounding_reach(const lPOLYGROUP& g) {
  double perimeter = 0;
  for (const lPOLY* p = g.polygons; p; p = p->next) perimeter += p->perimeter();
  return 0.5 * perimeter + 100;
}

bool holds_no_area(const lPOLYGROUP& g) { return g.polygons && std::fabs(g.area()) <= rounding_reach(g); }

bool clean_result_holes(lPOLYGROUP& g, std::vector<lPOLY*>* traced_holes) {
  if (!g.polygons) return false;
  bool traced = false;
  const uint32_t limit = std::max<uint32_t>(10, tiny_polygon_threshold);
  lPOLY* prev = g.polygons;
  for (lPOLY* h = prev->next; h;) {
    lPOLY* next = h->next;
    if (h->flags & POLY_TRACED) {
      h->flags &= ~POLY_TRACED;
      h->set_orientation_cache(true);
      clean_traced(*h, 0);
      straighten_flat_arcs(*h);
      if (h->is_degenerate() || is_negligible(*h, limit, 8) || turned_sliver(*h, -1)) {
        prev->next = next;
        delete h;
        h = next;
        continue;
      }
      traced = true;
      if (traced_holes) traced_holes->push_back(h);
    }
    prev = h;
    h = next;
  }
  return traced;
}

void clean_result_outline(lPOLYGROUP& g, uint32_t bits, bool for_union) {
  lPOLY* o = g.polygons;
  if (!o) return;
  const bool traced = o->flags & POLY_TRACED;
  if (traced) {
    o->flags &= ~POLY_TRACED;
    if (for_union) {
      clean_traced(*o, 1);
      if (o->used > 0) o->fix_arc_centres();
    } else {
      clean_traced(*o, 0);
      if (o->used > 0 && is_negligible(*o, tiny_polygon_threshold, 8)) o->used = o->count = 0;
      else if (o->used > 0) o->fix_arc_centres();
      if (turned_sliver(*o, 1)) o->used = o->count = 0;
    }
    straighten_flat_arcs(*o);
  }
  if (o->is_degenerate()) {
    free_lpoly_chain(g.polygons);
    g.polygons = nullptr;
    return;
  }
  o->flags |= bits;
  const bool traced_holes = clean_result_holes(g);
  if (for_union) return;
  // A piece no wider than the half unit along its boundary that rounding its meetings moves (a
  // strip a unit wide between an outline and its copy moved by a unit, its sides a fraction of a
  // unit apart where they run slanted): it holds nothing of the answer, and as an operand of the
  // next run its rounded meetings cross its other side.
  if (traced && holds_no_area(g)) {
    free_lpoly_chain(g.polygons);
    g.polygons = nullptr;
    return;
  }
  if (traced_holes || traced) note_if_crossing(g);
}

int assemble_result(lPOLYGROUP** out, uint32_t bits, int* contours) {
  std::vector<OWNED_GROUP> groups;
  OWNED_POLYS holes;
  while (OWNED_POLY p = take_result_contour()) {
    if (contours) ++*contours;
    int o;
    if (p->flags & POLY_ORIENT_KNOWN) {
      o = (p->flags & POLY_CLOCKWISE) ? 1 : 0;
    } else if (p->flags & POLY_TRACED) {
      o = orientation_of_traced(*p);
      if (o == -2) continue;
    } else {
      o = p->get_orientation();
    }
    p->set_orientation_cache(o == 1);
    if (o == 1) {
      holes.push_back(std::move(p));
    } else {
      groups.push_back(std::make_unique<lPOLYGROUP>());
      groups.back()->polygons = p.release();
    }
  }
  // Holes with no outline at all: only one read so by a hair arc may hold anything.
  if (groups.empty())
    for (OWNED_POLY& h : holes)
      if (straighten_hair_arcs(*h) && !h->is_degenerate() && h->get_orientation() == 0) {
        groups.push_back(std::make_unique<lPOLYGROUP>());
        groups.back()->polygons = h.release();
      }
  std::erase_if(holes, [](const OWNED_POLY& h) { return !h; });
  if (groups.empty()) return 0;
  // The groups in the order of the result's chain reversed, as they are handed out.
  std::reverse(groups.begin(), groups.end());
  // A hole outside the outline's box, or one with a hair arc, is placed by where it lies.
  if (groups.size() == 1 && std::all_of(holes.begin(), holes.end(), [&](const OWNED_POLY& h) {
        return h->box.is_inside(groups[0]->polygons->box) && !has_hair_arc(*h);
      }))
    link_behind(groups[0]->polygons, holes);
  else distribute_holes(groups, holes);
  const int counted = static_cast<int>(groups.size());
  lPOLYGROUP** tail = out;
  while (*tail) tail = &(*tail)->next;
  for (OWNED_GROUP& g : groups) clean_result_outline(*g, bits, false);
  for (OWNED_GROUP& g : groups) {
    if (g->is_degenerate()) continue;
    g->next = nullptr;
    *tail = g.release();
    tail = &(*tail)->next;
  }
  return counted;
}

namespace {
double ring_area(const lPOLY& p) { return std::fabs(p.signed_area()); }

// Outlines of a union that stay apart are regions apart: the operands met only where neither
// encloses area (a spike of no width that pokes across the other's edge and cleans away). Then the
// parts, less the holes, hold what the two operands hold, to within half a unit along their
// boundaries; anything else is a run that lost its way.
bool union_parts_apart(pkPOLY& a, pkPOLY& b, const OWNED_POLYS& parts, const OWNED_POLYS& holes) {
  double united = 0, perimeter = 0;
  for (const OWNED_POLY& p : parts) united += ring_area(*p), perimeter += p->perimeter();
  for (const OWNED_POLY& h : holes) united -= ring_area(*h);
  for (pkPOLY* op : {&a, &b})
    for (const lPOLY* h = holes_of(*op); h; h = h->next)
      if (h->flags & POLY_MOVED) united -= ring_area(*h);
  return std::fabs(united - a.group->area() - b.group->area()) <= 0.5 * perimeter + 100;
}

// Picks the one outline of a union among the traced contours; the others are holes. Sets apart
// instead when the outlines left are regions apart (the union is then the two operands as they are).
bool choose_union_outline(pkPOLY& a, pkPOLY& b, OWNED_POLY& outline, OWNED_POLYS& holes, bool& apart) {
  OWNED_POLYS candidates;
  while (OWNED_POLY p = take_result_contour()) {
    int o;
    if (p->flags & POLY_ORIENT_KNOWN) {
      o = (p->flags & POLY_CLOCKWISE) ? 1 : 0;
    } else {
      o = p->compute_orientation();
      if (o < 0) {
        o = orientation_of_traced(*p);
        if (o == -2) continue;
      }
    }
    p->set_orientation_cache(o == 1);
    if (o == 1) {
      holes.push_back(std::move(p));
      continue;
    }
    if (candidates.empty()) {
      candidates.push_back(std::move(p));
      continue;
    }
    const int again = orientation_of_traced(*p);
    if (again == -2) continue;
    if (again == 1) {
      p->set_orientation_cache(true);
      holes.push_back(std::move(p));
      continue;
    }
    if (candidates.size() >= 2) {
      if (!is_sliver_outline(*p)) candidates.push_back(std::move(p));
      continue;
    }
    OWNED_POLY& c = candidates[0];
    const int oc = orientation_of_traced(*c);
    if (oc == -2) {
      c = std::move(p);
      continue;
    }
    if (oc == 1) {
      c->set_orientation_cache(true);
      holes.push_back(std::move(c));
      c = std::move(p);
      continue;
    }
    if (is_negligible(*p, tiny_polygon_threshold, 8)) continue;
    if (is_negligible(*c, tiny_polygon_threshold, 8) || is_sliver_outline(*c)) c = std::move(p);
    else candidates.push_back(std::move(p));
  }
  // A traced contour read as a hole by a hair arc (a whole turn) reaching out of every outline's
  // box is an outline: its hair arcs made straight, it takes the place of a negligible candidate.
  lRECT outlines_box = lRECT::empty();
  for (const OWNED_POLY& c : candidates) outlines_box.add(c->box);
  for (OWNED_POLY& h : holes) {
    if (!has_hair_arc(*h) || (!candidates.empty() && h->box.is_inside(outlines_box))) continue;
    if (!straighten_hair_arcs(*h) || h->is_degenerate() || h->get_orientation() != 0) continue;
    if (candidates.size() == 1 &&
        (is_negligible(*candidates[0], tiny_polygon_threshold, 8) || is_sliver_outline(*candidates[0])))
      candidates[0] = std::move(h);
    else candidates.push_back(std::move(h));
  }
  std::erase_if(holes, [](const OWNED_POLY& h) { return !h; });
  if (candidates.empty()) {
    if (holes.size() == 1) {
      OWNED_POLY& h = holes[0];
      for (pkPOLY* op : {&a, &b}) {
        const lRECT* box = op->outer_box();
        if (box && box->is_inside(h->box) && !h->box.is_inside(*box)) {
          h->flags &= ~(POLY_ORIENT_KNOWN | POLY_CLOCKWISE);
          h->set_orientation(false);
          outline = std::move(h);
          holes.clear();
          return true;
        }
      }
    }
    // No outline at all: the union cannot be trusted (taking one operand's outline would drop the
    // other's area).
    holes.clear();
    return false;
  }
  for (size_t i = 0; i < candidates.size() && candidates.size() > 1; ++i) {
    for (bool joined = true; joined && candidates.size() > 1;) {
      joined = false;
      for (size_t j = i + 1; j < candidates.size(); ++j) {
        if (!join_at_shared_vertex(*candidates[i], *candidates[j])) continue;
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(j));
        joined = true;
        break;
      }
    }
  }
  if (candidates.size() > 1) {
    apart = union_parts_apart(a, b, candidates, holes);
    holes.clear();
    if (apart) return false;
    throw_system_error("%s", "");
  }
  outline = std::move(candidates[0]);
  return true;
}

// Moves the operand's holes marked for the union behind tail, a run of them at a time, counts
// them and collects the holes left; returns the new tail.
lPOLY* take_moved_holes(pkPOLY& op, lPOLY* tail, int32_t& moved, std::vector<lPOLY*>& left) {
  if (!op.group || !op.group->polygons) return tail;
  lPOLY* prev = op.group->polygons;
  for (lPOLY* h = prev->next; h;) {
    if (!(h->flags & POLY_MOVED)) {
      left.push_back(h);
      prev = h;
      h = h->next;
      continue;
    }
    lPOLY* last = h;
    for (++moved; last->next && (last->next->flags & POLY_MOVED); ++moved) last = last->next;
    lPOLY* after = last->next;
    prev->next = after;
    tail->next = h;
    last->next = nullptr;
    tail = last;
    h = after;
  }
  return tail;
}

void clear_run_flags(lPOLY* chain) {
  for (; chain; chain = chain->next) chain->flags &= ~RUN_FLAGS;
}

// Takes the entries of holes marked for removal out of a hole index.
class REMOVED_HOLES : public ELEMENT_PICKER<pkPOLY_PG> {
 public:
  bool pick(pkPOLY_PG& item) override {
    if (!item.polygon || !(item.polygon->flags & POLY_REMOVE_HOLE)) return false;
    item.free_tree();
    return true;
  }
};

// Entries of an adopted index whose holes stay out of the result (crossed and traced anew, or
// dropped), looked for where each such hole lies.
class NOT_MOVED_IN_FRAME : public ELEMENT_PICKER_FRAME<pkPOLY_PG> {
 public:
  size_t picked = 0;
  bool pick(pkPOLY_PG& item) override {
    if (item.polygon && (item.polygon->flags & POLY_MOVED_TO_RESULT)) return false;
    item.free_tree();
    ++picked;
    return true;
  }
};

// The result's holes that no operand's index holds (traced ones) enter with the trees their check
// built, or new ones.
void enter_traced_holes(pkPOLY& result, CHECKED_TREES& checked) {
  for (lPOLY* h = result.group->polygons->next; h; h = h->next) {
    if (h->flags & POLY_MOVED_TO_RESULT) continue;
    std::unique_ptr<EDGE_BOX_NODE> tree(checked.take(h));
    if (!tree) tree.reset(build_edge_box_tree(h));
    if (!result.holes) result.create_hole_index(list_length(result.group->polygons->next));
    result.holes->insert_entry({{tree.get(), h}, h->box});
    tree.release();
    note_hole_entry_made();
  }
}

// The result takes over the index of the operand that brings most of its holes when that index's
// layout covers the result's outline: only the holes the union changed leave and enter it. A group
// of thousands of holes that a sweep grows by hundreds of unions otherwise had every hole entered
// into a new index at each of them. An index laid out for a quarter of the holes or fewer is too
// shallow and is laid out anew. left_out: the operand's holes that were not moved; held_all is
// cleared when the index did not hold them one for one.
bool adopt_hole_index(pkPOLY& result, pkPOLY& from, const std::vector<lPOLY*>& left_out, int32_t from_moved,
                      int32_t holes, CHECKED_TREES& checked, bool& held_all) {
  if (!from.holes || !from.holes->root || from_moved <= 0 || 3 * from_moved < 2 * holes ||
      !result.group->polygons->box.is_inside(from.holes->bounds) || from.holes->depth < size_level(holes))
    return false;
  result.holes = std::exchange(from.holes, nullptr);
  NOT_MOVED_IN_FRAME picker;
  for (lPOLY* h : left_out) {
    picker.frame = h->box;
    result.holes->remove_picked_in_frame(result.holes->root, picker);
  }
  enter_traced_holes(result, checked);
  held_all = picker.picked == left_out.size();
  return true;
}

// Builds the union result's caches. The edge trees of what moved over from the operands unchanged
// (an outline, holes) go with them; the traced rings take the trees their check built while they
// are unchanged; everything else gets new trees. The hole index is the bigger operand's when it
// can be adopted; otherwise it is laid out anew over the result's outline box, as building the
// cache would lay it out: an operand's index covers that operand's outline box only, and later
// insertions beyond it would be misfiled.
void transfer_union_holes(pkPOLY& result, pkPOLY& a, pkPOLY& b, pkPOLY_PG* kept_outer, CHECKED_TREES& checked,
                          const std::vector<lPOLY*> (&left_out)[2], const int32_t (&moved_from)[2]) {
  lPOLYGROUP* group = result.group;
  group->set_orientation(true);
  int32_t moved = 0, holes = 0;
  for (lPOLY* h = group->polygons->next; h; h = h->next, ++holes)
    if (h->flags & POLY_MOVED) ++moved;
  if ((!kept_outer && moved == 0) || lPOLY::is_degenerate(group->polygons)) {
    if (kept_outer) {
      kept_outer->free_tree();
      delete kept_outer;
    }
    result.prepare(true, &checked);
    return;
  }
  if (!kept_outer) {
    std::unique_ptr<EDGE_BOX_NODE> tree(checked.take(group->polygons));
    if (!tree) tree.reset(build_edge_box_tree(group->polygons));
    result.outer = new pkPOLY_PG(tree.get(), group->polygons);
    tree.release();
  } else {
    result.outer = kept_outer;
  }
  if (moved == 0) {
    result.build_hole_index(&checked);
    return;
  }
  pkPOLY* ops[2] = {&a, &b};
  const int big = moved_from[1] > moved_from[0] ? 1 : 0;
  pkPOLY* rest[2] = {&a, &b};
  int32_t to_place = moved;
  bool held_all = true;
  if (adopt_hole_index(result, *ops[big], left_out[big], moved_from[big], holes, checked, held_all)) {
    rest[big] = nullptr;
    to_place -= moved_from[big];
  } else {
    result.create_hole_index(holes);
    enter_traced_holes(result, checked);
  }
  MOVED_HOLES placing{&result, to_place};
  for (pkPOLY* op : rest) {
    if (!op || placing.remaining <= 0 || !op->holes) continue;
    op->holes->context = &placing;
    op->holes->find_first(op->holes->root, take_moved_hole_entry);
    op->holes->context = nullptr;
  }
  // A moved hole that no operand index held, or an adopted index that held other holes (none
  // should), and the index is built anew.
  if (placing.remaining > 0 || !held_all) result.build_hole_index();
}
}  // namespace

pkPOLY* assemble_union(pkPOLY* a, pkPOLY* b) {
  take_uncrossed_polygons(4, *b, *a, true);
  take_uncrossed_polygons(16, *a, *b, false);
  const uint32_t moved_outline = current_run->flags & (0x4 | 0x10);
  const uint32_t mark = (a->group->polygons->flags | b->group->polygons->flags) & POLY_MARK;
  OWNED_POLY outline;
  OWNED_POLYS holes;
  // Everything that can fail is decided before the operands are touched.
  if (moved_outline == (0x4 | 0x10)) throw_system_error("%s", "");
  if (moved_outline) {
    // An operand's untouched outline encloses everything: every traced contour must be a hole.
    bool island = false;
    while (OWNED_POLY p = take_result_contour()) {
      const int o = (p->flags & POLY_TRACED) ? orientation_of_traced(*p) : p->get_orientation();
      if (o == -2) continue;
      p->set_orientation_cache(o == 1);
      if (o != 1) island = true;
      holes.push_back(std::move(p));
    }
    if (island) throw_system_error("%s", "");
  } else if (bool apart = false; !choose_union_outline(*a, *b, outline, holes, apart)) {
    if (apart) return nullptr;
    throw_system_error("%s", "");
  }
  const bool outline_traced = outline && (outline->flags & POLY_TRACED);
  if (outline_traced) {
    lPOLYGROUP probe;
    probe.polygons = outline.release();
    clean_result_outline(probe, 0, true);
    outline.reset(probe.polygons);  // holes were not linked yet
    probe.polygons = nullptr;
    if (!outline) throw_system_error("%s", "");
  }
  // The operands keep their caches until the result has taken what it can use of them.
  pkPOLY_PG* kept_outer = nullptr;
  OWNED_POLYS dropped;
  if (moved_outline) {
    pkPOLY& owner = moved_outline == 0x4 ? *a : *b;
    lPOLY* owner_outline = owner.group->polygons;
    // The result takes over the outline object, and with it the edge tree built over it.
    if (owner.outer && owner.outer->polygon == owner_outline) {
      kept_outer = owner.outer;
      owner.outer = nullptr;
    }
    owner.group->polygons = nullptr;
    lPOLY* rest = owner_outline->next;
    owner_outline->next = nullptr;
    outline.reset(owner_outline);
    // The outline's own holes follow it.
    while (rest) {
      OWNED_POLY h(pop(rest));
      if (h->flags & POLY_MOVED) holes.push_back(std::move(h));
      else dropped.push_back(std::move(h));  // its operand's hole index still names it
    }
  }
  auto result = std::make_unique<pkPOLY>();
  result->group = new lPOLYGROUP();
  lPOLYGROUP* group = result->group;
  // From here the result's group owns every polygon it collects.
  group->polygons = outline.release();
  lPOLY* tail = group->polygons;
  while (tail->next) tail = tail->next;
  // Per operand: the holes moved, and those left out (an adopted index drops their entries). The
  // outline's owner has handed its holes over already.
  std::vector<lPOLY*> left_out[2];
  int32_t moved_from[2] = {0, 0};
  const int owner = moved_outline == 0x4 ? 0 : moved_outline == 0x10 ? 1 : -1;
  for (OWNED_POLY& h : holes) {
    if (owner >= 0 && (h->flags & POLY_MOVED)) ++moved_from[owner];
    tail->next = h.release();
    tail = tail->next;
  }
  holes.clear();
  if (owner >= 0)
    for (const OWNED_POLY& h : dropped) left_out[owner].push_back(h.get());
  tail = take_moved_holes(*a, tail, moved_from[0], left_out[0]);
  take_moved_holes(*b, tail, moved_from[1], left_out[1]);
  group->net = (a->group ? a->group->net : NO_NET) & ~63;
  std::vector<lPOLY*> traced;
  if (outline_traced) traced.push_back(group->polygons);
  clean_result_holes(*group, &traced);
  CHECKED_TREES checked;
  note_if_traced_cross(traced, checked);
  group->polygons->flags |= mark;
  // Moved polygons keep the orientation they had as prepared operands; the rest is judged anew.
  const lPOLY* result_outline = group->polygons;
  for (lPOLY* p = group->polygons; p; p = p->next)
    if (!(p->flags & POLY_MOVED) && !(p == result_outline && kept_outer))
      p->flags &= ~(POLY_ORIENT_KNOWN | POLY_CLOCKWISE);
  transfer_union_holes(*result, *a, *b, kept_outer, checked, left_out, moved_from);
  if (outline_traced) note_if_moved_hole_meets(*result);
  dropped.clear();
  clear_run_flags(group->polygons);
  a->free_group();
  b->free_group();
  return result.release();
}

namespace {
uint64_t holes_walked = 0;
}  // namespace

uint64_t contained_holes_walked() { return holes_walked; }

bool merge_contained_holes(pkPOLY& contained, pkPOLY& container) {
  lPOLY* k_outline = contained.group->polygons;
  // A group on the container's copper away from its holes changes nothing: the hole index says so
  // without a walk over every hole (a plane with pads on its copper walked them all for each pad).
  if (container.has_cache() && (container.holes || !holes_of(container))) {
    bool near_hole = false;
    if (container.holes)
      container.holes->query(
          container.holes->root,
          [&](HOLE_INDEX&) {
            near_hole = true;
            return true;
          },
          k_outline->box);
    if (!near_hole) {
      contained.free_group();
      return true;
    }
  }
  pkPOLY_PG k_item(build_edge_box_tree(k_outline), k_outline);
  bool carried = false;
  std::vector<lPOLY*> removed, added;
  lPOLY* prev = container.group->polygons;
  for (lPOLY* h = prev->next; h;) {
    ++holes_walked;
    lPOLY* next = h->next;
    const lPOINT v = h->vertex_point(0);
    bool remove = false;
    std::vector<lPOLY*> replacements;
    if (h->box.disjoint(k_outline->box)) {
      // Clear of the contained group: stays.
    } else if (!holes_of(contained)) {
      remove = h->box.is_inside(k_outline->box) && k_item.locate_point(v.x, v.y, 1) != 0;
    } else {
      const int w = where(contained, v);
      if (w == 1 || (w == 2 && h->box == k_outline->box)) {
        for (lPOLY* kh = holes_of(contained); kh; kh = kh->next) {
          if (!kh->box.is_inside(h->box)) continue;
          const lPOINT kv = kh->vertex_point(0);
          pkPOLY_PG h_item(build_edge_box_tree(h), h);
          const bool inside = h_item.locate_point(kv.x, kv.y, 1) != 0;
          h_item.free_tree();
          if (inside) replacements.push_back(new lPOLY(*kh));
        }
        remove = true;
      }
    }
    if (remove) {
      prev->next = next;
      if (!replacements.empty()) carried = true;
      for (lPOLY* r : replacements) {
        r->next = prev->next;
        prev->next = r;
        prev = r;
        added.push_back(r);
      }
      h->next = nullptr;
      removed.push_back(h);
    } else {
      prev = h;
    }
    h = next;
  }
  k_item.free_tree();
  contained.free_group();
  // The container keeps its caches: its outline is unchanged, and its hole index only loses the
  // removed holes and gains the carried ones.
  if (!container.has_cache()) {
    for (lPOLY* h : removed) delete h;
    container.prepare(true);
    return !carried;
  }
  if (container.holes && !removed.empty()) {
    for (lPOLY* h : removed) h->flags |= POLY_REMOVE_HOLE;
    REMOVED_HOLES picker;
    container.holes->remove_picked(container.holes->root, picker);
  }
  for (lPOLY* h : removed) delete h;
  if (!holes_of(container)) {
    if (container.holes) {
      hole_index::free_entry_trees(*container.holes);
      delete container.holes;
      container.holes = nullptr;
    }
  } else {
    for (lPOLY* r : added) {
      r->set_orientation(true);
      insert_hole_entry(container, r);
    }
  }
  return !carried;
}

void cut_without_crossing(CListE<pkPOLY>* pieces, pkPOLY& entry, pkPOLY& cutter, bool cutter_inside) {
  const uint32_t mark = (entry.group->polygons->flags | cutter.group->polygons->flags) & POLY_MARK;
  for (lPOLY* ch = holes_of(cutter); ch; ch = ch->next) {
    const lPOINT v = ch->vertex_point(0);
    if (entry.locate_point(v.x, v.y, 0) == 0) continue;
    lPOLYGROUP* g = piece_from_cutter_hole(*ch, entry);
    g->polygons->flags |= mark;
    pieces->AddTail(pkPOLY(g));
  }
  if (!cutter_inside) return;
  // Entry holes under the cutter's outline go (those inside cutter holes went with the pieces).
  lPOLY* c_outline = cutter.group->polygons;
  lPOLY* prev = entry.group->polygons;
  for (lPOLY* h = prev->next; h;) {
    ++holes_walked;
    lPOLY* next = h->next;
    const lPOINT v = h->vertex_point(0);
    if (h->box.is_inside(c_outline->box) && cutter.outer && cutter.outer->locate_point(v.x, v.y, 1) != 0) {
      prev->next = next;
      delete h;
    } else {
      prev = h;
    }
    h = next;
  }
  entry.release();
  lPOLY* hole = new lPOLY(*c_outline);
  hole->flags &= ~RUN_FLAGS;
  entry.group->add_hole(hole);
  entry.group->polygons->flags |= mark;
  entry.prepare(true);
}

namespace {
// A new group over the polygon, put in front of the list.
void push_group_of(POLYGROUP_LIST& list, OWNED_POLY polygon) {
  auto g = std::make_unique<lPOLYGROUP>();
  g->polygons = polygon.release();
  list.push_front(g.release());
}

lPOLYGROUP* release_list(POLYGROUP_LIST& list) {
  lPOLYGROUP* first = list.first;
  list.first = nullptr;
  return first;
}
}  // namespace

lPOLYGROUP* groups_from_result() {
  POLYGROUP_LIST groups;
  while (OWNED_POLY p = take_result_contour()) {
    p->flags &= ~POLY_TRACED;
    push_group_of(groups, std::move(p));
  }
  return release_list(groups);
}

lPOLYGROUP* split_untangled() {
  OWNED_POLYS unsplit;
  POLYGROUP_LIST result;
  lPOLYGROUP** tail = &result.first;
  bool any = false;
  while (OWNED_POLY p = take_result_contour()) {
    if (lPOLYGROUP* split = split_at_duplicate_points(*p)) {
      any = true;
      *tail = split;
      while (*tail) tail = &(*tail)->next;
    } else {
      unsplit.push_back(std::move(p));
    }
  }
  if (!any) {
    // Put the run's result back together as it was.
    lPOLY** link = &current_run->result->polygons;
    for (OWNED_POLY& p : unsplit) {
      *link = p.release();
      link = &(*link)->next;
    }
    return nullptr;
  }
  for (OWNED_POLY& p : unsplit) {
    p->flags &= ~(POLY_SIMPLIFIED | POLY_TRACED);
    push_group_of(result, std::move(p));
  }
  for (lPOLYGROUP* g = result.first; g; g = g->next) {
    lPOLY* p = g->polygons;
    if (!p) continue;
    bool drop = is_negligible(*p, 3, 4) || is_self_intersecting(*p, true);
    if (!drop) {
      p->set_orientation(false);
      p->clean(0);
      if (p->used > 0) p->fix_arc_centres();
      if (!p->is_degenerate() && (p->flags & POLY_ORIENT_KNOWN)) {
        const int o = p->compute_orientation();
        drop = o != ((p->flags & POLY_CLOCKWISE) ? 1 : 0);
      }
    }
    if (drop) p->used = p->count = 0;
  }
  result.remove_degenerate();
  return release_list(result);
}
