#pragma once
// Integer points and rectangles in database units, double points, the coordinate range check,
// rectangle algebra, point comparators and small point arrays. Pure value arithmetic: no state
// except the move offset of the edit in progress.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "utility/text_units.h"

// Marks "no point" in x, and an arc entry as the first word of a vertex entry.
constexpr int32_t NO_POINT = 0x7FFFFFFF;
constexpr int32_t COORD_LIMIT = 1000000000;

// Double to integer, nearest with halves to even; values beyond the 32-bit range saturate and a
// NaN gives NO_POINT, so a bad double never becomes undefined behaviour.
inline int32_t round_i32(double v) {
  if (std::isnan(v)) return NO_POINT;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(std::nearbyint(v));
}

struct dPOINT;

struct lPOINT {
  int32_t x = 0, y = 0;

  constexpr lPOINT() = default;
  constexpr lPOINT(int32_t px, int32_t py) : x(px), y(py) {}
  lPOINT(double px, double py) : x(round_i32(px)), y(round_i32(py)) {}
  static constexpr lPOINT none() { return {NO_POINT, 0}; }

  bool is_none() const { return x == NO_POINT; }
  void set_rounded(double px, double py) {
    x = round_i32(px);
    y = round_i32(py);
  }
  int32_t max_abs() const;
  void scale(double f);
  void scaled_by_ratio(lPOINT& out, int32_t num, int32_t den) const;
  void scale_xy(const double f[2]);
  void divide_xy(const double f[2]);
  void snap_to_grid(int32_t gx, int32_t gy);
  // The nearest grid point of a grid through origin; a step of 0 or less leaves that axis alone.
  void snap_to_grid(const lPOINT& origin, const lPOINT& step);
  bool both_at_most(int32_t v) const { return x <= v && y <= v; }
  bool is_in_range() const;
  void apply_to_coordinates(const std::function<void(int32_t*)>& fn) {
    fn(&x);
    fn(&y);
  }

  // Current point transform (transform.h).
  void transform();
  void rotate_forward();
  void rotate_inverse();
  void rotate_ccw90() { *this = {-y, x}; }
  void rotate_180() { *this = {-x, -y}; }
  void rotate_cw90() { *this = {y, -x}; }
  void rotate_sc(const double sc[2]);
  void rotate_radians(double a);
  void rotate_degrees(double d);

  // Vectors (predicates.h).
  void set_length(uint32_t len, bool at_least);
  void set_length_d(double len);
  double angle_to(const lPOINT& q) const;

  // Distances (distance.h).
  int32_t length() const;
  double length_d() const;
  int32_t distance_to(int32_t px, int32_t py) const;
  double distance_to_d(int32_t px, int32_t py) const;

  friend constexpr bool operator==(const lPOINT&, const lPOINT&) = default;
  lPOINT operator+(const lPOINT& o) const { return {x + o.x, y + o.y}; }
  lPOINT operator-(const lPOINT& o) const { return {x - o.x, y - o.y}; }
};

struct dPOINT {
  double x = 0, y = 0;
  static dPOINT none() { return {INFINITY, 0}; }
  bool is_none() const { return x == INFINITY; }
  void to_lPOINT(lPOINT& out) const { out.set_rounded(x, y); }
  void to_lPOINT_or_none(lPOINT& out) const;
  void add_move_offset();
  bool equals(const dPOINT& o) const { return x == o.x && y == o.y; }
  void set_length(double len);
  void rotate_quarter(bool ccw) { *this = ccw ? dPOINT{-y, x} : dPOINT{y, -x}; }
};

// A point pair (x1, y1, x2, y2): the first four words of a segment record and a rectangle.
struct POINT_PAIR {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  lPOINT p1() const { return {x1, y1}; }
  lPOINT p2() const { return {x2, y2}; }
  friend bool operator==(const POINT_PAIR&, const POINT_PAIR&) = default;
};

struct dSEG {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  void from_points(const POINT_PAIR& pair);
  void to_points(POINT_PAIR& out) const;
  void translate(double dx, double dy) {
    x1 += dx;
    y1 += dy;
    x2 += dx;
    y2 += dy;
  }
};

