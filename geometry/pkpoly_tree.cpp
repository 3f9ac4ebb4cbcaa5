/*
 * Builds quadtrees over prepared groups, from deep copies the tree owns or from a caller's own
 * pointers, and frees the groups or hands them back. Both constructors call init before inserting,
 * since init discards any existing root.
 */
#include "geometry/pkpoly_tree.h"

#include <vector>

// Without a prepared outer outline the group's first polygon gives the box; with neither, the box
// is empty.
lRECT PKPOLY_TREE::entry_box(const pkPOLY& g) {
  if (g.outer) return g.outer->polygon->box;
  if (g.group && g.group->polygons) return g.group->polygons->box;
  return lRECT::empty();
}

PKPOLY_TREE::PKPOLY_TREE(const POLYGROUP_LIST& list) : owns_(true) {
  lRECT box;
  const int32_t n = bbox_of_polygroups(box, list.first);
  init(box, n);
  for (const lPOLYGROUP* g = list.first; g; g = g->next) {
    auto* pk = new pkPOLY(*g);
    insert({pk, entry_box(*pk)});
  }
}

PKPOLY_TREE::PKPOLY_TREE(const PKPOLY_LIST& list) {
  lRECT box = lRECT::empty();
  // The union comes first because init fixes the root cell from which every insertion descends.
  for (auto* n = list.head; n; n = n->next) box.add(entry_box(*n->item));
  init(box, list.count);
  for (auto* n = list.head; n; n = n->next) insert({n->item, entry_box(*n->item)});
}

bool PKPOLY_TREE::for_each_entry(bool (*callback)(PKPOLY_TREE&, void*), void* context) {
  return find_first(root, [&](QUAD_TREE<pkPOLY*>&) { return callback(*this, context); });
}

void PKPOLY_TREE::free_groups() {
  for_each(root, [](BBNODE<pkPOLY*>& e) {
    delete e.item;
    // After an explicit call, the destructor's own pass then deletes only nulls.
    e.item = nullptr;
  });
}

void PKPOLY_TREE::take_groups(POLYGROUP_LIST& out) {
  free_polygroup_list(out.first);
  out.first = nullptr;
  for_each(root, [&](BBNODE<pkPOLY*>& e) {
    if (!e.item) return;
    if (lPOLYGROUP* g = e.item->take_group()) out.push_front(g);
    // Borrowed prepared groups stay with their owner, though their groups are taken as well.
    if (owns_) {
      delete e.item;
      e.item = nullptr;
    }
  });
}

void pkpoly_list_of_groups(PKPOLY_LIST& out, const POLYGROUP_LIST& list) {
  for (const lPOLYGROUP* g = list.first; g; g = g->next) out.AddTail(new pkPOLY(*g));
}

void free_pkpoly_list(PKPOLY_LIST& list) {
  for (auto* n = list.head; n; n = n->next) delete n->item;
  list.RemoveAll();
}
