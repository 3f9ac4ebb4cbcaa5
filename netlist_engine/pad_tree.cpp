/*
 * Builds and queries a quadtree of pad centres and answers geometric questions about pads with it.
 * Nodes hold pointers, so the pads belong to the caller and changes to their class or state show
 * through every tree that holds them. A tree is sized first by start, then filled by insert; the
 * pickers run a box search as a coarse filter and apply the exact shape test in the callback.
 */
#include "netlist_engine/pad_tree.h"

#include "geometry/picker_tree.h"
#include "geometry/polygon.h"
#include "geometry/polygon_group.h"
#include "geometry/prepared_group.h"
#include "netlist_engine/contour_tree.h"

namespace {

// Uses whole pad boxes rather than centres, so the bounds also suit the tree of boxes in
// mark_overlapping_pads.
lRECT bounds_of(const std::vector<SIMPLE_PAD*>& pads) {
  lRECT box = lRECT::empty();
  for (const SIMPLE_PAD* pad : pads) box.add_in_place(pad->box());
  return box;
}

}  // namespace

PAD_TREE::PAD_TREE(PAD_LIST& pads) {
  std::vector<SIMPLE_PAD*> pointers;
  pointers.reserve(pads.size());
  for (SIMPLE_PAD& pad : pads) pointers.push_back(&pad);
  *this = PAD_TREE(pointers);
}

PAD_TREE::PAD_TREE(const std::vector<SIMPLE_PAD*>& pads) {
  // Bounds and depth must be fixed before the first insert, since each cell is derived from them.
  start(bounds_of(pads), static_cast<int>(pads.size()));
  for (SIMPLE_PAD* pad : pads) insert(pad);
}

PAD_TREE::PAD_TREE(const std::vector<SIMPLE_PAD*>& a, const std::vector<SIMPLE_PAD*>& b) {
  lRECT box = bounds_of(a);
  box.add_in_place(bounds_of(b));
  start(box, static_cast<int>(a.size() + b.size()));
  for (SIMPLE_PAD* pad : a) insert(pad);
  for (SIMPLE_PAD* pad : b) insert(pad);
}

void PAD_TREE::start(const lRECT& pad_bounds, int count) {
  bounds = pad_bounds;
  set_depth(count);
  root_.reset();
  current = nullptr;
}

// Descends to the full depth, or until the cell has shrunk to a point, and stores the pad only
// there. Where the descent ends depends on the cell alone, so inner nodes hold no items, and pads
// with the same centre share one list in insertion order.
void PAD_TREE::insert(SIMPLE_PAD* pad) {
  if (!root_) {
    root_ = std::make_unique<NODE>();
    root_->cell = bounds;
  }
  NODE* node = root_.get();
  // The working cell is a member left over from the previous insert, so the descent has to start
  // again from the bounds.
  set_cell(bounds);
  for (int level = 0; level < depth && (cell.xmin != cell.xmax || cell.ymin != cell.ymax); ++level) {
    if (!node->children) node->children = std::make_unique<std::array<std::unique_ptr<NODE>, 4>>();
    const int q = quadrant_of_point(pad->x, pad->y, cell);
    lRECT child_cell;
    quadrant_cell(child_cell, cell, q);
    set_cell(child_cell);
    auto& child = (*node->children)[q];
    if (!child) {
      child = std::make_unique<NODE>();
      child->cell = child_cell;
    }
    node = child.get();
  }
  node->items.push_back({pad, pad->x, pad->y});
}

std::unique_ptr<PAD_TREE::NODE> PAD_TREE::copy_node(const NODE& node) {
  auto out = std::make_unique<NODE>();
  out->items = node.items;
  out->cell = node.cell;
  if (node.children) {
    out->children = std::make_unique<std::array<std::unique_ptr<NODE>, 4>>();
    for (int q = 0; q < 4; ++q)
      if (const auto& child = (*node.children)[q]) (*out->children)[q] = copy_node(*child);
  }
  return out;
}

// The search position current is not carried over and starts as null; an empty tree gives an empty
// copy.
PAD_TREE PAD_TREE::copy() const {
  PAD_TREE out;
  out.depth = depth;
  out.bounds = bounds;
  out.cell = cell;
  out.centre = centre;
  if (root_) out.root_ = copy_node(*root_);
  return out;
}

SIMPLE_PAD* PAD_TREE::find_at(int32_t x, int32_t y) const {
  const NODE* node = root_.get();
  // Picks quadrants from the same cells as insert did, so a stored centre is found along a single
  // path. A missing child means no pad was stored there.
  while (node && node->items.empty() && node->children) {
    node = (*node->children)[quadrant_of_point(x, y, node->cell)].get();
  }
  if (!node) return nullptr;
  // The last node may hold several different centres, hence the exact comparison.
  for (const ITEM& item : node->items)
    if (item.x == x && item.y == y) return item.pad;
  return nullptr;
}

