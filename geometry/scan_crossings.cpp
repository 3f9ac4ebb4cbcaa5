/*
 * Finds where two edges, straight or arc, meet, where a horizontal line crosses a prepared group,
 * and joins two outlines at a common vertex. The line and arc intersectors first record the edge
 * ends lying near the other edge in a shared global, then compute the crossing and decide whether
 * a recorded end should replace it. Results carry up to two points, an infinite x standing for a
 * missing one. The near-end record and the snap flag are overwritten by the next intersection, so
 * a caller has to read them before that. Scanning follows the edge trees and counts vertices on
 * the line so that passing and turning outlines differ.
 */
#include "geometry/scan_crossings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "geometry/distance.h"
#include "geometry/predicates.h"
#include "utility/process_state.h"

// Tells how the latest result came about: whether a near end was used, and whether an arc with
// uneven radii took part. The intersectors set it afresh on entry.
uint8_t intersection_snap_flag = 0;
NEAR_ENDS intersection_near_ends;

namespace {
// The variable exists for its initialiser, which registers the reset at start-up.
const bool registered = register_reset_state("geometry: intersection snap state", [] {
  intersection_snap_flag = 0;
  intersection_near_ends = NEAR_ENDS();
});

constexpr dSEG NO_RESULT{INFINITY, 0, INFINITY, 0};

// A crossing result holds one point (second x infinite) or two.
dSEG single_point_result(const dPOINT& p) { return {p.x, p.y, INFINITY, 0}; }
dSEG single_point_result(const lPOINT& p) {
  return p.is_none() ? NO_RESULT : dSEG{double(p.x), double(p.y), INFINITY, 0};
}
// A missing first point moves the second into its place, so a result with one point has it in
// front, where has-a-point tests look.
dSEG point_pair_result(const lPOINT& a, const lPOINT& b) {
  if (a.is_none()) return single_point_result(b);
  if (b.is_none()) return single_point_result(a);
  return {double(a.x), double(a.y), double(b.x), double(b.y)};
}
dSEG near_points(const NEAR_ENDS& n) { return point_pair_result(n.end[0], n.end[1]); }

lPOINT rounded(const dPOINT& p) { return p.is_none() ? lPOINT::none() : lPOINT(p.x, p.y); }
dPOINT to_dpoint(const lPOINT& p) { return {double(p.x), double(p.y)}; }

// The larger coordinate difference.
int64_t apart(const lPOINT& a, const lPOINT& b) {
  // Widened to 64 bits first: coordinates of -2000000000 and 2000000000 lie 4000000000 apart, more
  // than 32 bits hold.
  return std::max(std::llabs(static_cast<int64_t>(a.x) - b.x), std::llabs(static_cast<int64_t>(a.y) - b.y));
}
int64_t dist2(const lPOINT& a, const lPOINT& b) {
  const int64_t dx = static_cast<int64_t>(a.x) - b.x, dy = static_cast<int64_t>(a.y) - b.y;
  return dx * dx + dy * dy;
}
bool within(uint32_t tol, const lPOINT& a, const lPOINT& b) {
  return !a.is_none() && !b.is_none() && points_within(tol, a.x, a.y, b);
}
bool in_box(const POINT_PAIR& s, const lPOINT& p) { return !p.is_none() && segment_box_contains(s, p); }

// An arc record stores its ends relative to the centre; this gives them in plane coordinates.
POINT_PAIR absolute(const lSEG& arc) { return {arc.x1 + arc.cx, arc.y1 + arc.cy, arc.x2 + arc.cx, arc.y2 + arc.cy}; }

// No computed point: the first near end when it is near enough.
dSEG fallback(double limit) {
  const NEAR_ENDS& n = intersection_near_ends;
  // Looks at the first entry alone, so the caller must have put the record in order of distance.
  if (n.count > 0 && n.dist[0] <= limit) {
    intersection_snap_flag |= SNAP_TO_END;
    return single_point_result(n.end[0]);
  }
  return NO_RESULT;
}
}  // namespace

lPOINT result_point(const dSEG& r, int which) {
  const double x = which ? r.x2 : r.x1, y = which ? r.y2 : r.y1;
  return x == INFINITY ? lPOINT::none() : lPOINT(x, y);
}

// Works on the unbounded line, so the point may lie beyond the segment. A horizontal line has no
// unique answer and gives its first x, which also avoids dividing by zero.
dPOINT point_on_line_at_y(const POINT_PAIR& l, double y) {
  if (l.y1 == l.y2) return {double(l.x1), y};
  return {l.x1 + (y - l.y1) * (double(l.x2) - l.x1) / (double(l.y2) - l.y1), y};
}

