#pragma once
// The area a stored element covers: the outline of a flash, a trace or arc swept by its aperture, a
// polygon made well formed, a routing path swept by its tool. The per-bucket preparation that builds
// a flash outline once per aperture, the outline callbacks of the layer builds, the touch test of an
// element against an area, sorted reference sets and the placing of polygons into new layers.

#include <cstdint>
#include <vector>

#include "geometry/polygon_group.h"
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
// Prepares a bucket for its records' outlines; false when the walk should skip it.
bool bucket_outline_prepare(EL_BUCKET* bucket);
bool bucket_outline_prepare_for(EL_BUCKET* bucket, const APERTURE_SHAPE& shape);
bool aperture_is_zero(const APERTURE_SHAPE& shape);
// A one-group list holding a copy of the group made well formed (or, with orient_only, oriented).
lPOLYGROUP* repaired_group_copy(bool orient_only, const lPOLYGROUP& group);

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
