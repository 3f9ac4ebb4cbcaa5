#pragma once
// Cutting a prepared polygon group into the parts that lie in a horizontal band y0 <= y <= y1: the
// crossings of the group's outlines with the two band lines are joined into cut segments along the
// lines, and each part is traced alternating between cut segments and stretches of the group's own
// rings. Holes inside a part are carried over. The strip merge cuts tall groups this way.

#include <cstdint>
#include <list>
#include <vector>

#include "geometry/prepared_group.h"
#include "geometry/scan_crossings.h"
#include "utility/containers.h"

// One crossing of a horizontal line with an edge (the scan's record).
using INTERSECTION = SCAN_CROSSING;

// A straight piece of a band line from one crossing to the next, with the edges crossed at both ends.
struct CUT_SEGMENT {
  int32_t from_x = 0, from_y = 0;
  lPOLY* from_polygon = nullptr;
  int32_t from_index = 0;
  int32_t to_x = 0, to_y = 0;
  lPOLY* to_polygon = nullptr;
  int32_t to_index = 0;
  uint32_t spare = 0;

  lPOINT from() const { return {from_x, from_y}; }
  lPOINT to() const { return {to_x, to_y}; }
};
using CUT_SEGMENT_LIST = std::list<CUT_SEGMENT>;

// A cut segment and its node in the segment list (the node is gone once the segment was used).
struct SEG_W_POS {
  CUT_SEGMENT seg;
  CUT_SEGMENT_LIST::iterator node;
  bool consumed = false;
};

// The cut segments of one cut, sorted by their from edge so that the cut leaving a given edge is
// found by binary search.
class CUT_ARRAY : public std::vector<SEG_W_POS> {
 public:
  explicit CUT_ARRAY(CUT_SEGMENT_LIST& segments);
  // The cut segment that starts on the edge, null when none does.
  SEG_W_POS* find_from(const lPOLY* polygon, int32_t index);
  // Traces one part, consuming its cut segments from the list; null when the part came out empty.
  lPOLY* next_piece(CUT_SEGMENT_LIST& segments);

  int32_t ring_edges = 0;  // edges of the rings the cuts touch: no part walks more
};

// Relinks the list in sorted order: along the lower line by point ascending, along the upper line
// by point descending (both then by ring and edge), so that both lines run with the band on the
// same side.
void sort_intersection_list(CListE<INTERSECTION>& list, bool lower);

// The cut segments along the line y (lower: the band's lower line) appended to out.
void band_edge_cuts(CUT_SEGMENT_LIST& out, pkPOLY& group, int32_t y, bool lower);

// The parts of the prepared group between the two lines, pushed to the front of out as new groups.
void cut_group_to_band(int32_t y0, int32_t y1, pkPOLY& group, bool with_holes, POLYGROUP_LIST& out);

struct BAND_LAYOUT {
  int32_t origin = 0;  // the lower line of band 0
  int32_t height = 1;
};
// Band k runs from origin + k * height - 4 to origin + (k + 1) * height + 4. True with nothing in out
// when the group fits one band (the caller keeps it whole); true with the parts pushed to out when
// it was cut; false when the cut left nothing.
bool cut_group_into_bands(const BAND_LAYOUT& layout, pkPOLY* group, POLYGROUP_LIST& out);
