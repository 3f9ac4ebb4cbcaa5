#include "geometry/direct_offset.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <list>
#include <memory>
#include <vector>

#include "geometry/arc.h"
#include "geometry/distance.h"
#include "geometry/intersection_tests.h"
#include "geometry/offset.h"
#include "geometry/outline_distance.h"
#include "geometry/poly_builder.h"
#include "geometry/predicates.h"
#include "geometry/seg_intersect.h"

// Records here are kept in travel order (arcs not normalised): x1, y1 is where the edge starts.

namespace {

POINT_PAIR ends(const lSEG& s) {
  POINT_PAIR a;
  s.abs_ends(a);
  return a;
}
lPOINT start_of(const lSEG& s) { return ends(s).p1(); }
lPOINT end_of(const lSEG& s) { return ends(s).p2(); }

double chord(const lSEG& s) { return s.chord_length(); }
int32_t rounded_length(const lSEG& s) { return round_i32(s.length()); }

bool point_like(const lSEG& s) { return s.ends_equal() && (!s.is_arc() || (s.quadrants & 15) == 0); }

// A record whose offset shrank to a point meets another edge at that point when the other contains
// it, or equals it when both are points.
lPOINT point_edge_meet(const lSEG& a, const lSEG& b) {
  if (point_like(a) && point_like(b)) return start_of(a) == start_of(b) ? start_of(a) : lPOINT::none();
  const lSEG& p = point_like(a) ? a : b;
  const lSEG& o = point_like(a) ? b : a;
  const lPOINT q = start_of(p);
  return o.contains_point(q.x, q.y) ? q : lPOINT::none();
}

lPOINT nearer_to(const lPOINT& target, const lPOINT& p1, const lPOINT& p2) {
  if (p1.is_none()) return p2;
  if (p2.is_none()) return p1;
  return p2.distance_to(target.x, target.y) < p1.distance_to(target.x, target.y) ? p2 : p1;
}

// The bounded intersection of two offset records nearer to a's end.
lPOINT intersect_offset_edges(const lSEG& a, const lSEG& b) {
  if (point_like(a) || point_like(b)) return point_edge_meet(a, b);
  POINT_PAIR out;
  intersect_segments(out, a, b);
  return nearer_to(end_of(a), out.p1(), out.p2());
}

void carrier_points(const lSEG& a, const lSEG& b, lPOINT& p1, lPOINT& p2) {
  SEG_CURVE ca, cb;
  ca.from_lSEG(a);
  cb.from_lSEG(b);
  POINT_PAIR out;
  curve_intersection(ca, out, cb);
  p1 = out.p1();
  p2 = out.p2();
}

// The carriers' meeting nearer to a's end, accepted when it lies on a, or else when b contains the
// other candidate.
lPOINT intersect_carriers(const lSEG& a, const lSEG& b) {
  if (point_like(a) || point_like(b)) return point_edge_meet(a, b);
  lPOINT p1, p2;
  carrier_points(a, b, p1, p2);
  const lPOINT chosen = nearer_to(end_of(a), p1, p2);
  if (chosen.is_none()) return chosen;
  if (a.contains_point(chosen.x, chosen.y)) return chosen;
  const lPOINT other = chosen == p1 ? p2 : p1;
  if (!other.is_none() && b.contains_point(other.x, other.y)) return chosen;
  return lPOINT::none();
}

// The travel angle from u to v about the arc's centre, in [0, 2 pi).
double travel_angle(const lSEG& arc, const lPOINT& u, const lPOINT& v) {
  const double a = std::atan2(double(u.y) - arc.cy, double(u.x) - arc.cx);
  const double b = std::atan2(double(v.y) - arc.cy, double(v.x) - arc.cx);
  double t = arc.is_ccw() ? b - a : a - b;
  while (t < 0) t += 2 * M_PI;
  while (t >= 2 * M_PI) t -= 2 * M_PI;
  return t;
}

// The mitre point of a corner: of the carriers' two meetings, the one nearer to the gap's middle;
// an arc takes it only on its circle at or beyond the joining end, within half a turn.
lPOINT choose_carrier_point(const lSEG& cur, const lSEG& next, const lPOINT& gap_a, const lPOINT& gap_b) {
  lPOINT p1, p2;
  carrier_points(cur, next, p1, p2);
  const lPOINT mid = midpoint(gap_a, gap_b);
  auto fits = [&](const lPOINT& p) {
    if (p.is_none()) return false;
    if (cur.is_arc() && travel_angle(cur, start_of(cur), p) > M_PI) return false;
    if (next.is_arc() && travel_angle(next, p, end_of(next)) > M_PI) return false;
    return true;
  };
  const lPOINT first = nearer_to(mid, p1, p2);
  const lPOINT second = first == p1 ? p2 : p1;
  if (fits(first)) return first;
  if (fits(second)) return second;
  return lPOINT::none();
}

void set_start(lSEG& s, const lPOINT& p) { s.set_end(0, p.x, p.y); }
void set_end(lSEG& s, const lPOINT& p) { s.set_end(1, p.x, p.y); }

lSEG offset_copy(const lSEG& s, int32_t d) {
  lSEG o = s;
  offset(o, d);
  return o;
}

using LIST = std::list<lSEG>;
using IT = LIST::iterator;

// The walk that offsets the edges one by one and joins each corner.
struct EDGE_OFFSET_WALK {
  LIST& input;
  LIST output;
  bool open;
  int32_t d;
  bool right;
  bool round;
  int32_t tolerance;

