/*
 * Stores an outline as one packed array of 32-bit words and does its geometry there: copying,
 * walking edges, transforming, measuring, classifying shapes and serialising. A plain vertex takes
 * two words; an arc edge takes seven, led by the NO_POINT sentinel, then centre, radius, flags and
 * the start vertex, and each edge ends at the vertex of the following entry. Indices are therefore
 * word offsets that must sit on the first word of an entry, and walks advance with next_index
 * until it wraps to 0. Geometric methods decode one entry at a time into an lSEG and work on that.
 * The vertex count, box, arc flag and cached orientation are derived from the words, so code that
 * edits the words has to refresh or drop them, mostly through recompute_bounds.
 */
#include "geometry/polygon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "geometry/arc.h"
#include "geometry/distance.h"
#include "geometry/poly_builder.h"
#include "geometry/polygon_area.h"
#include "geometry/predicates.h"
#include "geometry/transform.h"
#include "utility/le_codec.h"

namespace {
// Source of polygon serials. The default and copy constructors draw from it and the other
// constructors delegate to the default one, so a copy has its own serial, while assignment and
// take leave the target's serial as it was.
int64_t serial_counter = 0;

// Takes 64-bit differences because two 32-bit coordinates can lie farther apart than 32 bits hold.
int32_t rounded_len(int64_t x, int64_t y) {
  return round_i32(vector_length(static_cast<double>(x), static_cast<double>(y)));
}
}  // namespace

int64_t next_polygon_serial() { return serial_counter++; }

lPOLY::lPOLY() : serial(next_polygon_serial()) {}

// The words are duplicated even when the source only borrows its array. Capacity is trimmed to the
// used words, so the first insertion into a copy reallocates.
lPOLY::lPOLY(const lPOLY& o)
    : used(o.used),
      capacity(o.used),
      count(o.count),
      flags(o.flags & (POLY_COPY_MASK | POLY_SELF_TEST_MARKS)),
      box(o.box),
      serial(next_polygon_serial()),
      self_test_key(o.self_test_key) {
  if (o.used > 0) {
    points = new int32_t[o.used];
    std::memcpy(points, o.points, sizeof(int32_t) * o.used);
  }
}

lPOLY& lPOLY::operator=(const lPOLY& o) {
  if (this == &o) return *this;
  next = nullptr;
  box = o.box;
  flags = o.flags & (POLY_COPY_MASK | POLY_SELF_TEST_MARKS);
  self_test_key = o.self_test_key;
  set_points(o.points, o.used, o.count);
  return *this;
}

// Moves the array over without copying. The flags travel with it, because POLY_BORROWED decides
// whether the new holder may delete the array. The list link and the serial stay with their own
// objects.
void lPOLY::take(lPOLY& o) {
  if (this == &o) return;
  free_points();
  points = o.points;
  used = o.used;
  capacity = o.capacity;
  count = o.count;
  flags = o.flags;
  box = o.box;
  self_test_key = o.self_test_key;
  o.points = nullptr;
  o.used = o.count = o.capacity = 0;
}

lPOLY::lPOLY(const lRECT& b) : lPOLY() {
  POLY_BUILDER builder;
  for_each_rect_outline_point([&](const lPOINT& p, void*) { builder.add_point(p.x, p.y); }, b, nullptr);
  builder.finish(*this);
}

// Rounds an odd diameter up: 101 gives radius 51, 100 gives 50. The sum is 64-bit so that the
// largest diameter does not overflow, and a diameter of 0 or less leaves the polygon empty.
lPOLY::lPOLY(int32_t cx, int32_t cy, int32_t diameter) : lPOLY() {
  const int32_t r = static_cast<int32_t>((static_cast<int64_t>(diameter) + 1) / 2);
  if (r <= 0) return;
  POLY_BUILDER builder;
  builder.add_circle(cx, cy, r, -1, false);
  builder.finish(*this);
}

lPOLY::lPOLY(const lSEG& seg) : lPOLY() {
  flags = POLY_OPEN;
  seg.bounding_rect(box);
  if (!seg.is_arc()) {
    const int32_t w[4] = {seg.x1, seg.y1, seg.x2, seg.y2};
    set_points(w, 4, 2);
  } else {
    // Seven words for the arc entry and two for the plain end vertex. An arc segment holds its
    // ends relative to its centre, so the centre is added back: centre (100, 0) with relative
    // start (50, 0) stores the vertex (150, 0).
    int32_t w[9];
    lSEG::to_arc_entry(w, seg);
    w[5] = seg.x1 + seg.cx;
    w[6] = seg.y1 + seg.cy;
    w[7] = seg.x2 + seg.cx;
    w[8] = seg.y2 + seg.cy;
    set_points(w, 9, 2);
    flags |= POLY_HAS_ARCS;
  }
}

// Makes n plain vertices at (0, 0) for the caller to fill in. The box is not computed, so
// recompute_bounds must follow once the coordinates are set.
lPOLY::lPOLY(int32_t n) : lPOLY() {
  const int32_t words = n > 0 ? 2 * n : 0;
  if (words > 0) points = new int32_t[words]();
  used = capacity = words;
  count = n > 0 ? n : 0;
}

