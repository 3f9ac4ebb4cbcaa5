// Group offsets checked against exact distances to the input, exact areas and the shapes of the
// shortcuts.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geometry/arc_fit.h"
#include "geometry/intersection_tests.h"
#include "geometry/offset.h"
#include "geometry/poly_builder.h"
#include "geometry/poly_text.h"
#include "geometry/tests/outline_oracle.h"
#include "geometry/tests/ring_oracle.h"
#include "geometry/tests/shapes.h"

namespace {

using namespace outline_oracle;

struct RESULT {
  lPOLYGROUP* first = nullptr;
  explicit RESULT(lPOLYGROUP* f) : first(f) {}
  ~RESULT() { free_polygroup_list(first); }
  int count() const { return list_length(first); }
  double area() const {
    double a = 0;
    for (const lPOLYGROUP* g = first; g; g = g->next) a += g->area();
    return a;
  }
};

lPOLYGROUP* offset_of(const lPOLYGROUP& g, int32_t d, bool sharp = false) {
  return offset_polygroup(d, g, sharp, nullptr, false);
}

int arc_entries(const lPOLY& p) {
  int n = 0;
  for (int32_t i = 0;;) {
    n += p.is_arc_entry(i);
    i = p.next_index(i);
    if (i == 0) return n;
  }
}

// A star-shaped outline about the origin with n vertices at seeded radii; about a third of its
// edges bulge out or in as arcs (sagitta 8 % of the chord).
lPOLY* seeded_outline(std::mt19937& rng) {
  std::uniform_int_distribution<int> count(5, 12);
  std::uniform_real_distribution<double> radius(6000, 10000), jitter(-0.2, 0.2), unit(0, 1);
  const int n = count(rng);
  std::vector<lPOINT> v;
  for (int k = 0; k < n; ++k) {
    const double a = (k + jitter(rng)) * 2 * PI / n, r = radius(rng);
    v.emplace_back(r * std::cos(a), r * std::sin(a));
  }
  POLY_BUILDER b;
  for (int k = 0; k < n; ++k) {
    const lPOINT p = v[k], q = v[(k + 1) % n];
    const double u = unit(rng);
    if (u > 0.33) {
      b.add_point(p.x, p.y);
      continue;
    }
    // Centre on the chord's bisector: for a sagitta s of chord c, the radius is (c^2/4 + s^2) / 2s.
    const double dx = q.x - p.x, dy = q.y - p.y, c = std::hypot(dx, dy), s = 0.08 * c;
    const double r = (c * c / 4 + s * s) / (2 * s);
    const bool out = u < 0.2;                // bulging outward: a counter-clockwise arc
    const double nx = -dy / c, ny = dx / c;  // left normal (towards the inside)
    const double off = r - s;
    const double mx = (p.x + q.x) / 2.0, my = (p.y + q.y) / 2.0;
    const lPOINT centre = out ? lPOINT(mx + nx * off, my + ny * off) : lPOINT(mx - nx * off, my - ny * off);
    lSEG a;
    a.flags = SEG_ARC | (out ? SEG_CCW : 0);
    a.cx = centre.x, a.cy = centre.y;
    a.set_pair({p.x, p.y, q.x, q.y});
    a.to_relative();
    a.normalize_arc(out);
    b.add_arc_split(a);
  }
  return b.make_polygon(0, 0);
}

// A star-shaped outline about the origin, walked at random through 3 to 7 corners. About half the
// corners are rounded by fillets drawn as a few chords with rounded vertices, which the arc fitting
// turns into arcs meeting the straight edges with almost no turn (as in traced or swelled copper);
// about a third of the edges wander sideways by a random walk of a few units a step. Empty when the
// walk crossed itself.
std::vector<lPOINT> walked_outline(std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0, 1);
  const int n = 3 + static_cast<int>(rng() % 5);
  std::vector<double> gap(n);
  double sum = 0;
  for (double& g : gap) sum += g = 0.2 + unit(rng);
  const double a0 = 2 * PI * unit(rng);
  std::vector<std::array<double, 2>> corner;
  double a = a0;
  for (int k = 0; k < n; ++k) {
    if (gap[k] / sum * 2 * PI > 0.9 * PI) return {};
    const double r = 6000 + 39000 * unit(rng);
    corner.push_back({r * std::cos(a), r * std::sin(a)});
    a += gap[k] / sum * 2 * PI;
  }
  // Each corner as the points that stand for it: itself or its fillet's chords.
  std::vector<std::vector<std::array<double, 2>>> at(n);
  for (int k = 0; k < n; ++k) {
    const auto &p = corner[(k + n - 1) % n], &c = corner[k], &q = corner[(k + 1) % n];
    const double lin = std::hypot(c[0] - p[0], c[1] - p[1]), lout = std::hypot(q[0] - c[0], q[1] - c[1]);
    const double ux = (c[0] - p[0]) / lin, uy = (c[1] - p[1]) / lin, vx = (q[0] - c[0]) / lout,
                 vy = (q[1] - c[1]) / lout;
    const double turn = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (unit(rng) < 0.5 || std::fabs(turn) < 0.05) {
      at[k].push_back(c);
      continue;
    }
    const double tangent = (0.05 + 0.4 * unit(rng)) * std::min(lin, lout);
    const double radius = tangent / std::tan(std::fabs(turn) / 2);
    const double side = turn > 0 ? 1 : -1;
    const double cx = c[0] - ux * tangent - side * uy * radius, cy = c[1] - uy * tangent + side * ux * radius;
    const double s = std::atan2(c[1] - uy * tangent - cy, c[0] - ux * tangent - cx);
    const int chords = 2 + static_cast<int>(rng() % 11);
    for (int j = 0; j <= chords; ++j) {
      const double b = s + turn * j / chords;
      at[k].push_back({cx + radius * std::cos(b), cy + radius * std::sin(b)});
    }
  }
  std::vector<lPOINT> ring;
  auto add = [&](double x, double y) {
    const lPOINT v(static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)));
    if (ring.empty() || !(ring.back() == v)) ring.push_back(v);
  };
  for (int k = 0; k < n; ++k) {
    for (const auto& v : at[k]) add(v[0], v[1]);
    const auto &b = at[k].back(), &e = at[(k + 1) % n].front();
    if (unit(rng) < 0.35) {
      const int steps = 4 + static_cast<int>(rng() % 37);
      std::normal_distribution<double> step(0, 1 + 29 * unit(rng));
      std::vector<double> w(steps + 1, 0.0);
      for (int j = 1; j <= steps; ++j) w[j] = w[j - 1] + step(rng);
      const double len = std::hypot(e[0] - b[0], e[1] - b[1]), nx = -(e[1] - b[1]) / len, ny = (e[0] - b[0]) / len;
      for (int j = 1; j < steps; ++j) {
        const double f = static_cast<double>(j) / steps, off = w[j] - f * w[steps];
        add(b[0] + (e[0] - b[0]) * f + nx * off, b[1] + (e[1] - b[1]) * f + ny * off);
      }
    }
  }
  while (ring.size() > 1 && ring.back() == ring.front()) ring.pop_back();
  // Exact crossing test of every pair of edges.
  auto orient = [](const lPOINT& p, const lPOINT& q, const lPOINT& r) {
    const int64_t c = (int64_t(q.x) - p.x) * (int64_t(r.y) - p.y) - (int64_t(q.y) - p.y) * (int64_t(r.x) - p.x);
    return (c > 0) - (c < 0);
  };
  auto on = [](const lPOINT& p, const lPOINT& q, const lPOINT& r) {  // r on the segment p q, collinear
    return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
  };
  const size_t m = ring.size();
  if (m < 3) return {};
  for (size_t i = 0; i < m; ++i)
    for (size_t j = i + 1; j < m; ++j) {
      const lPOINT &p = ring[i], &q = ring[(i + 1) % m], &r = ring[j], &s = ring[(j + 1) % m];
      const bool next = j == i + 1, prev = i == 0 && j == m - 1;
      const int o1 = orient(p, q, r), o2 = orient(p, q, s), o3 = orient(r, s, p), o4 = orient(r, s, q);
      if (next) {  // neighbours share q == r: they must not fold back onto each other
        if (o2 == 0 && (on(p, q, s) || on(r, s, p))) return {};
        continue;
      }
      if (prev) {
        if (o1 == 0 && (on(p, q, r) || on(r, s, q))) return {};
        continue;
      }
      if (o1 != o2 && o3 != o4) return {};
      if ((o1 == 0 && on(p, q, r)) || (o2 == 0 && on(p, q, s)) || (o3 == 0 && on(r, s, p)) || (o4 == 0 && on(r, s, q)))
        return {};
    }
  return ring;
}

