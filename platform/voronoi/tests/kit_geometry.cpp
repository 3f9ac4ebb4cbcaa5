#include "platform/voronoi/tests/kit_geometry.h"

#include <algorithm>
#include <cmath>

namespace kit_test {

using platform::VK_POINT;

namespace {
constexpr double PI = 3.14159265358979323846;

PT pt(VK_POINT p) { return {double(p.x), double(p.y)}; }

double seg_distance(PT a, PT b, PT p) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double len2 = dx * dx + dy * dy;
  double f = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - a.x - f * dx, p.y - a.y - f * dy);
}

// The angle from the arc's start to direction `angle`, in the arc's own direction, [0, 2 pi).
double angle_along(const EDGE& e, double angle) {
  double a0 = std::atan2(double(e.a.y - e.c.y), double(e.a.x - e.c.x));
  double d = e.sense > 0 ? angle - a0 : a0 - angle;
  while (d < 0) d += 2 * PI;
  while (d >= 2 * PI) d -= 2 * PI;
  return d;
}

// Flattened copy of an outline, arcs in steps of `step` radians.
std::vector<PT> flatten(const std::vector<EDGE>& outline, double step = 0.05) {
  std::vector<PT> out;
  for (const auto& e : outline) {
    out.push_back(pt(e.a));
    if (!e.arc) continue;
    double sweep = arc_sweep(e);
    double r = std::hypot(double(e.a.x - e.c.x), double(e.a.y - e.c.y));
    double a0 = std::atan2(double(e.a.y - e.c.y), double(e.a.x - e.c.x));
    int n = std::max(8, static_cast<int>(sweep / step));
    for (int i = 1; i < n; ++i) {
      double a = a0 + e.sense * sweep * i / n;
      out.push_back({double(e.c.x) + r * std::cos(a), double(e.c.y) + r * std::sin(a)});
    }
  }
  return out;
}

bool segments_cross(PT a, PT b, PT c, PT d) {
  auto orient = [](PT p, PT q, PT r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
  double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
  return ((o1 > 0) != (o2 > 0)) && ((o3 > 0) != (o4 > 0)) && o1 != 0 && o2 != 0 && o3 != 0 && o4 != 0;
}

int64_t ext_gcd(int64_t a, int64_t b, int64_t& x, int64_t& y) {
  if (b == 0) {
    x = a >= 0 ? 1 : -1;
    y = 0;
    return std::llabs(a);
  }
  int64_t x1, y1;
  int64_t g = ext_gcd(b, a % b, x1, y1);
  x = y1;
  y = x1 - (a / b) * y1;
  return g;
}

// The integer point nearest `target` that is exactly as far from a as from b: arcs with integer ends
// and centre and one radius.
bool equidistant_point(VK_POINT a, VK_POINT b, PT target, VK_POINT& c) {
  // 2 (b - a) . c = |b|^2 - |a|^2
  int64_t A = 2 * (b.x - a.x), B = 2 * (b.y - a.y);
  int64_t C = (b.x * b.x + b.y * b.y) - (a.x * a.x + a.y * a.y);
  int64_t x0, y0;
  int64_t g = ext_gcd(A, B, x0, y0);
  if (g == 0 || C % g != 0) return false;
  int64_t k0 = C / g;
  double px = double(x0) * double(k0), py = double(y0) * double(k0);
  double wx = double(-B / g), wy = double(A / g);
  double k = std::nearbyint(((target.x - px) * wx + (target.y - py) * wy) / (wx * wx + wy * wy));
  double cx = px + k * wx, cy = py + k * wy;
  if (std::fabs(cx) > 1e15 || std::fabs(cy) > 1e15) return false;
  c = {static_cast<int64_t>(cx), static_cast<int64_t>(cy)};
  return (c.x - a.x) * (c.x - a.x) + (c.y - a.y) * (c.y - a.y) == (c.x - b.x) * (c.x - b.x) + (c.y - b.y) * (c.y - b.y);
}

// Travel directions at both ends of an edge.
PT start_direction(const EDGE& e) {
  if (!e.arc) return {double(e.b.x - e.a.x), double(e.b.y - e.a.y)};
  PT r{double(e.a.x - e.c.x), double(e.a.y - e.c.y)};
  return e.sense > 0 ? PT{-r.y, r.x} : PT{r.y, -r.x};
}
PT end_direction(const EDGE& e) {
  if (!e.arc) return {double(e.b.x - e.a.x), double(e.b.y - e.a.y)};
  PT r{double(e.b.x - e.c.x), double(e.b.y - e.c.y)};
  return e.sense > 0 ? PT{-r.y, r.x} : PT{r.y, -r.x};
}

// The largest turn between consecutive edges: near a full turn the two edges run back along each
// other, where the coarse crossing test below could miss a crossing.
double sharpest_turn(const std::vector<EDGE>& outline) {
  double worst = 0;
  for (size_t i = 0; i < outline.size(); ++i) {
    PT u = end_direction(outline[i]), v = start_direction(outline[(i + 1) % outline.size()]);
    worst = std::max(worst, std::fabs(std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y)));
  }
  return worst;
}

