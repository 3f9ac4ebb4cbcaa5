#pragma once
// The soldermask openings of each side as pads in a tree, built for the export, and the query that
// names the opening over a test point in a "C$SOLDM" record.

#include <memory>
#include <string>

#include "netlist_engine/pads.h"

class PAD_TREE;

class MASK_PAD_TREES {
 public:
  MASK_PAD_TREES();
  ~MASK_PAD_TREES();
  MASK_PAD_TREES(const MASK_PAD_TREES&) = delete;
  MASK_PAD_TREES& operator=(const MASK_PAD_TREES&) = delete;

  // The flashes of the used MSU (upper) or MSL (lower) layers of the run's job.
  void build(bool upper);
  // The "C$SOLDM" record of the largest opening of the side whose centre lies in the test point's
  // pad and within 3000 units of it in x and y; empty when there is none or the side was not built.
  std::string exposure_query(bool upper, EL_BUCKET& bucket, PAD_REC& flash) const;

 private:
  struct SIDE {
    PAD_LIST pads;
    std::unique_ptr<PAD_TREE> tree;
  };
  SIDE sides_[2];  // 0 lower, 1 upper
};