// Joins word ranges [begin, end) of src. A range whose end lies before its begin wraps past the
// array end: with 20 words used, the pair (16, 4) copies words 16 to 19 and then 0 to 3. Bounds
// must fall between entries, or an arc entry is cut apart.
lPOLY::lPOLY(const lPOLY& src, const int32_t* pairs, int32_t pair_words) : lPOLY() {
  std::vector<int32_t> w;
  auto copy = [&](int32_t b, int32_t e) {
    b = std::clamp(b, 0, src.used);
    e = std::clamp(e, 0, src.used);
    if (e > b) w.insert(w.end(), src.points + b, src.points + e);
  };
  for (int32_t k = 0; k + 1 < pair_words; k += 2) {
    const int32_t b = pairs[k], e = pairs[k + 1];
    if (e < b) {
      copy(b, src.used);
      copy(0, e);
    } else {
      copy(b, e);
    }
  }
  if (w.empty()) return;
  set_points(w.data(), static_cast<int32_t>(w.size()), 0);
  recompute_bounds();
}

lPOLY::lPOLY(const SEG_LIST& list) : lPOLY() { assign_segments(list); }

// The caller owns the result. When the builder cannot finish an outline, the polygon comes back
// empty rather than null.
lPOLY* lPOLY::from_points(const lPOINT* pts, int n) {
  auto* p = new lPOLY();
  POLY_BUILDER builder;
  for (int i = 0; i < n; ++i) builder.add_point(pts[i].x, pts[i].y);
  if (!builder.finish(*p)) p->clear();
  return p;
}

void lPOLY::copy_words_from(const lPOLY& o) { set_points(o.points, o.used, o.count); }

// Copies before freeing, so w may point into this polygon's own array. The box and the arc flag
// are not touched; callers that pass 0 as the vertex count follow up with recompute_bounds, which
// counts the entries.
void lPOLY::set_points(const int32_t* w, int32_t word_count, int32_t vertex_count) {
  int32_t* fresh = word_count > 0 ? new int32_t[word_count] : nullptr;
  if (word_count > 0) std::memcpy(fresh, w, sizeof(int32_t) * word_count);
  free_points();
  flags &= ~POLY_BORROWED;
  points = fresh;
  capacity = used = word_count;
  count = vertex_count;
}

// Uses the caller's array in place. The flag is set after the old array is released, since
// free_points reads it to decide on deletion, and the borrowed array must outlive its use here.
void lPOLY::borrow_points(int32_t* w, int32_t word_count) {
  free_points();
  flags |= POLY_BORROWED;
  points = w;
  used = word_count;
  capacity = word_count;
  if (used > 0) recompute_bounds();
}

// Leaves used, count and the borrowed flag alone, so each caller sets them to match the array it
// installs next.
void lPOLY::free_points() {
  if (!(flags & POLY_BORROWED)) delete[] points;
  points = nullptr;
  capacity = 0;
}

void lPOLY::clear() {
  free_points();
  flags &= ~POLY_BORROWED;
  used = count = 0;
}

// Hands out an uninitialised array with used already at its full size. The caller has to fill
// every word and then bring count and box up to date.
int32_t* lPOLY::reset_points(int32_t w) {
  free_points();
  flags &= ~POLY_BORROWED;
  points = w > 0 ? new int32_t[w] : nullptr;
  capacity = used = w;
  return points;
}

// Growing a borrowed array moves the words into an owned one, which is why the borrowed flag is
// cleared after the release.
void lPOLY::reserve(int32_t w) {
  if (w <= capacity) return;
  auto* fresh = new int32_t[w];
  if (used > 0) std::memcpy(fresh, points, sizeof(int32_t) * used);
  const int32_t u = used;
  free_points();
  flags &= ~POLY_BORROWED;
  points = fresh;
  capacity = w;
  used = u;
}

// The index is a word offset and must be the start of an entry or the end of the array. Growth
// leaves a quarter spare so that repeated insertions seldom reallocate: with 8 words used and
// full, the new capacity is 10 * 5 / 4 = 12.
void lPOLY::insert_vertex(int32_t index, int32_t x, int32_t y) {
  if (used + 2 > capacity) reserve(static_cast<int32_t>((static_cast<int64_t>(used) + 2) * 5 / 4));
  index = std::clamp(index, 0, used);
  std::memmove(points + index + 2, points + index, sizeof(int32_t) * (used - index));
  points[index] = x;
  points[index + 1] = y;
  used += 2;
  count += 1;
  box.extend(x, y);
}

// Makes the entry at index the first one without changing the outline's shape. The index must be
// the start of an entry, since the rotation works on bare words.
void lPOLY::rotate_start(int32_t index) {
  if (index <= 0 || index >= used) return;
  std::rotate(points, points + index, points + used);
}

// Rebuilds the box, count and arc flag from the words. The box covers vertices only, so an arc's
// bulge is inside it just when the arc's extreme points are vertices too, as they are after
// splitting at the axes.
void lPOLY::recompute_bounds() {
  int32_t n = 0;
  bool arcs = false;
  box = lRECT::empty();
  for (int32_t i = 0; i < used;) {
    const bool arc = points[i] == NO_POINT;
    arcs |= arc;
    const int32_t* v = points + i + (arc ? ARC_HEAD_WORDS : 0);
    box.extend(v[0], v[1]);
    ++n;
    i += arc ? ARC_ENTRY_WORDS : 2;
  }
  count = n;
  if (arcs) flags |= POLY_HAS_ARCS;
  else flags &= ~POLY_HAS_ARCS;
}