bool is_simple(const std::vector<PT>& ring) {
  // Edges sorted by their left end; each is tested against those starting before its right end.
  size_t n = ring.size();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  auto lo = [&](size_t i) { return std::min(ring[i].x, ring[(i + 1) % n].x); };
  auto hi = [&](size_t i) { return std::max(ring[i].x, ring[(i + 1) % n].x); };
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lo(a) < lo(b); });
  for (size_t u = 0; u < n; ++u) {
    size_t i = order[u];
    for (size_t v = u + 1; v < n && lo(order[v]) <= hi(i); ++v) {
      size_t j = order[v];
      if ((i + 1) % n == j || (j + 1) % n == i) continue;
      if (segments_cross(ring[i], ring[(i + 1) % n], ring[j], ring[(j + 1) % n])) return false;
    }
  }
  return true;
}
}  // namespace

double arc_sweep(const EDGE& e) {
  if (e.a == e.b) return 2 * PI;
  double d = angle_along(e, std::atan2(double(e.b.y - e.c.y), double(e.b.x - e.c.x)));
  return d == 0 ? 2 * PI : d;
}

SHAPE polygon(const std::vector<VK_POINT>& points, double scale) {
  SHAPE s;
  add_outline(s, points, scale);
  return s;
}

void add_outline(SHAPE& shape, const std::vector<VK_POINT>& points, double scale) {
  std::vector<EDGE> outline;
  for (size_t i = 0; i < points.size(); ++i) {
    EDGE e;
    const VK_POINT& p = points[i];
    const VK_POINT& q = points[(i + 1) % points.size()];
    e.a = {static_cast<int64_t>(p.x * scale), static_cast<int64_t>(p.y * scale)};
    e.b = {static_cast<int64_t>(q.x * scale), static_cast<int64_t>(q.y * scale)};
    outline.push_back(e);
  }
  shape.outlines.push_back(outline);
}

void feed(platform::VORONOI_KIT& kit, const SHAPE& shape) {
  for (const auto& outline : shape.outlines) {
    for (const auto& e : outline) {
      if (e.arc) kit.add_arc(e.a, e.b, e.c, e.sense);
      else kit.add_segment(e.a, e.b);
    }
  }
}

double distance_to_edge(const EDGE& e, PT p) {
  if (!e.arc) return seg_distance(pt(e.a), pt(e.b), p);
  double r = std::hypot(double(e.a.x - e.c.x), double(e.a.y - e.c.y));
  double dx = p.x - double(e.c.x), dy = p.y - double(e.c.y);
  double d = std::hypot(dx, dy);
  if (d > 0 && angle_along(e, std::atan2(dy, dx)) <= arc_sweep(e)) return std::fabs(d - r);
  return std::min(std::hypot(p.x - double(e.a.x), p.y - double(e.a.y)),
                  std::hypot(p.x - double(e.b.x), p.y - double(e.b.y)));
}

double distance_to_shape(const SHAPE& shape, PT p) {
  double best = 1e300;
  for (const auto& outline : shape.outlines)
    for (const auto& e : outline) best = std::min(best, distance_to_edge(e, p));
  return best;
}

RINGS flatten(const SHAPE& shape) {
  RINGS rings;
  for (const auto& outline : shape.outlines) rings.push_back(flatten(outline));
  return rings;
}

int winding(const RINGS& rings, PT p) {
  int w = 0;
  for (const auto& ring : rings) {
    for (size_t i = 0; i < ring.size(); ++i) {
      PT a = ring[i], b = ring[(i + 1) % ring.size()];
      double side = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
      if (a.y <= p.y && b.y > p.y && side > 0) ++w;
      if (a.y > p.y && b.y <= p.y && side < 0) --w;
    }
  }
  return w;
}

std::vector<CURVE> offset_curves(const platform::VORONOI_KIT& kit) {
  std::vector<CURVE> curves;
  kit.walk_offsets(
      [&](bool begin) {
        if (begin) curves.emplace_back();
      },
      [&](const platform::VK_OFFSET_ELEMENT& e) { curves.back().push_back(e); });
  return curves;
}

double curve_area(const CURVE& c) {
  double area = 0;
  for (const auto& e : c) {
    PT a = pt(e.start), b = pt(e.end);
    area += (a.x * b.y - b.x * a.y) / 2;
    if (e.kind == platform::VK_LINE) continue;
    // The circular segment between the chord and the arc.
    PT m = pt(e.centre);
    double r = std::hypot(a.x - m.x, a.y - m.y);
    double a0 = std::atan2(a.y - m.y, a.x - m.x), a1 = std::atan2(b.y - m.y, b.x - m.x);
    bool ccw = e.kind == platform::VK_ARC_CCW;
    double sweep = ccw ? a1 - a0 : a0 - a1;
    while (sweep < 0) sweep += 2 * PI;
    double segment = r * r / 2 * (sweep - std::sin(sweep));
    area += ccw ? segment : -segment;
  }
  return area;
}

