/*
 * Turns clicked points into shapes: snapped points, arcs, circles, elbows and arrows. Most arc
 * builders intersect two lines in centre_in_range and hand the centre to arc_about, while
 * centre_chord_arc and circle_through take a clicked centre and check the radius themselves.
 * Coordinates are widened before they are subtracted, and computed centres and arc ends are
 * range-checked before they are narrowed to 32 bits. An empty optional means the points allow no
 * such shape; no state is kept between calls.
 */
#include "edit/edit_tool_constructions.h"

#include <cmath>

#include "geometry/predicates.h"
#include "model/poly_ops.h"

namespace {

bool in_range(double v) { return std::isfinite(v) && std::fabs(v) <= COORD_LIMIT; }

double length_of(const lPOINT& a, const lPOINT& b) {
  return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

int sign_of(int64_t v) { return v < 0 ? -1 : 1; }

}  // namespace

lPOINT orthogonal_point(const lPOINT& s, const lPOINT& x) {
  const int64_t dx = static_cast<int64_t>(x.x) - s.x, dy = static_cast<int64_t>(x.y) - s.y;
  if (dx == 0) return {s.x, x.y};
  // The slope picks the direction; the two limits are the tangents of 67.5 and 22.5 degrees,
  // halfway between neighbouring directions. From (0, 0) a crosshair at (100, 30) has slope 0.3
  // and gives (100, 0).
  const double q = std::fabs(static_cast<double>(dy)) / std::fabs(static_cast<double>(dx));
  if (q > 2.414213562373095) return {s.x, x.y};
  if (q <= 0.41421356237309515) return {x.x, s.y};
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  // On a diagonal the longer axis is cut to the shorter one: (100, 60) gives (60, 60), and (60,
  // -100) gives (60, -60) by the last line.
  if (q <= 1) return {static_cast<int32_t>(s.x + sign_of(dx) * ady), static_cast<int32_t>(s.y + dy)};
  return {static_cast<int32_t>(s.x + dx), static_cast<int32_t>(s.y + sign_of(dy) * adx)};
}

ARC_WORDS ARC_CONSTRUCTION::words() const {
  // Equal ends stand for a full circle, the form circle_through returns, so the record is built
  // from centre and radius instead of from two ends.
  if (start == end) {
    lSEG circle;
    circle.flags = SEG_ARC | SEG_NORMALIZED;
    circle.set_circle(centre, radius);
    ARC_WORDS w;
    set_arc_words(w, circle);
    return w;
  }
  return arc_words_from(start, end, centre, !clockwise);
}

std::optional<lPOINT> centre_in_range(const LINE_EQ& l1, const LINE_EQ& l2) {
  const double det = l1.a * l2.b - l1.b * l2.a;
  // Only exactly parallel lines stop here; nearly parallel ones give a huge quotient that in_range
  // rejects before rounding.
  if (det == 0) return std::nullopt;
  const double x = (l1.b * l2.c - l1.c * l2.b) / det, y = (l1.c * l2.a - l1.a * l2.c) / det;
  if (!in_range(x) || !in_range(y)) return std::nullopt;
  return lPOINT{round_i32(x), round_i32(y)};
}

std::optional<ARC_CONSTRUCTION> arc_about(const lPOINT& centre, const lPOINT& start, const lPOINT& end,
                                          bool clockwise) {
  const double r = length_of(centre, start);
  // A radius of 0.5 is the smallest that still rounds to 1.
  if (!(r >= 0.5) || r > COORD_LIMIT) return std::nullopt;
  return ARC_CONSTRUCTION{centre, start, end, round_i32(r), clockwise};
}

std::optional<ARC_CONSTRUCTION> three_point_arc(const lPOINT& p1, const lPOINT& p2, const lPOINT& c) {
  const auto centre =
      centre_in_range(LINE_EQ::bisector(p1.x, p1.y, p2.x, p2.y), LINE_EQ::bisector(p1.x, p1.y, c.x, c.y));
  if (!centre) return std::nullopt;
  // The arc from p1 to c that passes p2: counter-clockwise when p1, p2, c turn left. A fixed
  // direction would take the far side of the circle for half of all clicks.
  return arc_about(*centre, p1, c, orientation(c, p1, p2) < 0);
}

std::optional<ARC_CONSTRUCTION> chord_tangent_arc(const lPOINT& p1, const lPOINT& p2, const lPOINT& c, bool clockwise) {
  // With c on p2 the tangent has no direction. For p1 (0, 0), p2 (100, 0) and c (100, 50) the
  // lines are x = 50 and y = 0, so the centre is (50, 0).
  if (c == p2) return std::nullopt;
  const auto centre =
      centre_in_range(LINE_EQ::bisector(p1.x, p1.y, p2.x, p2.y), LINE_EQ::perpendicular_through(p2, c, p2));
  if (!centre) return std::nullopt;
  return arc_about(*centre, p1, p2, clockwise);
}

std::optional<ARC_CONSTRUCTION> chord_point_arc(const lPOINT& p1, const lPOINT& p2, const lPOINT& c) {
  const auto centre =
      centre_in_range(LINE_EQ::bisector(p1.x, p1.y, p2.x, p2.y), LINE_EQ::bisector(p1.x, p1.y, c.x, c.y));
  if (!centre) return std::nullopt;
  // A clockwise arc from p1 to p2 runs on the left of the chord p1 -> p2.
  const double side = (static_cast<double>(p2.x) - p1.x) * (static_cast<double>(c.y) - p1.y) -
                      (static_cast<double>(p2.y) - p1.y) * (static_cast<double>(c.x) - p1.x);
  // For p1 (0, 0), p2 (100, 0) and c (50, 50) side is 5000, so the arc runs clockwise over the top
  // and passes c.
  return arc_about(*centre, p1, p2, side > 0);
}

std::optional<ARC_CONSTRUCTION> centre_chord_arc(const lPOINT& p1, const lPOINT& p2, const lPOINT& c, bool clockwise) {
  const double r = std::round(length_of(p1, p2)), d = length_of(p1, c);
  if (r < 1 || r > COORD_LIMIT || c == p1) return std::nullopt;
  // Rounded away from the centre so that the end is not nearer than the radius.
  const double ex = (static_cast<double>(c.x) - p1.x) * r / d, ey = (static_cast<double>(c.y) - p1.y) * r / d;
  const auto away = [](double v) { return v < 0 ? std::floor(v) : std::ceil(v); };
  const double x = p1.x + away(ex), y = p1.y + away(ey);
  if (!in_range(x) || !in_range(y)) return std::nullopt;
  const lPOINT end{static_cast<int32_t>(x), static_cast<int32_t>(y)};
  // The arc turns from the start towards the cursor; clockwise mode takes the other way round.
  ARC_CONSTRUCTION arc{p1, p2, end, static_cast<int32_t>(r), false};
  // Swapping the ends while staying counter-clockwise yields the complementary part of the circle.
  if (clockwise) arc = {p1, end, p2, arc.radius, false};
  return arc;
}

std::optional<ARC_CONSTRUCTION> circle_through(const lPOINT& centre, const lPOINT& point) {
  const double r = std::round(length_of(centre, point));
  if (r < 1 || r > COORD_LIMIT) return std::nullopt;
  return ARC_CONSTRUCTION{centre, point, point, static_cast<int32_t>(r), false};
}

std::vector<lPOINT> right_angle_elbow(const lPOINT& s, const lPOINT& e, const lPOINT& c) {
  std::vector<lPOINT> points{s};
  // Both corners are chosen so that each leg is horizontal or vertical. With s (0, 0), c (50, 50),
  // e (100, 100) they are (50, 0) and (50, 100). Neighbouring points can coincide, for example
  // when c.y equals s.y.
  points.push_back(c.y < s.y ? lPOINT{s.x, c.y} : lPOINT{c.x, s.y});
  points.push_back(c);
  points.push_back(e.y < c.y ? lPOINT{e.x, c.y} : lPOINT{c.x, e.y});
  points.push_back(e);
  return points;
}

std::vector<POINT_PAIR> arrow_segments(const lPOINT& head, const lPOINT& tail) {
  std::vector<POINT_PAIR> out{{head.x, head.y, tail.x, tail.y}};
  const double length = length_of(head, tail);
  if (length == 0) return out;
  const double barb = length / 4;
  const double ux = (static_cast<double>(tail.x) - head.x) / length,
               uy = (static_cast<double>(tail.y) - head.y) / length;
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  // Rotates the head-to-tail direction both ways. Head (0, 0) and tail (400, 0) give barbs ending
  // at (87, 50) and (87, -50).
  for (const double turn : {s, -s}) {
    const double bx = ux * c - uy * turn, by = uy * c + ux * turn;
    out.push_back({head.x, head.y, round_i32(head.x + bx * barb), round_i32(head.y + by * barb)});
  }
  return out;
}