// Moves centres and vertices but not the radius or the flags. The shape is unchanged, so the box
// is shifted instead of recomputed and the orientation cache stays valid.
void lPOLY::translate(const lPOINT& d) {
  box = {box.xmin + d.x, box.ymin + d.y, box.xmax + d.x, box.ymax + d.y};
  for (int32_t i = 0; i < used;) {
    if (points[i] == NO_POINT) {
      points[i + 1] += d.x;
      points[i + 2] += d.y;
      points[i + 5] += d.x;
      points[i + 6] += d.y;
      i += ARC_ENTRY_WORDS;
    } else {
      points[i] += d.x;
      points[i + 1] += d.y;
      i += 2;
    }
  }
}

int32_t lPOLY::prev_step(int32_t i) const {
  // An arc entry takes seven words, so nothing but plain vertices fits in front of offsets 2 to 6.
  // This also keeps the look-back below from reading before the array.
  if (i >= 2 && i <= 6) return 2;
  // The entry before the first is the last one, so offset 0 looks back from the end of the array.
  const int32_t from = i == 0 ? used : i;
  return (from >= ARC_ENTRY_WORDS && points[from - ARC_ENTRY_WORDS] == NO_POINT) ? ARC_ENTRY_WORDS : 2;
}

// Turns the vector from centre to point by a quarter in the arc's direction, giving the tangent.
// With v = (100, 0), a counter-clockwise arc yields (0, 100) and a clockwise one (0, -100).
lPOINT arc_entry_turn(const int32_t* entry, const lPOINT& v) {
  return (entry[4] & SEG_CCW) ? lPOINT{-v.y, v.x} : lPOINT{v.y, -v.x};
}

// The point (x, y) matters on arcs alone, where the tangent changes along the edge; a straight
// edge gives its end difference. The result is not scaled to unit length.
void lPOLY::edge_direction_at(lPOINT& out, int32_t i, int32_t x, int32_t y) const {
  if (points[i] == NO_POINT) {
    out = arc_entry_turn(points + i, {x - points[i + 1], y - points[i + 2]});
    return;
  }
  POINT_PAIR e;
  edge_ends(e, i);
  out = {e.x2 - e.x1, e.y2 - e.y1};
}

int32_t* lPOLY::next_vertex(int32_t& index) const {
  int32_t* v = vertex_at(index);
  index = next_index(index);
  return v;
}

lPOINT lPOLY::next_vertex_point(int32_t& index) const {
  const int32_t* v = next_vertex(index);
  return {v[0], v[1]};
}

// Returns the word offset of the first matching entry, not its ordinal number, or -1.
int32_t lPOLY::find_vertex(int32_t x, int32_t y) const {
  for (int32_t i = 0; i < used; i += points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2)
    if (vertex_point(i) == lPOINT{x, y}) return i;
  return -1;
}

void lPOLY::get_segment(lSEG& out, int32_t index) const {
  POINT_PAIR e;
  edge_ends(e, index);
  out = lSEG{};
  if (points[index] == NO_POINT) {
    out.from_arc_entry(points + index, e);
  } else {
    out.set_pair(e);
    out.flags = 0;
  }
}

void lPOLY::get_normalized_segment(lSEG& out, int32_t index) const {
  POINT_PAIR e;
  edge_ends(e, index);
  out = lSEG{};
  out.set_pair(e);
  if (points[index] == NO_POINT) {
    out.flags = static_cast<uint32_t>(points[index + 4]) | SEG_NORMALIZED;
    out.from_arc_entry_normalised(points + index);
  } else {
    out.flags = SEG_NORMALIZED;
  }
}

void lPOLY::next_segment(lSEG& out, int32_t& index) const {
  get_segment(out, index);
  index = next_index(index);
}

void lPOLY::next_normalized_segment(lSEG& out, int32_t& index) const {
  get_normalized_segment(out, index);
  index = next_index(index);
}

// Returns one edge, extended over the arc entries that continue it, so a curve stored in quarter
// pieces comes back as a single arc. The index ends up on the first entry not consumed. Joining
// stops at the array start, so a run that spans offset 0 comes back in two parts.
void lPOLY::next_joined_segment(lSEG& out, int32_t& index) const {
  next_segment(out, index);
  if (!out.is_arc() || index == 0) {
    out.normalize_direction();
    return;
  }
  double sx = out.cx, sy = out.cy;
  int n = 1;
  const lPOINT c0 = out.centre();
  while (index != 0) {
    if (points[index] != NO_POINT) break;
    const int32_t* e = points + index;
    // An arc joins when it turns the same way and its centre lies within one unit of the first
    // arc's. Comparing with the first centre, not the previous one, keeps a run from drifting.
    if ((e[4] & SEG_CCW) != static_cast<int32_t>(out.flags & SEG_CCW)) break;
    if (!points_within(1, e[1], e[2], c0)) break;
    POINT_PAIR ends;
    edge_ends(ends, index);
    // The new end is kept relative to the first centre, which is still the one stored in out.
    out.x2 = ends.x2 - c0.x;
    out.y2 = ends.y2 - c0.y;
    sx += e[1];
    sy += e[2];
    ++n;
    index = next_index(index);
  }
  if (n >= 2) {
    // The ends go back to absolute coordinates before the centre changes, so they stay where they
    // are when the averaged centre replaces the first. Centres at x = 100, 101 and 101 average to
    // 100.67 and give 101.
    out.to_absolute();
    out.cx = round_i32(sx / n);
    out.cy = round_i32(sy / n);
    out.to_relative();
    out.complete_arc();
  }
  out.normalize_direction();
}