// The total turn of an outline along its edges and at its vertices: 2 pi for a simple
// counter-clockwise outline, -2 pi for a clockwise one; a loop adds a whole turn.
double total_turn(const lPOLY& p) {
  lPOLYGROUP one(p);
  one.polygons->next = nullptr;
  const std::vector<EDGE> e = edges_of(one);
  auto tangent = [](const EDGE& x, bool at_start) -> std::array<double, 2> {
    if (!x.arc) return {x.x2 - x.x1, x.y2 - x.y1};
    const double rx = (at_start ? x.x1 : x.x2) - x.cx, ry = (at_start ? x.y1 : x.y2) - x.cy;
    return x.ccw ? std::array<double, 2>{-ry, rx} : std::array<double, 2>{ry, -rx};
  };
  double turn = 0;
  for (size_t k = 0; k < e.size(); ++k) {
    const EDGE& x = e[k];
    if (x.arc) {
      const double a1 = std::atan2(x.y1 - x.cy, x.x1 - x.cx), a2 = std::atan2(x.y2 - x.cy, x.x2 - x.cx);
      turn += x.ccw ? ccw_sweep(a1, a2) : -ccw_sweep(a2, a1);
    }
    const auto u = tangent(x, false), v = tangent(e[(k + 1) % e.size()], true);
    turn += std::atan2(u[0] * v[1] - u[1] * v[0], u[0] * v[0] + u[1] * v[1]);
  }
  return turn;
}

// Exact distances to a few edges: an arc is skipped when even its whole circle lies farther than the
// nearest edge found so far.
class EXACT_DISTANCE {
 public:
  explicit EXACT_DISTANCE(std::vector<EDGE> edges) : edges_(std::move(edges)) {
    for (const EDGE& e : edges_) {
      const double r1 = e.arc ? std::hypot(e.x1 - e.cx, e.y1 - e.cy) : 0,
                   r2 = e.arc ? std::hypot(e.x2 - e.cx, e.y2 - e.cy) : 0;
      low_.push_back(std::min(r1, r2));
      high_.push_back(std::max(r1, r2));
    }
  }
  double distance(double x, double y) const {
    double best = INFINITY;  // squared
    for (size_t k = 0; k < edges_.size(); ++k) {
      const EDGE& e = edges_[k];
      if (!e.arc) {
        const double vx = e.x2 - e.x1, vy = e.y2 - e.y1, l2 = vx * vx + vy * vy;
        const double u = l2 == 0 ? 0 : std::clamp(((x - e.x1) * vx + (y - e.y1) * vy) / l2, 0.0, 1.0);
        const double dx = x - e.x1 - u * vx, dy = y - e.y1 - u * vy;
        best = std::min(best, dx * dx + dy * dy);
        continue;
      }
      // An arc whose ends lie at different distances from its centre runs between those radii.
      const double from_centre = std::hypot(x - e.cx, y - e.cy);
      const double circle = std::max({0.0, from_centre - high_[k], low_[k] - from_centre});
      if (circle * circle >= best) continue;
      const double d = distance_to_edge(e, x, y);
      best = std::min(best, d * d);
    }
    return std::sqrt(best);
  }

 private:
  std::vector<EDGE> edges_;
  std::vector<double> low_, high_;
};

int env_or(const char* name, int fallback) {
  const char* e = std::getenv(name);
  return e ? std::atoi(e) : fallback;
}

// The offset of an outline by d judged against the exact offset of the outline the diagram got
// (after the clean-up and the arc fitting), flattened within a twentieth of a unit and sampled:
// every outline of the answer well formed, its orientation that of its area and its total turn one
// whole turn (no loop); its points at the distance; the grid points off the exact boundary on the
// right side of it; its area that of the exact offset within what the grid and the slack allow.
// Its points lie at the distance from the outline as given (after the clean-up) too, within the
// arc fitting's tolerance. Sharp corners lie farther from the input than the round ones: a grown
// answer holds every grid point of the round one, a shrunk one none that the round one leaves out.
// Empty when the answer passes (or when the arc fitting split the outline, which this does not
// judge: `judged` false). `unfitted` judges against the outline as given instead, for one the
// diagram takes unfitted.
std::string offset_fault(const lPOLYGROUP& g, int32_t d, bool sharp, bool* judged = nullptr, bool unfitted = false) {
  if (judged) *judged = false;
  const bool grows = d > 0;
  const double t = std::abs(d / 2);
  lPOLYGROUP fitted(g);
  fitted.set_orientation(true);
  fitted.clean();
  const EXACT_DISTANCE given(edges_of(fitted));
  const double tolerance = std::min(std::abs(d) / 10, 250);
  POLYGROUP_LIST split;
  if (!unfitted) fit_arcs_to_group(fitted, static_cast<uint32_t>(tolerance), split, OFFSET_ARC_MIN_EDGES);
  if (split.first) return "";
  // An offset arc is a circle about its input arc's centre: where the fitting left an arc's
  // ends at different distances from its centre, it lies off by half the difference.
  double slack = 8;
  for (const EDGE& e : edges_of(fitted))
    if (e.arc)
      slack = std::max(slack,
                       8 + std::fabs(std::hypot(e.x1 - e.cx, e.y1 - e.cy) - std::hypot(e.x2 - e.cx, e.y2 - e.cy)) / 2);
  const EXACT_DISTANCE input(edges_of(fitted));
  const ring_oracle::SEGMENT_INDEX input_area(ring_oracle::flattened_segments(&fitted));
  if (judged) *judged = true;
  lPOLYGROUP* answer_groups = nullptr;
  try {
    answer_groups = offset_of(g, d, sharp);
  } catch (const OFFSET_FAILURE& e) {
    return e.text;
  }
  RESULT r(answer_groups);
  std::string fault;
  auto fail = [&](const std::string& why) {
    if (fault.empty()) fault = why;
  };
  double perimeter = 0;
  for (const lPOLYGROUP* q = r.first; q; q = q->next) {
    if (is_self_intersecting(*q, false)) fail("a group crosses itself");
    for (const lPOLY* o = q->polygons; o; o = o->next) {
      perimeter += o->perimeter();
      const bool outer = o == q->polygons;
      const double area = o->signed_area();
      const int orientation = lPOLY(*o).get_orientation();
      if ((area > 0) != outer || orientation != (area > 0 ? 0 : 1))
        fail("orientation " + std::to_string(orientation) + " of an outline of area " + std::to_string(area));
      const double turn = total_turn(*o);
      if (std::fabs(turn - (outer ? 2 : -2) * PI) > 0.5) fail("an outline turns by " + std::to_string(turn));
    }
    for (const EDGE& e : edges_of(*q))
      for (const auto& [x, y] : sample(e, 4)) {
        const double dist = input.distance(x, y), as_given = given.distance(x, y);
        const bool off = sharp ? dist < t - slack : std::fabs(dist - t) > slack;
        const bool off_given = sharp ? as_given < t - tolerance - slack : std::fabs(as_given - t) > tolerance + slack;
        if (off)
          fail("a point " + std::to_string(dist - t) + " off the distance at " + std::to_string(x) + "," +
               std::to_string(y));
        if (off_given)
          fail("a point " + std::to_string(as_given - t) + " off the distance from the outline as given at " +
               std::to_string(x) + "," + std::to_string(y));
      }
  }
  // The grid over the input's box, grown by t for a grown offset.
  lRECT box = fitted.polygons->box;
  const double m = grows ? t + 2 * slack : 0, side = 120;
  const double x0 = box.xmin - m, y0 = box.ymin - m;
  const double cw = (box.xmax - box.xmin + 2 * m) / side, ch = (box.ymax - box.ymin + 2 * m) / side;
  const double half_diagonal = std::hypot(cw, ch) / 2;
  const std::vector<ring_oracle::SEG> flat = ring_oracle::flattened_segments(r.first);
  std::unique_ptr<ring_oracle::SEGMENT_INDEX> answer;
  if (!flat.empty()) answer = std::make_unique<ring_oracle::SEGMENT_INDEX>(flat);
  int surely_in = 0, maybe_in = 0, wrong = 0;
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      const double px = x0 + (i + 0.5) * cw, py = y0 + (j + 0.5) * ch;
      // Inside a grown input and outside a shrunk one the answer needs no distance, unless the
      // offset is so small that a cell about the point may reach the exact boundary (taken as
      // negative there, so that the miss is the distance and t together).
      const bool inside = input_area.even_odd(px, py);
      const double dist = inside != grows         ? input.distance(px, py)
                          : t < half_diagonal + 1 ? -input.distance(px, py)
                                                  : (grows ? -INFINITY : INFINITY);
      const bool exact = grows ? inside || dist < t : inside && dist > t;
      const double miss = std::fabs(dist - t);
      surely_in += exact && miss > half_diagonal;
      maybe_in += exact || miss <= half_diagonal;
      if (miss <= slack + 1) continue;
      const bool got = answer && answer->even_odd(px, py);
      if (sharp ? (grows ? exact && !got : got && !exact) : got != exact) ++wrong;
    }
  if (wrong) fail(std::to_string(wrong) + " grid points on the wrong side");
  const double cell = cw * ch, area = r.area(), lo = cell * surely_in - slack * perimeter,
               hi = cell * maybe_in + slack * perimeter;
  if ((area < lo && !(sharp && !grows)) || (area > hi && !(sharp && grows)))
    fail("area " + std::to_string(area) + " outside " + std::to_string(lo) + " .. " + std::to_string(hi));
  return fault;
}

}  // namespace

