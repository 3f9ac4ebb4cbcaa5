#pragma once
// A polygon group: one outer outline with the holes inside it, as a chain of lPOLY (outer first),
// plus the net word of the element or net it came from (-64 = no net). Groups form plain singly
// linked lists that own them.

#include <cstdint>
#include <functional>
#include <list>

#include "geometry/polygon.h"

constexpr int32_t NO_NET = -64;

struct CHORD_SETTINGS;
struct POLYGROUP_LIST;
class PROGRESS_REPORTER;

struct lPOLYGROUP {
  lPOLYGROUP* next = nullptr;
  lPOLY* polygons = nullptr;
  int32_t net = NO_NET;

  lPOLYGROUP() = default;
  lPOLYGROUP(const lPOLYGROUP& o);
  lPOLYGROUP& operator=(const lPOLYGROUP& o);
  explicit lPOLYGROUP(const lPOLY& outline);
  // Takes the outline itself (its next cleared first): exactly one outline.
  explicit lPOLYGROUP(lPOLY* outline);
  ~lPOLYGROUP();

  // Holes.
  lPOLY* add_hole(lPOLY* p);
  void add_copy(const lPOLY& p) { add_hole(new lPOLY(p)); }
  lPOLY* pop_hole();
  void remove_holes_if(const std::function<bool(lPOLY*, void*)>& predicate, void* arg, int32_t max_count);
  void free_holes();
  void remove_degenerate();

  // Queries.
  static bool is_degenerate(const lPOLYGROUP* g);
  bool is_degenerate() const { return is_degenerate(this); }
  bool equals(const lPOLYGROUP& o) const;
  int32_t byte_size() const;
  void get_center(lPOINT& out) const;
  bool is_circle(int32_t out[ARC_HEAD_WORDS]) const;
  bool contains_point(int32_t x, int32_t y) const;
  void inner_point(lPOINT& out) const;
  double area() const;

  // Transforms and clean-up of every outline.
  void translate(const lPOINT& d);
  void rotate_quarter(int32_t code);
  void transform_vertices();
  bool flatten_arcs(const CHORD_SETTINGS& settings);
  // Outer outline to !holes_clockwise, every hole to holes_clockwise.
  void set_orientation(bool holes_clockwise);
  void apply_transform(bool keeps_orientation);
  void scale(double factor);
  bool simplify_all();
  // Clean-up of every outline (poly_cleanup.cpp); the chain is freed when the outer one degenerates.
  bool clean();
  void apply_transform_joined(bool keep_orientation);
  void rotate_by_angle(double degrees);
  // Arc fitting of a well-formed copy (arc_fit.cpp). When it removes vertices, the group takes the
  // largest fitted part and every other part the repair split off is put in front of others; the
  // number of vertices removed. 0 leaves the group untouched. A part whose fitted outlines would
  // cross or touch stays unfitted.
  int32_t fit_arcs(uint32_t t, POLYGROUP_LIST& others);
};

lPOLYGROUP* make_polygroup(lPOLY* outline);
void polygon_group_from_shape(lPOLYGROUP& out, const lRECT& box);
void free_lpoly_chain(lPOLY* chain);
lPOLY* copy_lpoly_chain(const lPOLY* chain);
lPOLYGROUP* copy_polygroup_list(const lPOLYGROUP* first);
void free_polygroup_list(lPOLYGROUP* first);
int32_t bbox_of_polygroups(lRECT& out, const lPOLYGROUP* first);

struct POLYGROUP_LIST {
  lPOLYGROUP* first = nullptr;

  POLYGROUP_LIST() = default;
  POLYGROUP_LIST(const POLYGROUP_LIST& o) : first(copy_polygroup_list(o.first)) {}
  POLYGROUP_LIST& operator=(const POLYGROUP_LIST&) = delete;
  ~POLYGROUP_LIST() { free_polygroup_list(first); }

