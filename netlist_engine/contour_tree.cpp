/*
 * Stores contours in a quadtree and answers which contour covers a point and which have boxes near
 * another contour. build sizes the root, inserts the entries and finally indexes the well-filled
 * nodes; both searches then walk the nodes and ask entries_near for candidates. An index is only a
 * shortcut: where it is absent or its entry count no longer matches, the whole node is scanned.
 */
#include "netlist_engine/contour_tree.h"

#include <algorithm>
#include <cmath>

#include "geometry/prepared_group.h"

// Drops the low six bits of the group's field; a contour without polygon or group counts as net 0.
int32_t KRX_POLYGON::net() const { return polygon && polygon->group ? polygon->group->net >> 6 : 0; }

lRECT KRX_POLYGON::box_of(const pkPOLY* polygon) {
  const lRECT* b = polygon ? polygon->outer_box() : nullptr;
  return b ? *b : lRECT::empty();
}

// Uses the stored box when it is valid and otherwise asks the polygon, so entries whose outer_box
// was not filled in still work.
lRECT KRX_POLYGON::box() const { return outer_box.is_ordered() ? outer_box : box_of(polygon); }

// If the lower and upper corners fall in the same quadrant, the whole box does. Otherwise it
// crosses a centre line and the entry stays in this node.
int KRX_POLY_TREE::quadrant(const NODE& node, const KRX_POLYGON& entry) const {
  const lRECT b = entry.box();
  const int low = point_quadrant(node, b.xmin, b.ymin);
  return low == point_quadrant(node, b.xmax, b.ymax) ? low : QUADRANT_HERE;
}

namespace {

// Below this many entries a node is scanned whole.
constexpr size_t INDEXED_NODE_ENTRIES = 16;

int32_t clamped(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

void KRX_POLY_TREE::index_nodes() {
  // The keys are node addresses, which mean nothing once the tree has been rebuilt.
  indexes_.clear();
  if (!root()) return;
  std::vector<const NODE*> pending{root()};
  while (!pending.empty()) {
    const NODE* node = pending.back();
    pending.pop_back();
    for (const auto& child : node->children)
      if (child) pending.push_back(child.get());
    if (node->entries.size() < INDEXED_NODE_ENTRIES) continue;
    std::vector<lRECT> boxes;
    boxes.reserve(node->entries.size());
    for (const KRX_POLYGON& e : node->entries) boxes.push_back(e.box());
    indexes_[node] = {node->entries.size(), STATIC_BOX_INDEX(std::move(boxes))};
  }
}

void KRX_POLY_TREE::entries_near(const NODE& node, const lRECT& box, int64_t distance,
                                 std::vector<uint32_t>& out) const {
  out.clear();
  const auto found = indexes_.find(&node);
  if (found == indexes_.end() || found->second.entry_count != node.entries.size()) {
    boxes_tested += node.entries.size();
    for (uint32_t i = 0; i < node.entries.size(); ++i) out.push_back(i);
    return;
  }
  // A box within distance is within it along each axis.
  const STATIC_BOX_INDEX& index = found->second.boxes;
  const uint64_t before = index.tested();
  index.query({clamped(box.xmin - distance), clamped(box.ymin - distance), clamped(box.xmax + distance),
               clamped(box.ymax + distance)},
              out);
  boxes_tested += index.tested() - before;
  // Restores entry order, so callers meet candidates in the same sequence as in a full scan, and
  // contour_at picks the same contour either way.
  std::sort(out.begin(), out.end());
}

// Entries point into the caller's array, which must stay in place as long as the tree is used.
void KRX_POLY_TREE::build(pkPOLY* contours, int count) {
  clear();
  indexes_.clear();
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
  // Comes after the last insert, since a later one would make a node's stored count stale.
  index_nodes();
}

const KRX_POLYGON* KRX_POLY_TREE::contour_at(int32_t x, int32_t y) const {
  std::vector<uint32_t> near;
  for (const NODE* node = root(); node;) {
    // Entries crossing a node's centre lines stay in it, so a node may hold many: the index and
    // the box test keep the point tests for the few that can answer.
    entries_near(*node, lRECT{x, y, x, y}, 0, near);
    for (uint32_t i : near) {
      const KRX_POLYGON& e = node->entries[i];
      if (e.polygon && e.polygon->group && e.outer_box.contains(x, y) && e.polygon->contains_point(x, y)) return &e;
    }
    // Only the child holding the point can contain further matches; a hit in a higher node wins
    // over deeper ones.
    node = node->children[point_quadrant(*node, x, y)].get();
  }
  return nullptr;
}

int32_t KRX_POLY_TREE::net_at(int32_t x, int32_t y) const {
  const KRX_POLYGON* e = contour_at(x, y);
  return e ? e->net() : 0;
}

// The gap on an axis is 0 where the boxes overlap, so gaps of 30 and 40 give 50 and touching boxes
// give 0. The differences are taken in 64 bits to avoid overflow.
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
  std::vector<uint32_t> near;
  if (root()) pending.push_back(root());
  while (!pending.empty()) {
    NODE* node = pending.back();
    pending.pop_back();
    // Skips the node with everything below it when its area is too far away.
    if (box_distance(box, {node->x_min, node->y_min, node->x_max, node->y_max}) > distance) continue;
    entries_near(*node, box, distance, near);
    for (uint32_t i : near) {
      KRX_POLYGON& other = node->entries[i];
      // Only boxes are compared here, so fn has to measure the outlines itself. Comparing polygons
      // also excludes a copy of the entry, and a false result from fn ends the whole search.
      if (other.polygon != entry.polygon && box_distance(box, other.box()) <= distance && !fn(other)) return;
    }
    // Pushed in reverse because the stack returns the last one first; children are thus visited in
    // their stored order.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
      if (*it) pending.push_back(it->get());
  }
}
