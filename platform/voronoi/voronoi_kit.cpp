// The kit's input, working frame, diagram build with its checks and recovery, and the inscribed
// circle. Offsets and the medial axis are in their own sources.

#include "platform/voronoi/voronoi_kit.h"

#include <algorithm>
#include <exception>
#include <new>

#include "platform/voronoi/voronoi_kit_internal.h"

namespace platform {

using namespace vk;

namespace {

// Rotations tried in turn: the first build uses the input as it is; a degenerate diagram is rebuilt
// with the input turned, which moves every site off the configuration that defeated the builder.
constexpr double ATTEMPT_ANGLES[] = {0.0, 0.3101, -0.7307, 1.1903, 2.0317};
constexpr int ATTEMPT_COUNT = sizeof(ATTEMPT_ANGLES) / sizeof(ATTEMPT_ANGLES[0]);

// The working frame fills the builder's 32-bit grid up to 2^29 per coordinate, leaving room for the
// rotations (|q| <= 2^29 * sqrt(2)).
constexpr double FRAME_LIMIT = 536870912.0;   // 2^29
constexpr double MAX_SPAN = 1099511627776.0;  // 2^40
constexpr int MAX_CHORDS = 1 << 16;

// The builder gets the sites moved by 2^30 in x and y: it forms its circle events to within 64 ulps
// of each coordinate and goes to multi-precision arithmetic where its doubles cannot promise that,
// and a coordinate near zero asked for a precision far finer than the grid (a tenth of a noisy
// outline's build). Moved, every site's coordinates lie between 2^28 and 2^31 (the frame and its
// rotations reach 2^29 * sqrt(2) either way); the vertices come back moved by the same amount.
constexpr int32_t BUILDER_SHIFT = 1 << 30;

uint64_t joint_key(int32_t x, int32_t y) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
}

int32_t grid(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// How far the checks of a build let a distance at p (of about r) stray, in working units.
double check_tolerance(V2 p, double r) { return 1e-3 + 1e-9 * (std::fabs(p.x) + std::fabs(p.y) + r); }

// The angle an arc sweeps in its own direction, in (0, 2 pi]; a closed arc sweeps the full turn.
double arc_sweep(const INPUT_ELEMENT& el, double& start_angle) {
  double sx = double(el.s.x - el.c.x), sy = double(el.s.y - el.c.y);
  double ex = double(el.e.x - el.c.x), ey = double(el.e.y - el.c.y);
  start_angle = std::atan2(sy, sx);
  if (el.s == el.e) return 2 * PI;
  double end_angle = std::atan2(ey, ex);
  double d = el.sense > 0 ? end_angle - start_angle : start_angle - end_angle;
  while (d <= 0) d += 2 * PI;
  while (d > 2 * PI) d -= 2 * PI;
  return d;
}

double arc_radius(const INPUT_ELEMENT& el, bool at_end) {
  const VK_POINT& p = at_end ? el.e : el.s;
  return std::hypot(double(p.x - el.c.x), double(p.y - el.c.y));
}

// The point of an arc at fraction f of its sweep (radius blended between the two ends).
V2 arc_point_db(const INPUT_ELEMENT& el, double start_angle, double sweep, double f) {
  double a = start_angle + el.sense * sweep * f;
  double r = arc_radius(el, false) + (arc_radius(el, true) - arc_radius(el, false)) * f;
  return {double(el.c.x) + r * std::cos(a), double(el.c.y) + r * std::sin(a)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Edge geometry

double EDGE_GEOM::solve(double sa, double ra, double sb, double rb, double t) const {
  double lo = std::min(sa, sb), hi = std::max(sa, sb);
  double s;
  if (type == SEGMENT_SEGMENT) {
    s = rb == ra ? sa : sa + (sb - sa) * (t - ra) / (rb - ra);
  } else {
    // The stretch lies on one side of the apex (parameter 0); the clearance is even in s.
    double branch = sa + sb > 0 ? 1.0 : -1.0;
    double m;
    if (type == POINT_POINT) m = std::sqrt(std::max(0.0, t * t - a * a));
    else if (type == SECONDARY) m = t;
    else m = std::sqrt(std::max(0.0, 2 * a * t - a * a));
    s = branch * m;
  }
  return std::clamp(s, lo, hi);
}

// ---------------------------------------------------------------------------------------------
// Public interface

VORONOI_KIT::VORONOI_KIT() : impl_(std::make_unique<IMPL>()) {}
VORONOI_KIT::~VORONOI_KIT() = default;

void VORONOI_KIT::reset() { impl_ = std::make_unique<IMPL>(); }

void VORONOI_KIT::reserve(size_t edges) { impl_->elements.reserve(impl_->elements.size() + edges); }

void VORONOI_KIT::add_segment(VK_POINT a, VK_POINT b) {
  if (a == b) return;
  INPUT_ELEMENT el;
  el.s = a;
  el.e = b;
  impl_->elements.push_back(el);
}

void VORONOI_KIT::add_arc(VK_POINT start, VK_POINT end, VK_POINT centre, int sense) {
  if (start == centre || end == centre) {
    add_segment(start, end);
    return;
  }
  INPUT_ELEMENT el;
  el.arc = true;
  el.sense = sense > 0 ? 1 : -1;
  el.s = start;
  el.e = end;
  el.c = centre;
  impl_->elements.push_back(el);
}

VK_RESULT VORONOI_KIT::compute_diagram(double chord_tolerance) {
  release();
  impl_->chord_tolerance = std::max(VK_CHORD_TOLERANCE, chord_tolerance);
  impl_->attempts_used = 0;
  VK_RESULT r = impl_->set_frame();
  if (r != VK_RESULT::ok) return r;
  return impl_->build_from(0);
}

VK_RESULT VORONOI_KIT::compute_offsets(double distance, unsigned sides) {
  IMPL& k = *impl_;
  k.curves.clear();
  if (!k.have_diagram) return VK_RESULT::no_diagram;
  if (!(distance > 0) || (sides & VK_BOTH_SIDES) == 0) return VK_RESULT::ok;
  for (;;) {
    if (k.offsets(distance * k.scale, sides & VK_BOTH_SIDES)) return VK_RESULT::ok;
    // The cells did not join into closed curves: the diagram is inconsistent where the checks could
    // not see it. Rebuild it turned.
    k.curves.clear();
    if (k.attempt + 1 >= ATTEMPT_COUNT) {
      k.have_diagram = false;
      return VK_RESULT::failed;
    }
    if (k.build_from(k.attempt + 1) != VK_RESULT::ok) return VK_RESULT::failed;
  }
}

void VORONOI_KIT::walk_offsets(const VK_CURVE_CALLBACK& curve, const VK_ELEMENT_CALLBACK& element) const {
  for (const auto& c : impl_->curves) {
    curve(true);
    for (const auto& el : c) element(el);
    curve(false);
  }
}

int VORONOI_KIT::offset_curve_count() const { return static_cast<int>(impl_->curves.size()); }

VK_RESULT VORONOI_KIT::compute_medial_axis(double angle_threshold, double distance_threshold) {
  IMPL& k = *impl_;
  k.axis.clear();
  if (!k.have_diagram) return VK_RESULT::no_diagram;
  k.medial_axis(angle_threshold, std::max(0.0, distance_threshold) * k.scale);
  return VK_RESULT::ok;
}

const std::vector<VK_AXIS_EDGE>& VORONOI_KIT::medial_axis() const { return impl_->axis; }

VK_RESULT VORONOI_KIT::maximum_inscribed_circle(VK_CIRCLE& out) const {
  const IMPL& k = *impl_;
  if (!k.have_diagram) return VK_RESULT::no_diagram;
  double best = -1;
  V2 centre;
  for (const auto& v : k.vd.vertices()) {
    double r = k.vertex_clearance[k.vertex_index(&v)];
    if (!(r > best) || r <= 0) continue;
    V2 p{v.x(), v.y()};
    // Classify by the first cell around the vertex that can tell the side.
    int side = 0;
    const EDGE* e = v.incident_edge();
    do {
      side = k.side_of(p, e->cell());
      e = e->rot_next();
    } while (side == 0 && e != v.incident_edge());
    if (side > 0) {
      best = r;
      centre = p;
    }
  }
  if (best <= 0) return VK_RESULT::failed;
  V2 c = k.to_db(centre);
  out.x = c.x;
  out.y = c.y;
  out.radius = best / k.scale;
  return VK_RESULT::ok;
}

void VORONOI_KIT::release() {
  IMPL& k = *impl_;
  k.vd.clear();
  k.have_diagram = false;
  k.cell_info.clear();
  k.vertex_clearance.clear();
  k.sites.clear();
  k.joints.clear();
  k.curves.clear();
  k.axis.clear();
}

int VORONOI_KIT::diagram_attempts() const { return impl_->have_diagram ? impl_->attempts_used : 0; }

uint64_t VORONOI_KIT::circle_events() const { return impl_->circle_events; }
uint64_t VORONOI_KIT::exact_circle_events() const { return impl_->exact_circle_events; }

// ---------------------------------------------------------------------------------------------
// Frame and build

VK_RESULT VORONOI_KIT::IMPL::set_frame() {
  if (elements.empty()) return VK_RESULT::no_input;
  // Bounding box in database units (arcs by their extreme points).
  double minx = INF, miny = INF, maxx = -INF, maxy = -INF;
  auto grow = [&](double x, double y) {
    minx = std::min(minx, x);
    maxx = std::max(maxx, x);
    miny = std::min(miny, y);
    maxy = std::max(maxy, y);
  };
  for (const auto& el : elements) {
    grow(double(el.s.x), double(el.s.y));
    grow(double(el.e.x), double(el.e.y));
    if (el.arc) {
      double a0;
      double sweep = arc_sweep(el, a0);
      double r = std::max(arc_radius(el, false), arc_radius(el, true));
      for (int q = 0; q < 4; ++q) {
        double axis = q * PI / 2;
        double d = el.sense > 0 ? axis - a0 : a0 - axis;
        while (d < 0) d += 2 * PI;
        while (d >= 2 * PI) d -= 2 * PI;
        if (d <= sweep) grow(double(el.c.x) + r * std::cos(axis), double(el.c.y) + r * std::sin(axis));
      }
    }
  }
  if (maxx - minx > MAX_SPAN || maxy - miny > MAX_SPAN) return VK_RESULT::out_of_range;
  shift_x = static_cast<int64_t>(std::floor((minx + maxx) / 2));
  shift_y = static_cast<int64_t>(std::floor((miny + maxy) / 2));
  double maxabs =
      std::max({maxx - double(shift_x), double(shift_x) - minx, maxy - double(shift_y), double(shift_y) - miny});
  if (!(maxabs > 0)) return VK_RESULT::no_input;
  int exponent = static_cast<int>(std::floor(std::log2(FRAME_LIMIT / maxabs)));
  scale = std::ldexp(1.0, exponent);
  while (maxabs * scale > FRAME_LIMIT) scale /= 2;
  return VK_RESULT::ok;
}

VK_RESULT VORONOI_KIT::IMPL::build_from(int first_attempt) {
  have_diagram = false;
  for (int a = first_attempt; a < ATTEMPT_COUNT; ++a) {
    if (build(a)) {
      have_diagram = true;
      attempts_used = a + 1;
      return VK_RESULT::ok;
    }
  }
  vd.clear();
  return sites.empty() ? VK_RESULT::no_input : VK_RESULT::failed;
}

int VORONOI_KIT::IMPL::joint_at(int32_t x, int32_t y) const { return joint_of.find(joint_key(x, y)); }

bool VORONOI_KIT::IMPL::build(int attempt_index) {
  attempt = attempt_index;
  cos_a = std::cos(ATTEMPT_ANGLES[attempt_index]);
  sin_a = std::sin(ATTEMPT_ANGLES[attempt_index]);
  if (attempt_index == 0) {
    cos_a = 1;
    sin_a = 0;
  }
  sites.clear();
  joints.clear();
  vd.clear();
  cell_info.clear();
  vertex_clearance.clear();

  // Joints are registered with the input vertex they stand for (exact for true input vertices).
  auto register_end = [&](int32_t x, int32_t y, int site, bool is_start, V2 exact, VK_POINT db) {
    int j = joint_of.find_or_add(joint_key(x, y), static_cast<int>(joints.size()));
    if (j == static_cast<int>(joints.size())) {
      JOINT jt;
      jt.x = x;
      jt.y = y;
      jt.exact = exact;
      jt.db = db;
      joints.push_back(jt);
    }
    JOINT& jt = joints[j];
    ++jt.degree;
    if (is_start) jt.out_site = site;
    else jt.in_site = site;
    return j;
  };

  // The chords of every arc first: the sites and joints then get their room at once.
  std::vector<int> chord_count(elements.size(), 1);
  std::size_t points = 0;
  for (size_t k = 0; k < elements.size(); ++k) {
    INPUT_ELEMENT& el = elements[k];
    if (el.arc) {
      el.kr = (arc_radius(el, false) + arc_radius(el, true)) / 2 * scale;
      double a0;
      double sweep = arc_sweep(el, a0);
      double r_db = el.kr / scale;
      double half = r_db <= chord_tolerance ? PI / 4 : std::min(PI / 4, std::acos(1 - chord_tolerance / r_db));
      int n = static_cast<int>(std::ceil(sweep / (2 * half)));
      chord_count[k] = std::clamp(n, 1, MAX_CHORDS);
    }
    points += static_cast<std::size_t>(chord_count[k]) + 1;
  }
  sites.reserve(points);
  joints.reserve(points);
  joint_of.start(points);
  std::vector<V2> exact;
  std::vector<VK_POINT> db;
  for (size_t k = 0; k < elements.size(); ++k) {
    INPUT_ELEMENT& el = elements[k];
    el.ks = to_kit(el.s);
    el.ke = to_kit(el.e);
    exact.clear();
    db.clear();
    exact.push_back(el.ks);
    db.push_back(el.s);
    if (el.arc) {
      el.kc = to_kit(el.c);
      double a0;
      double sweep = arc_sweep(el, a0);
      const int n = chord_count[k];
      for (int i = 1; i < n; ++i) {
        V2 p = arc_point_db(el, a0, sweep, double(i) / n);
        exact.push_back(to_kit(p.x, p.y));
        db.push_back({static_cast<int64_t>(std::nearbyint(p.x)), static_cast<int64_t>(std::nearbyint(p.y))});
      }
    }
    exact.push_back(el.ke);
    db.push_back(el.e);
    // Sites between consecutive distinct grid points.
    size_t prev = 0;
    for (size_t i = 1; i < exact.size(); ++i) {
      int32_t ax = grid(exact[prev].x), ay = grid(exact[prev].y);
      int32_t bx = grid(exact[i].x), by = grid(exact[i].y);
      if (ax == bx && ay == by) continue;
      int site = static_cast<int>(sites.size());
      sites.push_back({ax, ay, bx, by, static_cast<int>(k), el.arc});
      sites.back().ja = register_end(ax, ay, site, true, exact[prev], db[prev]);
      sites.back().jb = register_end(bx, by, site, false, exact[i], db[i]);
      prev = i;
    }
  }
  if (sites.empty()) return false;

  // The joints at the elements' ends stand for the input vertices themselves.
  for (auto& el : elements) {
    el.js = joint_at(grid(el.ks.x), grid(el.ks.y));
    el.je = joint_at(grid(el.ke.x), grid(el.ke.y));
    if (el.js >= 0) {
      joints[el.js].exact = el.ks;
      joints[el.js].db = el.s;
    }
    if (el.je >= 0) {
      joints[el.je].exact = el.ke;
      joints[el.je].db = el.e;
    }
  }

  // Chord vertices inside one arc are not input vertices: their offsets merge into the arc's.
  for (auto& j : joints) {
    j.interior = j.degree == 2 && j.in_site >= 0 && j.out_site >= 0 && sites[j.in_site].chord &&
                 sites[j.out_site].chord && sites[j.in_site].element == sites[j.out_site].element;
  }

  // The sites know their joints: the table of joints by point is not needed beside the diagram.
  joint_of.finish();

  try {
    // The sites go straight into the builder, which is gone before the checks run.
    KIT_BUILDER builder;
    builder.reserve(sites.size());
    for (const auto& s : sites)
      builder.insert_segment(s.ax + BUILDER_SHIFT, s.ay + BUILDER_SHIFT, s.bx + BUILDER_SHIFT, s.by + BUILDER_SHIFT);
    vd.set_input_shift(BUILDER_SHIFT);
    circle_event_counts = {};
    builder.construct(&vd);
    circle_events = circle_event_counts.formed;
    exact_circle_events = circle_event_counts.exact;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    vd.clear();
    return false;
  }

  cell_info.assign(vd.cells().size(), CELL_INFO{});
  for (const auto& c : vd.cells()) {
    CELL_INFO& info = cell_info[cell_index(&c)];
    size_t src = c.source_index();
    if (src >= sites.size()) return false;
    const SITE& s = sites[src];
    if (c.contains_segment()) {
      info.site = static_cast<int>(src);
    } else {
      bool start = c.source_category() == boost::polygon::SOURCE_CATEGORY_SEGMENT_START_POINT;
      info.joint = start ? s.ja : s.jb;
      if (info.joint < 0) return false;
    }
  }
  // The clearance of every vertex, with the first check on the way (one pass over the distances):
  // vertices are equidistant from the sites around them.
  vertex_clearance.assign(vd.vertices().size(), 0.0);
  const size_t edge_limit = vd.edges().size() + 1;
  for (const auto& v : vd.vertices()) {
    V2 p{v.x(), v.y()};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    // Compared squared; one root for the clearance and one for the check.
    double nearest2 = INF, farthest2 = 0;
    V2 to_nearest;
    const EDGE* e = v.incident_edge();
    size_t guard = 0;
    do {
      const V2 w = p - foot_on_cell_site(e->cell(), p);
      const double d2 = dot(w, w);
      if (d2 < nearest2) {
        nearest2 = d2;
        to_nearest = w;
      }
      farthest2 = std::max(farthest2, d2);
      e = e->rot_next();
      if (++guard > edge_limit) return false;
    } while (e != v.incident_edge());
    const double nearest = norm(to_nearest);
    if (std::sqrt(farthest2) - nearest > check_tolerance(p, nearest)) return false;
    vertex_clearance[vertex_index(&v)] = nearest;
  }
  return validate();
}

// The checks after every build (the first, on the vertices, runs with their clearances). Each looks
// at local structure only, so together they cost one pass.
bool VORONOI_KIT::IMPL::validate() {
  const size_t edge_limit = vd.edges().size() + 1;

  // Every site has its own cell.
  std::vector<char> has_cell(sites.size(), 0);
  for (const auto& c : vd.cells()) {
    if (!c.contains_segment()) continue;
    if (c.is_degenerate()) return false;
    has_cell[c.source_index()] = 1;
  }
  if (std::find(has_cell.begin(), has_cell.end(), 0) != has_cell.end()) return false;

  for (const auto& c : vd.cells()) {
    if (c.is_degenerate()) continue;
    const EDGE* e = c.incident_edge();
    const int site = cell_info[cell_index(&c)].site;
    size_t guard = 0;
    do {
      if (e->cell() != &c) return false;
      const VERTEX* v0 = e->vertex0();
      const VERTEX* v1 = e->vertex1();
      if (e->is_curved() && (!v0 || !v1)) return false;
      if (e->is_primary() && e->is_linear() && cell_info[cell_index(e->cell())].site >= 0 &&
          cell_info[cell_index(e->twin()->cell())].site >= 0 && (!v0 || !v1))
        return false;
      if (site >= 0 && v0) {
        // A segment's cell lies within the slab over the segment ...
        V2 a = site_a(site), b = site_b(site), p{v0->x(), v0->y()};
        V2 d = b - a;
        double len = norm(d);
        double tol = check_tolerance(p, vertex_clearance[vertex_index(v0)]);
        double along = dot(p - a, d) / len;
        if (along < -tol || along > len + tol) return false;
        // ... and no primary edge of it crosses the segment.
        if (v1 && e->is_primary()) {
          V2 q{v1->x(), v1->y()};
          double s0 = cross(d, p - a) / len, s1 = cross(d, q - a) / len;
          double tol1 = check_tolerance(q, vertex_clearance[vertex_index(v1)]);
          if ((s0 > tol && s1 < -tol1) || (s0 < -tol && s1 > tol1)) return false;
        }
      }
      e = e->next();
      if (++guard > edge_limit) return false;
    } while (e != c.incident_edge());
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Cells, sides and edge geometry

V2 VORONOI_KIT::IMPL::foot_on_cell_site(const CELL* c, V2 p) const {
  const CELL_INFO& info = cell_info[cell_index(c)];
  if (info.joint >= 0) return joint_point(info.joint);
  V2 a = site_a(info.site), b = site_b(info.site), d = b - a;
  double f = std::clamp(dot(p - a, d) / dot(d, d), 0.0, 1.0);
  return a + d * f;
}

namespace {
// Whether w lies strictly inside the counter-clockwise sweep from direction u to direction v.
bool in_ccw_sector(V2 u, V2 v, V2 w) {
  double cuv = cross(u, v);
  if (cuv == 0 && dot(u, v) > 0) return cross(u, w) != 0 || dot(u, w) < 0;  // a full turn
  if (cuv >= 0) return cross(u, w) > 0 && cross(w, v) > 0;
  return !(cross(v, w) >= 0 && cross(w, u) >= 0);
}
}  // namespace

int VORONOI_KIT::IMPL::side_of(V2 p, const CELL* c) const {
  const CELL_INFO& info = cell_info[cell_index(c)];
  if (info.site >= 0) {
    double s = cross(site_b(info.site) - site_a(info.site), p - site_a(info.site));
    return s > 0 ? 1 : (s < 0 ? -1 : 0);
  }
  const JOINT& j = joints[info.joint];
  V2 w = p - joint_point(info.joint);
  if (w.x == 0 && w.y == 0) return 0;
  if (j.degree == 2 && j.in_site >= 0 && j.out_site >= 0) {
    // The left of the path at a vertex: counter-clockwise from the outgoing direction back to the
    // reversed incoming one.
    V2 in = site_b(j.in_site) - site_a(j.in_site);
    V2 out = site_b(j.out_site) - site_a(j.out_site);
    return in_ccw_sector(out, in * -1.0, w) ? 1 : -1;
  }
  if (j.degree == 1) {
    V2 d = j.in_site >= 0 ? site_b(j.in_site) - site_a(j.in_site) : site_b(j.out_site) - site_a(j.out_site);
    double s = cross(d, w);
    return s > 0 ? 1 : (s < 0 ? -1 : 0);
  }
  return 0;
}

bool VORONOI_KIT::IMPL::edge_geometry(const EDGE* e, EDGE_GEOM& g) const {
  const CELL_INFO& own = cell_info[cell_index(e->cell())];
  const CELL_INFO& other = cell_info[cell_index(e->twin()->cell())];
  const VERTEX* v0 = e->vertex0();
  const VERTEX* v1 = e->vertex1();
  g.r0 = v0 ? vertex_clearance[vertex_index(v0)] : INF;
  g.r1 = v1 ? vertex_clearance[vertex_index(v1)] : INF;
  V2 p0 = v0 ? V2{v0->x(), v0->y()} : V2{};
  V2 p1 = v1 ? V2{v1->x(), v1->y()} : V2{};
  auto params = [&](auto param_of) {
    g.s0 = v0 ? param_of(p0) : -INF;
    g.s1 = v1 ? param_of(p1) : INF;
  };

  if (own.joint >= 0 && other.joint >= 0) {
    V2 a = joint_point(own.joint), b = joint_point(other.joint);
    g.type = EDGE_GEOM::POINT_POINT;
    g.base = (a + b) * 0.5;
    g.u = unit(rot90(b - a));  // the own cell lies on the left
    g.a = norm(b - a) / 2;
    params([&](V2 p) { return dot(p - g.base, g.u); });
    g.r_apex = g.a;
  } else if (e->is_secondary()) {
    int joint = own.joint >= 0 ? own.joint : other.joint;
    int site = own.site >= 0 ? own.site : other.site;
    V2 p = joint_point(joint);
    V2 a = site_a(site), b = site_b(site);
    V2 q = (a.x == p.x && a.y == p.y) ? b : a;  // the segment's other end
    g.type = EDGE_GEOM::SECONDARY;
    g.base = p;
    g.u = own.site >= 0 ? unit(rotm90(q - p)) : unit(rot90(q - p));
    g.a = 0;
    params([&](V2 x) { return dot(x - g.base, g.u); });
    g.r_apex = 0;
  } else if (own.joint >= 0 || other.joint >= 0) {
    if (!v0 || !v1) return false;
    int joint = own.joint >= 0 ? own.joint : other.joint;
    int site = own.site >= 0 ? own.site : other.site;
    V2 p = joint_point(joint);
    V2 a = site_a(site), b = site_b(site);
    g.type = EDGE_GEOM::PARABOLA;
    g.u = unit(b - a);
    g.base = a + g.u * dot(p - a, g.u);
    g.a = norm(p - g.base);
    if (!(g.a > 0)) return false;
    g.n = (p - g.base) * (1.0 / g.a);
    params([&](V2 x) { return dot(x - g.base, g.u); });
    g.r_apex = g.a / 2;
  } else {
    if (!v0 || !v1) return false;
    g.type = EDGE_GEOM::SEGMENT_SEGMENT;
    g.p0 = p0;
    g.p1 = p1;
    g.s0 = 0;
    g.s1 = 1;
    g.apex_inside = false;
    return true;
  }
  g.apex_inside = (g.s0 < 0 && 0 < g.s1) || (g.s1 < 0 && 0 < g.s0);
  return true;
}

}  // namespace platform
