#include "geometry/boolean_keep.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "geometry/meetings.h"
#include "geometry/point_location.h"
#include "geometry/predicates.h"

namespace {
constexpr double FIVE_DEGREES = 0.08726646259971647;

lPOINT edge_start(const POLY_EDGE_REF& e) { return e.polygon->vertex_point(e.index); }
lPOINT edge_end(const POLY_EDGE_REF& e) { return e.polygon->vertex_point(e.polygon->next_index(e.index)); }
dPOINT to_dpoint(const lPOINT& p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }

int32_t chebyshev(const lPOINT& p, const lPOINT& q) {
  const int64_t dx = std::llabs(static_cast<int64_t>(p.x) - q.x), dy = std::llabs(static_cast<int64_t>(p.y) - q.y);
  return static_cast<int32_t>(std::min<int64_t>(std::max(dx, dy), INT32_MAX));
}
lPOINT rounded(const dPOINT& p) {
  lPOINT q;
  p.to_lPOINT_or_none(q);
  return q;
}

void set_piece(OPERAND_WALKER& w, const POLY_EDGE_REF& e, const dPOINT& start, const dPOINT& end) {
  w.edge = e;
  w.piece_start = start;
  w.piece_end = end;
  w.piece_length = chebyshev(rounded(start), rounded(end));
}
void set_piece_end(OPERAND_WALKER& w, const dPOINT& end) { set_piece(w, w.edge, w.piece_start, end); }

bool lines(const POLY_EDGE_REF& e, const POLY_EDGE_REF& f) { return !edge_is_arc(e) && !edge_is_arc(f); }

INTERSECTION_RECORD* next_in_events(OPERAND_WALKER& w, const INTERSECTION_RECORD& r) {
  const int at = locate_record(w.events, r);
  return at < 0 ? nullptr : next_record_on_edge(w.events, &w.events[at]);
}

// The other boundary turns back along the piece when the next meeting is its own edge's start.
bool turns_back_at(OPERAND_WALKER& w, INTERSECTION_RECORD* R, const INTERSECTION_RECORD* N) {
  if (!lines(w.edge, R->b) || N->point() != edge_start(R->b)) return false;
  R->flags |= REC_TURN_BACK;
  if (w.other_walker->current) w.other_walker->current->flags |= REC_TURN_BACK;
  return true;
}

// A piece on the edge after E, tested without moving the walker.
bool sample_following_edge(OPERAND_WALKER& w, const INTERSECTION_RECORD* R, const POLY_EDGE_REF& E,
                           const INTERSECTION_RECORD* N2, bool fine) {
  const WALKER_POSITION saved(w);
  const POLY_EDGE_REF e2 = following_edge(E);
  set_piece(w, e2, to_dpoint(edge_end(E)), N2 ? dPOINT{N2->x, N2->y} : to_dpoint(edge_end(e2)));
  const double near_end = (R->flags & REC_UNEVEN_ARC) ? 0.99 : 0.9;
  // A meeting taken from a nearby end point can lie units away from where two boundaries crossing
  // at a shallow angle really cross: a test point next to it may lie beyond the true crossing, so
  // the piece is first tested near its other end.
  const bool kept = N2 && (N2->flags & REC_SNAPPED) && !(R->flags & REC_SNAPPED)
                        ? sample_piece(w, fine, {0.1, near_end})
                        : sample_piece(w, fine, {near_end, 0.1});
  saved.restore(w);
  return kept;
}

// The walker moves on to the piece from E's end to N2 on the following edge.
bool take_following_piece(OPERAND_WALKER& w, const POLY_EDGE_REF& E, const INTERSECTION_RECORD* N2) {
  set_piece(w, following_edge(E), to_dpoint(edge_end(E)), dPOINT{N2->x, N2->y});
  return sample_piece(w, true, {0.2});
}

double angular_distance(double a, double b) { return std::fabs(std::remainder(a - b, 2 * M_PI)); }
}  // namespace