// Gives the word offset of the first edge containing the point, so a shared vertex reports the
// edge met first. -1 means no edge contains it.
int32_t lPOLY::find_segment_at_point(int32_t x, int32_t y) const {
  if (used <= 0) return -1;
  const int32_t edges = edge_count();
  int32_t i = 0;
  for (int32_t k = 0; k < edges; ++k) {
    lSEG s;
    get_normalized_segment(s, i);
    if (s.contains_point(x, y)) return i;
    i = next_index(i);
  }
  return -1;
}

void lPOLY::first_edge_midpoint(lPOINT& out) const {
  lSEG s;
  get_normalized_segment(s, 0);
  s.midpoint_abs(out);
}

uint32_t lPOLY::edge_start_direction(int32_t index) const {
  lSEG s;
  get_segment(s, index);
  return s.start_direction_code();
}

int32_t lPOLY::edge_length(int32_t index) const {
  lSEG s;
  get_normalized_segment(s, index);
  return s.rounded_length();
}

lPOINT POLY_EDGE_REF::vector() const {
  POINT_PAIR e;
  polygon->edge_ends(e, index);
  return {e.x2 - e.x1, e.y2 - e.y1};
}

int POLY_EDGE_REF::dy_sign() const {
  POINT_PAIR e;
  polygon->edge_ends(e, index);
  return (e.y2 > e.y1) - (e.y2 < e.y1);
}

// Compares the rounded distances of both arc ends from the centre; the stored radius plays no
// part. About centre (0, 0), ends (100, 0) and (0, 101) mismatch. Straight edges never do.
bool POLY_EDGE_REF::arc_radius_mismatch() const {
  const int32_t* e = polygon->points + index;
  if (*e != NO_POINT) return false;
  POINT_PAIR p;
  polygon->edge_ends(p, index);
  return rounded_len(static_cast<int64_t>(p.x1) - e[1], static_cast<int64_t>(p.y1) - e[2]) !=
         rounded_len(static_cast<int64_t>(p.x2) - e[1], static_cast<int64_t>(p.y2) - e[2]);
}

// Two vertices joined by straight lines enclose nothing when closed, but are valid as an open
// polyline, and two arcs between them can enclose an area. A null pointer counts as degenerate.
bool lPOLY::is_degenerate(const lPOLY* p) {
  if (!p || p->count < 2 || p->used <= 0) return true;
  return p->count == 2 && !(p->flags & (POLY_OPEN | POLY_HAS_ARCS));
}

// Compares words, so the same outline stored from another starting vertex is unequal. Flags such
// as POLY_OPEN are not compared.
bool lPOLY::equals(const lPOLY& o) const {
  return used == o.used && (used == 0 || std::memcmp(points, o.points, sizeof(int32_t) * used) == 0);
}

double lPOLY::perimeter() const {
  if (used <= 0) return 0;
  double sum = 0;
  int32_t i = 0;
  for (int32_t k = 0, n = edge_count(); k < n; ++k) {
    lSEG s;
    next_normalized_segment(s, i);
    sum += s.length();
  }
  return sum;
}

// Sums cross products around the ring, positive for counter-clockwise. The loop runs until the
// index wraps, so an open polyline is measured as if closed. Straight edges stay exact integers; a
// square of side 10 gives 200.
TWICE_AREA twice_area(const lPOLY& p) {
  TWICE_AREA a;
  if (p.used <= 0) return a;
  // Coordinates relative to the first vertex keep the terms as small as the outline.
  const lPOINT o = p.vertex_point(0);
  int32_t i = 0;
  do {
    const int32_t at = i;
    i = p.next_index(at);
    const lPOINT p1 = p.vertex_point(at), p2 = p.vertex_point(i);
    const int64_t x1 = static_cast<int64_t>(p1.x) - o.x, y1 = static_cast<int64_t>(p1.y) - o.y;
    const int64_t x2 = static_cast<int64_t>(p2.x) - o.x, y2 = static_cast<int64_t>(p2.y) - o.y;
    // The sentinel test comes first because a plain last vertex has no word at offset 3. An arc of
    // radius 0 counts as its chord.
    if (p.points[at] != NO_POINT || p.points[at + 3] <= 0) {
      a.exact += cross_wide(x1, y1, x2, y2);
      continue;
    }
    // An arc adds cross(C, P2 - P1) + r^2 * (signed turn about C): the line integral of
    // x dy - y dx along it. The first term is exact; the turn is the only rounded part.
    const int64_t cx = static_cast<int64_t>(p.points[at + 1]) - o.x, cy = static_cast<int64_t>(p.points[at + 2]) - o.y;
    a.exact += cross_wide(cx, cy, x2 - x1, y2 - y1);
    const int64_t ux = x1 - cx, uy = y1 - cy, vx = x2 - cx, vy = y2 - cy;
    const long double c = static_cast<long double>(cross_wide(ux, uy, vx, vy));
    const long double d = static_cast<long double>(dot_wide(ux, uy, vx, vy));
    long double turn = std::atan2(c, d);
    const bool ccw = (p.points[at + 4] & SEG_CCW) != 0;
    constexpr long double FULL_TURN = 6.283185307179586476925286766559005768L;
    // atan2 yields at most half a turn either way, so the result is moved to the side the arc
    // really turns. A counter-clockwise arc from (0, r) to (r, 0) about its centre first gives
    // -pi/2 and becomes 3pi/2.
    if (ccw && turn < 0) turn += FULL_TURN;
    if (!ccw && turn > 0) turn -= FULL_TURN;
    const long double r = p.points[at + 3];
    a.arcs += r * r * turn;
    a.error += r * r * 1e-15L;
  } while (i != 0);
  return a;
}

