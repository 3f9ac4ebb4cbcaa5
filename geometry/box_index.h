#pragma once
// A static tree over a fixed list of boxes, built once by median splits of the box centres along the
// axis whose two halves get the smaller boxes. A box query walks only nodes whose box meets it, so it
// costs about log N plus the answers, whatever the layout; the dynamic quadtrees slow down where many
// boxes straddle their cell lines (rows of pads on a grid, stacks of long slivers).

#include <cstdint>
#include <vector>

#include "geometry/point.h"

class STATIC_BOX_INDEX {
 public:
  STATIC_BOX_INDEX() = default;
  explicit STATIC_BOX_INDEX(std::vector<lRECT> boxes);

  uint32_t size() const { return static_cast<uint32_t>(boxes_.size()); }
  // Appends the places of the boxes that meet the box (edges included), in no set order.
  void query(const lRECT& box, std::vector<uint32_t>& out) const;
  // The boxes of nodes and entries the queries have tested so far: their work, for the tests and
  // benchmarks of its growth.
  uint64_t tested() const { return tested_; }

 private:
  struct NODE {
    lRECT box;
    uint32_t lo = 0, hi = 0;  // the range of ids_ below the node
    uint32_t left = 0;        // children at left and left + 1; 0 for a leaf
  };
  void build(uint32_t slot, uint32_t lo, uint32_t hi);

  std::vector<lRECT> boxes_;
  std::vector<uint32_t> ids_;
  std::vector<NODE> nodes_;
  mutable uint64_t tested_ = 0;
};