// Randomly walked outlines offset by many distances of both signs, round and sharp, each judged by
// offset_fault. OFFSET_SWEEP_CASES and OFFSET_SWEEP_SEED run a longer sweep by hand.
TEST(Offset, WalkedOutlinesMatchTheSampledExactOffset) {
  const int cases = env_or("OFFSET_SWEEP_CASES", 150);
  std::mt19937 rng(static_cast<uint32_t>(env_or("OFFSET_SWEEP_SEED", 20261217)));
  std::uniform_real_distribution<double> unit(0, 1);
  int failed = 0, judged = 0;
  for (int round = 0; round < cases && failed < 5; ++round) {
    std::vector<lPOINT> ring;
    while (ring.empty()) ring = walked_outline(rng);
    const lPOLYGROUP g(shapes::from_points(ring));
    for (int pass = 0; pass < 3; ++pass) {
      const int32_t size = static_cast<int32_t>(std::lround(std::exp(std::log(60.0) + unit(rng) * std::log(300.0))));
      const int32_t d = (rng() % 2 ? 2 : -2) * size;
      const bool sharp = rng() % 2;
      bool was_judged = false;
      const std::string fault = offset_fault(g, d, sharp, &was_judged);
      judged += was_judged;
      if (fault.empty()) continue;
      ++failed;
      POLYGROUP_LIST text;
      text.first = new lPOLYGROUP(g);
      ADD_FAILURE() << "case " << round << ", d " << d << (sharp ? " sharp" : "") << ": " << fault << "\n"
                    << write_polygon_text(text);
    }
  }
  EXPECT_GT(judged, cases * 2);
}

// The walked outlines fitted as an offset fits them: every arc ends on its circle (within a unit).
// Growing an arc over a short edge ended it on the next vertex, up to 31 units off its circle.
TEST(Offset, FittedArcsEndOnTheirCircles) {
  std::mt19937 rng(20261217);
  std::uniform_int_distribution<uint32_t> tolerance(12, 250);
  int arcs = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<lPOINT> ring;
    while (ring.empty()) ring = walked_outline(rng);
    lPOLYGROUP g(shapes::from_points(ring));
    g.set_orientation(true);
    g.clean();
    POLYGROUP_LIST split;
    fit_arcs_to_group(g, tolerance(rng), split, OFFSET_ARC_MIN_EDGES);
    split.prepend_chain(new lPOLYGROUP(g));
    for (const lPOLYGROUP* q = split.first; q; q = q->next)
      for (const EDGE& e : edges_of(*q)) {
        if (!e.arc) continue;
        ++arcs;
        const double r1 = std::hypot(e.x1 - e.cx, e.y1 - e.cy), r2 = std::hypot(e.x2 - e.cx, e.y2 - e.cy);
        EXPECT_LE(std::fabs(r1 - r2), 1.5) << "round " << round << ": arc about " << e.cx << "," << e.cy;
      }
  }
  EXPECT_GT(arcs, 1000);
}

