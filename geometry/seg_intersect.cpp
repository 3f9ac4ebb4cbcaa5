#include "geometry/seg_intersect.h"

#include <cmath>

#include "geometry/distance.h"
#include "geometry/point_location.h"
#include "geometry/predicates.h"

void ARC_RADII::set(const lSEG& arc) {
  start_radius = vector_length(arc.x1, arc.y1);
  end_radius = vector_length(arc.x2, arc.y2);
  rounded_start = round_i32(start_radius);
  rounded_end = round_i32(end_radius);
  uneven = rounded_start != rounded_end;
}

double arc_radial_gap(const lSEG& arc, const ARC_RADII& radii, int32_t x, int32_t y) {
  const int64_t dx = static_cast<int64_t>(x) - arc.cx, dy = static_cast<int64_t>(y) - arc.cy;
  const int hit = end_square_hit(arc, dx, dy, 1);
  const double radius = hit == 1   ? radii.start_radius
                        : hit == 2 ? radii.end_radius
                                   : (radii.start_radius + radii.end_radius) / 2;
  return std::fabs(vector_length(static_cast<double>(dx), static_cast<double>(dy)) - radius);
}

void NEAR_ENDS::add_ends_near_line(const POINT_PAIR& p, const POINT_PAIR& s, LINE_EQ line) {
  for (const lPOINT& pt : {p.p2(), p.p1()}) {
    if (count >= 2) return;
    if (count > 0 && pt == end[0]) continue;
    // A zero-length s has no line: measure from its point.
    const double d =
        s.p1() == s.p2() ? vector_length(double(pt.x) - s.x1, double(pt.y) - s.y1) : line.distance(pt.x, pt.y);
    if (d <= threshold && segment_foot_inside(s, pt)) {
      end[count] = pt;
      dist[count] = d;
      ++count;
    }
  }
}

void NEAR_ENDS::lines(const POINT_PAIR& a, const POINT_PAIR& b) {
  add_ends_near_line(a, b, LINE_EQ::from_points(b));
  if (count != 2) add_ends_near_line(b, a, LINE_EQ::from_points(a));
  if (count == 2) order_by_distance();
}

void NEAR_ENDS::add_point_near_arc(const lSEG& arc, const ARC_RADII& radii, const POINT_PAIR& arc_ends, int32_t x,
                                   int32_t y) {
  if (count >= 2) return;
  if (count > 0 && end[0] == lPOINT{x, y}) return;
  if (!arc.point_in_sweep(x, y)) return;
  const double d = arc_radial_gap(arc, radii, x, y);
  if (d > threshold) return;
  const bool at_end = lPOINT{x, y} == arc_ends.p1() || lPOINT{x, y} == arc_ends.p2();
  end[count] = {x, y};
  dist[count] = at_end ? 0 : d;
  ++count;
}

void NEAR_ENDS::line_ends_near_arc(const lSEG& arc, const ARC_RADII& radii, const POINT_PAIR& arc_ends,
                                   const POINT_PAIR& line) {
  if (count < 2) add_point_near_arc(arc, radii, arc_ends, line.x1, line.y1);
  if (count < 2) add_point_near_arc(arc, radii, arc_ends, line.x2, line.y2);
}

void NEAR_ENDS::arcs(const lSEG& a, const POINT_PAIR& a_ends, const lSEG& b, const POINT_PAIR& b_ends,
                     const ARC_RADII& ra, const ARC_RADII& rb) {
  add_point_near_arc(a, ra, a_ends, b_ends.x1, b_ends.y1);
  add_point_near_arc(a, ra, a_ends, b_ends.x2, b_ends.y2);
  add_point_near_arc(b, rb, b_ends, a_ends.x1, a_ends.y1);
  add_point_near_arc(b, rb, b_ends, a_ends.x2, a_ends.y2);
}

bool NEAR_ENDS::order_by_distance() {
  if (count != 2) return false;
  if (dist[0] > dist[1]) swap_entries();
  return true;
}

void NEAR_ENDS::swap_entries() {
  std::swap(end[0], end[1]);
  std::swap(dist[0], dist[1]);
}

// ---- Intersections --------------------------------------------------------------------------------

namespace {
POINT_PAIR absolute(const lSEG& arc) { return {arc.x1 + arc.cx, arc.y1 + arc.cy, arc.x2 + arc.cx, arc.y2 + arc.cy}; }
CIRCLE circle_of(const lSEG& arc) { return {arc.cx, arc.cy, static_cast<double>(arc.r)}; }
}  // namespace

void intersect_segments(POINT_PAIR& out, lSEG a, lSEG b) {
  switch ((a.is_arc() ? 1 : 0) + (b.is_arc() ? 2 : 0)) {
    case 0: {
      lPOINT p;
      intersect_two_lines(p, a.pair(), b.pair());
      out = {p.x, p.y, NO_POINT, 0};
      return;
    }
    case 1:
      a.normalize_direction();
      intersect_line_and_arc(out, a, b.pair());
      return;
    case 2:
      b.normalize_direction();
      intersect_line_and_arc(out, b, a.pair());
      return;
    default:
      a.normalize_direction();
      b.normalize_direction();
      intersect_two_arcs(out, a, b);
  }
}

bool segments_intersect(const lSEG& a, const lSEG& b) {
  POINT_PAIR p;
  intersect_segments(p, a, b);
  return p.x1 != NO_POINT;
}