  void assign(const POLYGROUP_LIST& o);
  void take(POLYGROUP_LIST& o);
  lPOLYGROUP* push_front(lPOLYGROUP* node);
  int32_t prepend_chain(lPOLYGROUP* chain);
  void prepend_list(lPOLYGROUP* chain) { list_prepend_chain(first, chain); }
  lPOLYGROUP* pop_front();
  void init_from_group_copy(const lPOLYGROUP& g);
  int32_t count() const { return list_length(first); }
  int32_t polygon_count() const;
  bool all_of(const std::function<bool(const lPOLYGROUP&)>& predicate) const;
  bool all_degenerate() const;
  void remove_if(const std::function<bool(const lPOLYGROUP&)>& predicate);
  void remove_degenerate();
  void get_bbox(lRECT& out) const { bbox_of_polygroups(out, first); }
  struct BOX_AND_COUNT {
    lRECT box;
    int32_t count;
  };
  void get_bbox_and_count(BOX_AND_COUNT& out) const { out.count = bbox_of_polygroups(out.box, first); }
  bool contains_point(int32_t x, int32_t y) const;
  void inner_point(lPOINT& out) const;
  void translate(const lPOINT& d);
  void rotate_quarter(int32_t code);
  void set_orientation(bool holes_clockwise);
  double area() const;
  // Cleans every group and drops the degenerate ones (poly_cleanup.cpp).
  bool clean();
  // Every group made well formed: simplified, degenerate ones dropped, self-crossing ones repaired,
  // and with reorient the outer outline counter-clockwise and the holes clockwise. True when a group
  // was changed by simplification or repaired.
  bool make_well_formed(bool reorient, bool relaxed, bool outline_mode);
  // Regroups single-outline groups into outer outlines with the outlines directly inside them as
  // holes; the mode chooses the containment test (0 to 4).
  void group_polygons(int32_t mode, bool silent);
  // The list holds one new group that takes the polygon without copying.
  POLYGROUP_LIST& init_from_polygon(lPOLY* p);
  // Every group replaced by its offset by d / 2 (offset.cpp); |d| < 2 leaves the list alone.
  void offset(int32_t d, bool sharp, PROGRESS_REPORTER* p, bool fine);
  // The list becomes the intersections of every pair of its groups (left alone below two groups).
  void pairwise_overlaps();
  // The overlapping groups united, in a geometry session with a silent progress reporter.
  void merge_in_session();
  // Every group with holes replaced by outlines without holes, cut open along horizontal lines.
  void cut_holes();
};

void keep_largest_group(POLYGROUP_LIST& list);

// Pointers to groups that stay owned elsewhere.
struct POLYGROUP_PTR_LIST {
  std::list<lPOLYGROUP*> items;
  static POLYGROUP_PTR_LIST from_list(const POLYGROUP_LIST& list);
  void append_list(const POLYGROUP_LIST& list);
  void take_list(POLYGROUP_LIST& list);
  void remove_all() { items.clear(); }
};
void free_polygroup_ptr_list(POLYGROUP_PTR_LIST& list);

// The smallest rounded distance from the point to an edge of any outline of the group (an open
// polyline's closing edge left out); UINT32_MAX for an empty group.
uint32_t point_polygroup_distance(const lPOLYGROUP& group, int32_t x, int32_t y);

// A pad's copper as records that know only boxes and circles may stand for it. When
// the outlines of the chain (a flash's outline) cover less than nine tenths of their common box,
// the box would claim copper the pad does not have (a turned rectangle, an octagon, a custom
// shape): the largest circle about the pad's centre (x, y) on the copper stands for it, and its
// diameter is the answer. 0 when the box will do, or when the centre lies on no copper.
uint32_t round_feature_diameter(const lPOLYGROUP* chain, int32_t x, int32_t y);

// Some edge of some outline of the group meets the rectangle.
bool polygon_meets_rect(const lPOLYGROUP& group, const lRECT& rect);