namespace {
// The point at fraction t of the piece, placed on the current edge.
dPOINT piece_point(OPERAND_WALKER& w, double t) {
  const lSEG s = edge_segment(w.edge);
  double x, y;
  if (!s.is_arc()) {
    const double x1 = s.x1, y1 = s.y1, dx = static_cast<double>(s.x2) - s.x1, dy = static_cast<double>(s.y2) - s.y1;
    const double sx = w.piece_start.x, sy = w.piece_start.y, ex = w.piece_end.x, ey = w.piece_end.y;
    if (dx == 0) {
      x = x1;
      y = sy + (ey - sy) * t;
    } else if (dy == 0) {
      y = y1;
      x = sx + (ex - sx) * t;
    } else if (std::fabs(dx) < std::fabs(dy)) {
      y = sy + (ey - sy) * t;
      x = x1 + dx * (y - y1) / dy;
    } else {
      x = sx + (ex - sx) * t;
      y = y1 + dy * (x - x1) / dx;
    }
  } else {
    lPOINT ps = rounded(w.piece_start), pe = rounded(w.piece_end);
    if (s.is_ccw()) {
      std::swap(ps, pe);
      t = 1 - t;
    }
    const double cx = s.cx, cy = s.cy;
    const double a1 = std::atan2(ps.y - cy, ps.x - cx), a2 = std::atan2(pe.y - cy, pe.x - cx);
    double d = a2 - a1;
    if (d > 0) d -= 2 * M_PI;
    const double angle = a1 + d * t;
    const double r1 = std::hypot(static_cast<double>(s.x1), s.y1), r2 = std::hypot(static_cast<double>(s.x2), s.y2);
    double radius;
    if (round_i32(r1) == round_i32(r2)) radius = round_i32(r1);
    else if (angular_distance(angle, std::atan2(static_cast<double>(s.y2), s.x2)) <= FIVE_DEGREES) radius = r2;
    else if (angular_distance(angle, std::atan2(static_cast<double>(s.y1), s.x1)) <= FIVE_DEGREES) radius = r1;
    else radius = (r1 + r2) / 2;
    x = cx + radius * std::cos(angle);
    y = cy + radius * std::sin(angle);
  }
  return {x, y};
}

// What a point on the other boundary means to the walker's keep test.
bool on_boundary_kept(const OPERAND_WALKER& w) { return w.keep == keep_inside_other; }

bool two_operands() { return !self_mode(); }
}  // namespace

bool point_on_piece(OPERAND_WALKER& w, double t) {
  const dPOINT p = piece_point(w, t);
  return w.keep(w, p.x, p.y);
}

PROBE probe_point(OPERAND_WALKER& w, double x, double y) {
  const int r = w.other->locate_point(x, y, 2);
  if (r == 2) return PROBE_ON;
  const bool inside = r != 0;
  return (w.keep == keep_outside_other ? !inside : inside) ? PROBE_YES : PROBE_NO;
}

// A test point on the other boundary says nothing about the piece: the first point that is clearly
// in or out decides (a piece runs from one meeting to the next, so its points agree), and only when
// every point is on the boundary does the keep test's own rule for the boundary apply.
bool sample_piece(OPERAND_WALKER& w, bool fine, std::initializer_list<double> fractions) {
  row_start_vertex = w.edge.index;
  POINT_TOLERANCE_SCOPE scope(fine);
  if (w.piece_length < 3) {
    const double mx = (w.piece_start.x + w.piece_end.x) / 2, my = (w.piece_start.y + w.piece_end.y) / 2;
    if (!two_operands()) return w.keep(w, mx, my) || point_on_piece(w, 0.9);
    for (const dPOINT& p : {dPOINT{mx, my}, piece_point(w, 0.9)}) {
      const PROBE r = probe_point(w, p.x, p.y);
      if (r != PROBE_ON) return r == PROBE_YES;
    }
    w.piece_flags |= 8;
    return on_boundary_kept(w);
  }
  for (const double t : fractions) {
    if (t < 0) break;
    if (!two_operands()) {
      if (point_on_piece(w, t)) return true;
      continue;
    }
    const dPOINT p = piece_point(w, t);
    const PROBE r = probe_point(w, p.x, p.y);
    if (r != PROBE_ON) return r == PROBE_YES;
  }
  if (!two_operands()) return false;
  w.piece_flags |= 8;
  return on_boundary_kept(w);
}