void intersect_two_lines(lPOINT& out, const POINT_PAIR& a, const POINT_PAIR& b) {
  out = lPOINT::none();
  if (!segments_straddle(a, b)) return;
  lPOINT p;
  LINE_EQ::from_points(a).intersect(p, LINE_EQ::from_points(b));
  if (p.is_none()) {
    NEAR_ENDS near(0.1);
    near.lines(a, b);
    out = near.end[0];
    return;
  }
  if (segment_box_contains(a, p) && segment_box_contains(b, p)) out = p;
}

void intersect_line_and_arc(POINT_PAIR& out, const lSEG& arc, const POINT_PAIR& line) {
  dSEG d;
  line_circle_intersection(d, LINE_EQ::from_points(line), circle_of(arc));
  POINT_PAIR c;
  d.to_points(c);
  lPOINT p1 = c.p1(), p2 = c.p2();
  auto usable = [&](const lPOINT& p) {
    return !p.is_none() && arc.point_in_sweep(p.x, p.y) && segment_box_contains(line, p);
  };
  if (!usable(p2)) p2 = lPOINT::none();
  if (!usable(p1)) {
    p1 = p2;
    p2 = lPOINT::none();
  }
  NEAR_ENDS near(0.2);
  const POINT_PAIR E = absolute(arc);
  ARC_RADII R;
  R.set(arc);
  near.line_ends_near_arc(arc, R, E, line);
  near.add_ends_near_line(E, line, LINE_EQ::from_points(line));
  if (near.count == 2 || p1.is_none()) {
    out = near.as_pair();
    return;
  }
  if (near.count == 1) {
    if (!p2.is_none() && points_within(1, p2.x, p2.y, near.end[0])) p2 = near.end[0];
    else if (points_within(1, p1.x, p1.y, near.end[0])) p1 = near.end[0];
    // An end lying on the other segment is a meeting of its own; a crossing away from it (a line
    // running almost along the arc from a shared end and crossing it again) is kept beside it.
    else if (near.dist[0] == 0 && p2.is_none()) p2 = near.end[0];
    else if (near.dist[0] == 0) p1 = near.end[0];
  }
  out = {p1.x, p1.y, p2.x, p2.y};
}

void intersect_two_arcs(POINT_PAIR& out, const lSEG& a, const lSEG& b) {
  out = no_points();
  const POINT_PAIR ae = absolute(a), be = absolute(b);
  if (a.cx == b.cx && a.cy == b.cy) {
    if (!a.radius_matches(b)) return;
    lPOINT got[2] = {lPOINT::none(), lPOINT::none()};
    int n = 0;
    for (const lPOINT& p : {be.p2(), be.p1()})
      if (n < 2 && a.point_in_sweep(p.x, p.y)) got[n++] = p;
    for (const lPOINT& p : {ae.p2(), ae.p1()})
      if (n < 2 && b.point_in_sweep(p.x, p.y) && (n == 0 || p != got[0])) got[n++] = p;
    out = {got[0].x, got[0].y, got[1].x, got[1].y};
    return;
  }
  dSEG d;
  circle_circle_intersection(circle_of(a), d, circle_of(b));
  POINT_PAIR c;
  d.to_points(c);
  lPOINT p1 = c.p1(), p2 = c.p2();
  auto usable = [&](const lPOINT& p) {
    return !p.is_none() && a.point_in_sweep(p.x, p.y) && b.point_in_sweep(p.x, p.y);
  };
  if (!usable(p2)) p2 = lPOINT::none();
  if (!usable(p1)) {
    p1 = p2;
    p2 = lPOINT::none();
  }
  if (p1.is_none()) {
    NEAR_ENDS near(0.1);
    ARC_RADII ra, rb;
    ra.set(a);
    rb.set(b);
    near.arcs(a, ae, b, be, ra, rb);
    out = near.as_pair();
    return;
  }
  const int m = shared_ends_mask(ae, be);
  if (m == 3) {
    out = ae;
    return;
  }
  if (m != 0) {
    const lPOINT S = m == 1 ? ae.p1() : ae.p2();
    if (!p2.is_none() && p2.distance_to(S.x, S.y) < p1.distance_to(S.x, S.y)) std::swap(p1, p2);
    p1 = S;
  }
  out = {p1.x, p1.y, p2.x, p2.y};
}

void intersect_carrier_lines(lPOINT& out, const POINT_PAIR& a, const POINT_PAIR& b) {
  LINE_EQ::from_points(a).intersect(out, LINE_EQ::from_points(b));
  if (out.is_none() && segments_collinear(a, b)) out = a.p1();
}

void segment_crossing(dPOINT& out, const POINT_PAIR& a, const POINT_PAIR& b) {
  out = dPOINT::none();
  const double dax = static_cast<double>(static_cast<int64_t>(a.x2) - a.x1);
  const double day = static_cast<double>(static_cast<int64_t>(a.y2) - a.y1);
  const double dbx = static_cast<double>(static_cast<int64_t>(b.x2) - b.x1);
  const double dby = static_cast<double>(static_cast<int64_t>(b.y2) - b.y1);
  const double wx = static_cast<double>(static_cast<int64_t>(a.x1) - b.x1);
  const double wy = static_cast<double>(static_cast<int64_t>(a.y1) - b.y1);
  const double den = dby * dax - dbx * day;
  if (den == 0) return;
  const double t = (dbx * wy - dby * wx) / den;
  if (!(t >= 0 && t <= 1)) return;
  const double u = (wy * dax - wx * day) / den;
  if (!(u >= 0 && u <= 1)) return;
  out = {a.x1 + dax * t, a.y1 + day * t};
}
