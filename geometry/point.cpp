/*
 * Does the arithmetic on points, rectangles and point arrays in integer database units, widening
 * to 64-bit or double in between where a result could leave the 32-bit range. Doubles come back
 * through round_i32 and wide integers through clamp_i32, so both saturate instead of wrapping. The
 * order set by compare_points, x first and then y, ties the later parts together: array sorting,
 * binary search, the search for repeated points and the ordering of segment ends rest on it. Box
 * outlines are handed out point by point or edge by edge through callbacks. The move offset is the
 * one piece of shared state.
 */
#include "geometry/point.h"

#include <algorithm>
#include <cstdlib>

#include "geometry/predicates.h"
#include "geometry/segment.h"
#include "utility/process_state.h"

lPOINT current_move_offset;

namespace {
// The initialiser runs for its side effect: it hands over a test for the zero offset and a
// function that puts the offset back to zero.
const bool move_offset_registered = register_process_state(
    "geometry: current move offset", [] { return current_move_offset == lPOINT{}; }, [] { current_move_offset = {}; });

int32_t clamp_i32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Step rounding: the point of origin + k * g nearest to c, halves away from the origin.
int32_t snap(int32_t c, int32_t origin, int32_t g) {
  if (g <= 0) return c;
  // With origin 0 and step 10, c = -15 gives q = -1 and rem = -5; twice 5 reaches the step, so q
  // becomes -2 and the result is -20. For -14 the remainder is too small and the result is -10.
  // The 64-bit difference cannot overflow for distant c and origin.
  const int64_t d = int64_t{c} - origin;
  int64_t q = d / g;
  const int64_t rem = d % g;
  if (2 * std::llabs(rem) >= g) q += d < 0 ? -1 : 1;
  return clamp_i32(origin + q * g);
}
}  // namespace

int32_t lPOINT::max_abs() const {
  // The absolute value of INT32_MIN does not fit 32 bits, hence the wide type and the clamp to
  // INT32_MAX.
  const int64_t ax = std::llabs(x), ay = std::llabs(y);
  return clamp_i32(ax >= ay ? ax : ay);
}

void lPOINT::scale(double f) { set_rounded(f * x, f * y); }

void lPOINT::scaled_by_ratio(lPOINT& out, int32_t num, int32_t den) const {
  // Dividing in double keeps the fraction: 1 over 2 scales by 0.5, where an integer division would
  // give 0.
  const double r = static_cast<double>(num) / den;
  out.set_rounded(x * r, y * r);
}

void lPOINT::scale_xy(const double f[2]) { set_rounded(x * f[0], y * f[1]); }
void lPOINT::divide_xy(const double f[2]) { set_rounded(x / f[0], y / f[1]); }

void lPOINT::snap_to_grid(int32_t gx, int32_t gy) {
  x = snap(x, 0, gx);
  y = snap(y, 0, gy);
}

void lPOINT::snap_to_grid(const lPOINT& origin, const lPOINT& step) {
  x = snap(x, origin.x, step.x);
  y = snap(y, origin.y, step.y);
}

// The marker NO_POINT lies above COORD_LIMIT, so a "no point" fails here. Two coordinates that
// pass can be added or subtracted in 32 bits, as the result stays within 2000000000.
bool lPOINT::is_in_range() const {
  return x >= -COORD_LIMIT && x <= COORD_LIMIT && y >= -COORD_LIMIT && y <= COORD_LIMIT;
}

void dPOINT::to_lPOINT_or_none(lPOINT& out) const {
  // An infinite x would saturate to NO_POINT anyway; the branch also sets y to 0, so that the
  // result compares equal to lPOINT::none().
  if (x == INFINITY) out = lPOINT::none();
  else out.set_rounded(x, y);
}

void dPOINT::add_move_offset() {
  x += current_move_offset.x;
  y += current_move_offset.y;
}

void dPOINT::set_length(double len) {
  const double l = vector_length(x, y);
  // A zero vector has no direction to keep and stays as it is.
  if (l == 0) return;
  x = x * len / l;
  y = y * len / l;
}

