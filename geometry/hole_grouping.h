#pragma once
// Grouping loose outlines into outer outlines with their holes. POLYGROUP_LIST::group_polygons,
// init_from_polygon and pairwise_overlaps are declared with the list; the pickers of the grouping
// walks and the process-wide grouping state are here.

#include <cstdint>
#include <vector>

#include "geometry/picker_tree.h"
#include "geometry/prepared_group.h"

// Marks an outline picked in the current grouping step.
constexpr uint32_t POLY_GROUPING_MARK = 0x800000;

using GROUPING_TREE = QUAD_TREE<pkPOLY_PG>;

// The state of the running grouping: outlines still to place (for progress), the containment test
// of the mode, the tree being searched and the result list. Valid only during a call; a nested
// grouping (a mode that makes its holes well formed) saves and restores it.
struct GROUPING_STATE {
  int32_t remaining = 0;
  int32_t mode = 0;
  GROUPING_TREE* tree = nullptr;
  POLYGROUP_LIST* result = nullptr;
};
extern GROUPING_STATE grouping_state;

// Outline `subject` lies in the candidate under the containment test of the mode:
// 0 inside (touching allowed) or crossing with more than half of its smaller area in common;
// 1 and 3 strictly inside; 2 and 4 inside, touching allowed.
bool grouping_contains(int32_t mode, const pkPOLY_PG& candidate, const pkPOLY_PG& subject);

// interact(candidate): the subject lies in the candidate under the current mode's test.
class IS_CONTAINED : public INTERACT_ROUTINE<pkPOLY_PG> {
 public:
  bool interact(pkPOLY_PG& candidate) override;
};

// pick(entry): when another entry of the current tree meets the entry's outline, the outline is
// marked, its edge tree freed and the entry taken out of the tree.
class MARK_AND_REMOVE_INTERSECTING : public ELEMENT_PICKER<pkPOLY_PG> {
 public:
  class INTERSECTS : public INTERACT_ROUTINE<pkPOLY_PG> {
   public:
    bool interact(pkPOLY_PG& candidate) override;
  };
  bool pick(pkPOLY_PG& entry) override;
};

// pick(entry): an entry whose outline carries the mark moves into the target list (its box grows),
// unmarked, and leaves the tree.
class MOVE_MARKED : public ELEMENT_PICKER<pkPOLY_PG> {
 public:
  std::vector<BBNODE<pkPOLY_PG>> target;
  lRECT box = lRECT::empty();
  bool pick(pkPOLY_PG& entry) override;
};