// Outlines the sweep and real layers once failed on, each judged as the sweep judges.
TEST(Offset, OutlinesOnceWrongMatchTheSampledExactOffset) {
  // A pad's clearance in a ground pour, a 24-gon: fitted, its circle starts a unit inside its
  // radius on an axis, with a piece of a unit that turns by nothing; the diagram took that piece
  // for a whole circle and the offset was refused.
  const std::vector<lPOINT> pad24 = {
      {461783, 1133819}, {462601, 1127606}, {464999, 1121817}, {468814, 1116845}, {473785, 1113030}, {479575, 1110632},
      {485787, 1109814}, {492000, 1110632}, {497790, 1113030}, {502761, 1116845}, {506576, 1121817}, {508974, 1127606},
      {509792, 1133819}, {508974, 1140032}, {506576, 1145821}, {502761, 1150793}, {497790, 1154608}, {492000, 1157006},
      {485787, 1157823}, {479575, 1157006}, {473785, 1154608}, {468814, 1150793}, {464999, 1145821}, {462601, 1140032}};
  // A cusp 6 to 170 units wide between an edge and an arc of radius 2500, its tip 735 units long.
  // The merging before the arc search started the arc at the foot of the edge's start, 160 units
  // off: the tip went, and the grown offset passed 700 units too near it at every distance.
  const char* cusp =
      "outline\nP -18640 261833\nP -18640 8033\nP 41360 -53167\nP 28592 -32022\nP 23499 -29908\n"
      "P 19606 -26008\nP 17499 -20911\nA 15160 -14524 2500 ccw 17505 -15392\n"
      "A 15160 -14524 2500 ccw 17660 -14524\nP 15160 -12024\nP 13592 -12022\nP 8499 -9908\n"
      "P 4606 -6008\nP 2499 -911\nP 2500 -176\nA 0 0 2500 cw 2494 -176\nA 0 0 2500 cw 0 -2500\n"
      "P -1768 -1768\nA -11140 11140 2500 cw -12908 9372\nP -13640 11140\nP -13640 261586\n";
  // A real pad on a bent neck 5,000 wide: shrunk by exactly half the neck's width, the curve runs
  // along the neck's middle and back, and two round corners at its end cross a few units apart. The
  // repair of that curve lost the pad; the same shape as a pour's clearance grown by 5001 had its
  // clearance filled.
  const std::string neck =
      "P 707689 711781\nP 707693 711948\nA 689331 726603 11811 ccw 700440 730614\n"
      "A 689331 726603 11811 ccw 689331 738414\nA 689331 726603 11811 ccw 677520 726603\n"
      "P 685285 715507\nP 703986 708241\nP 704153 708210\nP 704178 708220\n"
      "A 722784 693150 2500 ccw 721016 691382\nP 722784 690650\nP 943966 690650\nP 943982 690566\n"
      "P 955941 661097\nP 956080 660922\nP 956080 645865\nP 1011198 645865\nP 1011198 685235\n"
      "P 989513 685235\nP 989358 685345\nP 956272 692853\nA 952439 693150 2500 ccw 954207 694918\n"
      "P 952439 695650\nP 723820 695650\n";
  const std::string pad = "outline\n" + neck;
  const std::string clearance =
      "outline\nP 600000 600000\nP 1100000 600000\nP 1100000 800000\nP 600000 800000\nhole\n" + neck;
  const struct {
    const char* what;
    std::vector<lPOINT> ring;
    int32_t d;
    bool sharp;
    const char* text = nullptr;  // the outline as polygon text, in place of ring
  } cases[] = {
      // A walked outline whose fitted arc ran over a chord 17,000 long from a vertex 212 inside
      // its circle: the chord's ends and middle lay within the tolerance, a third of the way along it
      // lay 240 inside, and the grown offset passed 236 too near it.
      {"a long chord under an arc",
       {{-36299, -1661}, {-10620, -4714}, {-7712, -5506},  {-5158, -7108},  {-3181, -9383},  {-3036, -9618},
        {-2912, -9866},  {-2747, -10088}, {-2577, -10306}, {-2454, -10555}, {-2284, -10773}, {-2185, -11037},
        {-2027, -11264}, {-1873, -11492}, {-1683, -11698}, {-1563, -11949}, {-1425, -12188}, {-1223, -12386},
        {-1104, -12637}, {-961, -12873},  {-805, -13101},  {-657, -13334},  {-112, -14072},  {527, -14729},
        {1250, -15294},  {2043, -15756},  {2891, -16107},  {3778, -16339},  {4689, -16450},  {5606, -16436},
        {28089, -14577}, {27911, -13635}, {27766, -12687}, {27627, -11739}, {27471, -10793}, {27311, -9849},
        {27138, -8906},  {26985, -7960},  {26820, -7015},  {26709, -6063},  {26530, -5121},  {26335, -4182},
        {26205, -3232},  {26047, -2286},  {25893, -1341},  {25750, -393},   {25597, 553},    {25435, 1498},
        {25286, 2445},   {25147, 3393},   {24992, 4339},   {24848, 5286},   {22172, 22642},  {21621, 22487},
        {21075, 22318},  {20529, 22150},  {19984, 21980},  {19437, 21813},  {18891, 21645},  {18345, 21476},
        {17802, 21298},  {17250, 21150},  {16713, 20951},  {16168, 20780},  {15631, 20586},  {15099, 20374},
        {14557, 20193},  {14004, 20045},  {13468, 19847},  {12923, 19676},  {12387, 19475},  {11854, 19268},
        {11313, 19083},  {10770, 18907},  {10227, 18730},  {9686, 18544},   {9147, 18357},   {8603, 18182},
        {8058, 18008},   {7516, 17828},   {6971, 17656},   {6432, 17467},   {5892, 17281},   {5340, 17132},
        {4803, 16934},   {1131, 15678},   {-2510, 14334},  {-6118, 12903},  {-9690, 11385},  {-13225, 9781},
        {-16719, 8092},  {-17743, 7565},  {-18768, 7041},  {-19793, 6516},  {-20810, 5977},  {-21843, 5467},
        {-22878, 4964},  {-23917, 4467},  {-24952, 3963},  {-25976, 3437},  {-27015, 2941},  {-28042, 2420},
        {-29066, 1893},  {-30089, 1366},  {-31114, 842},   {-32148, 335},   {-33185, -166},  {-34226, -658},
        {-35268, -1148}},
       2164,
       false},
      // Another, shrunk with sharp corners: 150 too near.
      {"another long chord under an arc",
       {{-8306, -6020}, {-8245, -6305},  {-8139, -6576}, {-7992, -6827}, {-7806, -7051}, {-7588, -7243}, {-7341, -7398},
        {-7073, -7512}, {-6790, -7581},  {-6500, -7605}, {-6210, -7582}, {-5927, -7513}, {-5204, -7264}, {-4483, -7010},
        {-3754, -6779}, {-3034, -6523},  {-2298, -6312}, {-1567, -6090}, {-836, -5865},  {-112, -5620},  {620, -5399},
        {1337, -5134},  {2066, -4903},   {2785, -4641},  {3507, -4392},  {4230, -4144},  {4961, -3918},  {5686, -3676},
        {6419, -3457},  {7145, -3220},   {7871, -2979},  {8597, -2741},  {9318, -2486},  {12409, 12308}, {12499, 12823},
        {12556, 13342}, {12579, 13863},  {12569, 14385}, {12524, 14906}, {12447, 15422}, {12336, 15932}, {10780, 22116},
        {9229, 28302},  {7677, 34487},   {6128, 40673},  {3238, 40273},  {350, 39861},   {-2543, 39482}, {-5432, 39074},
        {-8320, 38658}, {-11212, 38269}, {-14103, 37881}},
       -1362,
       true},
      {"a cusp beside an arc grown by 5001", {}, 5001, false, cusp},
      {"a cusp beside an arc grown by 20001", {}, 20001, false, cusp},
      {"a cusp beside an arc grown by 40001", {}, 40001, false, cusp},
      {"a cusp beside an arc grown sharp", {}, 20001, true, cusp},
      // A sliver of a real layer's difference between an edge and an arc, 170 wide: the edges
      // merged into the arc's chord, the outline ran round the lens on the chord's other side, and
      // the grown offset was empty.
      {"a sliver between an edge and an arc",
       {},
       5001,
       false,
       "outline\nP 794038 691326\nP 793376 689819\nA 805788 683819 13780 cw 793381 689816\nP 794156 691208\n"},
      // Fitted, a spike of 2.4 degrees between an edge and an arc: the corner about its tip, half a
      // turn less 2.4 degrees, came out of the diagram with its ends rounded to whole units; refitted
      // to them, its centre moved 46 units along the spike.
      {"a spike's round corner of almost half a turn",
       {},
       40001,
       false,
       "outline\nP 1023807 2588598\nP 1023807 2578579\nP 1036567 2578579\nP 1039036 2577921\n"
       "P 1055097 2568704\nP 1055285 2568579\nP 1055289 2568584\nP 1050994 2571880\nP 1047179 2576852\n"
       "P 1044781 2582641\nP 1044245 2586710\nP 1041186 2588466\nP 1041084 2588598\n"},
      // Two arcs of one circle whose pieces name centres a unit apart: shrunk, their offsets were
      // taken to meet where the two circles cross, far along them, and the notch beside them went
      // (1,657 units too near it).
      {"two arcs of almost one circle beside a notch",
       {},
       -5001,
       false,
       "outline\nP 448837 2364911\nA 445787 2353819 10000 cw 452827 2360921\nP 455787 2353819\n"
       "P 458287 2353819\nA 460787 2363818 11999 ccw 458287 2352082\n"
       "A 460787 2363819 12000 ccw 460787 2351819\nP 469272 2355334\n"
       "A 475787 2378819 12000 ccw 484203 2370265\nP 485787 2372186\nP 485787 2403819\n"
       "P 483874 2403819\nP 481492 2403563\nP 476104 2401553\nP 471500 2398106\nP 468053 2393503\n"
       "P 466044 2388114\nP 465787 2385732\nP 465787 2376935\nP 465000 2374254\nP 462887 2372423\n"
       "P 460121 2372025\nP 457578 2373186\nP 457319 2373428\nP 455372 2375374\n"
       "A 460787 2363819 12000 ccw 452302 2372304\n"},
      {"a 24-gon grown", pad24, 8000, false},
      {"a 24-gon shrunk", pad24, -8000, true},
      {"a pad shrunk by half its neck's width", {}, -5000, false, pad.c_str()},
      {"a pad shrunk by half its neck's width, sharp", {}, -5001, true, pad.c_str()},
      {"a pad's clearance grown by half its neck's width", {}, 5001, false, clearance.c_str()},
      // The fitting ends an arc at the spike's tip 7 units farther from its centre than it starts:
      // the corner about the tip, one end on the arc's mean offset and refitted to it as a whole,
      // came 12 units near.
      {"a tip after an arc of uneven radius",
       {{14887, -3462}, {16373, -3230}, {43252, -17}, {4000, 6966}},
       3682,
       false},
      // The fitting ends an arc 39 units off its circle: its offset ended exactly on the corner
      // about that end, as if the arc were round there, comes 35 units near its other points.
      {"an arc ending far off its circle",
       {{8265, 21451}, {-22525, 9424}, {4958, -5824}, {5274, -5687}, {5606, -5609}, {5940, -5534}, {6051, -5506}},
       2470,
       true},
      // Shrunk with sharp corners, the mitre at the reflex corner reached past the offset of the
      // far edge; the repair of the crossing curve kept the loop beyond it, 637 units near that edge.
      {"a mitre across the far side",
       {{-3435, 25279}, {-9710, 4939}, {-6506, 2221}, {-6821, -8924}, {9862, -8975}, {8322, 257}},
       -12544,
       true},
      // An inner arc whose offset shrinks to within the chords' error of its centre: its run went
      // three quarters round the centre the wrong way, a loop.
      {"an arc shrunk almost to its centre",
       {{25015, 24920}, {21790, 27844}, {19827, 28806}, {17719, 29387}, {15540, 29565}, {13366, 29336}, {11273, 28706},
        {-17808, 7870}, {29230, 19388}, {29037, 19639}, {28836, 19883}, {28614, 20112}, {28422, 20363}, {28220, 20606},
        {28011, 20845}, {27814, 21092}, {27628, 21348}, {27451, 21610}, {27269, 21869}, {27073, 22117}, {26889, 22374},
        {26712, 22637}, {26516, 22885}, {26322, 23134}, {26145, 23397}, {25602, 24174}, {25399, 24417}, {25210, 24671}},
       9104,
       true},
      // Grown with sharp corners: a corner of half a degree between a long offset and one of a
      // hundred units, whose rounded ends point a degree off; where the two lines crossed, the mitre
      // point lay 9,000 units behind the corner, and the outline ran 12 units inside the distance.
      {"a slight corner next to a short edge",
       {{-12233, 24603}, {-13299, 24252}, {-14296, 23735}, {-15196, 23064}, {-15978, 22259}, {-16620, 21338},
        {-17106, 20327}, {-17425, 19250}, {-17566, 18136}, {-17527, 17015}, {-17310, 15913}, {-16918, 14861},
        {-16143, 13232}, {-15385, 11594}, {-14630, 9955},  {-13861, 8322},  {-13099, 6686},  {-12338, 5050},
        {-11570, 3417},  {-10807, 1782},  {-10047, 145},   {11868, -25187}, {5477, 7709},    {5385, 8173},
        {5293, 8636},    {5199, 9100},    {5109, 9565},    {5015, 10028},   {4927, 10493},   {4837, 10957},
        {4743, 11421},   {4653, 11886},   {4561, 12350},   {4470, 12814},   {4379, 13278},   {4281, 13741},
        {4188, 14205},   {4093, 14668},   {3999, 15132},   {3905, 15595},   {3811, 16059},   {3719, 16523},
        {3630, 16988},   {3536, 17451},   {3440, 17915},   {3347, 18378},   {3256, 18843},   {3158, 19305},
        {3065, 19769},   {2973, 20233},   {2881, 20697},   {2785, 21160},   {2692, 21624},   {2597, 22088},
        {2504, 22552},   {2411, 23015},   {2318, 23479},   {2226, 23943},   {2134, 24407},   {2038, 24871},
        {1946, 25335},   {1344, 26530},   {216, 27250},    {-1122, 27292}},
       18374,
       true},
      // An arc whose ends lie 177 units apart in radius, meeting the next arc almost tangentially:
      // its offset was judged against the arc's start radius only, and a point inside was taken
      // for one outside.
      {"an arc of uneven radius meeting the next tangentially",
       {{-15753, 10221}, {-15356, 9231},  {-14989, 8230},  {-14649, 7219},  {-14307, 6209},  {-13979, 5194},
        {-13642, 4183},  {-13326, 3163},  {-12947, 2167},  {-12559, 1173},  {-12209, 165},   {-11851, -839},
        {-11498, -1845}, {-11177, -2862}, {-10793, -3858}, {-10442, -4864}, {-10086, -5869}, {-9740, -6878},
        {-9342, -7868},  {-9025, -8887},  {-8646, -9884},  {-8328, -10902}, {-7986, -11912}, {-5630, -15375},
        {-1865, -17210}, {2313, -16933},  {5803, -14617},  {36373, 19896},  {-625, 11122},   {-2370, 10753},
        {-4130, 10470},  {-5902, 10274},  {-7681, 10165},  {-9464, 10143},  {-9655, 10139},  {-9846, 10115},
        {-10036, 10124}, {-10227, 10124}, {-10417, 10142}, {-10608, 10137}, {-10798, 10142}, {-10989, 10152},
        {-11179, 10163}, {-11370, 10159}, {-11560, 10164}, {-11751, 10167}, {-11942, 10168}, {-12132, 10184},
        {-12323, 10181}, {-12513, 10182}, {-12704, 10179}, {-12894, 10174}, {-13085, 10190}, {-13275, 10201},
        {-13466, 10186}, {-13657, 10190}, {-13847, 10204}, {-14038, 10204}, {-14228, 10189}, {-14419, 10202},
        {-14609, 10213}, {-14800, 10233}, {-14990, 10214}, {-15181, 10224}, {-15372, 10224}, {-15562, 10223}},
       2034,
       false},
      // Shrunk to a thin lens between an arc and the offset of a long arc: the exact tip lies on a
      // short corner about the first arc's end, which the chords left out, and the tip put where
      // the chords met came 10 units near the long arc.
      {"a lens whose tip turns about an arc's end",
       {{-21638, -16044}, {-21955, -16822}, {-22144, -17641}, {-22118, -19316}, {-21905, -20129}, {-21564, -20898},
        {-21104, -21601}, {-20538, -22222}, {-19879, -22744}, {-19145, -23154}, {-18355, -23441}, {-17529, -23597},
        {-17001, -23648}, {-16474, -23716}, {-15944, -23756}, {-15415, -23809}, {-14887, -23866}, {-13831, -23977},
        {-13302, -24022}, {-12773, -24072}, {-12244, -24118}, {-11717, -24185}, {-11189, -24240}, {-10662, -24311},
        {-10134, -24368}, {-9607, -24431},  {-9080, -24496},  {-8551, -24550},  {-8025, -24622},  {-7498, -24691},
        {-6969, -24739},  {-6440, -24784},  {-5913, -24854},  {-5384, -24898},  {-2049, -24913},  {-398, -24666},
        {1219, -24252},   {4286, -22941},   {7023, -21036},   {8232, -19885},   {10267, -17243},  {11072, -15780},
        {11361, -15185},  {11660, -14594},  {11940, -13994},  {16614, -4488},   {11149, 35869},   {8717, 35677},
        {6438, 34808},    {4496, 33331},    {3049, 31367},    {-9766, 7452},    {-11234, 4506},   {-12719, 1570},
        {-14196, -1370},  {-15696, -4299},  {-17168, -7242},  {-18662, -10174}},
       -29150,
       false},
  };
  for (const auto& c : cases) {
    POLYGROUP_LIST text;
    std::string error;
    if (c.text) {
      ASSERT_TRUE(read_polygon_text(c.text, text, error)) << c.what << ": " << error;
    }
    const lPOLYGROUP g = c.text ? lPOLYGROUP(*text.first) : lPOLYGROUP(shapes::from_points(c.ring));
    bool judged = false;
    EXPECT_EQ(offset_fault(g, c.d, c.sharp, &judged), "") << c.what;
    EXPECT_TRUE(judged) << c.what;
  }
}