dPOINT point_on_line_at_x(const POINT_PAIR& l, int32_t x) {
  if (l.x1 == l.x2) return {double(x), double(l.y1)};
  return {double(x), l.y1 + (double(x) - l.x1) * (double(l.y2) - l.y1) / (double(l.x2) - l.x1)};
}

// a * b / c rounded to the nearest integer, with the product held in 128 bits so that it cannot
// overflow. For 7 * 1 / 2 the quotient is (14 + 2) / 4 = 4, and for -7 it is -4. c must not be
// zero.
int64_t mul_div(int64_t a, int64_t b, int64_t c) {
  const i128 p = static_cast<i128>(a) * b;
  const bool negative = (p < 0) != (c < 0);
  const i128 ap = p < 0 ? -p : p, ac = c < 0 ? -static_cast<i128>(c) : c;
  const i128 q = (2 * ap + ac) / (2 * ac);  // halves away from zero
  return static_cast<int64_t>(negative ? -q : q);
}

// The integer counterpart of point_on_line_at_y: on (0,0)-(3,2) at y = 1 the exact 1.5 becomes 2.
// A horizontal line answers with its first x.
lPOINT x_at_y(const POINT_PAIR& l, int32_t y) {
  if (l.y1 == l.y2) return {l.x1, y};
  return {static_cast<int32_t>(l.x1 + mul_div(static_cast<int64_t>(y) - l.y1, static_cast<int64_t>(l.x2) - l.x1,
                                              static_cast<int64_t>(l.y2) - l.y1)),
          y};
}

dPOINT line_midpoint(const POINT_PAIR& l) { return {(double(l.x1) + l.x2) / 2, (double(l.y1) + l.y2) / 2}; }

// ---- Line with line -------------------------------------------------------------------------------

dSEG intersect_lines(const POINT_PAIR& a, const POINT_PAIR& b) {
  intersection_snap_flag = 0;
  NEAR_ENDS& n = intersection_near_ends;
  n.reset(1.0);
  n.lines(a, b);
  // Two ends that both lie close to the other line and are clearly apart mean that the lines run
  // together between them, so the stretch is reported by its ends instead of a single crossing.
  if (n.count == 2 && n.dist[1] <= 0.41 && apart(n.end[0], n.end[1]) > 1) return near_points(n);

  const bool av = a.x1 == a.x2, bv = b.x1 == b.x2, ah = a.y1 == a.y2, bh = b.y1 == b.y2;
  dPOINT p = dPOINT::none();
  bool axis_case = true;
  // Parallel axis lines have no single crossing; whatever near ends were recorded are the answer,
  // possibly none.
  if (av && bv) return near_points(n);
  if (av || bv) {
    p = av ? point_on_line_at_x(b, a.x1) : point_on_line_at_x(a, b.x1);
  } else if (ah && bh) {
    return near_points(n);
  } else if (ah || bh) {
    p = ah ? point_on_line_at_y(b, a.y1) : point_on_line_at_y(a, b.y1);
  } else {
    axis_case = false;
    segment_crossing(p, a, b);
  }
  // The axis formulas treat the lines as unbounded, so a point outside either segment's box is
  // dropped here.
  if (axis_case && !p.is_none() && !(in_box(a, rounded(p)) && in_box(b, rounded(p)))) p = dPOINT::none();

  if (p.is_none()) {
    // Without a crossing a near end may stand in. Two ends at least 8 apart allow a gap of 0.5,
    // otherwise 0.3 is the limit.
    const double limit = n.count == 2 && apart(n.end[0], n.end[1]) >= 8 ? 0.5 : 0.3;
    if (n.count == 0 || n.dist[0] > limit) return NO_RESULT;
    intersection_snap_flag |= SNAP_TO_END;
    return n.count == 2 && n.dist[1] <= limit ? near_points(n) : single_point_result(n.end[0]);
  }
  if (segments_straddle(a, b)) {
    const lPOINT r = rounded(p);
    // A crossing computed within 3 units of an end that itself lies within 0.6 of the other line
    // is replaced by that end, so no second vertex arises right beside an existing one.
    if (n.count > 0 && n.dist[0] <= 0.6 && within(3, r, n.end[0])) {
      intersection_snap_flag |= SNAP_TO_END;
      return single_point_result(n.end[0]);
    }
    // The segments do cross, but rounding can push the point just outside one of the boxes; then a
    // near end is used, or nothing if none was recorded.
    if (in_box(a, r) && in_box(b, r)) return single_point_result(p);
    if (n.count == 0) return NO_RESULT;
    intersection_snap_flag |= SNAP_TO_END;
    return single_point_result(n.end[0]);
  }
  return single_point_result(p);
}