// Without arcs the integer sum decides alone. Otherwise the total must exceed the accumulated
// rounding bound, and 0 means undecided as well as zero area.
int TWICE_AREA::sign() const {
  const long double total = value();
  const long double bound = error + std::fabs(static_cast<long double>(exact)) * 1e-18L;
  if (error == 0) return sign_of(exact);
  if (total > bound) return 1;
  if (total < -bound) return -1;
  return 0;
}

double lPOLY::signed_area() const { return static_cast<double>(twice_area(*this).value() / 2); }

// Computes 4 * pi * A / P^2, which is 1 for a circle and about 0.785 for a square. Passing 0 for
// the area makes the method compute it.
double lPOLY::circularity(double a) const {
  const double A = a == 0 ? std::fabs(signed_area()) : a;
  const double P = perimeter();
  return P == 0 ? 0 : 12.566370614359172 * A / (P * P);
}

// Accepts exactly four arc entries whose centres lie within one unit of the first. The head copied
// out is the first entry's, so its centre may differ by a unit from the others.
bool lPOLY::is_circle(int32_t out[ARC_HEAD_WORDS]) const {
  if (count != 4 || !(flags & POLY_HAS_ARCS) || used != 4 * ARC_ENTRY_WORDS) return false;
  for (int32_t i = 0; i < used; i += ARC_ENTRY_WORDS) {
    if (points[i] != NO_POINT) return false;
    if (!points_within(1, points[i + 1], points[i + 2], {points[1], points[2]})) return false;
  }
  std::memcpy(out, points, sizeof(int32_t) * ARC_HEAD_WORDS);
  return true;
}

bool lPOLY::is_axis_rectangle() const {
  if (count != 4 || (flags & POLY_HAS_ARCS) || used != 8) return false;
  const int32_t* p = points;
  bool vertical;
  if (p[0] == p[2]) vertical = true;
  else if (p[1] == p[3]) vertical = false;
  else return false;
  // The sides must alternate between vertical and horizontal, starting with what the first side
  // turned out to be. The mask makes the fourth side end at vertex 0.
  for (int k = 0; k < 4; ++k) {
    const int32_t* a = p + 2 * k;
    const int32_t* b = p + 2 * ((k + 1) & 3);
    if (vertical ? a[0] != b[0] : a[1] != b[1]) return false;
    vertical = !vertical;
  }
  return true;
}

// Accepts a rectangle at any angle whose corners are within one degree of square. The sides come
// out longer first, and angle may be null.
bool lPOLY::rectangle_sides(int32_t out[2], double* angle) const {
  if (count != 4 || (flags & POLY_HAS_ARCS) || used != 8) return false;
  auto edge = [&](int k) {
    const int32_t* a = points + 2 * (k & 3);
    const int32_t* b = points + 2 * ((k + 1) & 3);
    return POINT_PAIR{a[0], a[1], b[0], b[1]};
  };
  for (int k = 0; k < 4; ++k)
    if (std::fabs(angle_between_segments(edge(k), edge(k + 1)) - M_PI / 2) > 0.017453292519943295) return false;
  const int32_t l2 = segment_length(edge(2)), l3 = segment_length(edge(3));
  out[0] = std::max(l2, l3);
  out[1] = std::min(l2, l3);
  if (angle) {
    const POINT_PAIR e = l2 >= l3 ? edge(0) : edge(1);
    double a = lSEG::line(e.x1, e.y1, e.x2, e.y2).angle();
    // A side has no direction, so the angle of the longer one is folded into -pi/2 to pi/2: 3pi/4
    // becomes -pi/4.
    if (a > M_PI / 2) a -= M_PI;
    else if (a < -M_PI / 2) a += M_PI;
    *angle = a;
  }
  return true;
}

// Takes the box centre and the mean of the box's width and height as the diameter, then tests each
// vertex against the radius. A 100 by 102 box gives diameter 101 and radius 50.5. Arc midpoints
// are tested too, because an arc can have both ends on the circle and still bulge off it.
bool lPOLY::fit_circle(CIRCLE_FIT& out, int32_t tolerance) const {
  if (is_degenerate()) return false;
  lPOINT c;
  box.center(c);
  const double d = ((static_cast<double>(box.xmax) - box.xmin) + (static_cast<double>(box.ymax) - box.ymin)) / 2;
  auto near = [&](double x, double y) { return std::fabs(std::hypot(x - c.x, y - c.y) - d / 2) <= tolerance; };
  int32_t i = 0;
  do {
    const lPOINT v = vertex_point(i);
    if (!near(v.x, v.y)) return false;
    if (points[i] == NO_POINT) {
      lSEG s;
      get_segment(s, i);
      dPOINT m;
      s.point_at(m, 0.5);
      if (!near(m.x, m.y)) return false;
    }
    i = next_index(i);
  } while (i != 0);
  out = {c.x, c.y, round_i32(d)};
  return true;
}