// A trace of a real layer, 6000 wide, bent twice, shrunk by half its width: only lenses at the
// inner corners of its bends are left, and its centre line ran between them there and back, a
// ring lying on itself.
TEST(Offset, ATraceShrunkByHalfItsWidthLeavesItsBendsApart) {
  POLYGROUP_LIST trace;
  std::string error;
  ASSERT_TRUE(
      read_polygon_text("outline\n P 262787 253819\n P 268787 253819\n P 268787 287576\n P 272676 291464\n"
                        " P 300000 291464\n P 300000 297464\n A 271433 294464 3000 ccw 271433 297464\n"
                        " P 269312 296586\n A 265787 288819 3000 ccw 263666 290941\n P 262787 288819\n",
                        trace, error))
      << error;
  for (const bool sharp : {false, true}) {
    RESULT r(offset_of(*trace.first, -6000, sharp));
    EXPECT_EQ(r.count(), 2) << sharp;  // a lens at each bend
    for (const lPOLYGROUP* g = r.first; g; g = g->next) EXPECT_FALSE(is_self_intersecting(*g, false)) << sharp;
    EXPECT_EQ(offset_fault(*trace.first, -6000, sharp), "") << sharp;
  }
}

// A piece of a real layer's difference with a hair-thin spike beside an arc: fitted, an arc ends a
// vertex later, 19 units off its circle, and the diagram of the fitted outline failed whatever its
// chords; the offset was refused with error 42. The outline as it was can be offset. (Since arcs
// replace three edges at least, the fitting ends with the same arcs from another first vertex and
// the diagram takes the fitted outline: the answer is that of the outline the diagram took.)
TEST(Offset, AnOutlineWhoseFittedArcsTheDiagramCannotTakeIsOffsetAsItWas) {
  POLYGROUP_LIST piece;
  std::string error;
  ASSERT_TRUE(
      read_polygon_text("outline\n"
                        " A 890787 564724 30000 cw 910556 587289\n"
                        " A 890787 564724 30000 cw 920787 564724\n"
                        " P 917290 550667\n"
                        " P 947564 568819\n"
                        " A 963362 574819 6000 ccw 963362 568819\n"
                        " P 967647 570619\n"
                        " P 973762 576553\n"
                        " P 1032753 601874\n"
                        " P 1055252 601874\n"
                        " P 1055252 618819\n"
                        " P 995498 618819\n"
                        " P 992816 619606\n"
                        " P 990986 621719\n"
                        " P 990588 624486\n"
                        " P 991444 626518\n"
                        " A 970870 638827 23956 cw 991427 626527\n"
                        " P 980263 616789\n"
                        " P 964998 584941\n"
                        " P 960866 580809\n"
                        " P 948044 580886\n",
                        piece, error))
      << error;
  for (const bool sharp : {false, true}) {
    bool judged = false;
    const std::string fitted = offset_fault(*piece.first, 8000, sharp, &judged);
    EXPECT_TRUE(judged);
    EXPECT_TRUE(fitted.empty() || offset_fault(*piece.first, 8000, sharp, nullptr, true).empty()) << sharp << fitted;
  }
}