struct lSEG;

struct lRECT {
  int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;

  static constexpr lRECT empty() { return {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}; }
  static lRECT from_pair(const POINT_PAIR& p) { return {p.x1, p.y1, p.x2, p.y2}; }
  POINT_PAIR as_pair() const { return {xmin, ymin, xmax, ymax}; }

  bool is_ordered() const { return xmin <= xmax && ymin <= ymax; }
  void normalize();
  void set_normalized(const lRECT& other);
  bool is_in_range() const;
  bool validate();
  bool contains(const lPOINT& p) const { return p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax; }
  bool contains(int32_t x, int32_t y) const { return contains(lPOINT{x, y}); }
  bool contains(const dPOINT& p) const { return p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax; }
  bool contains_points(const POINT_PAIR& p) const { return contains(p.p1()) && contains(p.p2()); }
  bool on_border(const lPOINT& p) const;
  void extend(int32_t x, int32_t y) {
    xmin = std::min(xmin, x);
    ymin = std::min(ymin, y);
    xmax = std::max(xmax, x);
    ymax = std::max(ymax, y);
  }
  void add(const lRECT& other);
  void add_arc_box(const lSEG& seg);
  void add_in_place(const lRECT& other) { union_with(*this, other); }
  bool is_inside(const lRECT& o) const { return xmin >= o.xmin && xmax <= o.xmax && ymin >= o.ymin && ymax <= o.ymax; }
  // Touching boxes meet. Inline: the walks of the edge trees ask it for every pair of nodes.
  bool disjoint(const lRECT& o) const { return xmax < o.xmin || xmin > o.xmax || ymax < o.ymin || ymin > o.ymax; }
  void intersection(lRECT& out, const lRECT& other) const;
  // May leave the rectangle unordered when the two do not meet.
  void intersect_in_place(const lRECT& other) { intersection(*this, other); }
  void union_with(lRECT& out, const lRECT& other) const;
  void translated(lRECT& out, const lPOINT& d) const;
  void inflate(int32_t d) {
    xmin -= d;
    ymin -= d;
    xmax += d;
    ymax += d;
  }
  void inflate_xy(int32_t dx, int32_t dy) {
    xmin -= dx;
    ymin -= dy;
    xmax += dx;
    ymax += dy;
  }
  void inflate_by(double d);
  lPOINT abs_extent();
  int region_code(int32_t x, int32_t y) const;
  void for_each_side(const std::function<void(int32_t, int32_t, int32_t, int32_t)>& callback) const;
  void scale_by_ratio(int32_t num, int32_t den);
  void center(lPOINT& out) const;
  int32_t larger_side() const;
  int32_t distance_to_point(int32_t x, int32_t y) const;  // distance.h
  int32_t distance_to_rect(const lRECT& other) const;     // distance.h

  friend bool operator==(const lRECT&, const lRECT&) = default;
};

struct CIRCLE {
  int32_t x = 0, y = 0;
  double r = 0;
  void bounding_rect(lRECT& out) const;
  bool overlaps(const CIRCLE& other) const;  // line.h
};

// The displacement of the move or stretch operation in progress (set by the edit engine).
extern lPOINT current_move_offset;

void swap_points(lPOINT& a, lPOINT& b);
void half_extent(lPOINT& out, uint32_t w, uint32_t h);
void midpoint(lPOINT& out, int32_t x, int32_t y, const lPOINT& other);
lPOINT midpoint(const lPOINT& a, const lPOINT& b);
void point_pair_from_point(POINT_PAIR& out, const lPOINT& p);
bool segment_box_contains(const POINT_PAIR& pair, const lPOINT& p);
void translate_points(lPOINT* begin, lPOINT* end, const lPOINT& delta);

// Outlines of boxes.
lPOINT* rect_outline(lPOINT* out, const lRECT& box);
void for_each_rect_outline_point(const std::function<void(const lPOINT&, void*)>& callback, const lRECT& box,
                                 void* ctx);