// Only x carries the "no point" mark, so each end is tested on x alone and y is copied. On the way
// back, to_points sets the y of such an end to 0.
void dSEG::from_points(const POINT_PAIR& p) {
  x1 = p.x1 == NO_POINT ? INFINITY : p.x1;
  y1 = p.y1;
  x2 = p.x2 == NO_POINT ? INFINITY : p.x2;
  y2 = p.y2;
}

void dSEG::to_points(POINT_PAIR& out) const {
  lPOINT a, b;
  dPOINT{x1, y1}.to_lPOINT_or_none(a);
  dPOINT{x2, y2}.to_lPOINT_or_none(b);
  out = {a.x, a.y, b.x, b.y};
}

void swap_points(lPOINT& a, lPOINT& b) {
  if (&a != &b) std::swap(a, b);
}

// Odd sizes round up: a width of 5 gives a half of 3.
void half_extent(lPOINT& out, uint32_t w, uint32_t h) {
  out = {static_cast<int32_t>((w + 1) >> 1), static_cast<int32_t>((h + 1) >> 1)};
}

void midpoint(lPOINT& out, int32_t x, int32_t y, const lPOINT& other) {
  // 64-bit sums: C++ division truncates toward zero, as the halving must.
  out = {static_cast<int32_t>((static_cast<int64_t>(x) + other.x) / 2),
         static_cast<int32_t>((static_cast<int64_t>(y) + other.y) / 2)};
}

lPOINT midpoint(const lPOINT& a, const lPOINT& b) {
  lPOINT m;
  midpoint(m, a.x, a.y, b);
  return m;
}

void point_pair_from_point(POINT_PAIR& out, const lPOINT& p) { out = {p.x, p.y, p.x, p.y}; }

// The pair may name any two opposite corners; contains needs ordered bounds, hence the normalised
// copy.
bool segment_box_contains(const POINT_PAIR& pair, const lPOINT& p) {
  lRECT r;
  r.set_normalized(lRECT::from_pair(pair));
  return r.contains(p);
}

void translate_points(lPOINT* begin, lPOINT* end, const lPOINT& d) {
  for (; begin != end; ++begin) *begin = *begin + d;
}

void lRECT::normalize() {
  if (xmin > xmax) std::swap(xmin, xmax);
  if (ymin > ymax) std::swap(ymin, ymax);
}

void lRECT::set_normalized(const lRECT& o) {
  *this = o;
  normalize();
}

bool lRECT::is_in_range() const { return lPOINT{xmin, ymin}.is_in_range() && lPOINT{xmax, ymax}.is_in_range(); }

// A rectangle that is unordered or out of range is overwritten with the zero rectangle, so the
// caller must look at the result before using the box.
bool lRECT::validate() {
  if (is_ordered() && is_in_range()) return true;
  *this = {0, 0, 0, 0};
  return false;
}

bool lRECT::on_border(const lPOINT& p) const {
  return ((p.x == xmin || p.x == xmax) && p.y >= ymin && p.y <= ymax) ||
         ((p.y == ymin || p.y == ymax) && p.x >= xmin && p.x <= xmax);
}

void lRECT::add(const lRECT& o) {
  // Adding the corners of an unordered box such as empty() would stretch this one to the ends of
  // the integer range.
  if (!o.is_ordered()) return;
  extend(o.xmin, o.ymin);
  extend(o.xmax, o.ymax);
}

void lRECT::add_arc_box(const lSEG& seg) {
  lRECT b;
  seg.arc_bbox(b);
  add(b);
}

void lRECT::intersection(lRECT& out, const lRECT& o) const {
  // The four values are worked out before the assignment, so out may be this rectangle itself, as
  // intersect_in_place needs.
  out = {std::max(xmin, o.xmin), std::max(ymin, o.ymin), std::min(xmax, o.xmax), std::min(ymax, o.ymax)};
}

void lRECT::union_with(lRECT& out, const lRECT& o) const {
  out = {std::min(xmin, o.xmin), std::min(ymin, o.ymin), std::max(xmax, o.xmax), std::max(ymax, o.ymax)};
}

void lRECT::translated(lRECT& out, const lPOINT& d) const { out = {xmin + d.x, ymin + d.y, xmax + d.x, ymax + d.y}; }