TEST(Offset, SeededOutlinesLieAtTheDistanceWithArcsKept) {
  std::mt19937 rng(20261214);
  std::uniform_int_distribution<int32_t> dist(100, 3000);
  int checked_arcs = 0;
  for (int round = 0; round < 1000; ++round) {
    lPOLY* p = seeded_outline(rng);
    ASSERT_NE(p, nullptr);
    lPOLYGROUP g(p);
    const int32_t d = (round % 2 ? 2 : -2) * dist(rng);
    const double t = std::abs(d / 2);
    // The distances are measured from what the diagram got: the outline after arc fitting.
    lPOLYGROUP fitted(g);
    fitted.set_orientation(true);
    fitted.clean();
    POLYGROUP_LIST split;
    fit_arcs_to_group(fitted, static_cast<uint32_t>(std::min(std::abs(d) / 10, 250)), split, OFFSET_ARC_MIN_EDGES);
    ASSERT_EQ(split.first, nullptr);
    const std::vector<EDGE> in = edges_of(fitted);
    RESULT r(offset_of(g, d));
    const std::string what = "round " + std::to_string(round) + " d " + std::to_string(d);
    if (d > 0) {
      ASSERT_GT(r.count(), 0) << what;
    }
    std::vector<EDGE> out;
    for (const lPOLYGROUP* q = r.first; q; q = q->next) {
      for (const lPOLY* o = q->polygons; o; o = o->next) {
        ASSERT_FALSE(o->flags & POLY_OPEN) << what;
        ASSERT_GE(o->count, 2) << what;
      }
      const std::vector<EDGE> e = edges_of(*q);
      out.insert(out.end(), e.begin(), e.end());
    }
    // Vertices and arcs lie at the distance. The clean-up straightens arc pieces that bulge by 5 or
    // less from their chord (measured on truncated halves), so inside a straight edge the chord of
    // such a piece may be off by a little more than that.
    for (const EDGE& e : out) {
      const auto pts = sample(e, 8);
      for (size_t k = 0; k < pts.size(); ++k) {
        const bool end = k == 0 || k + 1 == pts.size();
        const double slack = e.arc || end ? 2.0 : 7.0;
        ASSERT_NEAR(distance_to(in, pts[k].first, pts[k].second), t, slack)
            << what << " at " << pts[k].first << "," << pts[k].second;
      }
    }
    // An input arc whose offset point stays at the distance from everything comes back as an arc
    // about its own centre.
    for (const EDGE& a : in) {
      if (!a.arc) continue;
      const double r1 = std::hypot(a.x1 - a.cx, a.y1 - a.cy);
      const double am =
          std::atan2(a.y1 - a.cy, a.x1 - a.cx) +
          (a.ccw ? 0.5 : -0.5) *
              (a.ccw ? ccw_sweep(std::atan2(a.y1 - a.cy, a.x1 - a.cx), std::atan2(a.y2 - a.cy, a.x2 - a.cx))
                     : ccw_sweep(std::atan2(a.y2 - a.cy, a.x2 - a.cx), std::atan2(a.y1 - a.cy, a.x1 - a.cx)));
      // Outward is away from the centre for a counter-clockwise arc of a counter-clockwise outline.
      const double sign = (a.ccw ? 1 : -1) * (d > 0 ? 1 : -1);
      const double ro = r1 + sign * t;
      if (ro < 2) continue;
      const double qx = a.cx + ro * std::cos(am), qy = a.cy + ro * std::sin(am);
      if (distance_to(in, qx, qy) < t - 0.5) continue;
      bool found = false;
      for (const EDGE& e : out) found = found || (e.arc && std::hypot(e.cx - a.cx, e.cy - a.cy) <= 3);
      EXPECT_TRUE(found) << what << ": arc about " << a.cx << "," << a.cy << " lost";
      ++checked_arcs;
    }
  }
  EXPECT_GT(checked_arcs, 500);
}

TEST(Offset, GrownSquareHasTheRoundedArea) {
  // a^2 + 4 a d + pi d^2 for a square of side a grown by d: the axis-parallel one through the
  // shortcut, a turned one (sides along 3:4) through the diagram.
  const double a = 50000;
  for (const int32_t d : {200, 5000, 30000}) {
    const double expected = a * a + 4 * a * d + PI * d * d;
    lPOLYGROUP axis(shapes::rect(0, 0, 50000, 50000));
    lPOLYGROUP turned(shapes::from_points({{0, 0}, {30000, 40000}, {-10000, 70000}, {-40000, 30000}}));
    for (const lPOLYGROUP* g : {&axis, &turned}) {
      RESULT r(offset_of(*g, 2 * d));
      ASSERT_EQ(r.count(), 1);
      EXPECT_NEAR(r.area(), expected, expected * 0.001) << "d " << d;
      EXPECT_EQ(r.first->polygons->get_orientation(), 0);
    }
  }
}

TEST(Offset, ShrinkingPastHalfTheWidthEmptiesTheGroup) {
  // A U of constant width 2000 (not a shortcut shape): shrinking by just under half the width
  // leaves a thin U, by just over it nothing.
  lPOLYGROUP u(shapes::from_points(
      {{0, 0}, {10000, 0}, {10000, 8000}, {8000, 8000}, {8000, 2000}, {2000, 2000}, {2000, 8000}, {0, 8000}}));
  RESULT thin(offset_of(u, -1990));
  EXPECT_EQ(thin.count(), 1);
  EXPECT_GT(thin.area(), 0);
  // Past half the width only the two outer corners hold more: a circle touching both outer sides
  // and the inner corner has radius 2000 sqrt 2 / (1 + sqrt 2) = 1171.6.
  RESULT corners(offset_of(u, -2300));
  EXPECT_EQ(corners.count(), 2);
  RESULT gone(offset_of(u, -2360));
  EXPECT_EQ(gone.first, nullptr);
  // The same for a turned rectangle 3000 wide and a circle.
  lPOLYGROUP bar(shapes::from_points({{0, 0}, {40000, 30000}, {38200, 32400}, {-1800, 2400}}));
  RESULT bar_thin(offset_of(bar, -2990));
  EXPECT_EQ(bar_thin.count(), 1);
  RESULT bar_gone(offset_of(bar, -3004));
  EXPECT_EQ(bar_gone.first, nullptr);
}

TEST(Offset, SharpCornersBecomeMitres) {
  // An L grown with sharp corners: every convex corner a mitre, the concave one a plain meeting;
  // the result is the L with its sides moved out by h, with no arcs left.
  lPOLYGROUP l(shapes::from_points({{0, 0}, {6000, 0}, {6000, 2000}, {2000, 2000}, {2000, 6000}, {0, 6000}}));
  RESULT r(offset_of(l, 1000, true));
  ASSERT_EQ(r.count(), 1);
  const lPOLY& p = *r.first->polygons;
  EXPECT_EQ(arc_entries(p), 0);
  EXPECT_EQ(p.box, (lRECT{-500, -500, 6500, 6500}));
  // The grown L: 7000 x 3000 plus 3000 x 4000.
  EXPECT_NEAR(p.signed_area(), 7000.0 * 3000 + 3000.0 * 4000, 2.0);
  // Round corners without sharp.
  RESULT round(offset_of(l, 1000, false));
  EXPECT_GT(arc_entries(*round.first->polygons), 0);
  // A tip sharper than 85 degrees keeps its arc.
  lPOLYGROUP tip(shapes::from_points({{0, 0}, {20000, 0}, {0, 5000}}));
  RESULT t(offset_of(tip, 400, true));
  ASSERT_EQ(t.count(), 1);
  EXPECT_GT(arc_entries(*t.first->polygons), 0);
}

