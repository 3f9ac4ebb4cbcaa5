#pragma once
// The layer polygon set: the polygon groups of one board layer, kept as a plain list or, once it is
// searched, in a quadtree of prepared groups. It finds the group at a point and the group nearest to
// a point or to another group, and hands its groups back as a list. Adding groups with merging and
// cutting groups out run through the boolean engine (layer_set_ops.cpp).

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "geometry/box_index.h"
#include "geometry/picker_tree.h"
#include "geometry/prepared_group.h"

using PG_ENTRY = BBNODE<pkPOLY>;
using PG_ENTRY_LIST = ENTRY_LIST<pkPOLY>;
using PG_QUAD_NODE = QUAD_NODE<pkPOLY>;
using PG_LIST_NODE = PG_ENTRY_LIST::NODE;

class LAYER_POLY_SET;

// Process-wide state of the set walks: the set the plain-function callbacks work on (each
// constructor makes the new set current), the entry of the group being added or cut, and the list
// that receives pieces of cut entries.
extern LAYER_POLY_SET* current_layer_poly_set;
extern PG_ENTRY* layer_set_subject;
extern POLYGROUP_LIST* layer_set_pending;

// Walks over a node of the set's tree: list order, then children 3 down to 0.
namespace pg_node {
template <class FN>
void for_each(PG_QUAD_NODE* node, FN&& fn) {
  if (!node) return;
  if (node->entries)
    for (PG_LIST_NODE* e = node->entries->head; e; e = e->next) fn(e->item);
  if (node->children)
    for (int q = 3; q >= 0; --q) for_each(node->children[q], fn);
}
template <class FN>
bool all_of(PG_QUAD_NODE* node, FN&& fn) {
  if (!node) return true;
  if (node->entries)
    for (PG_LIST_NODE* e = node->entries->head; e; e = e->next)
      if (!fn(e->item)) return false;
  if (node->children)
    for (int q = 3; q >= 0; --q)
      if (!all_of(node->children[q], fn)) return false;
  return true;
}
// The first entry whose box meets box and for which fn (given the entry's list node) is true. The
// box is read again for every test, so fn may shrink it while the walk runs. (The set's own
// interact searches a long list through an index; this walk scans it.)
template <class FN>
PG_LIST_NODE* interact(PG_QUAD_NODE* node, FN&& fn, const lRECT& box) {
  if (!node || box.disjoint(node->cell)) return nullptr;
  if (node->entries && node->entries->may_meet(box))
    for (PG_LIST_NODE* e = node->entries->head; e; e = e->next)
      if (!e->item.box.disjoint(box) && fn(e)) return e;
  if (node->children)
    for (int q = 3; q >= 0; --q)
      if (PG_LIST_NODE* r = interact(node->children[q], fn, box)) return r;
  return nullptr;
}
// Unlinks the entries that meet box and for which fn is true (fn decides what becomes of their
// groups); emptied lists and children are freed.
template <class FN>
void remove_if(PG_QUAD_NODE* node, FN&& fn, const lRECT& box) {
  if (!node || node->cell.disjoint(box)) return;
  if (node->entries) {
    for (PG_LIST_NODE* e = node->entries->head; e;) {
      PG_LIST_NODE* next = e->next;
      if (!e->item.box.disjoint(box) && fn(e->item)) node->entries->RemoveAt(e);
      e = next;
    }
    if (node->entries->count == 0) {
      delete node->entries;
      node->entries = nullptr;
    }
  }
  if (node->children) {
    for (int q = 3; q >= 0; --q) {
      remove_if(node->children[q], fn, box);
      node->prune_child(q);
    }
    node->drop_empty_child_array();
  }
}
// The node's own list, or the list in the one child subtree that holds entries.
PG_ENTRY_LIST* only_list(PG_QUAD_NODE* node);
}  // namespace pg_node

// The result of a nearest-group search.
struct NEAREST_GROUP {
  PG_LIST_NODE* entry = nullptr;
  uint32_t distance = 0xFFFFFFFFu;
  POINT_PAIR pair{NO_POINT, 0, NO_POINT, 0};
};

class LAYER_POLY_SET : public QUAD_TREE<pkPOLY> {
 public:
  bool delete_groups = false;
  POLYGROUP_LIST groups;  // groups not in the tree
  int32_t count = 0;
  int32_t layer = 0;
  void* query = nullptr;
  int32_t spare = 0;

  // A set made with delete_groups owns its groups and frees them when cleared or destroyed.
  LAYER_POLY_SET(int32_t layer, bool delete_groups);
  // A deep copy of the list; the set frees it.
  explicit LAYER_POLY_SET(const POLYGROUP_LIST& list);
  // Takes the chain, each group pushed to the front (the list ends reversed).
  LAYER_POLY_SET(lPOLYGROUP* first, bool delete_groups);
  LAYER_POLY_SET(const LAYER_POLY_SET&) = delete;
  LAYER_POLY_SET& operator=(const LAYER_POLY_SET&) = delete;
  ~LAYER_POLY_SET();

  void make_current() { current_layer_poly_set = this; }
  // Releases every entry's caches and frees the nodes; with free_them also the groups of the tree and
  // the list (a group the tree shares with the list, after index_list, once). Without free_them the
  // groups stay with whoever owns them. The set is left empty.
  void clear(bool free_them);

  void add_group(lPOLYGROUP* g);
  void add_chain(lPOLYGROUP* first);
  void get_bbox(lRECT& out) const;
  void get_bbox_exact(lRECT& out) const;
  bool is_empty() const;
  bool tree_is_empty() const;
  void group_ptr_list(POLYGROUP_PTR_LIST& out) const;

