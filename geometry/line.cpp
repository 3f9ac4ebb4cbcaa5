/*
 * Does the plane arithmetic for infinite lines, circles, boxes and segments. A line is held as a*x
 * + b*y + c = 0 in doubles; the builders return it unscaled with flags 0, and distance and foot
 * queries first scale it in place through normalize. The line and circle intersections reduce to
 * half chords or a quadratic and mark a missing point with infinity. The two integer clippers
 * share one in-place routine, while the parametric one narrows a range the caller supplies.
 */
#include "geometry/line.h"

#include <algorithm>
#include <cmath>

LINE_EQ LINE_EQ::from_points(const POINT_PAIR& p) {
  return {static_cast<double>(p.y2) - p.y1, static_cast<double>(p.x1) - p.x2,
          static_cast<double>(p.x2) * p.y1 - static_cast<double>(p.y2) * p.x1, 0};
}

LINE_EQ LINE_EQ::from_two_points(const lPOINT& p, const lPOINT& q) { return from_points({p.x, p.y, q.x, q.y}); }

// The normal points from the first point to the second, so the second lies on the positive side.
// (0,0) and (10,0) give a = 10, b = 0, c = -50, the line x = 5.
LINE_EQ LINE_EQ::bisector(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const double a = static_cast<double>(x2) - x1, b = static_cast<double>(y2) - y1;
  return {a, b, -0.5 * (a * (static_cast<double>(x1) + x2) + b * (static_cast<double>(y1) + y2)), 0};
}

LINE_EQ LINE_EQ::perpendicular_through(const lPOINT& p, const lPOINT& q, const lPOINT& r) {
  const double a = static_cast<double>(q.x) - p.x, b = static_cast<double>(q.y) - p.y;
  return {a, b, -(a * r.x + b * r.y), 0};
}

void LINE_EQ::parallel_through(LINE_EQ& out, int32_t x, int32_t y) const { out = {a, b, -(a * x + b * y), 0}; }

LINE_EQ LINE_EQ::perpendicular_at(int32_t x, int32_t y) const { return {-b, a, -(-b * x + a * y), 0}; }

// Scales the normal to length 1 and makes c zero or negative, so -c is the distance from the
// origin. This can swap the sides: 3x + 4y + 10 becomes -0.6x - 0.8y - 2, and side_of the origin
// goes from 1 to -1. With a and b both 0 the coefficients stay as they are.
void LINE_EQ::normalize() {
  if (flags & 1) return;
  double h = std::hypot(a, b);
  if (c > 0 || (c == 0 && b < 0)) h = -h;
  if (h != 0) {
    a /= h;
    b /= h;
    c /= h;
  }
  flags |= 1;
}

double LINE_EQ::origin_distance() {
  normalize();
  return -c;
}

int LINE_EQ::side_of(const lPOINT& p) const {
  const double v = a * p.x + b * p.y + c;
  return (v > 0) - (v < 0);
}

// A point exactly on one line has side 0, which differs from both 1 and -1.
bool LINE_EQ::signs_differ_at(int32_t x, int32_t y, const LINE_EQ& l1, const LINE_EQ& l2) {
  return l1.side_of({x, y}) != l2.side_of({x, y});
}

double LINE_EQ::distance(int32_t x, int32_t y) {
  normalize();
  return std::fabs(a * x + b * y + c);
}

// Measures to the infinite line through the pair, not to the segment. Coincident points make all
// coefficients 0, and so the result 0.
double distance_to_line(int32_t x, int32_t y, const POINT_PAIR& pair) {
  return LINE_EQ::from_points(pair).distance(x, y);
}

void LINE_EQ::foot(lPOINT& out, int32_t x, int32_t y) {
  normalize();
  const double d = a * x + b * y + c;
  // The offset along the normal is rounded, not the final coordinate, and the subtraction runs in
  // 64 bits before narrowing.
  out = {static_cast<int32_t>(x - static_cast<int64_t>(round_i32(d * a))),
         static_cast<int32_t>(y - static_cast<int64_t>(round_i32(d * b)))};
}

void LINE_EQ::foot_d(dPOINT& out, int32_t x, int32_t y) {
  normalize();
  const double d = a * x + b * y + c;
  out = {x - d * a, y - d * b};
}

// A horizontal line has no single x for a given y; the largest int32 value stands for that, as it
// does in y_at for a vertical line.
double LINE_EQ::x_at(double y) const { return a == 0 ? 2147483647.0 : -(b * y + c) / a; }
double LINE_EQ::y_at(double x) const { return b == 0 ? 2147483647.0 : -(a * x + c) / b; }

