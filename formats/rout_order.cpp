#include "formats/rout_order.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "geometry/predicates.h"
#include "model/routing_path.h"

namespace {
constexpr uint64_t NO_DISTANCE = UINT64_MAX;

uint64_t rounded_distance(const lPOINT& a, int64_t x, int64_t y) {
  return static_cast<uint64_t>(std::llround(std::hypot(double(x - a.x), double(y - a.y))));
}

uint64_t box_distance(const lRECT& box, const lPOINT& p) {
  const int64_t x = std::clamp<int64_t>(p.x, box.xmin, box.xmax), y = std::clamp<int64_t>(p.y, box.ymin, box.ymax);
  return rounded_distance(p, x, y);
}

int compare_paths(const EXPORT_PATH& a, const EXPORT_PATH& b, bool without_numbers) {
  if (a.path->tool != b.path->tool) return a.path->tool < b.path->tool ? -1 : 1;
  const int la = a.bucket ? a.bucket->layer() : 0, lb = b.bucket ? b.bucket->layer() : 0;
  if (la != lb) return la < lb ? -1 : 1;
  const size_t common = std::min(a.stack.levels.size(), b.stack.levels.size());
  for (size_t k = 0; k < common; ++k) {
    const int32_t ia = a.stack.levels[k].id, ib = b.stack.levels[k].id;
    if (ia != ib) return ia < ib ? -1 : 1;
  }
  if (a.stack.levels.size() != b.stack.levels.size()) return a.stack.levels.size() < b.stack.levels.size() ? -1 : 1;
  if (without_numbers) return 0;
  // Unnumbered paths (0) come first; numbered ones keep the order of their numbers.
  const uint32_t na = a.path->extra, nb = b.path->extra;
  if (na != nb) return na < nb ? -1 : 1;
  return 0;
}

// The size level of a group (about two starts per cell at the deepest level) without the usual cap
// of 7 levels: capped, a group of 10^5 paths leaves some 20 starts per cell and one of 10^6 some 200,
// all tested on every pick.
int tree_depth(size_t n) {
  if (n == 0) return 7;
  const int level = static_cast<int>(std::nearbyint(std::log(double(n) / 2.0) / std::log(4.0))) + 1;
  return std::clamp(level, 1, 16);
}

// A point quadtree of path start points. A cell holds either four child slots or the items that
// reached it at the depth limit or in a single-point cell.
struct START_TREE {
  struct ITEM {
    EXPORT_PATH_LIST::iterator path;
    lPOINT start;
  };
  struct CELL {
    lRECT box;
    std::unique_ptr<std::array<std::unique_ptr<CELL>, 4>> children;
    std::list<ITEM> items;
    explicit CELL(const lRECT& b) : box(b) {}
    bool is_single_point() const { return box.xmin == box.xmax && box.ymin == box.ymax; }
  };

  std::unique_ptr<CELL> root;
  int max_depth = 7;
  size_t size = 0;

  void build(EXPORT_PATH_LIST& group) {
    lRECT box = lRECT::empty();
    std::vector<ITEM> items;
    items.reserve(group.size());
    for (auto it = group.begin(); it != group.end(); ++it) {
      const lPOINT s = path_cut_start(*it->path);
      box.extend(s.x, s.y);
      items.push_back({it, s});
    }
    max_depth = tree_depth(items.size());
    root = std::make_unique<CELL>(box);
    for (const ITEM& item : items) insert(item);
  }

  void insert(const ITEM& item) {
    CELL* cell = root.get();
    for (int depth = 1; depth < max_depth && !cell->is_single_point(); ++depth) {
      if (!cell->children) cell->children = std::make_unique<std::array<std::unique_ptr<CELL>, 4>>();
      const int q = quadrant_of_point(item.start.x, item.start.y, cell->box);
      auto& slot = (*cell->children)[q];
      if (!slot) {
        lRECT sub;
        quadrant_cell(sub, cell->box, q);
        slot = std::make_unique<CELL>(sub);
      }
      cell = slot.get();
    }
    cell->items.push_back(item);
    ++size;
  }

  void search(CELL* cell, const lPOINT& from, uint64_t& best, CELL*& best_cell,
              std::list<ITEM>::iterator& best_item) const {
    if (!cell || box_distance(cell->box, from) >= best) return;
    if (cell->children) {
      const int first = quadrant_of_point(from.x, from.y, cell->box);
      for (int k = 0; k < 4; ++k) search((*cell->children)[(first + k) & 3].get(), from, best, best_cell, best_item);
      return;
    }
    for (auto it = cell->items.begin(); it != cell->items.end(); ++it) {
      const uint64_t d = rounded_distance(from, it->start.x, it->start.y);
      if (d < best) {
        best = d;
        best_cell = cell;
        best_item = it;
      }
    }
  }

  // Takes the item out and frees the cells it leaves empty on the way back up.
  static bool remove(CELL* cell, const ITEM& item) {
    if (!cell->children) {
      for (auto it = cell->items.begin(); it != cell->items.end(); ++it)
        if (it->start == item.start && it->path == item.path) {
          cell->items.erase(it);
          return true;
        }
      return false;
    }
    const int q = quadrant_of_point(item.start.x, item.start.y, cell->box);
    auto& slot = (*cell->children)[q];
    if (!slot || !remove(slot.get(), item)) return false;
    if (!slot->children && slot->items.empty()) slot.reset();
    if (std::all_of(cell->children->begin(), cell->children->end(), [](const auto& c) { return !c; }))
      cell->children.reset();
    return true;
  }

  bool take_nearest(const lPOINT& from, ITEM& out) {
    if (size == 0) return false;
    uint64_t best = NO_DISTANCE;
    CELL* best_cell = nullptr;
    std::list<ITEM>::iterator best_item;
    search(root.get(), from, best, best_cell, best_item);
    if (!best_cell) return false;
    out = *best_item;
    remove(root.get(), out);
    --size;
    return true;
  }
};
}  // namespace

void order_group_nearest_next(EXPORT_PATH_LIST& group, lPOINT& start) {
  START_TREE tree;
  tree.build(group);
  EXPORT_PATH_LIST ordered;
  START_TREE::ITEM item;
  while (tree.take_nearest(start, item)) {
    ordered.splice(ordered.end(), group, item.path);
    start = path_cut_end(*item.path->path);
  }
  // Anything the tree could not hand back keeps its place behind the ordered paths.
  ordered.splice(ordered.end(), group);
  group.swap(ordered);
}

void order_rout_paths(EXPORT_PATH_LIST& list, bool without_numbers) {
  if (list.size() < 2) return;
  list.sort([without_numbers](const EXPORT_PATH& a, const EXPORT_PATH& b) {
    return compare_paths(a, b, without_numbers) < 0;
  });
  lPOINT start{0, 0};
  int previous_layer = -1;
  for (auto first = list.begin(); first != list.end();) {
    auto end = std::next(first);
    while (end != list.end() && compare_paths(*first, *end, without_numbers) == 0) ++end;
    if (std::next(first) == end) {
      first = end;
      continue;
    }
    const int layer = first->bucket ? first->bucket->layer() : 0;
    if (layer != previous_layer) start = {0, 0};
    previous_layer = layer;
    EXPORT_PATH_LIST group;
    group.splice(group.end(), list, first, end);
    order_group_nearest_next(group, start);
    list.splice(end, group);
    first = end;
  }
}
