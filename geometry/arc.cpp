/*
 * Builds, lengthens, stretches and flattens arcs, and finds where lines and circles meet. An arc
 * in lSEG normally keeps its ends relative to its centre, so centre and ends have to change
 * together. Flattening turns the settings into an angle step and hands the chords to a callback.
 * SEG_CURVE keeps a line or a circle without the limits of the segment, so an intersection may lie
 * beyond its ends.
 */
#include "geometry/arc.h"

#include <algorithm>
#include <cmath>

#include "geometry/predicates.h"

namespace {
constexpr double TWO_PI = 2 * M_PI;
constexpr double HALF_DEGREE = 0.008726646259971648;
}  // namespace

// Equal outer points with a different pm mean a full circle whose diameter runs from p1 to pm.
// Otherwise the centre is where two perpendicular bisectors meet: (0, 0), (10, 10), (20, 0) give
// centre (10, 0) and relative ends (-10, 0) and (10, 0). Points in a row have no such centre and
// give a line.
void lSEG::set_arc_through(const lPOINT& p1, const lPOINT& pm, const lPOINT& p3) {
  auto make_line = [&] {
    set_pair({p1.x, p1.y, p3.x, p3.y});
    flags &= ~(SEG_ARC | SEG_NORMALIZED);
  };
  if (p1 == p3) {
    if (pm == p1) {
      make_line();
      return;
    }
    const lPOINT c = midpoint(p1, pm);
    cx = c.x;
    cy = c.y;
    set_pair({p1.x - c.x, p1.y - c.y, p1.x - c.x, p1.y - c.y});
    make_arc(true);
    normalize_arc(true);
    return;
  }
  lPOINT c;
  LINE_EQ::bisector(p1.x, p1.y, pm.x, pm.y).intersect(c, LINE_EQ::bisector(pm.x, pm.y, p3.x, p3.y));
  if (c.is_none()) {
    make_line();
    return;
  }
  // Travel p1 -> pm -> p3 is counter-clockwise exactly when the triangle is: exact for any position
  // of pm on the circle, long arcs included.
  const bool ccw = orientation(p3, p1, pm) > 0;
  cx = c.x;
  cy = c.y;
  set_pair({p1.x - c.x, p1.y - c.y, p3.x - c.x, p3.y - c.y});
  make_arc(ccw);
  normalize_arc(ccw);
  if (ccw) swap_ends();
}

bool lSEG::lengthen(double d) { return is_arc() ? lengthen_arc(d) : lengthen_line(d); }

// The change d is shared by both ends. From (0, 0) to (100, 0), d = 20 gives f = 1.2 and the ends
// (-10, 0) and (110, 0); a d of -100 or less is refused.
bool lSEG::lengthen_line(double d) {
  const double len = chord_length();
  if (len == 0) return false;
  const double f = d / len + 1;
  if (f <= 0) return false;
  const lPOINT v(f * (static_cast<double>(x2) - x1), f * (static_cast<double>(y2) - y1));
  if (v.x == 0 && v.y == 0) return false;
  const lPOINT m = midpoint(start(), end());
  const lPOINT s{m.x - v.x / 2, m.y - v.y / 2};
  set_pair({s.x, s.y, s.x + v.x, s.y + v.y});
  return true;
}

bool lSEG::lengthen_arc(double d) {
  normalize_direction();
  if (r == 0) return false;
  const double sweep = sweep_angle() + d / r;
  if (sweep <= 0) return false;
  // The start angle grows and the end angle shrinks, because the normalized arc runs clockwise.
  // With r = 1000 and d = 100 each end moves by 0.05 radians.
  const double half = (sweep - sweep_angle()) / 2;
  if (sweep < TWO_PI) {
    const double as = std::atan2(y1, x1) + half, ae = std::atan2(y2, x2) - half;
    const lPOINT s(r * std::cos(as), r * std::sin(as)), e(r * std::cos(ae), r * std::sin(ae));
    if (s != e) {
      set_pair({s.x, s.y, e.x, e.y});
      compute_quadrant_mask();
      return true;
    }
  }
  set_circle(centre(), r);
  return true;
}