void for_each_centered_box_point(const std::function<void(const lPOINT&, void*)>& callback, uint32_t w, uint32_t h,
                                 void* ctx);
void for_each_edge_reversed(const lPOINT* points, int n, const std::function<void(const POINT_PAIR*)>& callback,
                            int32_t dx, int32_t dy);
// seg_and_half: the segment (put in compare_points order in place) and the half sizes (hx, hy).
struct SWEEP_INPUT {
  POINT_PAIR seg;
  int32_t hx = 0, hy = 0;
};
void sweep_rect_outline(lPOINT out[6], SWEEP_INPUT& in);

// Comparators and searches.
int compare_points(const lPOINT& a, const lPOINT& b);
int compare_point_pairs(const POINT_PAIR& a, const POINT_PAIR& b);
int compare_point_pairs_unordered(POINT_PAIR a, POINT_PAIR b);
int compare_vectors(const lPOINT& a, const lPOINT& b);
bool points_within(uint32_t tol, int32_t x, int32_t y, const lPOINT& p);
bool dpoints_within(double tol, const dPOINT& a, const dPOINT& b);

// Halving search: the index of an item comparing equal, else where the key would go; 0 when empty.
template <class T, class K, class CMP>
int binary_search(const K& key, const T* base, int count, CMP cmp) {
  int lo = 0, hi = count;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = cmp(base[mid], key);
    if (c == 0) return mid;
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// A list of points in order, and the array made from it.
struct POINT_PAIR_LIST;
struct lPOINT_LIST {
  std::vector<lPOINT> points;
  void for_each(const std::function<void(int32_t, int32_t)>& callback) const;
  double to_segments(std::vector<POINT_PAIR>& out) const;
  double path_length() const;
  lPOINT_LIST& add_in_range(int32_t x, int32_t y);
  struct REPEAT {
    lPOINT point;
    int count;
  };
  REPEAT most_repeated_point() const;
};

struct lPOINT_ARRAY {
  lPOINT* points = nullptr;
  int32_t count = 0;

  lPOINT_ARRAY() = default;
  lPOINT_ARRAY(const lPOINT_ARRAY&) = delete;
  lPOINT_ARRAY& operator=(const lPOINT_ARRAY&) = delete;
  ~lPOINT_ARRAY() { delete[] points; }

  void from_list(const lPOINT_LIST& list);
  void assign(const lPOINT_LIST& list) {
    release();
    from_list(list);
  }
  void sorted_from_list(const lPOINT_LIST& list);
  void bounding_rect(lRECT& out) const;
  void remove_consecutive_duplicates();
  void reset(int32_t n);
  void release() {
    delete[] points;
    points = nullptr;
    count = 0;
  }
  const lPOINT* find_sorted(int32_t x, int32_t y) const;
};

// Singly linked chains whose first member is the next pointer.
template <class T>
int list_length(const T* head) {
  int n = 0;
  for (; head; head = head->next) ++n;
  return n;
}
template <class T>
int list_length_capped(int max, const T* head) {
  int n = 0;
  for (; head; head = head->next) {
    ++n;
    if (n >= max) break;
  }
  return n;
}
// Walks the whole list: for one append. A loop of appends keeps a LIST_TAIL instead.
template <class T>
void list_append(T*& head, T* node) {
  T** p = &head;
  while (*p) p = &(*p)->next;
  *p = node;
}
// Appends nodes or chains at the end of a list, each append walking only what the one before it
// added, so that n appends cost n steps where n calls of list_append cost n^2 / 2. Nothing else may
// change the list's end while it is in use.
template <class T>
class LIST_TAIL {
 public:
  explicit LIST_TAIL(T*& head) : link_(&head) {}
  void append(T* chain) {
    while (*link_) link_ = &(*link_)->next;
    *link_ = chain;
  }

 private:
  T** link_;
};
template <class T>
void list_prepend_chain(T*& head, T* chain) {
  if (!chain) return;
  T* last = chain;
  while (last->next) last = last->next;
  last->next = head;
  head = chain;
}
