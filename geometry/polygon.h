#pragma once
// lPOLY: one closed outline or open polyline whose edges are straight segments or circular arcs,
// packed into one array of 32-bit words:
//   plain vertex: x, y                                    (2 words)
//   arc vertex:   0x7FFFFFFF, cx, cy, r, flags, x, y      (7 words; flags bit 0 set, bit 1 ccw)
// The word index of an entry names the vertex and the edge leaving it; an arc entry's edge runs
// from its (x, y) about (cx, cy) to the next entry's vertex. Arc entries never cross an axis
// through their centre (the builder splits arcs at their axis points). The job file stores this
// array verbatim: it is written and read word by word, little-endian, never as a structure.

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/point.h"
#include "geometry/segment.h"

constexpr uint32_t POLY_HAS_ARCS = 0x01;
constexpr uint32_t POLY_CLOCKWISE = 0x02;
constexpr uint32_t POLY_ORIENT_KNOWN = 0x04;
constexpr uint32_t POLY_BORROWED = 0x08;
constexpr uint32_t POLY_OPEN = 0x10;
constexpr uint32_t POLY_SIMPLIFIED = 0x20;
constexpr uint32_t POLY_MARK = 0x40;
// A copy keeps flag bits 0 to 15 except the borrowed-array bit.
constexpr uint32_t POLY_COPY_MASK = 0xFFF7;
// Results of the self-intersection test (intersection_tests.cpp): the outline, or the chain of
// outlines that starts with it, met itself nowhere under the relaxed, or also the strict, rule.
// They hold only while self_test_key matches the vertex words, so any change to the vertices voids
// them. Copies carry them with the key; stored files never do (they are above the copy mask).
constexpr uint32_t POLY_PASSED_RELAXED = 0x4000000;
constexpr uint32_t POLY_PASSED_STRICT = 0x8000000;
constexpr uint32_t POLY_SELF_TEST_MARKS = POLY_PASSED_RELAXED | POLY_PASSED_STRICT;

struct CHORD_SETTINGS;
struct SEG_LIST;

// The next number of the process-wide polygon serial counter. It only counts up: outlines of
// earlier jobs may still live when a job is cleared, and the boolean engine sorts on serials.
int64_t next_polygon_serial();

struct lPOLY {
  lPOLY* next = nullptr;
  int32_t used = 0;
  int32_t capacity = 0;
  int32_t count = 0;
  int32_t* points = nullptr;
  uint32_t flags = 0;
  lRECT box{0, 0, 0, 0};
  int64_t serial;
  uint64_t self_test_key = 0;  // what the self-test marks were given for

  // Construction and copying; every constructor draws a serial number.
  lPOLY();
  lPOLY(const lPOLY& o);
  lPOLY& operator=(const lPOLY& o);
  ~lPOLY() { free_points(); }
  void take(lPOLY& o);
  explicit lPOLY(const lRECT& box);
  lPOLY(int32_t cx, int32_t cy, int32_t diameter);  // a full circle
  explicit lPOLY(const lSEG& seg);
  explicit lPOLY(int32_t vertex_count);
  lPOLY(const lPOLY& source, const int32_t* pairs, int32_t pair_words);
  explicit lPOLY(const SEG_LIST& list);
  // The outline through the points, finished (simplified; left empty when degenerate).
  static lPOLY* from_points(const lPOINT* pts, int n);

  // Array management.
  void set_points(const int32_t* words, int32_t word_count, int32_t vertex_count);
  void borrow_points(int32_t* words, int32_t word_count);
  void free_points();
  void clear();
  int32_t* reset_points(int32_t words);
  void reserve(int32_t words);
  void insert_vertex(int32_t index, int32_t x, int32_t y);
  void rotate_start(int32_t index);
  void recompute_bounds();
  void translate(const lPOINT& d);
  void translate_back(const lPOINT& p) { translate({-p.x, -p.y}); }

  // Walking the packed array.
  bool is_arc_entry(int32_t i) const { return points[i] == NO_POINT; }
  int32_t* vertex_at(int32_t i) const { return points + i + (points[i] == NO_POINT ? ARC_HEAD_WORDS : 0); }
  lPOINT vertex_point(int32_t i) const {
    const int32_t* v = vertex_at(i);
    return {v[0], v[1]};
  }
  int32_t next_index(int32_t i) const {
    const int32_t n = i + (points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2);
    return n >= used ? 0 : n;
  }
  int32_t prev_index(int32_t i) const { return (i == 0 ? used : i) - prev_step(i); }
  int32_t prev_step(int32_t i) const;
  void edge_ends(POINT_PAIR& out, int32_t i) const {
    const lPOINT a = vertex_point(i), b = vertex_point(next_index(i));
    out = {a.x, a.y, b.x, b.y};
  }
  void edge_direction_at(lPOINT& out, int32_t i, int32_t x, int32_t y) const;
  int32_t* next_vertex(int32_t& index) const;
  lPOINT next_vertex_point(int32_t& index) const;
  int32_t find_vertex(int32_t x, int32_t y) const;
  void get_segment(lSEG& out, int32_t index) const;
  void get_normalized_segment(lSEG& out, int32_t index) const;
  void next_segment(lSEG& out, int32_t& index) const;
  void next_normalized_segment(lSEG& out, int32_t& index) const;
  void next_joined_segment(lSEG& out, int32_t& index) const;
  int32_t find_segment_at_point(int32_t x, int32_t y) const;
  void first_edge_midpoint(lPOINT& out) const;
  uint32_t edge_start_direction(int32_t index) const;
  int32_t edge_length(int32_t index) const;
  // Number of edges a walk visits: every entry, less the closing edge of an open polyline.
  int32_t edge_count() const { return (flags & POLY_OPEN) ? count - 1 : count; }