namespace {
// What the other operand's boundary is at a point of a piece: an edge that the piece's own edge runs
// along (the same line, or the same circle), found by the edge's shape and not by a distance, and
// the way it runs there.
struct ALONG {
  lSEG own;
  dPOINT at;
  bool found = false;
  bool same_way = false;
};

bool edge_along(lPOLY* p, int32_t index, void* arg) {
  ALONG& a = *static_cast<ALONG*>(arg);
  if (is_empty_edge(*p, index)) return false;
  lSEG f;
  p->get_segment(f, index);
  const lSEG& e = a.own;
  if (e.is_arc() != f.is_arc()) return false;
  if (!e.is_arc()) {
    const lPOINT e1 = e.start(), e2 = e.end();
    if (orientation(f.start(), e1, e2) != 0 || orientation(f.end(), e1, e2) != 0) return false;
    const double dx = static_cast<double>(f.x2) - f.x1, dy = static_cast<double>(f.y2) - f.y1;
    const double len2 = dx * dx + dy * dy;
    const double t = ((a.at.x - f.x1) * dx + (a.at.y - f.y1) * dy) / len2;
    if (t <= 0 || t >= 1) return false;
    const double ex = static_cast<double>(e.x2) - e.x1, ey = static_cast<double>(e.y2) - e.y1;
    a.same_way = ex * dx + ey * dy > 0;
  } else {
    if (e.cx != f.cx || e.cy != f.cy || e.r != f.r) return false;
    lSEG n = f;
    n.normalize_direction();
    const lPOINT rel(a.at.x - f.cx, a.at.y - f.cy);
    if (!n.direction_in_sweep(rel.x, rel.y)) return false;
    a.same_way = e.is_ccw() == f.is_ccw();
  }
  a.found = true;
  return true;
}

// The decision at fraction t of the walker's current piece (one edge's stretch): 1 kept, 0 dropped, 2
// along the other boundary the same way, 3 along it the opposite way, -1 undecided (the test point
// lies on the other boundary, but not along an edge of it). `near` is set when the point lies within
// a unit of the other boundary.
int decision_at(OPERAND_WALKER& w, double t, bool& near) {
  const dPOINT p = piece_point(w, t);
  ALONG along;
  along.own = edge_segment(w.edge);
  along.at = p;
  auto runs_along = [&] {
    const lPOINT c(p.x, p.y);
    w.other->walk_edges_in_box(lRECT{c.x - 2, c.y - 2, c.x + 2, c.y + 2}, edge_along, &along);
    return along.found;
  };
  // An arc along an arc of the other boundary whose ends lie a little off its circle may test a
  // unit inside or outside it: arcs are asked first whether they run along an edge. A point of a
  // straight piece lies on the other boundary (to rounding) only where it runs along it.
  if (along.own.is_arc() && runs_along()) return along.same_way ? 2 : 3;
  // Clear of the other boundary by any distance at all: the point says which side the piece is on
  // (no meeting lies between its ends, so all of it is on that side). A point a unit or more away
  // says it at once; a nearer one is located again, exactly.
  row_start_vertex = w.edge.index;
  const double saved = point_tolerance;
  point_tolerance = 1.0;
  int r = w.other->locate_point(p.x, p.y, 2);
  near = r == 2;
  if (near) {
    point_tolerance = 1e-7;
    r = w.other->locate_point(p.x, p.y, 2);
  }
  point_tolerance = saved;
  if (r == 2) {
    if (!along.own.is_arc() && runs_along()) return along.same_way ? 2 : 3;
    return -1;
  }
  const bool inside = r != 0;
  return (w.keep == keep_outside_other ? !inside : inside) ? 1 : 0;
}

// One edge's part of a piece.
struct STRETCH {
  POLY_EDGE_REF edge;
  dPOINT start, end;
  double from = 0, length = 0;  // its place along the piece
};
}  // namespace