std::vector<PT> sample(const platform::VK_OFFSET_ELEMENT& e, int count) {
  std::vector<PT> out;
  PT a = pt(e.start), b = pt(e.end);
  if (e.kind == platform::VK_LINE) {
    for (int i = 0; i <= count; ++i) out.push_back({a.x + (b.x - a.x) * i / count, a.y + (b.y - a.y) * i / count});
    return out;
  }
  PT m = pt(e.centre);
  double r0 = std::hypot(a.x - m.x, a.y - m.y), r1 = std::hypot(b.x - m.x, b.y - m.y);
  double a0 = std::atan2(a.y - m.y, a.x - m.x), a1 = std::atan2(b.y - m.y, b.x - m.x);
  int dir = e.kind == platform::VK_ARC_CCW ? 1 : -1;
  double sweep = dir > 0 ? a1 - a0 : a0 - a1;
  while (sweep < 0) sweep += 2 * PI;
  for (int i = 0; i <= count; ++i) {
    double f = double(i) / count, ang = a0 + dir * sweep * f, r = r0 + (r1 - r0) * f;
    out.push_back({m.x + r * std::cos(ang), m.y + r * std::sin(ang)});
  }
  return out;
}

double brute_force_inscribed_radius(const SHAPE& shape, PT& where) {
  double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
  for (const auto& outline : shape.outlines) {
    for (const auto& p : flatten(outline)) {
      minx = std::min(minx, p.x);
      maxx = std::max(maxx, p.x);
      miny = std::min(miny, p.y);
      maxy = std::max(maxy, p.y);
    }
  }
  RINGS rings = flatten(shape);
  auto value = [&](PT p) { return winding(rings, p) != 0 ? distance_to_shape(shape, p) : -1.0; };
  // Coarse grid, then hill climbing from the best few with shrinking steps.
  const int n = 120;
  double step = std::max(maxx - minx, maxy - miny) / n;
  std::vector<std::pair<double, PT>> best;
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      PT p{minx + i * step, miny + j * step};
      double v = value(p);
      if (v > 0) best.push_back({v, p});
    }
  }
  std::sort(best.begin(), best.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  best.resize(std::min<size_t>(best.size(), 12));
  double result = -1;
  // The clearance peaks on ridges (the medial axis) that run in any direction: climb in 32.
  for (auto [v, p] : best) {
    for (double s = step; s > 1e-3; s /= 2) {
      bool moved = true;
      while (moved) {
        moved = false;
        for (int k = 0; k < 32; ++k) {
          PT q{p.x + s * std::cos(k * PI / 16), p.y + s * std::sin(k * PI / 16)};
          double w = value(q);
          if (w > v) {
            v = w;
            p = q;
            moved = true;
          }
        }
      }
    }
    if (v > result) {
      result = v;
      where = p;
    }
  }
  return result;
}

SHAPE random_star(std::mt19937& rng, int n, double r_min, double r_max, double arc_share) {
  std::uniform_real_distribution<double> radius(r_min, r_max), unit(0, 1);
  for (;;) {
    std::vector<double> angles(n);
    for (int i = 0; i < n; ++i) angles[i] = 2 * PI * (i + 0.15 + 0.7 * unit(rng)) / n;
    std::vector<VK_POINT> pts;
    for (int i = 0; i < n; ++i) {
      double r = radius(rng);
      VK_POINT p{static_cast<int64_t>(std::lround(r * std::cos(angles[i]))),
                 static_cast<int64_t>(std::lround(r * std::sin(angles[i])))};
      if (!pts.empty() && pts.back() == p) continue;
      pts.push_back(p);
    }
    SHAPE s = polygon(pts);
    for (auto& e : s.outlines[0]) {
      if (unit(rng) >= arc_share) continue;
      double dx = double(e.b.x - e.a.x), dy = double(e.b.y - e.a.y);
      double len = std::hypot(dx, dy);
      if (len < 50) continue;
      // Aim the centre on the chord's perpendicular bisector for 23 to 126 degrees of arc, on the left
      // (the arc bulges right) or on the right, then take the nearest integer point of the bisector.
      double half_sweep = 0.2 + 0.9 * unit(rng);
      int side = unit(rng) < 0.5 ? 1 : -1;
      double off = len / 2 / std::tan(half_sweep);
      PT target{(e.a.x + e.b.x) / 2.0 - side * dy / len * off, (e.a.y + e.b.y) / 2.0 + side * dx / len * off};
      VK_POINT c;
      if (!equidistant_point(e.a, e.b, target, c)) continue;
      e.arc = true;
      e.c = c;
      double cr = (double(e.b.x - e.a.x)) * double(c.y - e.a.y) - double(e.b.y - e.a.y) * double(c.x - e.a.x);
      e.sense = cr > 0 ? 1 : -1;  // centre on the left of travel: counter-clockwise, the short way
      if (arc_sweep(e) > PI) e.arc = false;
    }
    if (sharpest_turn(s.outlines[0]) < 175 * PI / 180 && is_simple(flatten(s.outlines[0], 0.001))) return s;
  }
}

}  // namespace kit_test