  lSEG cur, cur_off, next, next_off;
  IT node;  // the input node of cur
  IT next_node;
  IT out_cur;  // cur_off's copy in the output
  bool wrapped = false;
  bool ended = false;
  // Corners closed by a mitre point or left with a straight gap: the area they add or take against
  // round corners, and the mitre points, which lie farther than d from the outline.
  double corner_area = 0;
  std::vector<lPOINT> mitres;
  bool trimmed = false;  // a corner where the offsets overlapped

  // A round corner at v from a to b replaced by the path a -> p -> b.
  void note_square_corner(const lPOINT& v, const lPOINT& a, const lPOINT& p, const lPOINT& b) {
    auto tri = [&](const lPOINT& u, const lPOINT& w) {
      return std::fabs((double(u.x) - v.x) * (double(w.y) - v.y) - (double(u.y) - v.y) * (double(w.x) - v.x)) / 2;
    };
    const double ax = double(a.x) - v.x, ay = double(a.y) - v.y, bx = double(b.x) - v.x, by = double(b.y) - v.y;
    const double turn = std::atan2(std::fabs(ax * by - ay * bx), ax * bx + ay * by);
    const double sector = double(d) * d * turn / 2;
    corner_area += std::fabs(tri(a, p) + tri(p, b) - sector);
  }

  void set_corner(const lPOINT& p) {
    set_end(cur_off, p);
    set_end(*out_cur, p);
    set_start(next_off, p);
  }

  // The edge after `it` (the first again after the last of a closed list).
  bool following(IT it, IT& out, bool& wraps) const {
    out = std::next(it);
    wraps = false;
    if (out != input.end()) return true;
    if (open || input.size() < 2) return false;
    out = input.begin();
    wraps = true;
    return true;
  }

  bool advance() {
    bool wraps;
    if (!following(node, next_node, wraps)) return false;
    next = *next_node;
    if (wraps) {
      next_off = output.front();
      wrapped = true;
    } else {
      next_off = offset_copy(next, d);
    }
    return true;
  }

  void round_join() {
    const lPOINT a = end_of(cur_off), b = start_of(next_off);
    if (round && !points_within(static_cast<uint32_t>(tolerance), a.x, a.y, b)) {
      const lPOINT v = start_of(next);
      lSEG arc;
      arc.flags = SEG_ARC | (d >= 0 ? SEG_CCW : 0);
      arc.cx = v.x;
      arc.cy = v.y;
      arc.set_pair({a.x, a.y, b.x, b.y});
      arc.to_relative();
      arc.complete_arc();
      arc.flags |= SEG_JOIN_ARC;
      output.push_back(arc);
      return;
    }
    const lPOINT p = choose_carrier_point(offset_copy(cur, d), offset_copy(next, d), a, b);
    const lPOINT v = start_of(next);
    if (p.is_none()) {
      note_square_corner(v, a, a, b);
      return;
    }
    note_square_corner(v, a, p, b);
    mitres.push_back(p);
    set_corner(p);
  }