TEST(Offset, ShortcutsAndSmallDistances) {
  // |d| < 2: a copy; the list form leaves the list alone.
  lPOLYGROUP c(shapes::circle(0, 0, 10));
  for (const int32_t d : {-1, 0, 1}) {
    RESULT r(offset_of(c, d));
    ASSERT_EQ(r.count(), 1);
    EXPECT_TRUE(r.first->equals(c));
  }
  struct CASE {
    const char* what;
    lPOLYGROUP* group;
    int32_t d;
    int groups;  // result groups
    int32_t r;   // radius of the outer circle (0: not a circle)
    int holes;
  };
  const CASE cases[] = {
      {"circle 10 shrunk by 10", shapes::group(shapes::circle(0, 0, 10)), -20, 0, 0, 0},
      {"circle 10 shrunk by 9", shapes::group(shapes::circle(0, 0, 10)), -18, 1, 1, 0},
      {"circle 10 grown by 1", shapes::group(shapes::circle(5, 5, 10)), 3, 1, 11, 0},
      {"clockwise circle 100 grown by 20", shapes::group(shapes::circle(0, 0, 100, true)), 40, 1, 120, 0},
      {"clockwise circle 100 shrunk by 20", shapes::group(shapes::circle(0, 0, 100, true)), -40, 1, 80, 0},
      {"ring 100/40 grown by 50", shapes::group(shapes::circle(0, 0, 100), {shapes::circle(0, 0, 40, true)}), 100, 1,
       150, 0},
      {"ring 100/40 shrunk by 30", shapes::group(shapes::circle(0, 0, 100), {shapes::circle(0, 0, 40, true)}), -60, 0,
       0, 0},
      {"ring 100/40 grown by 10", shapes::group(shapes::circle(0, 0, 100), {shapes::circle(0, 0, 40, true)}), 20, 1,
       110, 1},
  };
  for (const CASE& k : cases) {
    std::unique_ptr<lPOLYGROUP> owner(k.group);
    RESULT r(offset_of(*k.group, k.d));
    ASSERT_EQ(r.count(), k.groups) << k.what;
    if (!k.groups) continue;
    int32_t head[ARC_HEAD_WORDS];
    ASSERT_TRUE(r.first->polygons->is_circle(head)) << k.what;
    EXPECT_EQ(head[3], k.r) << k.what;
    EXPECT_EQ(list_length(r.first->polygons) - 1, k.holes) << k.what;
    // Outer outlines counter-clockwise, holes clockwise, whatever way the input ran.
    EXPECT_GT(r.first->polygons->signed_area(), 0) << k.what;
    for (const lPOLY* hole = r.first->polygons->next; hole; hole = hole->next)
      EXPECT_LT(hole->signed_area(), 0) << k.what;
  }
  // Rectangles: round corners of radius h when grown, square with sharp, the box when shrunk.
  lPOLYGROUP rect(shapes::rect(0, 0, 100, 60));
  RESULT grown(offset_of(rect, 20));
  EXPECT_EQ(grown.first->polygons->box, (lRECT{-10, -10, 110, 70}));
  EXPECT_EQ(arc_entries(*grown.first->polygons), 4);
  RESULT sharp(offset_of(rect, 20, true));
  EXPECT_TRUE(sharp.first->polygons->is_axis_rectangle());
  EXPECT_EQ(sharp.first->polygons->box, (lRECT{-10, -10, 110, 70}));
  RESULT shrunk(offset_of(rect, -20));
  EXPECT_EQ(shrunk.first->polygons->box, (lRECT{10, 10, 90, 50}));
  RESULT vanished(offset_of(rect, -60));
  EXPECT_EQ(vanished.first, nullptr);
  // A diamond shrunk by 10 stays a diamond whose corners moved by 10 sqrt 2 along its diagonals.
  lPOLYGROUP diamond(shapes::from_points({{10000, 0}, {0, 10000}, {-10000, 0}, {0, -10000}}));
  RESULT dshrunk(offset_of(diamond, -20));
  ASSERT_EQ(dshrunk.count(), 1);
  EXPECT_TRUE(dshrunk.first->polygons->is_diamond());
  EXPECT_EQ(dshrunk.first->polygons->box, (lRECT{-9986, -9986, 9986, 9986}));
  // Grown without sharp it goes through the diagram and gets round corners (each split at an axis).
  RESULT dgrown(offset_of(diamond, 2000));
  EXPECT_EQ(arc_entries(*dgrown.first->polygons), 8);
}

// The diamonds' shortcut (shrunk, or grown with sharp corners) moved the corners by h along the
// diagonals, and so the sides by h / sqrt 2: a pad of a real layer shrunk by 4,000 came out with
// its sides 1,172 too far out.
TEST(Offset, DiamondsMoveEverySideByTheDistance) {
  const struct {
    int32_t d;
    bool sharp;
  } cases[] = {{-20, false}, {-2000, false}, {-8001, false}, {-2000, true}, {2000, true}, {8001, true}};
  for (const int32_t w : {10000, 20000})
    for (const auto& c : cases) {
      const lPOLYGROUP g(shapes::from_points({{w, 0}, {0, w}, {-w, 0}, {0, -w}}));
      const std::string what = "half diagonal " + std::to_string(w) + ", d " + std::to_string(c.d);
      EXPECT_EQ(offset_fault(g, c.d, c.sharp), "") << what;
      RESULT r(offset_of(g, c.d, c.sharp));
      ASSERT_EQ(r.count(), 1) << what;
      EXPECT_TRUE(r.first->polygons->is_diamond()) << what;
      const int32_t reach = w + static_cast<int32_t>(std::lround(c.d / 2 * std::sqrt(2.0)));
      EXPECT_EQ(r.first->polygons->box, (lRECT{-reach, -reach, reach, reach})) << what;
    }
}

TEST(Offset, SelfCrossingOutlineIsOffsetInItsParts) {
  // A bow-tie of two triangles of area 25e6 and inradius 2071.07: whatever the distance, each lobe
  // is offset on its own (a shrunk triangle keeps its shape: the area scales by (1 - h / inradius)^2).
  const double lobe = 25e6, inradius = 2 * lobe / (10000 + 2 * 10000 / std::sqrt(2.0));
  const double perimeter = 2 * lobe / inradius;
  for (const int32_t d : {3, 20, -20, 200, -200, 3000}) {
    lPOLYGROUP tie(shapes::from_points({{0, 0}, {10000, 10000}, {10000, 0}, {0, 10000}}));
    RESULT r(offset_of(tie, d));
    const double h = d / 2;
    const double want = h < 0 ? lobe * (1 + h / inradius) * (1 + h / inradius) : lobe + perimeter * h + PI * h * h;
    ASSERT_EQ(r.count(), 2) << d;
    for (const lPOLYGROUP* g = r.first; g; g = g->next) {
      EXPECT_NEAR(g->polygons->signed_area(), want, want * 1e-3) << d;
    }
  }
}

