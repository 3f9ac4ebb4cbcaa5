#pragma once
// The boolean engine's uses of the hole index: holes entered with new edge trees, holes moved from
// an operand's index into the union result's, and the removal of the holes that were not moved.

#include <cstdint>

#include "geometry/prepared_group.h"

// Takes an entry whose hole was not moved into the union result (flag POLY_MOVED_TO_RESULT clear)
// out of the index, freeing its edge tree.
class NOT_MOVED_HOLE : public ELEMENT_PICKER<pkPOLY_PG> {
 public:
  bool pick(pkPOLY_PG& item) override;
};

// Entries made in hole indexes, as a count of work: a union that keeps most of a group's holes
// should not enter them all again.
void note_hole_entry_made();
uint64_t hole_index_entries_made();

// Enters the hole, with a new edge tree, into the group's hole index (made when missing).
void insert_hole_entry(pkPOLY& group, lPOLY* hole);
// Every hole of the result's chain not moved from an operand gets an entry with a new edge tree.
void enter_result_holes(pkPOLY& result);

// The walk context of take_moved_hole_entry: the union result and the moved holes still to place.
struct MOVED_HOLES {
  pkPOLY* result = nullptr;
  int32_t remaining = 0;
};
// The predicate for QUAD_TREE::find_first over an operand's hole index whose context is a
// MOVED_HOLES: an entry whose hole was moved goes to the result's index (the operand's entry is
// cleared so it no longer owns the tree and the hole); true when the last moved hole is placed.
bool take_moved_hole_entry(HOLE_INDEX& index);