int decide_piece_exactly(OPERAND_WALKER& w, INTERSECTION_RECORD* from, const INTERSECTION_RECORD* to,
                         bool* near_other) {
  if (near_other) *near_other = false;
  // The piece's stretches, edge by edge, up to the next meeting.
  std::vector<STRETCH> stretches;
  double total = 0;
  POLY_EDGE_REF e = from->a;
  dPOINT start{from->x, from->y};
  INTERSECTION_RECORD* n = next_record_on_edge(w.events, from);
  const int32_t limit = 2 * (e.polygon->count + static_cast<int32_t>(w.events.size())) + 4;
  for (int32_t guard = 0; guard < limit; ++guard) {
    const bool at_stop = n && same_edge(n->a, to->a) && n->point() == to->point();
    const dPOINT end = n ? dPOINT{n->x, n->y} : to_dpoint(edge_end(e));
    const double length = std::hypot(end.x - start.x, end.y - start.y);
    if (length > 1e-9) {
      stretches.push_back({e, start, end, total, length});
      total += length;
    }
    if (at_stop) break;
    if (n) {
      start = end;
      n = next_record_on_edge(w.events, n);
      continue;
    }
    e = following_edge(e);
    start = to_dpoint(edge_start(e));
    n = first_record_on_edge(w.events, e);
  }
  if (stretches.empty()) return 0;
  // Meetings are rounded, or taken at a nearby end point, by up to a unit or so: the points tested
  // are those farthest along the piece from its ends, where such a shift cannot put them past the
  // true meeting.
  // Three points clear of the other boundary decide; when they disagree the piece crosses the other
  // boundary where no meeting was recorded (two boundaries that run within a unit of each other
  // are met where they come together, not where they cross), and it is left open for the balance
  // of kept pieces at the meetings to settle.
  const WALKER_POSITION saved(w);
  int relation = -1;  // 2 or 3 once a point along the other boundary was seen
  int answer = -1, clear = 0;
  // Straight pieces: the meetings of straight edges are all found, and one point clear of the other
  // boundary decides. A piece with an arc is asked at three, and so is one that comes within a unit of
  // the other boundary: two boundaries that run together are met where they come together, and a
  // piece between two such meetings may cross the other boundary on the way (ends a third of a unit
  // either side of it).
  int needed =
      std::any_of(stretches.begin(), stretches.end(), [](const STRETCH& st) { return edge_is_arc(st.edge); }) ? 3 : 1;
  for (const double f : {0.5, 0.25, 0.75, 0.375, 0.625, 0.125, 0.875}) {
    const double at = f * total;
    size_t k = 0;
    while (k + 1 < stretches.size() && stretches[k].from + stretches[k].length < at) ++k;
    const STRETCH& st = stretches[k];
    set_piece(w, st.edge, st.start, st.end);
    const double t = std::clamp((at - st.from) / st.length, 0.0, 1.0);
    bool near = false;
    const int d = decision_at(w, t, near);
    if (near) needed = 3;
    if (near && near_other) *near_other = true;
    if (d == 0 || d == 1) {
      if (answer >= 0 && answer != d) {
        answer = -2;
        break;
      }
      answer = d;
      if (++clear == needed) break;
      continue;
    }
    if (d >= 2 && relation < 0) relation = d;
  }
  saved.restore(w);
  if (answer == -2) return -1;
  if (answer >= 0) return answer;
  // Along the other boundary: the two regions on one side (the same way) make a boundary of every
  // operation that is kept once, by the first operand; on opposite sides none.
  if (relation == 2) return &w == &operand_walkers[0] ? 1 : 0;
  if (relation == 3) return 0;
  return -1;
}

