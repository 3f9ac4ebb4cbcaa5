#include "geometry/box_index.h"

#include <algorithm>

namespace {
constexpr uint32_t LEAF_SIZE = 8;

int64_t centre_twice(const lRECT& b, bool along_x) {
  return along_x ? int64_t{b.xmin} + b.xmax : int64_t{b.ymin} + b.ymax;
}

int64_t half_perimeter(const lRECT& b) { return int64_t{b.xmax} - b.xmin + (int64_t{b.ymax} - b.ymin); }
}  // namespace

STATIC_BOX_INDEX::STATIC_BOX_INDEX(std::vector<lRECT> boxes) : boxes_(std::move(boxes)) {
  ids_.resize(boxes_.size());
  for (uint32_t i = 0; i < size(); ++i) ids_[i] = i;
  if (boxes_.empty()) return;
  nodes_.reserve(4 * (boxes_.size() / LEAF_SIZE + 1));
  nodes_.resize(1);
  build(0, 0, size());
}

// Boxes that are long along one axis (slivers across a board, rows of long traces) are split across
// it: split along their length, both halves keep boxes as long as the whole and a query walks them
// all. So the split is made along the axis whose halves' boxes have the smaller perimeters.
void STATIC_BOX_INDEX::build(uint32_t slot, uint32_t lo, uint32_t hi) {
  auto box_of = [&](uint32_t from, uint32_t to) {
    lRECT b = lRECT::empty();
    for (uint32_t i = from; i < to; ++i) b.add_in_place(boxes_[ids_[i]]);
    return b;
  };
  nodes_[slot] = {box_of(lo, hi), lo, hi, 0};
  if (hi - lo <= LEAF_SIZE) return;
  const uint32_t mid = lo + (hi - lo) / 2;
  auto split = [&](bool along_x) {
    std::nth_element(ids_.begin() + lo, ids_.begin() + mid, ids_.begin() + hi, [&](uint32_t a, uint32_t b) {
      return centre_twice(boxes_[a], along_x) < centre_twice(boxes_[b], along_x);
    });
    return half_perimeter(box_of(lo, mid)) + half_perimeter(box_of(mid, hi));
  };
  const int64_t along_x = split(true);
  if (split(false) >= along_x) split(true);
  // The two children sit side by side, so a node keeps only the place of the first.
  const uint32_t left = static_cast<uint32_t>(nodes_.size());
  nodes_.resize(left + 2);
  nodes_[slot].left = left;
  build(left, lo, mid);
  build(left + 1, mid, hi);
}

void STATIC_BOX_INDEX::query(const lRECT& box, std::vector<uint32_t>& out) const {
  if (nodes_.empty()) return;
  uint32_t stack[64];
  int depth = 0;
  stack[depth++] = 0;
  while (depth > 0) {
    const NODE& n = nodes_[stack[--depth]];
    ++tested_;
    if (n.box.disjoint(box)) continue;
    if (n.left == 0) {
      tested_ += n.hi - n.lo;
      for (uint32_t i = n.lo; i < n.hi; ++i)
        if (!boxes_[ids_[i]].disjoint(box)) out.push_back(ids_[i]);
      continue;
    }
    stack[depth++] = n.left;
    stack[depth++] = n.left + 1;
  }
}