void lRECT::inflate_by(double d) {
  *this = {round_i32(xmin - d), round_i32(ymin - d), round_i32(xmax + d), round_i32(ymax + d)};
}

// Changes the rectangle too: its fields are replaced by their absolute values and may end up
// unordered. {-7, 2, 3, 5} becomes {7, 2, 3, 5} and returns (7, 5).
lPOINT lRECT::abs_extent() {
  xmin = clamp_i32(std::llabs(xmin));
  ymin = clamp_i32(std::llabs(ymin));
  xmax = clamp_i32(std::llabs(xmax));
  ymax = clamp_i32(std::llabs(ymax));
  return {std::max(xmin, xmax), std::max(ymin, ymax)};
}

// One bit per side: 4 below xmin, 1 above xmax, 8 below ymin, 2 above ymax, and 0 for inside or on
// the border. A point left of xmin and above ymax gets 6. Two points whose codes share a bit lie
// beyond the same side, so the segment between them misses the box.
int lRECT::region_code(int32_t x, int32_t y) const {
  int code = 0;
  if (x < xmin) code = 4;
  else if (x > xmax) code = 1;
  if (y < ymin) code |= 8;
  else if (y > ymax) code |= 2;
  return code;
}

void lRECT::for_each_side(const std::function<void(int32_t, int32_t, int32_t, int32_t)>& cb) const {
  cb(xmin, ymin, xmax, ymin);
  cb(xmax, ymin, xmax, ymax);
  cb(xmax, ymax, xmin, ymax);
  cb(xmin, ymax, xmin, ymin);
}

void lRECT::scale_by_ratio(int32_t num, int32_t den) {
  const double r = static_cast<double>(num) / den;
  *this = {round_i32(xmin * r), round_i32(ymin * r), round_i32(xmax * r), round_i32(ymax * r)};
}

void lRECT::center(lPOINT& out) const { midpoint(out, xmin, ymin, lPOINT{xmax, ymax}); }

int32_t lRECT::larger_side() const {
  return clamp_i32(std::max(static_cast<int64_t>(xmax) - xmin, static_cast<int64_t>(ymax) - ymin));
}

void CIRCLE::bounding_rect(lRECT& out) const {
  const int32_t rr = round_i32(r);
  out = {x - rr, y - rr, x + rr, y + rr};
}

// Returns the last point written, not one past it, so callers add 1 to get the count. A box
// without extent gives one point, one flat in a single axis gives two, any other gives four
// corners without repeating the first. The buffer must hold four.
lPOINT* rect_outline(lPOINT* out, const lRECT& b) {
  const bool dx = b.xmin != b.xmax, dy = b.ymin != b.ymax;
  out[0] = {b.xmin, b.ymin};
  if (!dx && !dy) return out;
  if (dx != dy) {
    out[1] = {b.xmax, b.ymax};
    return out + 1;
  }
  out[1] = {b.xmax, b.ymin};
  out[2] = {b.xmax, b.ymax};
  out[3] = {b.xmin, b.ymax};
  return out + 3;
}

void for_each_rect_outline_point(const std::function<void(const lPOINT&, void*)>& cb, const lRECT& box, void* ctx) {
  lPOINT pts[4];
  const int n = static_cast<int>(rect_outline(pts, box) - pts) + 1;
  for (int i = 0; i < n; ++i) cb(pts[i], ctx);
  // Closes the outline by repeating the first point; a single point is reported once. A flat box
  // thus runs there and back in three calls.
  if (n >= 2) cb(pts[0], ctx);
}

void for_each_centered_box_point(const std::function<void(const lPOINT&, void*)>& cb, uint32_t w, uint32_t h,
                                 void* ctx) {
  lPOINT hh;
  half_extent(hh, w, h);
  // The size stays exactly w by h, with the odd unit on the positive side: w = 5 spans -2 to 3.
  const lRECT box{hh.x - static_cast<int32_t>(w), hh.y - static_cast<int32_t>(h), hh.x, hh.y};
  for_each_rect_outline_point(cb, box, ctx);
}