namespace {
// A line piece between two meetings on one line of the other operand runs along that line and is
// dropped, the other side's piece deciding. Lines that meet at one end and part by a unit or so at
// the other (two traces on one axis, their sides rounded apart) also give two such meetings: there
// the piece's middle lies clear of the other boundary and says which side it is on.
bool piece_clear_of_other(OPERAND_WALKER& w) {
  row_start_vertex = w.edge.index;
  POINT_TOLERANCE_SCOPE scope(true);
  const dPOINT p = piece_point(w, 0.5);
  const PROBE r = probe_point(w, p.x, p.y);
  // On the line the decision is left open: where the lines part by less than the tolerance the
  // other side's piece may have been dropped too, and the balance at the meetings settles it.
  if (r == PROBE_ON) w.piece_flags |= 8;
  return r == PROBE_YES;
}
}  // namespace

bool piece_is_kept(OPERAND_WALKER& w) {
  INTERSECTION_RECORD* R = w.current;
  const POLY_EDGE_REF E = R->a;
  const bool fine = !(R->flags & REC_UNEVEN_ARC);
  w.piece_flags = 0;
  w.next = nullptr;
  set_piece(w, E, {R->x, R->y}, to_dpoint(edge_end(E)));
  if (w.piece_length != 0) {
    if (INTERSECTION_RECORD* N = next_in_events(w, *R)) {
      w.next = N;
      set_piece_end(w, {N->x, N->y});
      if (w.piece_length == 0) {
        w.piece_flags |= 4;
        return false;
      }
      if (turns_back_at(w, R, N) || mark_turn_back(w, R, false)) return false;
      return sample_piece(w, fine && !(N->flags & REC_UNEVEN_ARC), {0.8, 0.2});
    }
    if (mark_turn_back(w, R, true)) return false;
    const POLY_EDGE_REF E2 = following_edge(E);
    INTERSECTION_RECORD* N2 = first_record_on_edge(w.events, E2);
    if (!N2) return sample_following_edge(w, R, E, nullptr, fine);
    w.next = N2;
    const int32_t n = chebyshev(edge_end(E), N2->point());
    if (w.piece_length == 1) {
      if (n == 1) return sample_piece(w, true, {1.0});
      if (other_edge_continues(w, E2, 2)) return false;
      return sample_following_edge(w, R, E, N2, fine);
    }
    if (w.piece_length >= n || (w.piece_length > 3 && static_cast<double>(n) / w.piece_length < 15))
      return sample_piece(w, fine, {0.8, 0.5});
    return sample_following_edge(w, R, E, N2, fine);
  }
  // R lies at E's end: the piece starts on the following edge.
  const POLY_EDGE_REF F = following_edge(E);
  set_piece(w, F, to_dpoint(edge_start(F)), to_dpoint(edge_end(F)));
  if (INTERSECTION_RECORD* N = first_record_on_edge(w.events, F)) {
    w.next = N;
    set_piece_end(w, {N->x, N->y});
    if (w.piece_length == 0) {
      w.piece_flags |= 4;
      return false;
    }
    if (lines(F, R->b)) {
      if (same_edge(N->b, R->b) || R->point() == edge_start(N->b)) return piece_clear_of_other(w);
      if (mark_turn_back(w, R, true)) return false;
      return sample_piece(w, true, {0.3, 0.7});
    }
    if (mark_turn_back(w, R, true)) return false;
    return sample_piece(w, !(R->flags & REC_UNEVEN_ARC) && !(N->flags & REC_UNEVEN_ARC), {0.7, 0.4});
  }
  if (mark_turn_back(w, R, true)) return false;
  const POLY_EDGE_REF F2 = following_edge(F);
  if (INTERSECTION_RECORD* N2 = first_record_on_edge(w.events, F2)) {
    w.next = N2;
    if (lines(R->b, F) && (edge_is_arc(N2->a) || edge_is_arc(leaving_edge(*N2, 1))))
      return sample_piece(w, fine, {1.0, 0.4});
    const bool r8 = R->flags & REC_UNEVEN_ARC, n8 = N2->flags & REC_UNEVEN_ARC;
    if (r8 && !n8) return take_following_piece(w, F, N2);
    if (n8 && !r8) return sample_piece(w, fine, {1.0, 0.4});
    if (sample_piece(w, fine, {1.0, 0.4})) return true;
    if (chebyshev(edge_end(F), N2->point()) <= w.piece_length) return false;
    return take_following_piece(w, F, N2);
  }
  if (edge_is_arc(F2) && edge_segment(F2).end_radii_differ()) return sample_piece(w, fine, {1.0, 0.8});
  set_piece(w, F2, to_dpoint(edge_start(F2)), to_dpoint(edge_end(F2)));
  return sample_piece(w, true, {1.0, 0.0});
}