  void drop_cur_output() {
    auto it = out_cur;
    const bool arc_before = it != output.begin() && (std::prev(it)->flags & SEG_JOIN_ARC);
    output.erase(it);
    if (arc_before) output.pop_back();
  }

  void trim_join() {
    trimmed = true;
    lPOINT p = intersect_offset_edges(cur_off, next_off);
    if (!p.is_none()) {
      set_corner(p);
      return;
    }
    p = intersect_carriers(cur_off, next_off);
    if (!p.is_none()) {
      set_corner(p);
      return;
    }
    IT t_node;
    bool wraps;
    if (wrapped || !following(next_node, t_node, wraps)) {
      ended = true;
      return;
    }
    const lSEG t = *t_node;
    const lSEG t_off = wraps ? output.front() : offset_copy(t, d);
    lPOINT r = intersect_offset_edges(cur_off, t_off);
    if (!r.is_none()) {
      next = t, next_off = t_off, next_node = t_node, wrapped = wraps;
      set_corner(r);
      return;
    }
    r = intersect_offset_edges(next_off, t_off);
    if (!r.is_none()) {
      drop_cur_output();
      cur = next, cur_off = next_off, node = next_node;
      next = t, next_off = t_off, next_node = t_node, wrapped = wraps;
      output.push_back(cur_off);
      out_cur = std::prev(output.end());
      set_corner(r);
      return;
    }
    if (rounded_length(cur_off) > rounded_length(next_off)) {
      next = t, next_off = t_off, next_node = t_node, wrapped = wraps;
    } else {
      drop_cur_output();
      cur = next, cur_off = next_off, node = next_node;
      output.push_back(cur_off);
      out_cur = std::prev(output.end());
      skip_join = true;
    }
  }
  bool skip_join = false;