void for_each_edge_reversed(const lPOINT* pts, int n, const std::function<void(const POINT_PAIR*)>& cb, int32_t dx,
                            int32_t dy) {
  if (n <= 0) return;
  // Starting from the first point makes the closing edge come first: three points give 0 to 2, 2
  // to 1, 1 to 0. Edges of no length are left out, so a single point gives none.
  lPOINT prev = pts[0];
  for (int k = n - 1; k >= 0; --k) {
    const lPOINT cur = pts[k];
    if (cur != prev) {
      const POINT_PAIR pair{prev.x + dx, prev.y + dy, cur.x + dx, cur.y + dy};
      cb(&pair);
    }
    prev = cur;
  }
}

// Outlines the area a box of half sizes hx and hy covers when its centre moves along the segment.
// The ends are put in order in the caller's record first, so x1 <= x2 holds and the sign of the
// slope alone picks the six corners. For (0,0) to (10,5) with half sizes 1 they are (9,6), (11,6),
// (11,4), (1,-1), (-1,-1), (-1,1). Level and vertical segments take the first branch.
void sweep_rect_outline(lPOINT out[6], SWEEP_INPUT& in) {
  POINT_PAIR& s = in.seg;
  if (compare_points(s.p1(), s.p2()) > 0) s = {s.x2, s.y2, s.x1, s.y1};
  const int32_t hx = in.hx, hy = in.hy;
  if (s.y1 <= s.y2) {
    out[0] = {s.x2 - hx, s.y2 + hy};
    out[1] = {s.x2 + hx, s.y2 + hy};
    out[2] = {s.x2 + hx, s.y2 - hy};
    out[3] = {s.x1 + hx, s.y1 - hy};
    out[4] = {s.x1 - hx, s.y1 - hy};
    out[5] = {s.x1 - hx, s.y1 + hy};
  } else {
    out[0] = {s.x2 + hx, s.y2 + hy};
    out[1] = {s.x2 + hx, s.y2 - hy};
    out[2] = {s.x2 - hx, s.y2 - hy};
    out[3] = {s.x1 - hx, s.y1 - hy};
    out[4] = {s.x1 - hx, s.y1 + hy};
    out[5] = {s.x1 + hx, s.y1 + hy};
  }
}

// Compares instead of subtracting, so far apart coordinates cannot overflow and flip the sign.
int compare_points(const lPOINT& a, const lPOINT& b) {
  if (a.x != b.x) return a.x < b.x ? -1 : 1;
  if (a.y != b.y) return a.y < b.y ? -1 : 1;
  return 0;
}

int compare_point_pairs(const POINT_PAIR& a, const POINT_PAIR& b) {
  const int c = compare_points(a.p1(), b.p1());
  return c ? c : compare_points(a.p2(), b.p2());
}

// The pairs are taken by value so that their ends can be swapped here; a segment and its reverse
// then compare equal.
int compare_point_pairs_unordered(POINT_PAIR a, POINT_PAIR b) {
  if (compare_points(a.p1(), a.p2()) > 0) a = {a.x2, a.y2, a.x1, a.y1};
  if (compare_points(b.p1(), b.p2()) > 0) b = {b.x2, b.y2, b.x1, b.y1};
  return compare_point_pairs(a, b);
}

// Orders by rounded length, then by pseudo-angle, so 0 means that these two agree, not that the
// coordinates were compared.
int compare_vectors(const lPOINT& a, const lPOINT& b) {
  const int32_t la = round_i32(vector_length(a.x, a.y)), lb = round_i32(vector_length(b.x, b.y));
  if (la != lb) return la < lb ? -1 : 1;
  const uint32_t pa = pseudo_angle(a.x, a.y), pb = pseudo_angle(b.x, b.y);
  if (pa != pb) return pa < pb ? -1 : 1;
  return 0;
}

// The neighbourhood is a square: with a tolerance of 5 an offset of (5, 5) passes, though its
// straight distance is about 7.
bool points_within(uint32_t tol, int32_t x, int32_t y, const lPOINT& p) {
  const uint64_t dx = std::llabs(static_cast<int64_t>(x) - p.x), dy = std::llabs(static_cast<int64_t>(y) - p.y);
  return std::max(dx, dy) <= tol;
}

bool dpoints_within(double tol, const dPOINT& a, const dPOINT& b) {
  return std::max(std::fabs(a.x - b.x), std::fabs(a.y - b.y)) <= tol;
}