// Turns and scales the arc about its fixed end, so the sweep is kept while the radius changes. The
// work is done on a copy, and a refusal leaves the segment as it was.
bool lSEG::stretch_arc(bool keep_start) {
  const lPOINT off = current_move_offset;
  if (off.x == 0 && off.y == 0) return true;
  if (is_full_circle()) {
    cx += off.x;
    cy += off.y;
    return true;
  }
  lSEG c = *this;
  if (!keep_start) c.swap_ends();
  c.to_absolute();
  const double fx = c.x1, fy = c.y1;
  const double ux = c.x2 - fx, uy = c.y2 - fy;
  const double vx = ux + off.x, vy = uy + off.y;
  const double u2 = ux * ux + uy * uy;
  if (u2 == 0) return false;
  // cs and sn hold turn and scale together, as v divided by u in complex numbers. With u = (100,
  // 0) and v = (200, 0), cs is 2, so a centre 50 from the fixed end moves to 100.
  const double cs = (ux * vx + uy * vy) / u2, sn = (ux * vy - uy * vx) / u2;
  const double ox = c.cx - fx, oy = c.cy - fy;
  const lPOINT nc(fx + ox * cs - oy * sn, fy + ox * sn + oy * cs);
  c.x2 += off.x;
  c.y2 += off.y;
  c.cx = nc.x;
  c.cy = nc.y;
  c.to_relative();
  c.normalize_arc(!keep_start);
  POINT_PAIR a{c.x1 + c.cx, c.y1 + c.cy, c.x2 + c.cx, c.y2 + c.cy};
  if (!a.p1().is_in_range() || !a.p2().is_in_range()) return false;
  *this = c;
  return true;
}

double CHORD_SETTINGS::step_radians(int32_t radius) const {
  const double by_angle = step_degrees * M_PI / 180.0;
  // The angle that a chord of max_chord spans: 100 at radius 100 gives 60 degrees. The limit of 1
  // keeps asin defined when the chord is longer than the diameter.
  const double by_chord = radius > 0 ? 2 * std::asin(std::min(1.0, max_chord / (2.0 * radius))) : M_PI / 2;
  if (mode == 1) return by_angle;
  if (mode == 2) return std::max(by_angle, by_chord);
  return by_chord;
}

void CHORD_SETTINGS::flatten_arc(const lSEG& seg, bool clockwise_order, const CALLBACK& cb, void* ctx) const {
  flatten_arc_steps(seg, clockwise_order, step_radians(seg.r), cb, ctx);
}

void flatten_arc_steps(const lSEG& seg, bool clockwise_order, double step, const CHORD_SETTINGS::CALLBACK& cb,
                       void* ctx) {
  if (!(step > 0)) step = HALF_DEGREE;  // zero (or a bad value) becomes half a degree
  if (step > M_PI / 2) step = M_PI / 2;
  const double sweep = seg.sweep_angle();
  // The count is rounded to nearest and the step refitted, so it can exceed the one asked for: 90
  // degrees at 40 gives 2 chords of 45.
  const long n = std::lround(std::nearbyint(sweep / step));
  const int chords = n <= 0 ? 1 : static_cast<int>(n);
  step = sweep / chords;
  const lPOINT c = seg.centre();
  const lPOINT from = clockwise_order ? seg.start() : seg.end(), to = clockwise_order ? seg.end() : seg.start();
  const double a0 = std::atan2(from.y, from.x), rad = vector_length(from.x, from.y);
  const double dir = clockwise_order ? -1.0 : 1.0;
  lPOINT prev = from + c;
  for (int k = 1; k <= chords; ++k) {
    lPOINT p;
    if (k == chords) {
      p = to + c;
    } else {
      const double a = a0 + dir * k * step;
      p = lPOINT(rad * std::cos(a), rad * std::sin(a)) + c;
    }
    // Chords that round to nothing are skipped, so the callback gets its true flag only if the
    // final chord has length.
    if (p != prev) cb(POINT_PAIR{prev.x, prev.y, p.x, p.y}, ctx, k == chords);
    prev = p;
  }
}