void LINE_EQ::intersect(lPOINT& out, const LINE_EQ& o) const {
  const double det = a * o.b - b * o.a;
  if (det == 0) {
    out = lPOINT::none();
    return;
  }
  const double x = (b * o.c - c * o.b) / det, y = (c * o.a - a * o.c) / det;
  out.set_rounded(x, y);
}

// The line's direction in degrees, folded into 0 up to but not including 180, so opposite
// directions agree: x - y = 0 gives 45.
double LINE_EQ::angle_deg() const {
  if (b == 0) return 90;
  double t = std::atan2(a, -b) * 180.0 / M_PI;
  if (t < 0) t += 180;
  if (t == 180) t = 0;
  return t;
}

// The acute angle, in radians unlike angle_deg. a / b is the negated slope, but negating both
// slopes leaves the absolute value unchanged.
double LINE_EQ::angle_between(const LINE_EQ& o) const {
  if (b == 0) {
    if (o.b == 0) return 0;
    if (o.a == 0) return M_PI / 2;
    return std::atan(std::fabs(o.b / o.a));
  }
  if (o.b == 0) {
    if (a == 0) return M_PI / 2;
    return std::atan(std::fabs(b / a));
  }
  const double m1 = a / b, m2 = o.a / o.b;
  const double den = 1 + m1 * m2;
  if (den == 0) return M_PI / 2;
  return std::atan(std::fabs((m2 - m1) / den));
}

void LINE_EQ::set_through(int32_t x, int32_t y) {
  c = -(a * x + b * y);
  // The new c may be positive, so normalize has to run again to restore its sign.
  flags &= ~1u;
}

// A point on the line counts as being on the same side as one off it; only two points on the line
// give false. So this is not the inverse of separates, which is also true when just one point is
// on the line.
bool LINE_EQ::same_side(const lPOINT& p, const lPOINT& q) const {
  const double vp = a * p.x + b * p.y + c, vq = a * q.x + b * q.y + c;
  if (vp == 0 && vq == 0) return false;
  if ((vp > 0 && vq < 0) || (vp < 0 && vq > 0)) return false;
  return true;
}

bool LINE_EQ::separates(const POINT_PAIR& s) const { return side_of(s.p1()) != side_of(s.p2()); }

void LINE_EQ::clip_to_box(lPOINT out[2], const lRECT& box) const {
  int n = 0;
  auto take = [&](lPOINT p) {
    if (n >= 2) return;
    // A line through a corner meets two borders at one point; it is kept once, leaving room for
    // the real second crossing.
    if (n == 1 && out[0] == p) return;
    out[n++] = p;
  };
  auto try_y_at = [&](int32_t x) {
    const double y = y_at(x);
    if (y >= box.ymin && y <= box.ymax) take({x, round_i32(y)});
  };
  auto try_x_at = [&](int32_t y) {
    const double x = x_at(y);
    if (x >= box.xmin && x <= box.xmax) take({round_i32(x), y});
  };
  try_y_at(box.xmax);
  try_x_at(box.ymax);
  try_y_at(box.xmin);
  try_x_at(box.ymin);
  // A line that only touches one corner also ends here, reported as a miss.
  if (n < 2) out[0].x = NO_POINT;
}

// Half the chord at distance d from the centre: r = 5, d = 3 gives sqrt(8 * 2) = 4. A tangent
// gives 0, a miss -1.
int32_t half_chord(int32_t r, int32_t d) {
  if (d == 0) return r;
  const int64_t r64 = r, d64 = d;
  if (d64 == r64 || d64 == -r64) return 0;
  if (std::llabs(d64) > std::llabs(r64)) return -1;
  return round_i32(std::sqrt(static_cast<double>((r64 + d64) * (r64 - d64))));
}

double half_chord_d(double r, double d) {
  if (d == 0) return r;
  if (d == r || d == -r) return 0;
  if (std::fabs(d) > std::fabs(r)) return -1.0;
  return std::sqrt((r + d) * (r - d));
}

// False when there is no real root, or when a and b are both 0. A linear equation fills both slots
// with its one root.
bool solve_quadratic(double out[2], double a, double b, double c) {
  if (a == 0) {
    if (b == 0) return false;
    out[0] = out[1] = -c / b;
    return true;
  }
  if (b == 0) {
    const double v = -c / a;
    if (v < 0) return false;
    out[0] = std::sqrt(v);
    out[1] = -out[0];
    return true;
  }
  const double h = b / 2, disc = h * h - a * c;
  if (disc < 0) return false;
  // Adds terms of like sign, so nearly equal numbers never cancel; the other root follows from the
  // product c / a. For x² - 5x + 6, h = -2.5 and disc = 0.25, so q = 3 and the roots are 3 and 2.
  const double q = h > 0 ? -(h + std::sqrt(disc)) : -(h - std::sqrt(disc));
  if (q == 0) {
    out[0] = out[1] = 0;
    return true;
  }
  out[0] = q / a;
  out[1] = c / q;
  return true;
}