// Collects, marks, then removes, so a pad that is itself enclosed still counts as an enclosing
// one. The class PAD_NO_POSITION serves as the mark: it stays on the caller's pads, and pads that
// already had it are removed too.
void PAD_TREE::remove_enclosed() {
  std::vector<SIMPLE_PAD*> pads;
  search(bounds, [&](SIMPLE_PAD& pad) {
    pads.push_back(&pad);
    return false;
  });
  for (SIMPLE_PAD* pad : pads)
    search(pad->box(), [&](SIMPLE_PAD& other) {
      if (&other != pad && pad_within(other, *pad)) other.pad_class = PAD_NO_POSITION;
      return false;
    });
  remove_if(bounds, [](const SIMPLE_PAD& pad) { return pad.pad_class == PAD_NO_POSITION; });
}

SIMPLE_PAD* LARGEST_WITH_CENTER_CONTAINED(const SIMPLE_PAD& query, PAD_TREE& tree) {
  SIMPLE_PAD* best = nullptr;
  // The query's box covers more than a round pad does: with radius 5, a centre offset by (4, 4) is
  // inside the box but about 5.7 away, so the callback tests the shape itself.
  tree.search(query.box(), [&](SIMPLE_PAD& candidate) {
    if (pad_contains_point(query, candidate.x, candidate.y) && (!best || pad_within(*best, candidate)))
      best = &candidate;
    return false;
  });
  return best;
}

namespace {

// The first polygon's box is enough for the coarse search; a group without polygons gives the
// empty box.
lRECT outline_box(const lPOLYGROUP& group) {
  lRECT box = lRECT::empty();
  if (group.polygons) box = group.polygons->box;
  return box;
}

bool counts_for_overlap(const SIMPLE_PAD& pad) { return pad.state != 2 && pad.state != 3; }

}  // namespace

std::vector<SIMPLE_PAD*> pads_in_contour(PAD_TREE& tree, const pkPOLY& contour, int limit) {
  std::vector<SIMPLE_PAD*> found;
  // The limit is tested only after a pad has been added, so without this exit a limit of 0 would
  // still return one pad.
  if (limit == 0) return found;
  tree.search(KRX_POLYGON::box_of(&contour), [&](SIMPLE_PAD& pad) {
    if (!contour.contains_point(pad.x, pad.y)) return false;
    found.push_back(&pad);
    return limit >= 0 && static_cast<int>(found.size()) >= limit;
  });
  return found;
}

int count_pads_in_contour(PAD_TREE& tree, const pkPOLY& contour, int limit) {
  int count = 0;
  if (limit == 0) return count;
  tree.search(KRX_POLYGON::box_of(&contour), [&](SIMPLE_PAD& pad) {
    if (!contour.contains_point(pad.x, pad.y)) return false;
    ++count;
    // A limit of 1 turns the count into a quick test for any pad inside; a negative limit never
    // stops the search.
    return limit >= 0 && count >= limit;
  });
  return count;
}

SIMPLE_PAD* first_pad_in_group(PAD_TREE& tree, const lPOLYGROUP& group) {
  SIMPLE_PAD* first = nullptr;
  tree.search(outline_box(group), [&](SIMPLE_PAD& pad) {
    if (!group.contains_point(pad.x, pad.y)) return false;
    first = &pad;
    // Answering true ends the search, so "first" means first in the tree's quadrant order, not
    // nearest or lowest.
    return true;
  });
  return first;
}

void mark_overlapping_pads(PAD_TREE& side_tree, PAD_LIST& side_list) {
  // The side tree finds pads by centre only, but two pads can overlap with neither centre in the
  // other's box, so a temporary tree indexes the full boxes.
  QUAD_TREE<SIMPLE_PAD*> boxes;
  boxes.bounds = side_tree.bounds;
  boxes.depth = side_tree.depth;
  side_tree.search(side_tree.bounds, [&](SIMPLE_PAD& pad) {
    if (counts_for_overlap(pad)) boxes.insert_entry(BBNODE<SIMPLE_PAD*>{&pad, pad.box()});
    return false;
  });
  for (SIMPLE_PAD& pad : side_list) {
    if (!counts_for_overlap(pad)) continue;
    const bool overlaps = boxes.query(
        boxes.root,
        [&](QUAD_TREE<SIMPLE_PAD*>& tree) {
          const SIMPLE_PAD& other = *tree.current->item.item;
          // The state is read again because the box tree was filled before the scan began. If A
          // and B overlap only each other, A gets state 2 first, then B no longer finds a counting
          // partner and keeps its state.
          return &other != &pad && counts_for_overlap(other) && pads_overlap(pad, other);
        },
        pad.box());
    if (overlaps) pad.state = 2;
  }
}
