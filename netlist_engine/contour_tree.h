#pragma once
// The contours of one board layer in a quadtree, KRX_POLY_TREE, and the queries the passes make:
// which contour lies under a point, every entry, neighbours within a distance.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geometry/box_index.h"
#include "geometry/point.h"

struct pkPOLY;
struct lPOLYGROUP;

struct KRX_POLYGON {
  pkPOLY* polygon = nullptr;  // the caller's, valid until release
  uint8_t blob_mark = 0;
  uint8_t compact_mark = 0;
  lRECT outer_box = lRECT::empty();  // kept at intake: queries test many boxes per node

  int32_t net() const;
  // The outer polygon's box.
  lRECT box() const;
  static lRECT box_of(const pkPOLY* polygon);
};

constexpr int QUADRANT_HERE = 5;

template <class T>
class AB_KRX_QUADTREE {
 public:
  struct NODE {
    int32_t x_min = 0, y_min = 0, x_mid = 0, y_mid = 0, x_max = 0, y_max = 0;
    std::vector<T> entries;  // stable once the tree is built
    int count = 0;
    std::array<std::unique_ptr<NODE>, 4> children;
  };

  virtual ~AB_KRX_QUADTREE() = default;
  // 0..3, or QUADRANT_HERE when the entry must stay in this node.
  virtual int quadrant(const NODE& node, const T& entry) const = 0;

  NODE* root() const { return root_.get(); }
  bool empty() const { return !root_; }
  int count() const { return total_; }
  void clear() {
    root_.reset();
    total_ = 0;
  }

  // A square root over the box: side the smallest power of two (at least 2) above its larger extent.
  void make_root(const lRECT& box) {
    root_ = std::make_unique<NODE>();
    const int64_t w = static_cast<int64_t>(box.xmax) - box.xmin;
    const int64_t h = static_cast<int64_t>(box.ymax) - box.ymin;
    int64_t side = 2;
    while (side <= std::max(w, h)) side *= 2;
    set_square(*root_, (static_cast<int64_t>(box.xmin) + box.xmax) / 2, (static_cast<int64_t>(box.ymin) + box.ymax) / 2,
               side);
  }

  void insert(const T& entry) {
    NODE* node = root_.get();
    for (;;) {
      const int q = quadrant(*node, entry);
      if (static_cast<int64_t>(node->x_max) - node->x_min <= 32 || q < 0 || q > 3) break;
      if (!node->children[q]) {
        auto child = std::make_unique<NODE>();
        const int64_t half = (static_cast<int64_t>(node->x_max) - node->x_min) / 2;
        const int64_t cx = (q == 0 || q == 3) ? (static_cast<int64_t>(node->x_min) + node->x_mid) / 2
                                              : (static_cast<int64_t>(node->x_mid) + node->x_max) / 2;
        const int64_t cy = (q == 0 || q == 1) ? (static_cast<int64_t>(node->y_mid) + node->y_max) / 2
                                              : (static_cast<int64_t>(node->y_min) + node->y_mid) / 2;
        set_square(*child, cx, cy, half);
        node->children[q] = std::move(child);
      }
      node = node->children[q].get();
    }
    node->entries.push_back(entry);
    ++node->count;
    ++total_;
  }

  // Node before children, children in quadrant order.
  void for_each(const std::function<void(T&)>& fn) const {
    if (root_) for_each_in(*root_, fn);
  }

  static int point_quadrant(const NODE& node, int32_t x, int32_t y) {
    if (x < node.x_mid) return y >= node.y_mid ? 0 : 3;
    return y >= node.y_mid ? 1 : 2;
  }

 private:
  static int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
  static void set_square(NODE& n, int64_t cx, int64_t cy, int64_t side) {
    n.x_min = clamp32(cx - side / 2);
    n.x_max = clamp32(cx - side / 2 + side);
    n.y_min = clamp32(cy - side / 2);
    n.y_max = clamp32(cy - side / 2 + side);
    n.x_mid = clamp32(cx);
    n.y_mid = clamp32(cy);
  }
  static void for_each_in(NODE& node, const std::function<void(T&)>& fn) {
    for (T& e : node.entries) fn(e);
    for (auto& c : node.children)
      if (c) for_each_in(*c, fn);
  }

  std::unique_ptr<NODE> root_;
  int total_ = 0;
};

class KRX_POLY_TREE : public AB_KRX_QUADTREE<KRX_POLYGON> {
 public:
  int quadrant(const NODE& node, const KRX_POLYGON& entry) const override;

  // Replaces the tree by one over the contours.
  void build(pkPOLY* contours, int count);
  // The first entry on the way down whose contour contains the point; null when none.
  const KRX_POLYGON* contour_at(int32_t x, int32_t y) const;
  // Its net, 0 when none.
  int32_t net_at(int32_t x, int32_t y) const;
  // Every other entry whose box lies within distance of the entry's box, until fn returns false.
  void neighbours_within(const KRX_POLYGON& entry, int32_t distance, const std::function<bool(KRX_POLYGON&)>& fn) const;
  // The entries of the node whose box may lie within distance of the box (a superset of those that
  // do), in entry order.
  void entries_near(const NODE& node, const lRECT& box, int64_t distance, std::vector<uint32_t>& out) const;

  // The entry boxes the queries have tested, one by one or in a node's index: their work, for the
  // tests of its growth.
  mutable uint64_t boxes_tested = 0;

 private:
  // The entries a node keeps because they cross its centre lines: on a grid whole rows and columns
  // of contours stay in the upper nodes, long slivers all in the root. A node that keeps many gets
  // a static index of their boxes, and a query looks at the few near it instead of all of them.
  struct NODE_INDEX {
    size_t entry_count = 0;
    STATIC_BOX_INDEX boxes;
  };
  void index_nodes();

  std::unordered_map<const NODE*, NODE_INDEX> indexes_;
};

// Walk objects over a tree's entries.
struct STORE_IN_POLYGON_PTR_LIST {
  std::vector<KRX_POLYGON*> list;
  void operator()(KRX_POLYGON& entry) { list.push_back(&entry); }
};

// The distance between two boxes: the gap vector's length to the nearest integer (0 when they meet).
int64_t box_distance(const lRECT& a, const lRECT& b);