void arc_centre_from_chord(dPOINT& out, const lPOINT& p1, const lPOINT& p2, double r, const lPOINT* ref, bool side) {
  const double dx = static_cast<double>(p2.x) - p1.x, dy = static_cast<double>(p2.y) - p1.y;
  const int32_t d = round_i32(vector_length(dx, dy));
  const dPOINT mid{(static_cast<double>(p1.x) + p2.x) / 2, (static_cast<double>(p1.y) + p2.y) / 2};
  if (d == 0) {
    out = ref ? dPOINT{static_cast<double>(ref->x), static_cast<double>(ref->y)} : mid;
    return;
  }
  // A chord within one unit of the diameter, or longer, takes its midpoint as centre: r = 50 and d
  // = 99 already do.
  if (d >= 2 * static_cast<int64_t>(round_i32(r)) - 1) {
    out = mid;
    return;
  }
  dPOINT c1, c2;
  if (p1.x == p2.x) {
    const double h = half_chord_d(r, d / 2.0);
    c1 = {p1.x + h, mid.y};
    c2 = {p1.x - h, mid.y};
  } else if (p1.y == p2.y) {
    const double h = half_chord_d(r, d / 2.0);
    c1 = {mid.x, p1.y + h};
    c2 = {mid.x, p1.y - h};
  } else {
    // Points mid + t n on the bisector (n the unit normal of the chord) at distance r from p1:
    // t^2 + |mid - p1|^2 = r^2.
    const double len = vector_length(dx, dy);
    const double nx = -dy / len, ny = dx / len;
    const double hx = mid.x - p1.x, hy = mid.y - p1.y;
    double t[2];
    if (!solve_quadratic(t, 1.0, 0.0, hx * hx + hy * hy - r * r)) {
      out = mid;
      return;
    }
    c1 = {mid.x + t[0] * nx, mid.y + t[0] * ny};
    c2 = {mid.x + t[1] * nx, mid.y + t[1] * ny};
  }
  if (c1.equals(c2)) {
    out = c1;
    return;
  }
  const POINT_PAIR chord{p1.x, p1.y, p2.x, p2.y};
  const lPOINT r2(c2.x, c2.y);
  // The two candidates lie on opposite sides of the chord, so testing c2 is enough. Without a
  // usable ref, side decides by the sense of turn from p1 to p2 around c2.
  if (ref && segment_side(chord, ref->x, ref->y) != 0 && segment_side(chord, r2.x, r2.y) != 0) {
    out = segment_side(chord, r2.x, r2.y) == segment_side(chord, ref->x, ref->y) ? c2 : c1;
    return;
  }
  lSEG rel;
  rel.set_pair({p1.x - r2.x, p1.y - r2.y, p2.x - r2.x, p2.y - r2.y});
  out = side == rel.end_clockwise_of_start() ? c2 : c1;
}

void SEG_CURVE::from_lSEG(const lSEG& seg) {
  POINT_PAIR a;
  seg.abs_ends(a);
  end_x = a.x2;
  end_y = a.y2;
  is_arc = seg.is_arc() ? 1 : 0;
  if (is_arc) circle = {seg.cx, seg.cy, static_cast<double>(seg.r)};
  else line = LINE_EQ::from_points(a);
}

void curve_intersection(const SEG_CURVE& a, POINT_PAIR& out, const SEG_CURVE& b) {
  dSEG d{INFINITY, 0, INFINITY, 0};
  // The index needs is_arc to be exactly 0 or 1: 1 means only a is an arc, 2 only b.
  switch (a.is_arc + 2 * b.is_arc) {
    case 0: {
      lPOINT p;
      a.line.intersect(p, b.line);
      out = {p.x, p.y, NO_POINT, 0};
      return;
    }
    case 1: line_circle_intersection(d, b.line, a.circle); break;
    case 2: line_circle_intersection(d, a.line, b.circle); break;
    default:
      if (a.circle.x == b.circle.x && a.circle.y == b.circle.y) {
        // Concentric: where the ray from the centre through a's end meets a's circle.
        dPOINT v{static_cast<double>(a.end_x) - a.circle.x, static_cast<double>(a.end_y) - a.circle.y};
        v.set_length(a.circle.r);
        d = {a.circle.x + v.x, a.circle.y + v.y, INFINITY, 0};
      } else {
        circle_circle_intersection(a.circle, d, b.circle);
      }
  }
  d.to_points(out);
}
