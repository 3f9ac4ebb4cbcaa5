/*
 * Fills a group's hole index either by building an edge tree per hole or by handing over the tree
 * an operand's entry already owns, which spares the rebuild.
 */
#include "geometry/hole_index.h"

namespace {
uint64_t entries_made = 0;
}  // namespace

void note_hole_entry_made() { ++entries_made; }
uint64_t hole_index_entries_made() { return entries_made; }

bool NOT_MOVED_HOLE::pick(pkPOLY_PG& item) {
  // An entry emptied by take_moved_hole_entry has a null polygon, so it is picked too.
  if (item.polygon && (item.polygon->flags & POLY_MOVED_TO_RESULT)) return false;
  item.free_tree();
  return true;
}

void insert_hole_entry(pkPOLY& group, lPOLY* hole) {
  if (!group.group || !group.group->polygons || !hole) return;
  // The chain's first polygon is the outline, so holes are counted from the second.
  if (!group.holes) group.create_hole_index(list_length(group.group->polygons->next));
  group.holes->insert_entry({{build_edge_box_tree(hole), hole}, hole->box});
  note_hole_entry_made();
}

void enter_result_holes(pkPOLY& result) {
  if (!result.group || !result.group->polygons) return;
  for (lPOLY* h = result.group->polygons->next; h; h = h->next)
    if (!(h->flags & POLY_MOVED_TO_RESULT)) insert_hole_entry(result, h);
}

bool take_moved_hole_entry(HOLE_INDEX& index) {
  auto* ctx = static_cast<MOVED_HOLES*>(index.context);
  pkPOLY_PG& item = index.current->item.item;
  if (!ctx || !item.polygon || !(item.polygon->flags & POLY_MOVED_TO_RESULT)) return false;
  pkPOLY& result = *ctx->result;
  if (!result.holes) result.create_hole_index(list_length(result.group->polygons->next));
  result.holes->insert_entry({item, item.polygon->box});
  note_hole_entry_made();
  item.tree = nullptr;
  item.polygon = nullptr;
  // Tests the count before decrementing: starting from 2, the first moved hole returns false, the
  // second true.
  return ctx->remaining-- == 1;
}