  void build_tree();
  void build_tree_now();
  // Enters every group into the tree while it stays on the list: the tree shares them.
  void index_list();
  ENTRY* insert(pkPOLY&& pk);
  ENTRY* insert_group(lPOLYGROUP* g);
  void insert_list(POLYGROUP_LIST& list, uint32_t mark);
  void tree_to_list();

  // The group of the temporary prepared entry of g is not freed.
  template <class FN>
  PG_LIST_NODE* interact_group(lPOLYGROUP* g, FN&& fn) {
    if (lPOLYGROUP::is_degenerate(g)) return nullptr;  // preparing would free the caller's group
    PG_ENTRY temp{pkPOLY(g), lRECT::empty()};
    PG_ENTRY* saved = layer_set_subject;
    PG_LIST_NODE* hit = nullptr;
    try {
      temp.item.prepare(true);
      if (!temp.item.is_empty()) {
        temp.box = *temp.item.outer_box();
        layer_set_subject = &temp;
        make_current();
        hit = interact(fn, temp.box);
        layer_set_subject = saved;
      }
    } catch (...) {
      // The group stays the caller's, also when preparing or a test runs out of memory.
      layer_set_subject = saved;
      temp.item.take_group();
      throw;
    }
    temp.item.take_group();
    return hit;
  }
  // Area operations (layer_set_ops.cpp): the set takes the groups of the list, uniting those that
  // overlap; or loses the area of the list's groups. Either leaves the list empty.
  void add_groups(POLYGROUP_LIST& list);
  void subtract_groups(POLYGROUP_LIST& list);
  // Unites the overlapping groups of the set; returns the number of groups.
  int32_t merge_groups();
  PG_LIST_NODE* find_containing(int32_t x, int32_t y);
  PG_LIST_NODE* nearest_to_point(int32_t x, int32_t y);
  void nearest_to_group(NEAREST_GROUP& out, pkPOLY& group);

  // pg_node::interact over the set's tree, in the same order, with the same answer: the first entry
  // whose box meets box (read again for every test: fn may shrink it) and for which fn is true.
  template <class FN>
  PG_LIST_NODE* interact(FN&& fn, const lRECT& box) {
    return interact_in(root, fn, box);
  }
  // pg_node::remove_if over the set's tree.
  template <class FN>
  void remove_if(FN&& fn, const lRECT& box) {
    changed();
    pg_node::remove_if(root, fn, box);
  }

  // The boxes and points the searches have tested, entry by entry or in a list's index: the work
  // that grows with the set (for the tests and benchmarks of that growth).
  uint64_t entries_tested = 0;

 private:
  // Long slivers and rows of groups across a cell's centre lines all stay in that cell's list. A
  // list searched often gets a static index of its entries' boxes, so that a search tests the few
  // entries near its box instead of all of them. The index holds for as long as the set and the
  // list stay as they were when it was built.
  struct NODE_INDEX {
    const PG_ENTRY_LIST* list = nullptr;
    int count = 0;
    const PG_LIST_NODE* head = nullptr;
    const PG_LIST_NODE* tail = nullptr;
    int scans = 0;                       // whole scans of the list since it was last seen changed
    std::vector<PG_LIST_NODE*> entries;  // list order; empty until built
    STATIC_BOX_INDEX boxes;              // theirs, by place in the list
  };
  // The node's index when its list is long and has been scanned often enough to pay for building
  // it; null when the list is to be scanned.
  const NODE_INDEX* index_of(PG_QUAD_NODE* node);
  // The entries of the index whose boxes meet the box, in list order.
  void entries_meeting(const NODE_INDEX& index, const lRECT& box, std::vector<PG_LIST_NODE*>& out);
  // Every change of the tree through the set drops the indexes.
  void changed() { ++revision_; }

  template <class FN>
  PG_LIST_NODE* interact_in(PG_QUAD_NODE* node, FN& fn, const lRECT& box) {
    if (!node || box.disjoint(node->cell)) return nullptr;
    if (node->entries && node->entries->may_meet(box)) {
      if (const NODE_INDEX* index = index_of(node)) {
        std::vector<PG_LIST_NODE*> near;
        entries_meeting(*index, box, near);
        for (PG_LIST_NODE* e : near)
          if (!e->item.box.disjoint(box) && fn(e)) return e;
      } else {
        for (PG_LIST_NODE* e = node->entries->head; e; e = e->next) {
          ++entries_tested;
          if (!e->item.box.disjoint(box) && fn(e)) return e;
        }
      }
    }
    if (node->children)
      for (int q = 3; q >= 0; --q)
        if (PG_LIST_NODE* r = interact_in(node->children[q], fn, box)) return r;
    return nullptr;
  }

  bool shares_groups_ = false;
  uint64_t revision_ = 0;
  uint64_t indexed_revision_ = 0;
  std::unordered_map<const PG_QUAD_NODE*, NODE_INDEX> indexes_;
};

// The groups of the list united where they overlap, through a set of its own.
void unite_overlapping_groups(POLYGROUP_LIST& list);
// a becomes a minus b (b's overlapping groups are united first unless merged); b is left empty.
void subtract_polygroup_lists(POLYGROUP_LIST& a, POLYGROUP_LIST& b, bool merged);
// a becomes the area that a and b have in common, one group per connected part of each pair of
// overlapping groups (the overlapping groups within each list are united first unless merged); b is
// left empty.
void intersect_polygroup_lists(POLYGROUP_LIST& a, POLYGROUP_LIST& b, bool merged);

// Does the subject outline contain vertex 0 of the entry's outline?
class CONTANINS_A_HOLE : public INTERACT_ROUTINE<pkPOLY_PG> {
 public:
  bool interact(pkPOLY_PG& item) override;
};

// Does any polygon of the group touch or overlap a polygon of the set?
bool group_meets_set(LAYER_POLY_SET& set, lPOLYGROUP* g);