  void run() {
    if (input.empty()) return;
    node = input.begin();
    cur = *node;
    cur_off = offset_copy(cur, d);
    output.push_back(cur_off);
    out_cur = std::prev(output.end());
    for (size_t guard = 0; guard < 4 * input.size() + 8; ++guard) {
      if (!advance()) return;
      skip_join = false;
      double degrees;
      const int turn = corner_turn(cur, degrees, next);
      if (degrees > 1.0) {
        if ((turn < 0) != right) round_join();
        else trim_join();
      }
      if (ended) return;
      if (skip_join) continue;
      if (wrapped) {
        output.front() = next_off;
        return;
      }
      cur = next, cur_off = next_off, node = next_node;
      output.push_back(cur_off);
      out_cur = std::prev(output.end());
    }
  }
};

// Removes M (between X and Y) by moving X's end and Y's start to their carriers' meeting.
bool join_across(LIST& list, IT x, IT m, IT y) {
  if (!(x->length() + y->length() > m->length())) return false;
  lPOINT p1, p2;
  carrier_points(*x, *y, p1, p2);
  const lPOINT p = nearer_to(end_of(*x), p1, p2);
  if (p.is_none()) return false;
  // Carriers that run almost parallel meet far away (or beyond the coordinate range): the join
  // would be a spike out of the outline, not a corner.
  const double reach = x->length() + m->length() + y->length();
  if (p.distance_to_d(start_of(*m).x, start_of(*m).y) > reach || p.distance_to_d(end_of(*m).x, end_of(*m).y) > reach)
    return false;
  set_end(*x, p);
  set_start(*y, p);
  list.erase(m);
  return true;
}

bool same_record(const lSEG& a, const lSEG& b) {
  return a.flags == b.flags && a.pair() == b.pair() && (!a.is_arc() || (a.cx == b.cx && a.cy == b.cy));
}

// One pass over the concave corners: shortcuts into narrow notches, and edges whose offsets would
// overlap their neighbours away removed. True when any edge changed: the closing corner's shortcut
// rewrites the first edge after the first corner was judged, so the pass runs again.
bool collapse_offset_edges(LIST& list, bool open, int32_t d) {
  const size_t before = list.size();
  bool changed = false;
  if (list.size() < 2) return false;
  const int64_t ad = std::llabs(static_cast<int64_t>(d));
  auto succ = [&](IT it) {
    IT n = std::next(it);
    if (n == list.end()) n = open ? list.end() : list.begin();
    return n;
  };
  auto pred = [&](IT it) {
    if (it != list.begin()) return std::prev(it);
    return open ? list.end() : std::prev(list.end());
  };
  IT a = list.begin();
  for (size_t guard = 0; a != list.end() && guard < 4 * before + 8; ++guard) {
    IT b = succ(a);
    if (b == list.end() || b == a) break;
    double degrees;
    const int turn = corner_turn(*a, degrees, *b);
    bool advanced = false;
    if (turn != 0 && (turn < 0) == (d >= 0)) {
      // Shortcut into the corner.
      const lPOINT as = start_of(*a), be = end_of(*b);
      if (!a->is_arc() && b->foot_inside(as)) {
        lPOINT f;
        b->closest_point_any(f, as.x, as.y);
        if (f.distance_to(as.x, as.y) < 2 * ad) {
          const lSEG a0 = *a, b0 = *b;
          *a = lSEG::line(as.x, as.y, f.x, f.y);
          set_start(*b, f);
          changed = changed || !same_record(a0, *a) || !same_record(b0, *b);
        }
      } else if (!b->is_arc() && a->foot_inside(be)) {
        lPOINT f;
        a->closest_point_any(f, be.x, be.y);
        if (f.distance_to(be.x, be.y) < 2 * ad) {
          const lSEG a0 = *a, b0 = *b;
          set_end(*a, f);
          *b = lSEG::line(f.x, f.y, be.x, be.y);
          changed = changed || !same_record(a0, *a) || !same_record(b0, *b);
        }
      }
      corner_turn(*a, degrees, *b);
      if (degrees >= 4.0) {
        if (list.size() < 3) {
          if (open) {
            if (chord(*a) <= ad) list.erase(a);
            else if (chord(*b) <= ad) list.erase(b);
            break;
          }
        } else {
          lSEG a2 = *a, b2 = *b;
          const bool a_ok = offset(a2, d), b_ok = offset(b2, d);
          IT remove = list.end();
          if (!b_ok) remove = b;
          else if (!a_ok) remove = a;
          else if (std::min(chord(*a), chord(*b)) >= ad && !intersect_offset_edges(a2, b2).is_none())
            remove = list.end();
          else remove = rounded_length(b2) <= rounded_length(a2) ? b : a;
          if (remove != list.end()) {
            IT x = pred(remove), y = succ(remove);
            if (x != list.end() && y != list.end() && x != remove && y != remove && x != y &&
                join_across(list, x, remove, y)) {
              if (remove == a) a = x;
              advanced = true;  // go on from a (or its predecessor) with its new successor
            }
          }
        }
      }
    }
    if (advanced) continue;
    IT n = std::next(a);
    a = n;
  }
  list.remove_if([](const lSEG& s) { return s.is_degenerate(); });
  return changed || list.size() != before;
}

// The exact offset of a closed outline through the diagram, oriented like the input; null when
// nothing remains. Of parts that stay apart (a shrunk bow-tie's lobes) the largest outline.
lPOLY* exact_outline_offset(const lPOLY& poly, int32_t d, bool clockwise) {
  const bool grows = (d >= 0) != clockwise;
  const int64_t width = std::min<int64_t>(2 * std::llabs(static_cast<int64_t>(d)), INT32_MAX - 1);
  // A self-crossing outline (a bow-tie) is offset in its well-formed parts.
  POLYGROUP_LIST pieces;
  pieces.init_from_polygon(new lPOLY(poly));
  pieces.first->polygons->next = nullptr;
  if (is_self_intersecting(*pieces.first->polygons, false)) pieces.make_well_formed(true, false, false);
  POLYGROUP_LIST parts;
  for (lPOLYGROUP* g = pieces.first; g; g = g->next) {
    if (!g->polygons) continue;
    g->polygons->set_orientation(false);
    parts.prepend_chain(offset_outline(*g->polygons, static_cast<int32_t>(grows ? width : -width), false));
  }
  // Grown, the parts overlap where the outline crossed itself: united, the offset covers them all.
  if (parts.first && parts.first->next) parts.merge_in_session();
  const lPOLY* best = nullptr;
  double best_area = 0;
  for (const lPOLYGROUP* g = parts.first; g; g = g->next) {
    const lPOLY* outer = g->polygons;
    if (!outer || outer->is_degenerate()) continue;
    const double a = std::fabs(outer->signed_area());
    if (!best || a > best_area) best = outer, best_area = a;
  }
  if (!best) return nullptr;
  auto* out = new lPOLY(*best);
  out->next = nullptr;
  out->set_orientation(clockwise);
  return out;
}

// The input outline with its edge box tree, for the distance from a point to it.
struct PREPARED_INPUT {
  pkPOLY_PG item;
  explicit PREPARED_INPUT(const lPOLY& poly) : item(pkPOLY_PG::owning_copy(poly)) {}
  ~PREPARED_INPUT() { item.free_owned(); }
  PREPARED_INPUT(const PREPARED_INPUT&) = delete;
  PREPARED_INPUT& operator=(const PREPARED_INPUT&) = delete;
  int64_t distance(const lPOINT& p) const { return distance_to_point(item, p.x, p.y); }
};

// The walk joins corners one at a time and cannot see an offset edge that overlaps one far along
// the outline: its answer stands only when it is a simple outline of the input's orientation whose
// vertices and edge middles lie at the distance from the input (the mitre points farther), and
// whose area agrees with the exact offset's up to the rounding along its length and what the
// square corners add or take.
bool agrees_with_exact(const lPOLY& walked, const lPOLY& input, const lPOLY& exact, bool clockwise, int32_t d,
                       double corner_area, const std::vector<lPOINT>& mitres) {
  if (walked.used <= 0 || walked.is_degenerate()) return false;
  const double area = walked.signed_area();
  if ((area < 0) != clockwise) return false;
  const double slack = walked.perimeter() + exact.perimeter() + corner_area;
  if (std::fabs(std::fabs(area) - std::fabs(exact.signed_area())) > slack) return false;
  const int64_t t = std::llabs(static_cast<int64_t>(d));
  constexpr int64_t ROUNDING = 2;
  const PREPARED_INPUT from_input(input);
  // Looked up once per vertex: sorted, so an outline of many mitre corners stays N log N.
  const auto before = [](const lPOINT& a, const lPOINT& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; };
  std::vector<lPOINT> sorted_mitres(mitres);
  std::sort(sorted_mitres.begin(), sorted_mitres.end(), before);
  auto is_mitre = [&](const lPOINT& p) {
    return std::binary_search(sorted_mitres.begin(), sorted_mitres.end(), p, before);
  };
  int32_t i = 0;
  for (int32_t k = 0, n = walked.edge_count(); k < n; ++k) {
    lSEG s;
    const int32_t at = i;
    walked.next_segment(s, i);
    const lPOINT v = walked.vertex_point(at);
    const bool far = is_mitre(v);
    const int64_t dv = from_input.distance(v);
    if (dv < t - ROUNDING || (!far && dv > t + ROUNDING)) return false;
    if (s.is_arc()) continue;
    // A straight edge that leaves a mitre point may stay farther than d all along.
    const lPOINT m{static_cast<int32_t>((int64_t(s.x1) + s.x2) / 2), static_cast<int32_t>((int64_t(s.y1) + s.y2) / 2)};
    const int64_t dm = from_input.distance(m);
    if (dm < t - ROUNDING || (!far && !is_mitre(s.end()) && dm > t + ROUNDING)) return false;
  }
  return !is_self_intersecting(walked, false);
}
}  // namespace