// Each side must run at 45 degrees, its x and y extents differing by at most one unit, and the
// first two sides must have rounded lengths less than 3 units apart.
bool lPOLY::is_diamond() const {
  if (count != 4 || (flags & POLY_HAS_ARCS) || used != 8) return false;
  int32_t len[2] = {0, 0};
  for (int k = 0; k < 4; ++k) {
    const int32_t* a = points + 2 * k;
    const int32_t* b = points + 2 * ((k + 1) & 3);
    const int64_t dx = std::llabs(static_cast<int64_t>(b[0]) - a[0]),
                  dy = std::llabs(static_cast<int64_t>(b[1]) - a[1]);
    if (std::llabs(dx - dy) > 1) return false;
    if (k < 2) len[k] = rounded_len(dx, dy);
  }
  return std::llabs(static_cast<int64_t>(len[0]) - len[1]) < 3;
}

namespace {

// Whether the current point transform turns the plane over near (x, y), as a mirror or the screen's
// downward y does; a scale, a turn or a shift keeps the sense of every arc.
bool transform_turns_over(double x, double y) {
  const POINT_FN f = current_point_transform();
  dPOINT o{x, y}, a{x + 1024, y}, b{x, y + 1024};
  f(&o);
  f(&a);
  f(&b);
  // The sign of the cross product of the two transformed steps tells the sense: unchanged axes
  // give a positive value, a flipped y a negative one. Subtracting the image of o removes any
  // shift.
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x) < 0;
}

}  // namespace

// Applies the current point transform to the words in place. Whether it mirrors is probed once, at
// the first arc's centre, and used for the whole outline; a mirror flips each arc's direction bit.
void lPOLY::transform_vertices() {
  bool probed = false, turns_over = false;
  for (int32_t i = 0; i < used;) {
    if (points[i] == NO_POINT) {
      if (!probed) {
        turns_over = transform_turns_over(points[i + 1], points[i + 2]);
        probed = true;
      }
      lPOINT c{points[i + 1], points[i + 2]};
      c.transform();
      points[i + 1] = c.x;
      points[i + 2] = c.y;
      if (turns_over) points[i + 4] ^= SEG_CCW;
      lPOINT v{points[i + 5], points[i + 6]};
      v.transform();
      points[i + 5] = v.x;
      points[i + 6] = v.y;
      // The radius is a length too: it follows the arc's vertex.
      points[i + 3] = round_i32(std::hypot(static_cast<double>(v.x) - c.x, static_cast<double>(v.y) - c.y));
      i += ARC_ENTRY_WORDS;
    } else {
      lPOINT v{points[i], points[i + 1]};
      v.transform();
      points[i] = v.x;
      points[i + 1] = v.y;
      i += 2;
    }
  }
  // A mirror reverses the outline's sense, so the cached orientation is dropped and found again on
  // demand.
  flags &= ~(POLY_CLOCKWISE | POLY_ORIENT_KNOWN);
  if (used > 0) recompute_bounds();
}

// Codes count quarter turns: 1 and -3 map (10, 0) to (0, 10), while -1 and 3 map it to (0, -10).
// Other codes do nothing. Radii, arc directions and the orientation cache survive, as a rotation
// changes none of them.
void lPOLY::rotate_quarter(int32_t code) {
  if (code < -3 || code > 3 || code == 0) return;
  auto map = [code](int32_t& x, int32_t& y) {
    const int32_t ox = x, oy = y;
    switch (code) {
      case -3:
      case 1:
        x = -oy;
        y = ox;
        break;
      case -2:
      case 2:
        x = -ox;
        y = -oy;
        break;
      default:
        x = oy;
        y = -ox;
        break;
    }
  };
  for (int32_t i = 0; i < used;) {
    if (points[i] == NO_POINT) {
      map(points[i + 1], points[i + 2]);
      map(points[i + 5], points[i + 6]);
      i += ARC_ENTRY_WORDS;
    } else {
      map(points[i], points[i + 1]);
      i += 2;
    }
  }
  if (used > 0) recompute_bounds();
}

// Goes through a segment list instead of editing words, so edges that collapse under the transform
// can be removed before the outline is rebuilt. Degenerate outlines are left untransformed.
void lPOLY::apply_transform(bool keeps_orientation) {
  if (is_degenerate()) return;
  SEG_LIST list;
  list.open = flags & POLY_OPEN;
  int32_t i = 0;
  for (int32_t k = 0, n = edge_count(); k < n; ++k) {
    lSEG s;
    next_segment(s, i);
    s.transform_record(keeps_orientation);
    list.add_tail(s);
  }
  list.remove_degenerate();
  assign_segments(list);
  if (!keeps_orientation) flags &= ~(POLY_CLOCKWISE | POLY_ORIENT_KNOWN);
}

// Replaces arcs by chords and returns false when there is nothing to flatten.
bool lPOLY::flatten_arcs(const CHORD_SETTINGS& settings) {
  if (!(flags & POLY_HAS_ARCS) || used <= 0) return false;
  POLY_BUILDER b;
  int32_t i = 0;
  do {
    lSEG s;
    get_normalized_segment(s, i);
    if (!s.is_arc()) {
      b.add_point(s.x1, s.y1);
    } else {
      // Each chord adds just its start point; the last chord's end is the next edge's start and is
      // added there, so no vertex is doubled.
      settings.flatten_arc(
          s, !s.is_ccw(), [&b](const POINT_PAIR& c, void*, bool) { b.add_point(c.x1, c.y1); }, nullptr);
    }
    i = next_index(i);
  } while (i != 0);
  b.move_into(*this);
  return true;
}