void circle_circle_intersection(const CIRCLE& c1, dSEG& out, const CIRCLE& c2) {
  out = {INFINITY, 0, INFINITY, 0};
  if (c1.x == c2.x && c1.y == c2.y) return;
  const double dx = static_cast<double>(c2.x) - c1.x, dy = static_cast<double>(c2.y) - c1.y;
  const double d = std::hypot(dx, dy);
  const double r1 = c1.r, r2 = c2.r;
  if (d - (r1 + r2) > 0.0001) return;
  if (d - std::fabs(r1 - r2) < -0.0001) return;
  if (d - (r1 + r2) >= -0.0001) {
    out.x1 = c1.x + dx * r1 / (r1 + r2);
    out.y1 = c1.y + dy * r1 / (r1 + r2);
    return;
  }
  // One circle touches the other from inside. When r1 is the smaller, the factor is negative and
  // the point lies away from c2: radii 2 and 5 with centres at x = 0 and 3 touch at x = -2.
  if (d - std::fabs(r1 - r2) <= 0.0001) {
    out.x1 = c1.x + dx * r1 / (r1 - r2);
    out.y1 = c1.y + dy * r1 / (r1 - r2);
    return;
  }
  const double d2 = d * d;
  // t and h are fractions of the centre distance, so they multiply dx and dy directly. Two circles
  // of radius 5 with centres 6 apart give t = 0.5 and h = 2/3, points 4 either side of the
  // midpoint.
  const double t = ((r1 * r1 - r2 * r2) / d2 + 1) / 2;
  double h2 = r1 * r1 / d2 - t * t;
  if (h2 < 0) {
    if (std::nearbyint(h2) != 0) return;
    h2 = 0;
  }
  const double h = std::sqrt(h2);
  const double bx = c1.x + t * dx, by = c1.y + t * dy;
  out.x1 = bx - h * dy;
  out.y1 = by + h * dx;
  if (h * dx == 0 && h * dy == 0) return;
  out.x2 = bx + h * dy;
  out.y2 = by - h * dx;
}

void line_circle_intersection(dSEG& out, const LINE_EQ& line, const CIRCLE& circle) {
  out = {INFINITY, 0, INFINITY, 0};
  const double a = line.a, b = line.b;
  // Moves the origin to the circle's centre; the centre is added back to each result. A tangent
  // yields the same point twice here, not an infinite second point.
  const double c = line.c + a * circle.x + b * circle.y;
  const double r = circle.r;
  if (b == 0) {
    if (a == 0) return;
    const double x = -c / a;
    const double h = half_chord_d(r, x);
    if (h < 0) return;
    out = {x + circle.x, h + circle.y, x + circle.x, -h + circle.y};
    return;
  }
  double t[2];
  // Dividing by the larger coefficient keeps the ratio at most 1.
  if (std::fabs(a) > std::fabs(b)) {
    // Steep line: x = -(b y + c) / a; solve for y.
    if (!solve_quadratic(t, b * b / (a * a) + 1, 2 * b * c / (a * a), c * c / (a * a) - r * r)) return;
    out = {-(b * t[0] + c) / a + circle.x, t[0] + circle.y, -(b * t[1] + c) / a + circle.x, t[1] + circle.y};
  } else {
    // y = -(a x + c) / b; solve for x.
    if (!solve_quadratic(t, a * a / (b * b) + 1, 2 * a * c / (b * b), c * c / (b * b) - r * r)) return;
    out = {t[0] + circle.x, -(a * t[0] + c) / b + circle.y, t[1] + circle.x, -(a * t[1] + c) / b + circle.y};
  }
}

// Both sides are rounded to whole units before comparing, so touching circles overlap, and so can
// ones a fraction apart.
bool CIRCLE::overlaps(const CIRCLE& o) const {
  const double d = std::hypot(static_cast<double>(o.x) - x, static_cast<double>(o.y) - y);
  return round_i32(d) <= round_i32(r + o.r);
}