bool offset(lSEG& s, int32_t d) {
  if (!s.is_arc()) {
    lPOINT v{s.y2 - s.y1, -(s.x2 - s.x1)};
    v.set_length_d(d);
    s.x1 += v.x, s.y1 += v.y, s.x2 += v.x, s.y2 += v.y;
    return true;
  }
  const int64_t r = static_cast<int64_t>(s.r) + (s.is_ccw() ? d : -static_cast<int64_t>(d));
  if (r < 0) return false;
  if (r == 0) {
    s.x1 = s.x2 = s.cx;
    s.y1 = s.y2 = s.cy;
    s.flags &= ~(SEG_ARC | SEG_NORMALIZED);
    return true;
  }
  lPOINT a = s.start(), b = s.end();
  a.set_length_d(static_cast<double>(r));
  b.set_length_d(static_cast<double>(r));
  s.set_pair({a.x, a.y, b.x, b.y});
  s.fit_radius();
  return true;
}

int corner_turn(const lSEG& first, double& degrees, const lSEG& second) {
  const lPOINT p = start_of(second);
  lPOINT u, v;
  first.direction_at(u, p.x, p.y);
  second.direction_at(v, p.x, p.y);
  lSEG dirs;
  dirs.set_pair({u.x, u.y, v.x, v.y});
  degrees = dirs.included_angle() / (M_PI / 180);
  return sign_of(cross(u, v));
}