// Returns 1 for clockwise and 0 for counter-clockwise, computing once and then answering from the
// flags. An open polyline gives 0 and caches nothing.
int lPOLY::get_orientation() {
  if (flags & POLY_OPEN) return 0;
  if (flags & POLY_ORIENT_KNOWN) return (flags & POLY_CLOCKWISE) ? 1 : 0;
  // Undecided counts as clockwise.
  const int o = compute_orientation() != 0 ? 1 : 0;
  set_orientation_cache(o == 1);
  return o;
}

void lPOLY::set_orientation_cache(bool clockwise) {
  flags &= ~(POLY_CLOCKWISE | POLY_ORIENT_KNOWN);
  flags |= POLY_ORIENT_KNOWN | (clockwise ? POLY_CLOCKWISE : 0);
}

// Returns 1 when the outline is open or degenerate and has no orientation to set, otherwise 0. The
// query fills the cache, which reverse then inverts.
int lPOLY::set_orientation(bool clockwise) {
  if (flags & POLY_OPEN) return 1;
  if (is_degenerate()) return 1;
  if (get_orientation() == (clockwise ? 1 : 0)) return 0;
  reverse();
  return 0;
}

// Without arcs the vertices swap end for end. With arcs the edges are rewritten, since an arc's
// head is stored with its start vertex and the reversed edge starts at the old end. A closed
// outline with arcs thus keeps its first vertex: v0 v1 v2 becomes v0 v2 v1.
void lPOLY::reverse() {
  if (used <= 0) return;
  const bool open = flags & POLY_OPEN;
  if (!(flags & POLY_HAS_ARCS)) {
    for (int32_t a = 0, b = used - 2; a < b; a += 2, b -= 2) {
      std::swap(points[a], points[b]);
      std::swap(points[a + 1], points[b + 1]);
    }
  } else {
    std::vector<int32_t> e;
    for (int32_t i = 0;;) {
      e.push_back(i);
      i = next_index(i);
      if (i == 0) break;
    }
    std::vector<int32_t> w;
    w.reserve(used);
    const int n = static_cast<int>(e.size());
    // An open polyline has no closing edge: its reversal starts at the old last vertex.
    for (int k = open ? n - 2 : n - 1; k >= 0; --k) {
      const int32_t at = e[k];
      if (points[at] == NO_POINT) {
        w.insert(w.end(), points + at, points + at + ARC_HEAD_WORDS);
        // The last word just appended is the head's flag word; the same arc walked backwards turns
        // the other way.
        w[w.size() - 1] ^= SEG_CCW;
      }
      const lPOINT v = vertex_point(next_index(at));
      w.push_back(v.x);
      w.push_back(v.y);
    }
    // The old first vertex ends the reversed polyline and has no edge leaving it, so it is written
    // as a plain vertex.
    if (open) {
      const lPOINT v = vertex_point(0);
      w.push_back(v.x);
      w.push_back(v.y);
    }
    const uint32_t keep = flags;
    set_points(w.data(), static_cast<int32_t>(w.size()), count);
    flags = keep & ~POLY_BORROWED;
    recompute_bounds();
  }
  // The cache is inverted only when it was known; an unknown one stays unknown.
  if (!open && (flags & POLY_ORIENT_KNOWN)) set_orientation_cache(!(flags & POLY_CLOCKWISE));
}

// Picks the vertex with the largest y among those on the box's right side, so that fractions along
// the outline do not depend on which vertex is stored first. It relies on an up-to-date box.
int32_t lPOLY::perimeter_start() const {
  int32_t best = 0;
  bool found = false;
  int32_t by = 0;
  for (int32_t i = 0; i < used; i = i + (points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2)) {
    const lPOINT v = vertex_point(i);
    if (v.x >= box.xmax && (!found || v.y > by)) {
      best = i;
      by = v.y;
      found = true;
    }
  }
  return best;
}

// Walks d units forward from the start of current, moving index along. With edges of 100 and 50, d
// = 120 ends on the second edge at 20 / 50 = 0.4 of its length. The guard bounds the walk when d
// exceeds what the edges can use up.
void lPOLY::advance_along(lPOINT& out, double d, lSEG& current, int32_t& index, uint32_t snap) const {
  current.normalize_direction();
  for (int guard = 0; d >= current.length() && guard <= count; ++guard) {
    d -= current.length();
    index = next_index(index);
    get_normalized_segment(current, index);
  }
  const double len = current.length();
  dPOINT p;
  current.point_at(p, len > 0 ? d / len : 0);
  p.to_lPOINT(out);
  // Reads the edge again so that the caller gets it as stored at index; a point within snap of its
  // start becomes that vertex.
  get_normalized_segment(current, index);
  POINT_PAIR a;
  current.abs_ends(a);
  if (points_within(snap, out.x, out.y, a.p1())) out = a.p1();
}