// ---- Line with arc --------------------------------------------------------------------------------

namespace {
// The points of the line on a circle about the arc's centre of radius rad.
int line_on_circle(dPOINT out[2], const POINT_PAIR& l, const lSEG& arc, double rad) {
  // For a centre at the origin, radius 5 and the line x = 3, h is 4 and the points are (3,4) and
  // (3,-4). A negative h means the line misses the circle. A tangent gives the same point twice,
  // which the caller's close-pair test treats as one.
  if (l.x1 == l.x2) {
    const double h = half_chord_d(rad, double(l.x1) - arc.cx);
    if (h < 0) return 0;
    out[0] = {double(l.x1), arc.cy + h};
    out[1] = {double(l.x1), arc.cy - h};
    return 2;
  }
  if (l.y1 == l.y2) {
    const double h = half_chord_d(rad, double(l.y1) - arc.cy);
    if (h < 0) return 0;
    out[0] = {arc.cx + h, double(l.y1)};
    out[1] = {arc.cx - h, double(l.y1)};
    return 2;
  }
  dSEG d;
  line_circle_intersection(d, LINE_EQ::from_points(l), CIRCLE{arc.cx, arc.cy, rad});
  if (d.x1 == INFINITY) return 0;
  out[0] = {d.x1, d.y1};
  out[1] = {d.x2, d.y2};
  return d.x2 == INFINITY ? 1 : 2;
}

bool same_nonzero_side(int a, int b) { return a != 0 && a == b; }
}  // namespace

