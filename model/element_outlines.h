#pragma once
// The area a stored element covers: the outline of a flash, a trace or arc swept by its aperture, a
// polygon made well formed, a routing path swept by its tool. The per-bucket preparation that builds
// a flash outline once per aperture, the outline callbacks of the layer builds, the touch test of an
// element against an area, sorted reference sets and the placing of polygons into new layers.

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geometry/layer_poly_set.h"
#include "geometry/polygon_group.h"
#include "geometry/prepared_group.h"
#include "model/aperture_shapes.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "utility/exceptions.h"

// Empties the outline result when an outline operation starts and again when it ends.
class OUTLINE_SCOPE {
 public:
  OUTLINE_SCOPE();
  ~OUTLINE_SCOPE();
  OUTLINE_SCOPE(const OUTLINE_SCOPE&) = delete;
  OUTLINE_SCOPE& operator=(const OUTLINE_SCOPE&) = delete;
};

// Element kinds of the outline builds.
enum : uint32_t {
  OUTLINE_FLASHES = 1,
  OUTLINE_TRACES = 2,
  OUTLINE_ARCS = 4,
  OUTLINE_POLYGONS = 8,
  OUTLINE_PATHS = 16,
  OUTLINE_ALL_KINDS = 31,
};
uint32_t outline_kind_of(uint8_t element_type);

// The element's outline (a new list the caller frees) or null. Flashes use the prepared outline
// result when it is set.
lPOLYGROUP* dbp_outline(const DBP& dbp);
// The outline of a detached element.
lPOLYGROUP* handle_outline(const EL_HANDLE& handle);
// The current element's outline where the walk places it (moved by repeat_offset): each group that
// has area, prepared, goes to each, which returns false to stop. False when the element has none.
bool each_placed_outline(const std::function<bool(const pkPOLY&)>& each);
// Prepares a bucket for its records' outlines; false when the walk should skip it.
bool bucket_outline_prepare(EL_BUCKET* bucket);
bool bucket_outline_prepare_for(EL_BUCKET* bucket, const APERTURE_SHAPE& shape);
// bucket_outline_prepare for one walk that expands step-and-repeat blocks, which meets a block's
// buckets again for every copy: a flash bucket met again has its outline kept and put back, where
// the macro of a panel's pads was built again for each of a million copies.
class BUCKET_OUTLINE_CACHE {
 public:
  bool prepare(EL_BUCKET* bucket);

 private:
  struct KEPT {
    POLYGROUP_LIST outline;
    lPOINT inner_point;
    bool ok = false;
  };
  const EL_BUCKET* current_ = nullptr;  // the flash bucket whose outline the global result holds
  bool current_ok_ = false;
  std::unordered_set<const EL_BUCKET*> met_;
  std::unordered_map<const EL_BUCKET*, KEPT> kept_;
};
bool aperture_is_zero(const APERTURE_SHAPE& shape);
// A one-group list holding a copy of the group made well formed (or, with orient_only, oriented).
lPOLYGROUP* repaired_group_copy(bool orient_only, const lPOLYGROUP& group);

// The outline mode word is the geometry's element_outline_options and the tag hook its
// element_outline_hook (a geometry session saves and sets both). Bits of the mode word:
enum : uint32_t {
  OUTLINE_MODE_ANSWER_3 = 0x02,       // every outline callback answers 3 to its walk instead of 0
  OUTLINE_MODE_TAG_SOURCE = 0x04,     // each added polygon remembers the record it came from
  OUTLINE_MODE_SELECTED_ONLY = 0x08,  // board-layer builds read only the selected database
};

// The most element outlines one build of a layer's outlines makes, every copy of a step-and-repeat
// block and every primitive of a custom pad counted (the design-rules check refuses beyond the same
// count): a million copies of a macro of a thousand primitives would take hours and gigabytes.
constexpr uint64_t ELEMENT_OUTLINE_BOUND = 1000000;

// Counts the outlines that buckets make, copies and primitives included, up to just past a limit.
struct ELEMENT_OUTLINE_COUNT {
  uint64_t limit = ELEMENT_OUTLINE_BOUND;
  uint64_t total = 0;
  uint32_t kinds = OUTLINE_ALL_KINDS;  // the element kinds counted
  bool visible_only = false;           // hidden buckets are not counted

  bool over() const { return total > limit; }
  // The buckets of the list, each made `copies` times (the copies of the blocks around the list).
  void count_list(const BUCKET_HEAD* head, uint64_t copies = 1);
};
// Error 42 that a build of the layer's outlines was refused beyond the bound.
void show_outline_bound_error(int layer);