bool circle_box_overlap(const CIRCLE& c, const lRECT& box) {
  // A circle lying wholly within the box reaches none of its sides, so the centre is tested first.
  if (box.contains(lPOINT{c.x, c.y})) return true;
  const double x1 = static_cast<double>(box.xmin) - c.x, x2 = static_cast<double>(box.xmax) - c.x;
  const double y1 = static_cast<double>(box.ymin) - c.y, y2 = static_cast<double>(box.ymax) - c.y;
  const double r2 = c.r * c.r;
  // A side at offset o along one axis running from lo to hi along the other.
  auto side = [r2](double o, double lo, double hi) {
    // Squared distance from the centre to the nearest point of the side. Strictly less is needed:
    // a corner at (3,4) does not meet radius 5.
    double d = o * o;
    if (lo > 0) d += lo * lo;
    else if (hi < 0) d += hi * hi;
    return d < r2;
  };
  return side(x1, y1, y2) || side(x2, y1, y2) || side(y1, x1, x2) || side(y2, x1, x2);
}

bool SHAPE::overlaps(const SHAPE& o) const {
  if (!is_circle && !o.is_circle) return !box.disjoint(o.box);
  if (is_circle && !o.is_circle) return circle_box_overlap(circle, o.box);
  if (!is_circle) return circle_box_overlap(o.circle, box);
  return circle.overlaps(o.circle);
}

namespace {
// One Cohen-Sutherland run on a point pair in place; CLIP_INSIDE leaves it untouched.
CLIP_RESULT clip_in_place(POINT_PAIR& s, const lRECT& rect) {
  int c1 = rect.region_code(s.x1, s.y1), c2 = rect.region_code(s.x2, s.y2);
  if (!c1 && !c2) return CLIP_INSIDE;
  // Each round puts one end on a border; rounding can need a second round per end, never more.
  for (int round = 0; round < 16; ++round) {
    // Both ends lie beyond one border. Passing this test also means the ends differ across the
    // border chosen below, so the division by dx or dy is not by zero.
    if (c1 & c2) return CLIP_OUTSIDE;
    if (!c1 && !c2) return CLIP_PARTIAL;
    const bool first = c1 != 0;
    const int code = first ? c1 : c2;
    const double dx = static_cast<double>(s.x2) - s.x1, dy = static_cast<double>(s.y2) - s.y1;
    int32_t nx, ny;
    if (code & 4) {
      nx = rect.xmin;
      ny = round_i32(s.y1 + std::nearbyint((rect.xmin - static_cast<double>(s.x1)) * dy / dx));
    } else if (code & 1) {
      nx = rect.xmax;
      ny = round_i32(s.y1 + std::nearbyint((rect.xmax - static_cast<double>(s.x1)) * dy / dx));
    } else if (code & 8) {
      ny = rect.ymin;
      nx = round_i32(s.x1 + std::nearbyint((rect.ymin - static_cast<double>(s.y1)) * dx / dy));
    } else {
      ny = rect.ymax;
      nx = round_i32(s.x1 + std::nearbyint((rect.ymax - static_cast<double>(s.y1)) * dx / dy));
    }
    if (first) {
      s.x1 = nx;
      s.y1 = ny;
      c1 = rect.region_code(nx, ny);
    } else {
      s.x2 = nx;
      s.y2 = ny;
      c2 = rect.region_code(nx, ny);
    }
  }
  return CLIP_OUTSIDE;
}
}  // namespace

// out is written only for CLIP_PARTIAL; for CLIP_INSIDE the caller goes on using pair.
CLIP_RESULT clip_segment_to_rect(POINT_PAIR& out, const POINT_PAIR& pair, const lRECT& rect) {
  POINT_PAIR s = pair;
  const CLIP_RESULT r = clip_in_place(s, rect);
  if (r == CLIP_PARTIAL) out = s;
  return r;
}

// seg is clipped in place and may already have been moved when the result is false.
bool clip_to_bitmap(POINT_PAIR& seg, int32_t width, int32_t height) {
  return clip_in_place(seg, lRECT{0, 0, width, height}) != CLIP_OUTSIDE;
}

// t0 and t1 must come in holding the allowed range, such as 0 and 1. From x0 = -10 with dx = 20,
// borders 0 and 5 narrow that to 0.5 and 0.75. On false they may be partly narrowed.
bool clip_parameters(double x0, double y0, double dx, double dy, double xmin, double xmax, double ymin, double ymax,
                     double& t0, double& t1) {
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - xmin, xmax - x0, y0 - ymin, ymax - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // A negative p means the line enters across this border and raises t0; a positive one means it
    // leaves and lowers t1.
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  return true;
}