dSEG intersect_line_arc(const POINT_PAIR& line, lSEG arc) {
  // Works on a copy, as the arc is passed by value; the sweep and radius tests below use the
  // normalized direction.
  arc.normalize_direction();
  ARC_RADII R;
  R.set(arc);
  const int mode = R.uneven ? 1 : 0;
  intersection_snap_flag = mode ? SNAP_UNEVEN_ARC : 0;
  NEAR_ENDS& n = intersection_near_ends;
  n.reset(0.75);
  const POINT_PAIR E = absolute(arc);
  n.line_ends_near_arc(arc, R, E, line);
  n.add_ends_near_line(E, line, LINE_EQ::from_points(line));
  // Ends of the line and ends of the arc share one record, so they are sorted together; everything
  // below takes end[0] as the nearest.
  n.order_by_distance();
  // An uneven arc has no single exact radius, so an end may lie farther off and still count.
  const double snap_limit = mode == 0 ? 0.5 : 0.9;
  // An answer of the first near end alone, where the line runs along the arc from there (crossing
  // it almost tangentially, or not at all): where they part, the other near end (within the
  // record's threshold of the other), is a meeting too. Without it the crossing was gone and the two boundaries ran
  // together to nowhere: the union of a track whose round end an edge runs along with the pad of that edge answered the
  // pad alone.
  auto with_parting = [&](const dSEG& r) {
    if (r.x2 == INFINITY && n.count == 2 && result_point(r, 0) == n.end[0] && apart(n.end[0], n.end[1]) > 2) {
      intersection_snap_flag |= SNAP_TO_END;
      return near_points(n);
    }
    return r;
  };

  if (n.count == 2 && n.dist[1] <= 0.3 && apart(n.end[0], n.end[1]) > 2) return near_points(n);

  // Radii to try.
  double radii[2] = {double(arc.r), 0};
  int radius_count = 1;
  // For an uneven arc the radius at the arc end lying within one unit of the line is tried first,
  // the other one after it. If neither end is that near, the nominal radius is used alone.
  if (R.uneven) {
    const lSEG l = lSEG::line(line.x1, line.y1, line.x2, line.y2);
    if (l.distance_from_point(E.x2, E.y2) <= 1) {
      radii[0] = R.end_radius, radii[1] = R.start_radius, radius_count = 2;
    } else if (l.distance_from_point(E.x1, E.y1) <= 1) {
      radii[0] = R.start_radius, radii[1] = R.end_radius, radius_count = 2;
    }
  }
  dPOINT pts[2] = {dPOINT::none(), dPOINT::none()};
  int found = 0;
  // The second radius is tried only if the first finds no point.
  for (int k = 0; k < radius_count && found == 0; ++k) found = line_on_circle(pts, line, arc, radii[k]);
  if (found == 0) {
    LINE_EQ eq = LINE_EQ::from_points(line);
    if (std::fabs(eq.distance(arc.cx, arc.cy) - arc.r) <= 0.4) {
      dPOINT f;
      eq.foot_d(f, arc.cx, arc.cy);
      if (in_box(line, rounded(f))) {
        pts[0] = f;
        found = 1;
      }
    }
  }
  if (found == 0) return fallback(snap_limit);
  if (found == 1) pts[1] = dPOINT::none();
  if (mode == 0)
    for (dPOINT& p : pts) {
      if (p.is_none()) continue;
      const double dx = p.x - arc.cx, dy = p.y - arc.cy, len = vector_length(dx, dy);
      // Puts the point back on the nominal circle, which matters for the foot found above. Uneven
      // arcs are left out because their points may belong to another radius.
      if (len > 0) p = {arc.cx + dx * arc.r / len, arc.cy + dy * arc.r / len};
    }

  const lPOINT r1 = rounded(pts[0]), r2 = rounded(pts[1]);
  // Judged on the rounded point, since that is the one that has to lie in the segment's box and
  // within the sweep.
  auto valid = [&](const lPOINT& r) { return in_box(line, r) && arc.point_in_sweep(r.x, r.y); };
  // Two points at most 1.5 apart count as one touch, and the second is not considered further.
  const bool close_pair = !pts[1].is_none() && vector_length(pts[0].x - pts[1].x, pts[0].y - pts[1].y) <= 1.5;
  bool v1 = valid(r1);
  bool v2 = !close_pair && valid(r2);
  dPOINT p1 = pts[0], p2 = pts[1];
  // Puts a valid point first, so from here on a false v1 means that neither point is valid.
  if (!v1 && v2) {
    std::swap(p1, p2);
    std::swap(v1, v2);
  }
  auto result2 = [](const dPOINT& a, const dPOINT& b) {
    if (!b.is_none() && rounded(a) == rounded(b)) return single_point_result(a);
    return dSEG{a.x, a.y, b.x, b.y};
  };
  if (v1 && v2) {
    if (n.count > 0) {
      const lPOINT e = n.end[0];
      // The end lies practically on the other edge, so it replaces the nearer of the two
      // crossings, however far that one is.
      if (n.dist[0] < 0.1) {
        intersection_snap_flag |= SNAP_TO_END;
        if (dist2(rounded(p2), e) < dist2(rounded(p1), e)) p2 = to_dpoint(e);
        else p1 = to_dpoint(e);
      } else {
        const dPOINT mean{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
        const bool axis_line = (line.x1 == line.x2 && line.x1 == e.x) || (line.y1 == line.y2 && line.y1 == e.y);
        // The near end sits on an axis-parallel line exactly halfway between the two crossings:
        // the line grazes the arc there, and the pair is reduced to that one end.
        if (axis_line && mean.x == e.x && mean.y == e.y) {
          intersection_snap_flag |= SNAP_TO_END;
          return single_point_result(e);
        }
        // Otherwise an end replaces a crossing only within one unit, and at most one of the two is
        // replaced.
        if (within(1, rounded(p1), e)) {
          p1 = to_dpoint(e);
          intersection_snap_flag |= SNAP_TO_END;
        } else if (within(1, rounded(p2), e)) {
          p2 = to_dpoint(e);
          intersection_snap_flag |= SNAP_TO_END;
        }
      }
    }
    return result2(p1, p2);
  }
  if (v1) {
    if (n.count == 0) return single_point_result(p1);
    const lPOINT q1 = rounded(p1);
    // From here end[0] is the near end closest to the crossing, no longer the one closest to the
    // other edge.
    if (n.count == 2 && dist2(n.end[1], q1) < dist2(n.end[0], q1)) n.swap_entries();
    const lPOINT e = n.end[0];
    // The candidate that failed the validity test, or none.
    const lPOINT other = rounded(pts[0]) == q1 ? rounded(pts[1]) : rounded(pts[0]);
    // The failed candidate lies closer to the near end than the valid crossing does, so the end is
    // taken as the place of that second meeting and both are returned.
    if (!other.is_none() && dist2(other, e) < dist2(q1, e) &&
        (n.dist[0] < 0.001 || (within(2, q1, e) && n.dist[0] < snap_limit))) {
      intersection_snap_flag |= SNAP_TO_END;
      return result2(p1, to_dpoint(e));
    }
    if (!close_pair && within(15, q1, e) && n.dist[0] < 0.1) {
      intersection_snap_flag |= SNAP_TO_END;
      return with_parting(single_point_result(e));
    }
    // The crossing computed onto the near end itself (its radial gap too large to snap): where the
    // line runs along the arc from there, they part at the other near end just the same.
    return with_parting(single_point_result(p1));
  }
  // No computed point is valid.
  dSEG fb = fallback(snap_limit);
  const lPOINT f = result_point(fb, 0);
  // A near end that belongs to the arc is accepted as it is; the side tests below concern an end
  // of the line.
  if (f.is_none() || (f != line.p1() && f != line.p2())) return with_parting(fb);
  const lPOINT other = f == line.p1() ? line.p2() : line.p1();
  const lPOINT c = arc.centre();
  if (f.distance_to(c.x, c.y) <= arc.r) {
    // The line's end lies inside the circle. If both line ends are strictly on the centre's side
    // of the chord between the arc's ends, the line stays clear of the part the arc bulges into,
    // and there is no meeting.
    const int sc = orientation(c, E.p1(), E.p2());
    if (same_nonzero_side(orientation(line.p1(), E.p1(), E.p2()), sc) &&
        same_nonzero_side(orientation(line.p2(), E.p1(), E.p2()), sc))
      return NO_RESULT;
  } else {
    // The line's end lies outside the circle. The other end must be strictly on the centre's side
    // of the line from this end to the arc's midpoint; otherwise the segment leads away from the
    // arc.
    lPOINT m;
    arc.arc_midpoint(m);
    if (!same_nonzero_side(orientation(c, f, m), orientation(other, f, m))) return NO_RESULT;
  }
  return with_parting(fb);
}

// ---- Arc with arc ---------------------------------------------------------------------------------

namespace {
// Refers to the caller's two arcs, so it must not outlive the call. Bit 1 of mode stands for an
// uneven a, bit 2 for an uneven b.
struct ARC_PAIR {
  const lSEG& a;
  const lSEG& b;
  int mode;
};

// Up to two integer points, collapsing equal ones.
dSEG pair_result(const lPOINT& p1, const lPOINT& p2) {
  if (p1.is_none()) return single_point_result(p2);
  if (p2.is_none() || p1 == p2) return single_point_result(p1);
  return point_pair_result(p1, p2);
}

// The candidates against the near ends; NO_RESULT when none of them lies in both sweeps.
dSEG reconcile(const ARC_PAIR& ap, lPOINT p1, lPOINT p2) {
  NEAR_ENDS& n = intersection_near_ends;
  auto valid = [&](const lPOINT& p) {
    return !p.is_none() && ap.a.point_in_sweep(p.x, p.y) && ap.b.point_in_sweep(p.x, p.y);
  };
  bool v1 = valid(p1), v2 = valid(p2);
  if (!v1 && !v2) return NO_RESULT;
  if (!v1) {
    std::swap(p1, p2);
    std::swap(v1, v2);
  }
  // Uneven arcs allow a snap over two units instead of one.
  const uint32_t unit = ap.mode == 0 ? 1 : 2;
  if (!v2) {
    if (n.count == 0) return single_point_result(p1);
    const lPOINT e = n.end[0];
    // Set in advance for the snapping returns that follow and taken back below when the computed
    // point is returned unchanged.
    intersection_snap_flag |= SNAP_TO_END;
    if (n.dist[0] < 0.1) {
      // The end lies practically on the other arc. It stands alone if there is no second candidate
      // or the crossing is within 10 units; farther off, both are meetings.
      if (p2.is_none() || within(10, p1, e)) return single_point_result(e);
      if (n.dist[0] == 0 && n.count == 2 && n.dist[1] <= 0.4) return pair_result(e, n.end[1]);
      return pair_result(p1, e);
    }
    // A crossing that already equals the second near end is kept, so it is not pulled over to the
    // first.
    if (within(unit, p1, e)) return single_point_result(p1 == n.end[1] ? p1 : e);
    // The second candidate fell outside a sweep but lies within a unit of the near end, so the end
    // stands in for it.
    if (within(1, p2, e)) return pair_result(p1, e);
    intersection_snap_flag &= static_cast<uint8_t>(~SNAP_TO_END);
    return single_point_result(p1);
  }
  if (n.count == 2) {
    // Matches the points to the ends before snapping: p1 has to be the one nearer end[0], or both
    // would be moved to the wrong ends.
    if (dist2(n.end[1], p1) < dist2(n.end[0], p1)) std::swap(p1, p2);
    if (n.dist[0] < 0.6 || within(1, p1, n.end[0])) p1 = n.end[0], intersection_snap_flag |= SNAP_TO_END;
    if (n.dist[1] < 0.6 || within(1, p2, n.end[1])) p2 = n.end[1], intersection_snap_flag |= SNAP_TO_END;
  } else if (n.count == 1) {
    const lPOINT e = n.end[0];
    if (n.dist[0] < 0.1) {
      (dist2(p2, e) < dist2(p1, e) ? p2 : p1) = e;
      intersection_snap_flag |= SNAP_TO_END;
    } else if (within(1, p1, e)) {
      p1 = e, intersection_snap_flag |= SNAP_TO_END;
    } else if (within(1, p2, e)) {
      p2 = e, intersection_snap_flag |= SNAP_TO_END;
    }
  }
  return pair_result(p1, p2);
}

dSEG reconcile_circles(const ARC_PAIR& ap, double ra, double rb) {
  dSEG d;
  circle_circle_intersection(CIRCLE{ap.a.cx, ap.a.cy, ra}, d, CIRCLE{ap.b.cx, ap.b.cy, rb});
  return reconcile(ap, rounded({d.x1, d.y1}), rounded({d.x2, d.y2}));
}
}  // namespace

dSEG intersect_arcs(lSEG a, lSEG b) {
  a.normalize_direction();
  b.normalize_direction();
  ARC_RADII ra, rb;
  ra.set(a);
  rb.set(b);
  const int mode = (ra.uneven ? 1 : 0) | (rb.uneven ? 2 : 0);
  intersection_snap_flag = mode ? SNAP_UNEVEN_ARC : 0;
  NEAR_ENDS& n = intersection_near_ends;
  // Uneven arcs get a wider net for near ends, and if both are uneven that whole threshold is also
  // the snap limit.
  n.reset(mode == 0 ? 0.75 : 1.2);
  const POINT_PAIR ae = absolute(a), be = absolute(b);
  n.arcs(a, ae, b, be, ra, rb);
  n.order_by_distance();
  const double snap_limit = mode == 0 ? 0.5 : mode == 3 ? n.threshold : 0.9;

  // Both recorded ends lie exactly on the other arc, so nothing needs computing.
  if (n.count == 2 && n.dist[1] == 0) return near_points(n);
  const ARC_PAIR ap{a, b, mode};
  // Arcs on the same centre either never meet, when the radii differ, or share a stretch bounded
  // by ends of one arc within the sweep of the other. For arcs from 0 to 90 and from 45 to 135
  // degrees the answer is a's end at 90 and b's at 45. Equal points are taken once.
  if (a.cx == b.cx && a.cy == b.cy && mode == 0) {
    if (a.r != b.r) return NO_RESULT;
    lPOINT got[2] = {lPOINT::none(), lPOINT::none()};
    int k = 0;
    for (const lPOINT& p : {ae.p1(), ae.p2()})
      if (k < 2 && b.point_in_sweep(p.x, p.y) && (k == 0 || p != got[0])) got[k++] = p;
    for (const lPOINT& p : {be.p1(), be.p2()})
      if (k < 2 && a.point_in_sweep(p.x, p.y) && (k == 0 || p != got[0])) got[k++] = p;
    return pair_result(got[0], got[1]);
  }
  auto arc_fallback = [&]() {
    dSEG fb = fallback(snap_limit);
    const int64_t centres = round_i32(vector_length(double(b.cx) - a.cx, double(b.cy) - a.cy));
    // A near end is refused when the circles cannot reach each other: radii 10 and 5 with centres
    // 17 apart exceed 10 + 5 + 1.
    if (has_point(fb) && centres > static_cast<int64_t>(a.r) + b.r + 1) return NO_RESULT;
    return fb;
  };
  const bool one_apart_v = a.cx == b.cx && std::llabs(static_cast<int64_t>(a.cy) - b.cy) == 1;
  const bool one_apart_h = a.cy == b.cy && std::llabs(static_cast<int64_t>(a.cx) - b.cx) == 1;
  // Equal circles shifted by one unit almost coincide. They cross half a unit off each centre's
  // row or column, so the points level with a centre, at distance r to both sides, are used
  // directly, first from a and then from b.
  if (a.r == b.r && (one_apart_v || one_apart_h)) {
    for (const lSEG* c : {&a, &b}) {
      const lPOINT p1 = one_apart_v ? lPOINT{c->cx + c->r, c->cy} : lPOINT{c->cx, c->cy + c->r};
      const lPOINT p2 = one_apart_v ? lPOINT{c->cx - c->r, c->cy} : lPOINT{c->cx, c->cy - c->r};
      const dSEG r = reconcile(ap, p1, p2);
      if (has_point(r)) return r;
    }
    return arc_fallback();
  }
  dSEG r = reconcile_circles(ap, a.r, b.r);
  if (has_point(r)) return r;
  if (mode != 0) {
    // Second attempt for uneven arcs, with their radius taken one unit smaller; an even arc keeps
    // its own.
    r = reconcile_circles(ap, a.r - (ra.uneven ? 1.0 : 0.0), b.r - (rb.uneven ? 1.0 : 0.0));
    if (has_point(r)) return r;
  }
  r = arc_fallback();
  if (has_point(r)) return r;
  // The last resort, once the near ends have failed too: circles of the mean radii.
  return reconcile_circles(ap, (ra.start_radius + ra.end_radius) / 2, (rb.start_radius + rb.end_radius) / 2);
}

dSEG intersect_seg_records(const lSEG& a, const lSEG& b) {
  if (!a.is_arc() && !b.is_arc()) return intersect_lines(a.pair(), b.pair());
  if (a.is_arc() && b.is_arc()) return intersect_arcs(a, b);
  // The line goes first whichever argument holds the arc.
  return a.is_arc() ? intersect_line_arc(b.pair(), a) : intersect_line_arc(a.pair(), b);
}

dSEG intersect_edges(const POLY_EDGE_REF& a, const POLY_EDGE_REF& b) {
  lSEG sa, sb;
  a.polygon->get_segment(sa, a.index);
  b.polygon->get_segment(sb, b.index);
  return intersect_seg_records(sa, sb);
}

dSEG intersect_line_edge(const POLY_EDGE_REF& edge, const POINT_PAIR& line) {
  lSEG s;
  edge.polygon->get_segment(s, edge.index);
  return intersect_seg_records(s, lSEG::line(line.x1, line.y1, line.x2, line.y2));
}

// ---- Scan crossings -------------------------------------------------------------------------------

namespace {
int dy_sign(const lPOLY& p, int32_t index) {
  POINT_PAIR e;
  p.edge_ends(e, index);
  return (e.y2 > e.y1) - (e.y2 < e.y1);
}

void scan_edge(CListE<SCAN_CROSSING>& out, lPOLY* p, int32_t index, int32_t y) {
  lSEG s;
  p->get_segment(s, index);
  POINT_PAIR e;
  p->edge_ends(e, index);
  auto add = [&](int32_t x) { out.AddTail(SCAN_CROSSING{x, y, p, index}); };
  // An edge reports its end vertex and leaves its start to the edge before it, so a vertex passed
  // through counts once. Where the next edge turns back it counts twice: rising to y = 10 and
  // falling again gives two crossings there, which keeps inside and outside in step.
  auto at_end = [&]() {
    add(e.x2);
    const int next = dy_sign(*p, p->next_index(index));
    const int own = (e.y2 > e.y1) - (e.y2 < e.y1);
    if (next != 0 && next == -own) add(e.x2);
  };
  if (s.is_arc()) {
    const int64_t yr = static_cast<int64_t>(y) - s.cy;
    if (yr == s.y1) return;
    if (yr == s.y2) {
      at_end();
      return;
    }
    // Must come before the narrowing cast below.
    if (yr < INT32_MIN || yr > INT32_MAX) return;
    int32_t h = half_chord(s.r, static_cast<int32_t>(yr));
    if (h < 0) return;
    // An arc entry stays within one quadrant round its centre, so a negative end means the left
    // half. With radius 5, centre x 100 and yr 3, h is 4 and becomes -4 for an arc from (-5,0) to
    // (0,5), giving x = 96.
    if (std::min(s.x1, s.x2) < 0) h = -h;
    // Rounding of the half chord must not carry the crossing past the arc's own ends.
    h = std::clamp(h, std::min(s.x1, s.x2), std::max(s.x1, s.x2));
    add(static_cast<int32_t>(h + static_cast<int64_t>(s.cx)));
    return;
  }
  if (y == e.y1) {
    if (e.y2 != y) return;
    // A horizontal edge adds its end when its neighbours run opposite ways. Up, along, down gives
    // two crossings with the one from the rising edge; up, along, up adds none here and leaves
    // one.
    const int next = dy_sign(*p, p->next_index(index)), prev = dy_sign(*p, p->prev_index(index));
    if (next == -prev) add(e.x2);
    return;
  }
  if (y == e.y2) {
    at_end();
    return;
  }
  // Reached for a y strictly between the ends, because scan_tree has already dropped edges whose
  // box does not contain it.
  add(x_at_y(e, y).x);
}

void scan_tree(CListE<SCAN_CROSSING>& out, const EDGE_BOX_NODE* n, int32_t y) {
  // The limits count as inside, so edges that just touch the line with an end are visited and the
  // vertex rule can be applied.
  if (!n || y < n->box.ymin || y > n->box.ymax) return;
  if (n->is_leaf()) {
    scan_edge(out, n->polygon, n->index, y);
    return;
  }
  scan_tree(out, n->left, y);
  scan_tree(out, n->right, y);
}

void scan_holes(CListE<SCAN_CROSSING>& out, const QUAD_NODE<pkPOLY_PG>* node, int32_t y) {
  if (!node || y < node->cell.ymin || y > node->cell.ymax) return;
  if (node->entries)
    for (const HOLE_ENTRY* e = node->entries->head; e; e = e->next) scan_tree(out, e->item.item.tree, y);
  if (node->children)
    for (int q = 3; q >= 0; --q) scan_holes(out, node->children[q], y);
}
}  // namespace

// Adds to out without clearing it, in tree order and not sorted by x. Without a built cache
// nothing is added.
void scan_crossings(const pkPOLY& group, CListE<SCAN_CROSSING>& out, int32_t y) {
  if (!group.outer) return;
  scan_tree(out, group.outer->tree, y);
  if (group.holes) scan_holes(out, group.holes->root, y);
}

// ---- Joining at a shared vertex --------------------------------------------------------------------

bool join_at_shared_vertex(lPOLY& a, const lPOLY& b) {
  if (a.used <= 0 || b.used <= 0 || a.box.disjoint(b.box)) return false;
  // Boxes that agree within one unit at both corners are answered with true at once, and a is left
  // unchanged.
  if (points_within(1, a.box.xmin, a.box.ymin, {b.box.xmin, b.box.ymin}) &&
      points_within(1, a.box.xmax, a.box.ymax, {b.box.xmax, b.box.ymax}))
    return true;
  struct VERTEX {
    int32_t x, y, index;
  };
  std::vector<VERTEX> table;
  for (int32_t i = 0;;) {
    const lPOINT v = b.vertex_point(i);
    table.push_back({v.x, v.y, i});
    i = b.next_index(i);
    if (i == 0) break;
  }
  // Sorted by x and then y, so that the binary search below can be used; the index settles equal
  // vertices.
  std::sort(table.begin(), table.end(), [](const VERTEX& p, const VERTEX& q) {
    return p.x != q.x ? p.x < q.x : (p.y != q.y ? p.y < q.y : p.index < q.index);
  });
  for (int32_t i = 0;;) {
    const lPOINT v = a.vertex_point(i);
    // Looks at the first vertex not before v and at the one preceding it, in that order. The first
    // of them within 3 units is taken, which need not be the nearest.
    auto it = std::lower_bound(table.begin(), table.end(), v,
                               [](const VERTEX& t, const lPOINT& p) { return t.x != p.x ? t.x < p.x : t.y < p.y; });
    const VERTEX* match = nullptr;
    if (it != table.end() && points_within(3, it->x, it->y, v)) match = &*it;
    else if (it != table.begin() && points_within(3, (it - 1)->x, (it - 1)->y, v)) match = &*(it - 1);
    if (match) {
      lPOLY rb(b);
      // Both outlines are turned to begin at the common vertex, so appending is enough: V a1 a2
      // and W b1 b2 become V a1 a2 W b1 b2. The outline runs from a2 to W and closes from b2 to V.
      // b itself is not changed, as rb is a copy.
      a.rotate_start(i);
      rb.rotate_start(match->index);
      const int32_t used = a.used;
      // Room must be made before copying, and the target is read from a.points afterwards in case
      // the buffer moved.
      a.reserve(used + rb.used);
      std::memcpy(a.points + used, rb.points, sizeof(int32_t) * static_cast<size_t>(rb.used));
      a.used = used + rb.used;
      a.count += rb.count;
      a.box.add(rb.box);
      // Only the arc flag is taken over from b; the other flags of a stay as they were.
      a.flags |= rb.flags & POLY_HAS_ARCS;
      return true;
    }
    i = a.next_index(i);
    if (i == 0) return false;
  }
}
