#pragma once
// The narrow-place search of the trace width analyses: every boundary edge of a copper group is
// paired with the nearest edge across the copper within the limit; pairs that are artefacts of
// corners and bends are rejected, findings that lie within half their own width of a better one are
// merged, and what is left goes to a collector that decides what becomes output.

#include <cstdint>

#include "geometry/picker_tree.h"
#include "geometry/polygon_group.h"

// Receives the narrow places: the gap across the copper, and severity true when both its ends lie
// on the outer outline of the group (false when one lies on a hole).
class DIM_VIOLATION_COLLECTOR {
 public:
  virtual ~DIM_VIOLATION_COLLECTOR() = default;
  virtual void collect(const POINT_PAIR& gap, bool severity, int extra) = 0;
};

struct GAP_VIOLATION {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint8_t severity = 0;

  POINT_PAIR gap() const { return {x1, y1, x2, y2}; }
};

// The findings of one group, thinned: a finding within half its width of a stored one is dropped
// unless it is the smallest so far, which drops the stored ones near it instead. flush hands what is
// stored to the inner collector; gaps still stored when the object goes are dropped, so a search
// ended by the error limit writes nothing more.
class FILTERED_DIM_VIOLATION_COLLECTOR : public CALLBACK_ROUTINE<GAP_VIOLATION> {
 public:
  FILTERED_DIM_VIOLATION_COLLECTOR(const lRECT& group_box, DIM_VIOLATION_COLLECTOR& inner);

  void add(const POINT_PAIR& gap, bool severity, uint32_t distance);
  void call(GAP_VIOLATION& stored) override;
  void flush();
  bool is_empty() const { return stored_count == 0; }

  class ARE_TOO_CLOSE : public INTERACT_ROUTINE_MAX_SEPARATION<GAP_VIOLATION> {
   public:
    POINT_PAIR query;
    bool interact(GAP_VIOLATION& stored) override;
  };

 private:
  QUAD_TREE<GAP_VIOLATION> stored;
  int32_t stored_count = 0;
  uint32_t smallest = 0xFFFFFFFFu;
  DIM_VIOLATION_COLLECTOR& inner;
};

struct WIDTH_REQUEST {
  int32_t kind = 2;
  uint32_t limit = 0;
  uint32_t second_limit = 0;
  int32_t remaining_groups = 0;
  DIM_VIOLATION_COLLECTOR* collector = nullptr;
};

// The search over every group of the list, in list order.
void find_narrow_places(WIDTH_REQUEST& request, const POLYGROUP_LIST& groups);
// The search over one group.
void check_group_width(WIDTH_REQUEST& request, const lPOLYGROUP& group);

// The automation commands: MinimumTraceWidth lists the narrow places of each layer outside the
// blank-out areas; GetMinimumTraceWidth writes the narrowest place of each layer.
void MinimumTraceWidth();
void GetMinimumTraceWidth();