// The set the outline callbacks add to.
extern LAYER_POLY_SET* outline_current_set;
// One callback per element type (null for a kind left out): adds the outline of the walk's current
// element (current_element moved by repeat_offset) to outline_current_set; the answer to the walk.
using OUTLINE_CALLBACK = uint32_t (*)();
using OUTLINE_CALLBACK_TABLE = std::array<OUTLINE_CALLBACK, 5>;
OUTLINE_CALLBACK_TABLE outline_callbacks(uint32_t kinds);
// Adds an outline list (taken over) to the set: unless keep_orientation the first group is oriented
// and cleaned first, and a list whose first group is then degenerate is freed. False for null.
bool add_outlines_to_set(LAYER_POLY_SET& set, lPOLYGROUP* list, bool keep_orientation);
// Moves the first group of the list (every group with all) into the set, its polygons tagged as the
// mode word and tag hook ask; what is not moved stays in the list.
void add_groups_to_set(LAYER_POLY_SET& set, POLYGROUP_LIST& list, bool all);
// The record a polygon added with OUTLINE_MODE_TAG_SOURCE came from (empty when none).
DBP outline_source(const lPOLY& polygon);
// The outlines of the set's layer (both databases, visible buckets, the kinds given) added to the
// set; the set's box and count are recomputed and the count returned.
int32_t fill_set_from_layer(LAYER_POLY_SET& set, uint32_t kinds);

// Union of the references' boxes; the empty box for an empty list.
void dbp_list_bbox(const CListE<DBP>& list, lRECT& out, bool with_aperture);
// A point on the element: a flash's outline centre, a trace's mid point, the point half-way along
// an arc, a point inside a polygon, the first vertex of a path. The current flash position for an
// empty reference.
void dbp_inner_point(const DBP& dbp, lPOINT& out);
// Distance from the point to the element (all bits set for an empty reference); a flash measures to
// its outline unless centre_only.
uint32_t dbp_distance(const DBP& dbp, int32_t x, int32_t y, bool centre_only);
// The smaller of the aperture's two extents; 0 for an empty reference or an element without one.
int32_t dbp_aperture_min_size(const DBP& dbp);
// The frame an aperture covers about (dx, dy): a circle (round, NC tool, obround with equal sides;
// box is its bounding square), the straight middle part of an obround, or the aperture's box.
struct APERTURE_FRAME {
  lRECT box = lRECT::empty();
  bool circle = false;
  int32_t radius = 0;
};
void dbp_aperture_frame(const DBP& dbp, APERTURE_FRAME& out, int32_t dx, int32_t dy);
void dbp_aperture_frame_here(const DBP& dbp, APERTURE_FRAME& out);
// A copy of the element put into the target database's bucket of the same layer, level, aperture and
// type (flashes, traces, arcs and polygons); false for anything else.
bool dbp_restore_into_target(const DBP& dbp);
// References to every record of every visible trace and arc bucket of the database that is not on a
// scratch level, appended to the list.
void collect_visible_trace_refs(CListE<DBP>& list, int database);
// The clipping visitor's bucket hook: the outline result emptied, a flash bucket's outline built.
bool clip_primitives_begin_bucket(EL_BUCKET* bucket);

// The element and the area meet (boundaries cross or one holds the other). Elements without an
// outline are tested by their centre line.
bool dbp_touches(const DBP& dbp, const lPOLYGROUP& area);

// Element references for fast membership tests: gathered in any order, then sorted once.
class DBP_SET {
 public:
  using COMPARATOR = bool (*)(const DBP& a, const DBP& b);
  void add(const DBP& dbp) { gathered_.push_back(dbp); }
  // Moves the gathered references into the sorted array (only while it is empty); the count.
  size_t sort();
  size_t sort_with(COMPARATOR comparator);
  bool contains(const DBP& dbp) const;
  size_t size() const { return sorted_.size(); }
  const std::vector<DBP>& items() const { return sorted_; }

 private:
  static bool by_record(const DBP& a, const DBP& b);
  std::vector<DBP> gathered_;
  std::vector<DBP> sorted_;
  COMPARATOR comparator_ = by_record;
};

// Puts a copy of the group as a polygon element into level 1 of the layer base + 1 + offset in
// database 0; the base is the layer above the highest one with elements, worked out on the first
// call and kept until the job is cleared. False when nothing was placed.
bool place_polygon_in_new_layer(const lPOLYGROUP& group, int offset, bool scratch);
// The polygons a debug exception carries placed into new layers (code 0 one layer, code 1 one layer
// per group), then its text shown as an error.
void report_debug_exception(const DEBUG_EXCEPTION& exception, POLYGROUP_LIST* groups);