bool piece_is_kept_outline(OPERAND_WALKER& w) {
  INTERSECTION_RECORD* R = w.current;
  const POLY_EDGE_REF E = R->a;
  const bool fine = !(R->flags & REC_UNEVEN_ARC);
  w.piece_flags = 0;
  w.next = nullptr;
  set_piece(w, E, {R->x, R->y}, to_dpoint(edge_end(E)));
  if (w.piece_length != 0) {
    if (INTERSECTION_RECORD* N = next_in_events(w, *R)) {
      w.next = N;
      set_piece_end(w, {N->x, N->y});
      if (w.piece_length == 0) {
        w.piece_flags |= 4;
        return false;
      }
      if (turns_back_at(w, R, N) || mark_turn_back(w, R, false)) return false;
      return sample_piece(w, !(N->flags & REC_UNEVEN_ARC), {0.5});
    }
    if (mark_turn_back(w, R, true)) return false;
    if (w.piece_length == 1 && runs_together_backward(following_edge(E), R->b, false)) return false;
    return sample_piece(w, fine, {0.5});
  }
  const POLY_EDGE_REF F = following_edge(E);
  set_piece(w, F, to_dpoint(edge_start(F)), to_dpoint(edge_end(F)));
  if (INTERSECTION_RECORD* N = first_record_on_edge(w.events, F)) {
    w.next = N;
    set_piece_end(w, {N->x, N->y});
    if (w.piece_length == 0) {
      w.piece_flags |= 4;
      return false;
    }
    if ((w.piece_length == 1 || w.piece_length == 2) && runs_together_forward(F, leaving_edge(*N, 1))) return false;
    if (lines(F, R->b)) {
      if (same_edge(N->b, R->b) || R->point() == edge_start(N->b) || mark_turn_back(w, R, true)) return false;
      return sample_piece(w, true, {0.5});
    }
    if (mark_turn_back(w, R, true)) return false;
    return sample_piece(w, fine, {0.5});
  }
  if (mark_turn_back(w, R, true)) return false;
  return sample_piece(w, fine, {0.5});
}

void compute_walk_choice() {
  const bool outline = boolean_operation == BOOL_OUTLINE;
  const bool k0 = outline ? piece_is_kept_outline(operand_walkers[0]) : piece_is_kept(operand_walkers[0]);
  const bool k1 = outline ? piece_is_kept_outline(operand_walkers[1]) : piece_is_kept(operand_walkers[1]);
  walk_choice = (k0 ? 1 : 0) + (k1 ? 2 : 0);
}

bool keep_outside_other(OPERAND_WALKER& w, double x, double y) { return w.other->locate_point(x, y, -1) == 0; }
bool keep_strictly_inside(OPERAND_WALKER& w, double x, double y) { return w.other->locate_point(x, y, 0) != 0; }
bool keep_inside_other(OPERAND_WALKER& w, double x, double y) { return w.other->locate_point(x, y, 1) != 0; }

bool keep_by_touch_winding(OPERAND_WALKER& w, double x, double y) {
  const int32_t wn = std::abs(w.other->winding_and_touches_at(x, y));
  const int32_t t = location_touches;
  if (wn == 0) return t % 2 != 0;
  if (wn == 1) return true;
  if (t == 1) return wn % 2 == 0;
  return wn <= t;
}

bool keep_by_row_winding(OPERAND_WALKER& w, double x, double y) {
  row_start_vertex = w.edge.index;
  const int r = w.other->row_winding_at(x, y);
  if (r == 0) return true;
  const lPOINT s = edge_start(w.edge), e = edge_end(w.edge);
  const int dir = e.y > s.y ? 1 : e.y < s.y ? -1 : first_vertical_direction(*w.edge.polygon, w.edge.index);
  return r == dir;
}