// Outlines traced from a scan: seven lobes, every vertex's radius jittered, the spikes far deeper than
// the vertices are apart. Fitted with arcs such an outline crossed itself, the diagram failed and
// the offset came back empty. The answer is judged against the exact offset of the outline as it
// was given: within the arc fitting's tolerance of the distance (and what the clean-up's cut of
// hair-thin spikes moves), and on the right side of every sampled point.
TEST(Offset, JaggedOutlinesGiveTheExactOffset) {
  struct CASE {
    int vertices;
    double jitter;
    int32_t d;
    int starts;  // start vertices tried, spread evenly over the outline
  };
  const CASE cases[] = {
      {1000, 0.002, -20000, 16}, {10000, 0.002, -20000, 2},  {10000, 0.002, 20000, 1},
      {30000, 0.02, -20000, 1},  {100000, 0.002, -20000, 1},
  };
  for (const CASE& c : cases) {
    const std::vector<lPOINT> ring = ring_oracle::lobed_outline(c.vertices, 2e6, c.jitter, 7);
    const double t = std::abs(c.d / 2);
    const double slack = std::min(std::abs(c.d) / 10, 250) + ring_oracle::spike_cut_allowance(ring) + 8;
    const ring_oracle::EXACT_OFFSET exact(ring, t, c.d > 0, slack + 50);
    for (int k = 0; k < c.starts; ++k) {
      const size_t start = ring.size() * static_cast<size_t>(k) / static_cast<size_t>(c.starts);
      const std::string what =
          std::to_string(c.vertices) + " vertices, d " + std::to_string(c.d) + ", start " + std::to_string(start);
      lPOLYGROUP g(shapes::from_points(ring_oracle::rotated(ring, start)));
      RESULT r(offset_of(g, c.d));
      ASSERT_EQ(r.count(), 1) << what;
      const ring_oracle::VERDICT v = exact.judge(r.first, slack);
      ASSERT_EQ(v.off_distance, 0) << what << ": off by up to " << v.worst << " at " << v.first;
      ASSERT_EQ(v.wrong, 0) << what << " of " << v.judged << " at " << v.first;
    }
  }
}

// An outline whose offset curves cannot be computed (here one that crosses itself, which the
// offset of a group would have repaired first) is refused, naming the outline, never answered with
// nothing.
TEST(Offset, AnOutlineTheDiagramCannotTakeIsRefused) {
  std::unique_ptr<lPOLY> tie(shapes::from_points({{0, 0}, {10000, 10000}, {10000, 0}, {0, 10000}}));
  try {
    lPOLYGROUP* r = offset_outline(*tie, -200, false);
    free_polygroup_list(r);
    FAIL() << "an answer of " << list_length(r) << " groups";
  } catch (const OFFSET_FAILURE& e) {
    EXPECT_EQ(e.number, 42);
    EXPECT_EQ(e.text,
              "The outline of 4 vertices from (0, 0) cannot be offset by -200: its offset curves could not be "
              "computed");
  }
}

TEST(Offset, HolesShrinkAsTheShapeGrows) {
  // A square with a square hole: the hole loses h on every side and goes at 2 h >= its side.
  lPOLYGROUP g(shapes::rect(0, 0, 1000, 1000));
  g.add_hole(shapes::rect(400, 400, 600, 600, true));
  RESULT r(offset_of(g, 100));
  ASSERT_EQ(r.count(), 1);
  ASSERT_NE(r.first->polygons->next, nullptr);
  lPOLY* hole = r.first->polygons->next;
  EXPECT_EQ(hole->box, (lRECT{450, 450, 550, 550}));
  EXPECT_EQ(hole->get_orientation(), 1);
  RESULT closed(offset_of(g, 200));
  ASSERT_EQ(closed.count(), 1);
  EXPECT_EQ(closed.first->polygons->next, nullptr);
}

// Noisy outlines traced from scans. A noisy L (every vertex moved by up to 60 units, 25 units
// apart): its repair leaves parts that the arc fitting spoilt: at 20,000 vertices a thin hole merged
// down to two vertices, at 21,000 an outline touching itself at a vertex came out crossing itself;
// the diagram can take neither, and the offsets were refused. A noisy strip 400 wide (moved by up to
// 100, 50 apart): its raw offset crosses itself next to small twisted loops, the untangling of it
// gave up, and its retry gave a thousandth of the strip. The answer lies inside the outline and
// loses no more than a band of the offset's width along it.
TEST(Offset, NoisyOutlinesAreOffsetByABandAlongThem) {
  // The L of 25 units a vertex along its perimeter for n vertices.
  auto ell = [](int n) {
    const double side = 25.0 * n / 4;
    return std::vector<std::array<double, 2>>{
        {0, 0}, {side, 0}, {side, 0.3 * side}, {0.3 * side, 0.3 * side}, {0.3 * side, side}, {0, side}};
  };
  const struct {
    std::vector<std::array<double, 2>> corners;
    double spacing;
    int32_t noise;
  } cases[] = {
      {ell(20000), 25, 60},
      {ell(21000), 25, 60},
      {{{0, 0}, {250000, 0}, {250000, 400}, {0, 400}}, 50, 100},
  };
  for (const auto& c : cases) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> jitter(-c.noise, c.noise);
    std::vector<lPOINT> pts;
    for (size_t k = 0; k < c.corners.size(); ++k) {
      const auto &a = c.corners[k], &b = c.corners[(k + 1) % c.corners.size()];
      const int m = static_cast<int>(std::lround(std::hypot(b[0] - a[0], b[1] - a[1]) / c.spacing));
      for (int j = 0; j < m; ++j)
        pts.emplace_back(static_cast<int32_t>(std::lround(a[0] + (b[0] - a[0]) * j / m)) + jitter(rng),
                         static_cast<int32_t>(std::lround(a[1] + (b[1] - a[1]) * j / m)) + jitter(rng));
    }
    const lPOLYGROUP g(shapes::from_points(pts));
    const double area = std::fabs(g.polygons->signed_area()), band = 20 * g.polygons->perimeter();
    RESULT r(offset_of(g, -20));
    EXPECT_LE(r.area(), area) << pts.size() << " vertices";
    EXPECT_GE(r.area(), area - band) << pts.size() << " vertices";
  }
}

// Any three vertices lie on a circle: the arc fitting made an arc of a bend of two edges (a noisy
// comb got one at every other vertex, each six chords in the diagram), and the answer ran that arc's
// offset, up to 22 units off the exact offset of the bend. A bend of two edges is offset as drawn;
// runs of three edges on a circle still become arcs (the walked outlines' fillets, which the sweep
// above judges against their arcs).
TEST(Offset, ABendOfTwoEdgesIsOffsetAsDrawn) {
  const lPOLYGROUP g(shapes::from_points({{0, 0}, {4000, 0}, {2064, 2064}, {0, 4000}}));
  for (const int32_t d : {-300, 300}) {
    RESULT r(offset_of(g, d));
    ASSERT_EQ(r.count(), 1);
    const EXACT_DISTANCE input(edges_of(g));
    double worst = 0;
    for (const EDGE& e : edges_of(*r.first))
      for (const auto& [x, y] : sample(e, 4)) worst = std::max(worst, std::fabs(input.distance(x, y) - 150));
    EXPECT_LE(worst, 1.5) << d;
  }
}

TEST(Offset, OpenPolylineGetsTheOutlineAround) {
  // One straight segment of length L grown by h: a stadium of area 2 h L + pi h^2.
  lPOLYGROUP line(shapes::from_points({{0, 0}, {30000, 40000}}, POLY_OPEN));
  RESULT r(offset_of(line, 2000));
  ASSERT_EQ(r.count(), 1);
  const double stadium = 2 * 1000.0 * 50000 + PI * 1000.0 * 1000;
  EXPECT_NEAR(std::fabs(r.first->polygons->signed_area()), stadium, stadium * 0.001);
  EXPECT_FALSE(r.first->polygons->flags & POLY_OPEN);
  // A right-angle turn adds a quarter disc outside the corner and loses an h x h square inside.
  lPOLYGROUP bend(shapes::from_points({{0, 0}, {40000, 0}, {40000, 30000}}, POLY_OPEN));
  RESULT b(offset_of(bend, 2000));
  ASSERT_EQ(b.count(), 1);
  const double h = 1000, bent = 2 * h * 70000 + PI * h * h + PI / 4 * h * h - h * h;
  EXPECT_NEAR(std::fabs(b.first->polygons->signed_area()), bent, bent * 0.001);
}

TEST(Offset, ListOffsetReplacesEveryGroup) {
  POLYGROUP_LIST list;
  list.push_front(new lPOLYGROUP(shapes::rect(0, 0, 100, 100)));
  list.push_front(new lPOLYGROUP(shapes::rect(1000, 0, 1100, 100)));
  list.offset(1, false, nullptr, false);
  EXPECT_EQ(list.first->polygons->box, (lRECT{1000, 0, 1100, 100}));
  list.offset(-20, false, nullptr, false);
  ASSERT_EQ(list.count(), 2);
  EXPECT_NEAR(list.area(), 2 * 80.0 * 80, 1);
}
