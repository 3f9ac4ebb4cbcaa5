#pragma once
// PAD_TREE: a point quadtree over pad centres, searched by box, and the pickers that run over it.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/predicates.h"
#include "netlist_engine/pads.h"

class PAD_TREE : public QUAD_CELL {
 public:
  struct ITEM {
    SIMPLE_PAD* pad = nullptr;
    int32_t x = 0, y = 0;
  };
  struct NODE {
    std::unique_ptr<std::array<std::unique_ptr<NODE>, 4>> children;
    std::vector<ITEM> items;  // in insertion order
    lRECT cell{};
  };

  lRECT bounds = lRECT::empty();
  SIMPLE_PAD* current = nullptr;  // the pad a search offered last

  PAD_TREE() = default;
  // The pads must outlive the tree.
  explicit PAD_TREE(PAD_LIST& pads);
  explicit PAD_TREE(const std::vector<SIMPLE_PAD*>& pads);
  PAD_TREE(const std::vector<SIMPLE_PAD*>& a, const std::vector<SIMPLE_PAD*>& b);
  PAD_TREE(PAD_TREE&&) = default;
  PAD_TREE& operator=(PAD_TREE&&) = default;
  // A deep copy: the same pads, new nodes and items.
  PAD_TREE copy() const;

  bool empty() const { return !root_; }
  const NODE* root() const { return root_.get(); }

  // The first pad whose centre is exactly the point, or null.
  SIMPLE_PAD* find_at(int32_t x, int32_t y) const;

  // Offers every pad whose centre lies in the box (borders count) to callback, item lists in order,
  // children in quadrant order 3, 2, 1, 0; true as soon as the callback answers true.
  template <class CALLBACK>
  bool search(const lRECT& box, CALLBACK&& callback) {
    return root_ && search_in(*root_, box, callback);
  }

  // Frees the items in the box that the predicate accepts, and the nodes left empty.
  template <class PREDICATE>
  void remove_if(const lRECT& box, PREDICATE&& predicate) {
    if (root_ && prune(*root_, box, predicate)) root_.reset();
  }
  // Removes every pad that lies within another pad of the tree.
  void remove_enclosed();

 private:
  void start(const lRECT& pad_bounds, int count);
  void insert(SIMPLE_PAD* pad);
  static std::unique_ptr<NODE> copy_node(const NODE& node);

  template <class CALLBACK>
  bool search_in(NODE& node, const lRECT& box, CALLBACK& callback) {
    if (node.cell.disjoint(box)) return false;
    for (ITEM& item : node.items) {
      if (item.x < box.xmin || item.x > box.xmax || item.y < box.ymin || item.y > box.ymax) continue;
      current = item.pad;
      if (callback(*item.pad)) return true;
    }
    if (node.children)
      for (int q = 3; q >= 0; --q)
        if (auto& child = (*node.children)[q]; child && search_in(*child, box, callback)) return true;
    return false;
  }

  // True when the node is left without items and children.
  template <class PREDICATE>
  bool prune(NODE& node, const lRECT& box, PREDICATE& predicate) {
    if (node.cell.disjoint(box)) return false;
    std::erase_if(node.items, [&](const ITEM& item) {
      return item.x >= box.xmin && item.x <= box.xmax && item.y >= box.ymin && item.y <= box.ymax &&
             predicate(*item.pad);
    });
    if (node.children) {
      bool any_child = false;
      for (int q = 3; q >= 0; --q) {
        auto& child = (*node.children)[q];
        if (child && prune(*child, box, predicate)) child.reset();
        any_child = any_child || child;
      }
      if (!any_child) node.children.reset();
    }
    return node.items.empty() && !node.children;
  }

  std::unique_ptr<NODE> root_;
};

// The largest pad of the tree whose centre lies in the query pad (pad_contains_point), or null: a
// candidate replaces the best so far when the best lies within it.
SIMPLE_PAD* LARGEST_WITH_CENTER_CONTAINED(const SIMPLE_PAD& query, PAD_TREE& tree);

struct pkPOLY;
struct lPOLYGROUP;

// The pads whose centre lies inside the contour, in search order; the search over the contour's
// outline box stops when the list reaches the limit (-1: no limit).
std::vector<SIMPLE_PAD*> pads_in_contour(PAD_TREE& tree, const pkPOLY& contour, int limit);
int count_pads_in_contour(PAD_TREE& tree, const pkPOLY& contour, int limit);
// The first pad whose centre lies inside the group (outer polygon, less its holes), or null.
SIMPLE_PAD* first_pad_in_group(PAD_TREE& tree, const lPOLYGROUP& group);

// OVERLAPPING_PADS over one outer side: every pad of the list (state neither 2 nor 3) that
// overlaps another such pad of the side's tree gets state 2. Pads changed to state 2 during the
// scan stop counting for the pads after them.
void mark_overlapping_pads(PAD_TREE& side_tree, PAD_LIST& side_list);
