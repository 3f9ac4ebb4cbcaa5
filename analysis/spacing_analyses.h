#pragma once
// Spacing between the separate pieces of copper (polygon groups) of one layer: every gap below a
// limit that no other copper bridges, and the single smallest gap. Groups are named by their place in
// the layer's group list, so pairs, bridges and ties come out the same on every run.

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/box_index.h"
#include "geometry/layer_poly_set.h"

// A gap between two groups: their places in the list (first < second), the rounded distance and the
// closest points, the first on the earlier group.
struct SPACING_GAP {
  uint32_t first = 0;
  uint32_t second = 0;
  uint32_t distance = 0xFFFFFFFFu;
  POINT_PAIR segment{};
};

// The groups of a layer set in list order (the set's quadtree owns them), with a static box index
// for queries. Groups that prepare to nothing are left out.
class INDEXED_GROUPS {
 public:
  explicit INDEXED_GROUPS(LAYER_POLY_SET& set);
  INDEXED_GROUPS(const INDEXED_GROUPS&) = delete;
  INDEXED_GROUPS& operator=(const INDEXED_GROUPS&) = delete;

  uint32_t size() const { return static_cast<uint32_t>(entries_.size()); }
  pkPOLY& group(uint32_t i) { return entries_[i]->item; }
  const lRECT& box(uint32_t i) const { return entries_[i]->box; }
  // The places of the groups whose box meets the box, ascending.
  void query(const lRECT& box, std::vector<uint32_t>& out);

 private:
  std::vector<PG_ENTRY*> entries_;
  STATIC_BOX_INDEX index_;
};

// True when a gap's box lies in a blank-out area the user shows.
using BLANKED_TEST = std::function<bool(const lRECT& box)>;

// Every pair of groups closer than report_limit, in list order (by the first group, then the second),
// except gaps whose straight connection another group crosses and gaps whose box is blanked.
void for_each_spacing_gap(LAYER_POLY_SET& set, int32_t report_limit, const BLANKED_TEST& blanked,
                          const std::function<void(const SPACING_GAP&)>& report);

// The smallest gap between two groups of the set; distance 0xFFFFFFFF with fewer than two groups.
// Of equal gaps the pair first in list order wins.
SPACING_GAP closest_groups(LAYER_POLY_SET& set);

// The shapes drawn on the set's layer as they lie, not turned positive. On a negative layer they are
// the clearances, and the gaps between them are the copper's: the analyses list those. A preparation
// stopped by Esc or Cancel stops the command.
void get_drawn_layer_polygons(LAYER_POLY_SET& set);

// Automation commands. MinimumSpacing, count limit, report limit, layers: one "Error" line per gap
// ("Warning" on a negative layer). GetMinimumSpacing, layers: "layer, x1, y1, x2, y2" of the
// smallest gap per layer, "0,0,0,0" with fewer than two groups.
void MinimumSpacing();
void GetMinimumSpacing();
