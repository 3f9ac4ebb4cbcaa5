#pragma once
// A quadtree of prepared groups keyed by the box of each group's outer outline, for finding the
// groups near a box quickly, and the lists of prepared groups made from group lists.

#include <cstdint>

#include "geometry/picker_tree.h"
#include "geometry/prepared_group.h"
#include "utility/containers.h"

using PKPOLY_LIST = CListE<pkPOLY*>;

class PKPOLY_TREE : public QUAD_TREE<pkPOLY*> {
 public:
  PKPOLY_TREE() = default;
  // A prepared deep copy of every group, owned by the tree until free_groups or take_groups.
  explicit PKPOLY_TREE(const POLYGROUP_LIST& list);
  // The listed groups themselves (not owned).
  explicit PKPOLY_TREE(const PKPOLY_LIST& list);
  // Frees the nodes; the groups only when the tree made them and still owns them.
  ~PKPOLY_TREE() {
    if (owns_) free_groups();
  }

  static lRECT entry_box(const pkPOLY& g);
  ENTRY* insert(const BBNODE<pkPOLY*>& entry) { return insert_entry(entry); }
  // Every entry (each node's list from its head, then children 3 down to 0) with the tree's
  // current entry set first; stops when the callback answers true.
  bool for_each_entry(bool (*callback)(PKPOLY_TREE& tree, void* context), void* context);
  // Frees every entry's prepared group with its group and caches.
  void free_groups();
  // Frees out's old groups, then moves every entry's group to the front of out (the list ends in the
  // reverse of the visiting order); the prepared groups are freed empty.
  void take_groups(POLYGROUP_LIST& out);

 private:
  bool owns_ = false;
};

// One new prepared deep copy per group, in list order.
void pkpoly_list_of_groups(PKPOLY_LIST& out, const POLYGROUP_LIST& list);
void free_pkpoly_list(PKPOLY_LIST& list);