  // Comparison, measures and shape tests.
  static bool is_degenerate(const lPOLY* p);
  bool is_degenerate() const { return is_degenerate(this); }
  bool equals(const lPOLY& o) const;
  double perimeter() const;
  double path_length(int32_t x1, int32_t y1, int32_t edge, int32_t x2, int32_t y2, double limit) const;
  double signed_area() const;
  double circularity(double area) const;
  bool is_circle(int32_t out[ARC_HEAD_WORDS]) const;
  bool is_axis_rectangle() const;
  bool rectangle_sides(int32_t out[2], double* angle) const;
  bool is_diamond() const;
  // The circle of diameter (width + height) / 2 about the box centre, accepted when every vertex
  // and the middle of every arc piece lies within tolerance of it.
  struct CIRCLE_FIT {
    int32_t x = 0, y = 0, diameter = 0;
  };
  bool fit_circle(CIRCLE_FIT& out, int32_t tolerance) const;
  // Crossing-parity point test; a point on the outline counts as inside (strict: as outside).
  bool contains_point(int32_t x, int32_t y) const;
  bool strictly_contains_point(int32_t x, int32_t y) const;

  // Transforms.
  void transform_vertices();
  void rotate_quarter(int32_t code);
  void apply_transform(bool keeps_orientation);
  bool flatten_arcs(const CHORD_SETTINGS& settings);
  bool apply_transform_joined(bool keep_orientation);
  void apply_transform_simplified();
  void rotate_by_angle(double radians);

  // Orientation: 0 counter-clockwise, 1 clockwise (y up); cached in the flags.
  int get_orientation();
  // The uncached test by the sign of the exact area (polygon_area.h): 1 clockwise, 0
  // counter-clockwise, -1 when the area is zero (poly_cleanup.cpp).
  int compute_orientation() const;
  // The corner at the vertex turns clockwise or is undecided (poly_cleanup.cpp).
  bool orientation_at(int32_t index) const;
  void set_orientation_cache(bool clockwise);
  int set_orientation(bool clockwise);
  void reverse();

  // Perimeter positions.
  int32_t perimeter_start() const;
  void advance_along(lPOINT& out, double distance, lSEG& current, int32_t& index, uint32_t snap) const;
  void point_at_fraction(lPOINT& out, double t, int32_t& index, uint32_t snap);
  double fraction_at_point(int32_t x, int32_t y);

  // Simplification.
  bool simplify(uint8_t mode, uint32_t normaliser_mode);
  int32_t normalize_vertices(uint32_t normaliser_mode);
  bool remove_redundant_vertices(int32_t tolerance);
  void drop_closing_duplicates();
  bool resimplify(uint32_t normaliser_mode);
  bool scale(double factor);
  bool fix_arc_centres();
  // Clean-up (poly_cleanup.cpp): mode non-zero protects self-touching points from the first pass on.
  bool clean(int mode);
  bool clean_pass();
  // Arc fitting (arc_fit.cpp): runs of edges within t of a circle become arcs; returns the number
  // of vertices removed.
  int32_t fit_arcs(uint32_t t);

  // Segment lists.
  void assign_segments(const SEG_LIST& list);

  // The packed words, little-endian, exactly as stored.
  void write_words(std::vector<uint8_t>& out) const;
  // Reads word_count words; rejects a count or an entry that does not fit, an arc marker without its
  // entry, a coordinate outside the range, or bad arc flags. On failure the outline is unchanged.
  bool read_words(const uint8_t* data, size_t size, int32_t word_count, std::string* why);

 private:
  void copy_words_from(const lPOLY& o);
};

// A reference to one edge.
struct POLY_EDGE_REF {
  lPOLY* polygon = nullptr;
  int32_t index = 0;

  lPOINT vertex() const { return polygon->vertex_point(index); }
  lPOINT next_vertex() const { return polygon->vertex_point(polygon->next_index(index)); }
  lPOINT vector() const;
  int dy_sign() const;
  bool arc_radius_mismatch() const;
  void get_segment(lSEG& out) const { polygon->get_normalized_segment(out, index); }
};

// v turned +90 degrees for a counter-clockwise entry, -90 for a clockwise one.
lPOINT arc_entry_turn(const int32_t* entry, const lPOINT& v);

struct INTERVAL {
  int32_t lo = 0, hi = 0;
  void intersect(int32_t a, int32_t b);
};

// Some edge of the outline meets the rectangle (borders included).
bool outline_meets_rect(const lPOLY& poly, const lRECT& rect);