// Fractions run counter-clockwise from perimeter_start whichever way the outline is stored: on a
// clockwise one, 0.25 walks 0.75 of the perimeter. 0, 1 and NaN give the starting vertex.
void lPOLY::point_at_fraction(lPOINT& out, double t, int32_t& index, uint32_t snap) {
  index = perimeter_start();
  lSEG current;
  get_normalized_segment(current, index);
  POINT_PAIR a;
  current.abs_ends(a);
  if (t == 0 || t == 1 || std::isnan(t)) {
    out = a.p1();
    return;
  }
  if (get_orientation() == 1) t = 1 - t;
  advance_along(out, t * perimeter(), current, index, snap);
  current.abs_ends(a);
  // A point on the edge's end belongs to the next edge, so the reported edge starts at it.
  if (out == a.p2()) index = next_index(index);
}

// Inverse of point_at_fraction. The edge holding the point is cut there and its length added to
// those before it. A point on no edge sums the whole perimeter, giving 1, or 0 on a clockwise
// outline.
double lPOLY::fraction_at_point(int32_t x, int32_t y) {
  const double total = perimeter();
  if (total == 0) return 0;
  const int32_t start = perimeter_start();
  int32_t i = start;
  double sum = 0;
  do {
    lSEG s;
    next_normalized_segment(s, i);
    if (s.contains_point(x, y)) {
      s.set_end(1, x, y);
      sum += s.length();
      break;
    }
    sum += s.length();
  } while (i != start);
  const double f = sum / total;
  return get_orientation() == 1 ? 1 - f : f;
}

// Measures forward from a on the given edge to b. The walk stops once the sum reaches limit, so a
// result at or above limit is not the full distance.
double lPOLY::path_length(int32_t ax, int32_t ay, int32_t edge, int32_t bx, int32_t by, double limit) const {
  lSEG piece;
  get_normalized_segment(piece, edge);
  piece.set_end(0, ax, ay);
  double sum = 0;
  int32_t i = edge;
  // One pass more than there are vertices, so the walk can return to the starting edge, now whole,
  // and find a b that lies behind a on it.
  for (int guard = 0; guard <= count; ++guard) {
    bool last = false;
    if (piece.contains_point(bx, by)) {
      piece.set_end(1, bx, by);
      last = true;
    }
    sum += (piece.is_arc() && piece.chord_length() > 2.0) ? piece.length() : piece.chord_length();
    if (sum >= limit || last) return sum;
    i = next_index(i);
    get_normalized_segment(piece, i);
  }
  return sum;
}

// Touching ranges still meet: 0 to 10 with 10 to 20 leaves 10 to 10. Disjoint ranges leave a
// reversed interval, which later calls with ordinary bounds keep empty.
void INTERVAL::intersect(int32_t a, int32_t b) {
  if (a <= hi && b >= lo) {
    lo = std::max(lo, a);
    hi = std::min(hi, b);
  } else {
    lo = NO_POINT;
    hi = INT32_MIN;
  }
}

// Tests edges, not the enclosed area, so a rectangle lying wholly inside the outline gives false.
// The box test first spares the edge walk.
bool outline_meets_rect(const lPOLY& poly, const lRECT& rect) {
  if (poly.used <= 0 || poly.box.disjoint(rect)) return false;
  int32_t i = 0;
  for (int32_t k = 0, n = poly.edge_count(); k < n; ++k) {
    lSEG s;
    poly.next_normalized_segment(s, i);
    if (arc_meets_rect(s, rect)) return true;
  }
  return false;
}

// Appends the bare words, four little-endian bytes each. Neither the word count nor the flags are
// written, so read_words must be given the count.
void lPOLY::write_words(std::vector<uint8_t>& out) const {
  out.reserve(out.size() + 4 * static_cast<size_t>(used));
  for (int32_t i = 0; i < used; ++i) le::append_i32(out, points[i]);
}

// Checks a local copy completely before storing it, so a failure leaves the polygon as it was. why
// may be null.
bool lPOLY::read_words(const uint8_t* data, size_t size, int32_t word_count, std::string* why) {
  auto fail = [why](const char* text) {
    if (why) *why = text;
    return false;
  };
  if (word_count <= 0) return fail("empty vertex array");
  // The product is formed in 64 bits, so a huge word count cannot wrap round and pass.
  if (static_cast<uint64_t>(word_count) * 4 > size) return fail("vertex array longer than the data");
  std::vector<int32_t> w(static_cast<size_t>(word_count));
  for (int32_t i = 0; i < word_count; ++i) {
    w[i] = le::get_i32(data + 4 * static_cast<size_t>(i));
  }
  int32_t n = 0;
  for (int32_t i = 0; i < word_count;) {
    if (w[i] == NO_POINT) {
      if (i + ARC_ENTRY_WORDS > word_count) return fail("arc entry cut short");
      // Leaves 1 and 3 as the possible flag words: the lowest bit is required, and the second
      // carries the direction.
      if ((w[i + 4] & ~3) != 0 || !(w[i + 4] & 1)) return fail("bad arc entry flags");
      if (w[i + 3] < 0 || !lPOINT{w[i + 1], w[i + 2]}.is_in_range()) return fail("arc centre or radius out of range");
      if (!lPOINT{w[i + 5], w[i + 6]}.is_in_range()) return fail("vertex out of range");
      i += ARC_ENTRY_WORDS;
    } else {
      if (i + 2 > word_count) return fail("vertex cut short");
      if (!lPOINT{w[i], w[i + 1]}.is_in_range()) return fail("vertex out of range");
      i += 2;
    }
    ++n;
  }
  set_points(w.data(), word_count, n);
  recompute_bounds();
  return true;
}
