#include "formats/rout_order.h"

#include <algorithm>
#include <array>
#include <cmath>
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
// reached it at the depth limit or in a single-point cell. Cells and items live in two arrays linked
// by index, so a group of 10^5 paths costs a few allocations rather than one per cell and item; a
// freed cell is unlinked from its parent and never visited again.
struct START_TREE {
  static constexpr int32_t NONE = -1;
  struct ITEM {
    EXPORT_PATH_LIST::iterator path;
    lPOINT start;
    int32_t next = NONE;  // the next item of the same cell, in insertion order
  };
  struct CELL {
    lRECT box;
    std::array<int32_t, 4> children{NONE, NONE, NONE, NONE};
    bool has_children = false;
    int32_t first_item = NONE, last_item = NONE;
    explicit CELL(const lRECT& b) : box(b) {}
    bool is_single_point() const { return box.xmin == box.xmax && box.ymin == box.ymax; }
  };

  std::vector<CELL> cells;  // cells[0] is the root
  std::vector<ITEM> items;
  int max_depth = 7;
  size_t size = 0;

  void build(EXPORT_PATH_LIST& group) {
    lRECT box = lRECT::empty();
    items.reserve(group.size());
    for (auto it = group.begin(); it != group.end(); ++it) {
      const lPOINT s = path_cut_start(*it->path);
      box.extend(s.x, s.y);
      items.push_back({it, s});
    }
    max_depth = tree_depth(items.size());
    cells.reserve(items.size() + items.size() / 2 + 1);
    cells.emplace_back(box);
    for (int32_t k = 0; k < static_cast<int32_t>(items.size()); ++k) insert(k);
  }

  void insert(int32_t item) {
    const lPOINT p = items[item].start;
    int32_t cell = 0;
    for (int depth = 1; depth < max_depth && !cells[cell].is_single_point(); ++depth) {
      cells[cell].has_children = true;
      const int q = quadrant_of_point(p.x, p.y, cells[cell].box);
      if (cells[cell].children[q] == NONE) {
        lRECT sub;
        quadrant_cell(sub, cells[cell].box, q);
        cells[cell].children[q] = static_cast<int32_t>(cells.size());
        cells.emplace_back(sub);  // may move the cells: only indices are held across it
      }
      cell = cells[cell].children[q];
    }
    CELL& leaf = cells[cell];
    if (leaf.last_item == NONE) leaf.first_item = item;
    else items[leaf.last_item].next = item;
    leaf.last_item = item;
    ++size;
  }

  void search(int32_t cell_index, const lPOINT& from, uint64_t& best, int32_t& best_item) const {
    if (cell_index == NONE) return;
    const CELL& cell = cells[cell_index];
    if (box_distance(cell.box, from) >= best) return;
    if (cell.has_children) {
      const int first = quadrant_of_point(from.x, from.y, cell.box);
      for (int k = 0; k < 4; ++k) search(cell.children[(first + k) & 3], from, best, best_item);
      return;
    }
    for (int32_t it = cell.first_item; it != NONE; it = items[it].next) {
      const uint64_t d = rounded_distance(from, items[it].start.x, items[it].start.y);
      if (d < best) {
        best = d;
        best_item = it;
      }
    }
  }

  // Takes the item out and frees the cells it leaves empty on the way back up.
  bool remove(int32_t cell_index, int32_t item) {
    CELL& cell = cells[cell_index];
    if (!cell.has_children) {
      int32_t before = NONE;
      for (int32_t it = cell.first_item; it != NONE; before = it, it = items[it].next) {
        if (it != item) continue;
        if (before == NONE) cell.first_item = items[it].next;
        else items[before].next = items[it].next;
        if (cell.last_item == it) cell.last_item = before;
        return true;
      }
      return false;
    }
    const lPOINT p = items[item].start;
    const int q = quadrant_of_point(p.x, p.y, cell.box);
    const int32_t child = cell.children[q];
    if (child == NONE || !remove(child, item)) return false;
    if (!cells[child].has_children && cells[child].first_item == NONE) cell.children[q] = NONE;
    cell.has_children = std::any_of(cell.children.begin(), cell.children.end(), [](int32_t c) { return c != NONE; });
    return true;
  }

  bool take_nearest(const lPOINT& from, EXPORT_PATH_LIST::iterator& out) {
    if (size == 0) return false;
    uint64_t best = NO_DISTANCE;
    int32_t best_item = NONE;
    search(0, from, best, best_item);
    if (best_item == NONE) return false;
    out = items[best_item].path;
    remove(0, best_item);
    --size;
    return true;
  }
};
}  // namespace

void order_group_nearest_next(EXPORT_PATH_LIST& group, lPOINT& start) {
  START_TREE tree;
  tree.build(group);
  EXPORT_PATH_LIST ordered;
  EXPORT_PATH_LIST::iterator path;
  while (tree.take_nearest(start, path)) {
    ordered.splice(ordered.end(), group, path);
    start = path_cut_end(*path->path);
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