void lPOINT_LIST::for_each(const std::function<void(int32_t, int32_t)>& cb) const {
  for (const auto& p : points) cb(p.x, p.y);
}

// Appends to out without clearing it and returns the summed length: (0,0), (3,4), (3,10) add two
// segments and give 11. A lone point becomes a segment of no length, so that it still leaves a
// record.
double lPOINT_LIST::to_segments(std::vector<POINT_PAIR>& out) const {
  if (points.empty()) return 0;
  if (points.size() == 1) {
    out.push_back({points[0].x, points[0].y, points[0].x, points[0].y});
    return 0;
  }
  double sum = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    const lPOINT a = points[i - 1], b = points[i];
    out.push_back({a.x, a.y, b.x, b.y});
    sum += vector_length(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
  }
  return sum;
}

double lPOINT_LIST::path_length() const {
  std::vector<POINT_PAIR> tmp;
  return to_segments(tmp);
}

// Points out of range are dropped silently; the returned reference lets calls be chained.
lPOINT_LIST& lPOINT_LIST::add_in_range(int32_t x, int32_t y) {
  if (lPOINT{x, y}.is_in_range()) points.push_back({x, y});
  return *this;
}

lPOINT_LIST::REPEAT lPOINT_LIST::most_repeated_point() const {
  if (points.empty()) return {lPOINT::none(), 0};
  lPOINT_ARRAY sorted;
  // Sorting brings equal points together, so the loop below only has to measure runs. On a tie the
  // strict comparison keeps the first run, the smallest point by compare_points.
  sorted.sorted_from_list(*this);
  lPOINT best = sorted.points[0];
  int best_run = 1;
  for (int i = 0; i < sorted.count;) {
    int j = i + 1;
    while (j < sorted.count && sorted.points[j] == sorted.points[i]) ++j;
    if (j - i > best_run) {
      best_run = j - i;
      best = sorted.points[i];
    }
    i = j;
  }
  // Counts the repeats after the first occurrence, with 1 as the least: three equal points give 2,
  // a list of distinct points gives 1.
  return {best, best_run > 1 ? best_run - 1 : 1};
}

// Overwrites the pointer without freeing it, so the array must be empty here; assign releases
// first. The same holds for sorted_from_list.
void lPOINT_ARRAY::from_list(const lPOINT_LIST& list) {
  count = static_cast<int32_t>(list.points.size());
  points = new lPOINT[count > 0 ? count : 1];
  std::copy(list.points.begin(), list.points.end(), points);
}

void lPOINT_ARRAY::sorted_from_list(const lPOINT_LIST& list) {
  from_list(list);
  std::sort(points, points + count, [](const lPOINT& a, const lPOINT& b) { return compare_points(a, b) < 0; });
}

void lPOINT_ARRAY::bounding_rect(lRECT& out) const {
  // With no points the result stays the unordered empty() box, which lRECT::add ignores.
  out = lRECT::empty();
  for (int i = 0; i < count; ++i) out.extend(points[i].x, points[i].y);
}

void lPOINT_ARRAY::remove_consecutive_duplicates() {
  if (count < 2) {
    count = count < 1 ? count : 1;
    return;
  }
  // w is the last point kept, and later ones are moved down in place. Only neighbours are
  // compared, so all duplicates go only when equal points stand together, as after sorting; the
  // last point is not compared with the first.
  int w = 0;
  for (int i = 1; i < count; ++i)
    if (points[i] != points[w]) points[++w] = points[i];
  count = w + 1;
}

void lPOINT_ARRAY::reset(int32_t n) {
  release();
  points = new lPOINT[n > 0 ? n : 1];
  count = n;
}

// Needs an array sorted by compare_points. The search gives the insertion place when nothing
// matches, which can be count, so the index is tested before the point is read.
const lPOINT* lPOINT_ARRAY::find_sorted(int32_t x, int32_t y) const {
  if (!points || count <= 0) return nullptr;
  const int i =
      binary_search(lPOINT{x, y}, points, count, [](const lPOINT& a, const lPOINT& k) { return compare_points(a, k); });
  return i < count && points[i] == lPOINT{x, y} ? &points[i] : nullptr;
}