void offset_by_edges(lPOLY& poly, int32_t d, bool round, int32_t tolerance) {
  if (poly.used <= 0) return;
  const bool open = poly.flags & POLY_OPEN;
  bool clockwise = false;
  std::unique_ptr<lPOLY> given;  // a closed outline as it came, for the check against the exact offset
  if (!open) {
    clockwise = poly.get_orientation() == 1;
    const uint64_t smaller = std::min<uint64_t>(uint64_t(int64_t(poly.box.xmax) - poly.box.xmin),
                                                uint64_t(int64_t(poly.box.ymax) - poly.box.ymin));
    if (clockwise == (d >= 0) && smaller < 2 * static_cast<uint64_t>(std::llabs(static_cast<int64_t>(d)))) {
      poly.clear();
      return;
    }
    if (d != 0) given = std::make_unique<lPOLY>(poly);
  }
  // Arc pieces stay apart: joined, the pieces of a whole circle would make one record whose ends
  // coincide, which the rebuild drops as degenerate.
  SEG_LIST segs(poly, false);
  LIST input;
  for (lSEG s : segs.segs) {
    s.denormalize();
    input.push_back(s);
  }
  bool collapsed = false;
  while (collapse_offset_edges(input, open, d)) collapsed = true;
  // Every arc bulges to the side the edges move to: no edge can shrink away.
  const bool arcs_outward = std::all_of(input.begin(), input.end(), [&](const lSEG& s) {
    return !s.is_arc() || (s.is_ccw() ? d : -static_cast<int64_t>(d)) >= 0;
  });
  EDGE_OFFSET_WALK walk{input, {}, open, d, d >= 0, round, tolerance};
  walk.run();
  SEG_LIST out;
  out.open = open;
  for (lSEG s : walk.output) {
    s.flags &= ~SEG_JOIN_ARC;
    out.add_tail(s);
  }
  poly.assign_segments(out);
  // Mitre corners have no exact counterpart to measure against.
  if (!given || !round) return;
  // A simple outline that turns only away from the side the edges move to (a convex one, grown) is
  // offset exactly by the walk: every corner gets its arc and nothing overlaps.
  if (!collapsed && !walk.trimmed && arcs_outward && !is_self_intersecting(*given, false)) return;
  const std::unique_ptr<lPOLY> exact(exact_outline_offset(*given, d, clockwise));
  if (exact && agrees_with_exact(poly, *given, *exact, clockwise, d, walk.corner_area, walk.mitres)) return;
  lPOLY* const link = poly.next;
  if (exact) poly = *exact;
  else poly.clear();
  poly.next = link;
}

void offset_vertex(const lPOLY& poly, lPOINT& out, int32_t vertex_index, int32_t d) {
  out = lPOINT::none();
  if (poly.used <= 0) return;
  const bool clockwise = (poly.flags & POLY_ORIENT_KNOWN) ? (poly.flags & POLY_CLOCKWISE) != 0 : poly.signed_area() < 0;
  if (clockwise) d = -d;
  lSEG leaving, arriving;
  poly.get_segment(leaving, vertex_index);
  poly.get_segment(arriving, poly.prev_index(vertex_index));
  if (!offset(leaving, d) || !offset(arriving, d)) return;
  out = intersect_offset_edges(arriving, leaving);
}
