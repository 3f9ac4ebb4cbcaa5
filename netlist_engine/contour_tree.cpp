#include "netlist_engine/contour_tree.h"

#include <cmath>

#include "geometry/prepared_group.h"

int32_t KRX_POLYGON::net() const { return polygon && polygon->group ? polygon->group->net >> 6 : 0; }

lRECT KRX_POLYGON::box_of(const pkPOLY* polygon) {
  const lRECT* b = polygon ? polygon->outer_box() : nullptr;
  return b ? *b : lRECT::empty();
}

lRECT KRX_POLYGON::box() const { return outer_box.is_ordered() ? outer_box : box_of(polygon); }

int KRX_POLY_TREE::quadrant(const NODE& node, const KRX_POLYGON& entry) const {
  const lRECT b = entry.box();
  const int low = point_quadrant(node, b.xmin, b.ymin);
  return low == point_quadrant(node, b.xmax, b.ymax) ? low : QUADRANT_HERE;
}

void KRX_POLY_TREE::build(pkPOLY* contours, int count) {
  clear();
  lRECT box = lRECT::empty();
  for (int i = 0; i < count; ++i) {
    const lRECT* b = contours[i].outer_box();
    if (b) box.add(*b);
  }
  if (!box.is_ordered()) box = {0, 0, 0, 0};
  make_root(box);
  for (int i = 0; i < count; ++i) {
    KRX_POLYGON entry{&contours[i]};
    entry.outer_box = KRX_POLYGON::box_of(entry.polygon);
    insert(entry);
  }
}

const KRX_POLYGON* KRX_POLY_TREE::contour_at(int32_t x, int32_t y) const {
  for (const NODE* node = root(); node;) {
    // Entries crossing a node's centre lines stay in it, so a node may hold many: the box test
    // keeps the point tests for the few that can answer.
    for (const KRX_POLYGON& e : node->entries)
      if (e.polygon && e.polygon->group && e.outer_box.contains(x, y) && e.polygon->contains_point(x, y)) return &e;
    node = node->children[point_quadrant(*node, x, y)].get();
  }
  return nullptr;
}

int32_t KRX_POLY_TREE::net_at(int32_t x, int32_t y) const {
  const KRX_POLYGON* e = contour_at(x, y);
  return e ? e->net() : 0;
}

int64_t box_distance(const lRECT& a, const lRECT& b) {
  const int64_t dx =
      std::max<int64_t>({0, static_cast<int64_t>(b.xmin) - a.xmax, static_cast<int64_t>(a.xmin) - b.xmax});
  const int64_t dy =
      std::max<int64_t>({0, static_cast<int64_t>(b.ymin) - a.ymax, static_cast<int64_t>(a.ymin) - b.ymax});
  return std::llround(std::hypot(static_cast<double>(dx), static_cast<double>(dy)));
}

void KRX_POLY_TREE::neighbours_within(const KRX_POLYGON& entry, int32_t distance,
                                      const std::function<bool(KRX_POLYGON&)>& fn) const {
  const lRECT box = entry.box();
  std::vector<NODE*> pending;
  if (root()) pending.push_back(root());
  while (!pending.empty()) {
    NODE* node = pending.back();
    pending.pop_back();
    if (box_distance(box, {node->x_min, node->y_min, node->x_max, node->y_max}) > distance) continue;
    for (KRX_POLYGON& other : node->entries)
      if (other.polygon != entry.polygon && box_distance(box, other.box()) <= distance && !fn(other)) return;
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
      if (*it) pending.push_back(it->get());
  }
}
