#pragma once
// A static tree of boxes packed bottom-up (sort-tile-recursive): the items are tiled into vertical
// slices by box centre x, each slice ordered by centre y, and every run of eight becomes a node; the
// nodes are grouped eight by eight again up to one root. Built once over items that no longer move,
// it answers a query in about log n plus what it finds.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/point.h"

template <class P>
class PACKED_BOX_TREE {
 public:
  static constexpr size_t FAN = 8;

  explicit PACKED_BOX_TREE(std::vector<std::pair<lRECT, P>> items) {
    const size_t n = items.size();
    if (n == 0) return;
    auto cx = [](const lRECT& b) { return int64_t{b.xmin} + b.xmax; };
    auto cy = [](const lRECT& b) { return int64_t{b.ymin} + b.ymax; };
    // Ties go by the other centre, so that equal items come out in one order from run to run.
    std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
      return cx(a.first) != cx(b.first) ? cx(a.first) < cx(b.first) : cy(a.first) < cy(b.first);
    });
    const size_t leaves = (n + FAN - 1) / FAN;
    const size_t slices = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(leaves))));
    const size_t per_slice = ((leaves + slices - 1) / slices) * FAN;
    for (size_t s = 0; s < n; s += per_slice)
      std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(s),
                       items.begin() + static_cast<std::ptrdiff_t>(std::min(n, s + per_slice)),
                       [&](const auto& a, const auto& b) { return cy(a.first) < cy(b.first); });
    boxes_.reserve(n + n / (FAN - 1) + 2);
    items_.reserve(n);
    for (auto& it : items) {
      boxes_.push_back(it.first);
      items_.push_back(std::move(it.second));
    }
    starts_.push_back(0);
    for (size_t begin = 0, count = n; count > 1;) {
      starts_.push_back(boxes_.size());
      for (size_t i = 0; i < count; i += FAN) {
        lRECT b = lRECT::empty();
        for (size_t k = i; k < std::min(count, i + FAN); ++k) b.add(boxes_[begin + k]);
        boxes_.push_back(b);
      }
      begin = starts_.back();
      count = boxes_.size() - begin;
    }
  }

  size_t size() const { return items_.size(); }

  // meets(box) tells whether a box can hold what is sought (it must answer true for every box that
  // holds one that does); fn(item) on every item whose own box meets, true stopping the walk, which
  // then answers true. Items come in the tree's order.
  template <class MEETS, class FN>
  bool visit(MEETS&& meets, FN&& fn) const {
    if (items_.empty()) return false;
    return visit_node(starts_.size() - 1, 0, meets, fn);
  }

 private:
  template <class MEETS, class FN>
  bool visit_node(size_t level, size_t index, MEETS& meets, FN& fn) const {
    if (!meets(boxes_[starts_[level] + index])) return false;
    if (level == 0) return fn(items_[index]);
    const size_t below = starts_[level] - starts_[level - 1];
    for (size_t k = index * FAN; k < std::min(below, (index + 1) * FAN); ++k)
      if (visit_node(level - 1, k, meets, fn)) return true;
    return false;
  }

  std::vector<lRECT> boxes_;    // the items' boxes, then each level's node boxes
  std::vector<P> items_;        // in the order of their boxes
  std::vector<size_t> starts_;  // where each level starts in boxes_; the last holds the root alone
};
