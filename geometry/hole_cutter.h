#pragma once
// The hole cutter: every polygon group with holes becomes one or more outlines without holes, for
// outputs that cannot express holes. Zero-width channels are cut along horizontal lines from each
// hole to the rings beside it, and the keyhole outlines that result are traced.
//
// POLYGROUP_LIST::cut_holes is declared with the list and defined here.

#include <cstdint>
#include <vector>

#include "geometry/prepared_group.h"
#include "utility/containers.h"

// One directed cut along a horizontal line from P on ring A to Q on ring B (edge indices are the
// word indices of the edges' start entries). Every cut is kept both ways.
struct CUT_SEG {
  int32_t px = 0, py = 0;
  lPOLY* a = nullptr;
  int32_t a_edge = 0;
  int32_t qx = 0, qy = 0;
  lPOLY* b = nullptr;
  int32_t b_edge = 0;
  uint8_t used = 0;

  lPOINT p() const { return {px, py}; }
  lPOINT q() const { return {qx, qy}; }
  CUT_SEG reversed() const { return {qx, qy, b, b_edge, px, py, a, a_edge, 0}; }
};
using CUT_SEG_ARRAY = std::vector<CUT_SEG>;

// Ring serial, edge, position of P along the edge, then B's serial and edge.
int compare_cut_seg(const CUT_SEG& x, const CUT_SEG& y);

// Takes every hole of the list (sorted by ymin) whose y range contains y (ends included), so that the line crosses
// or touches each hole it takes, and appends the cuts of the line y that reach them.
void cut_holes_at_y(int32_t y, pkPOLY& group, CListE<lPOLY*>& holes, std::vector<CUT_SEG>& cuts);
// Drops, per hole, all but the last of its cuts to the outline in each direction; returns the count
// left (the array is compacted).
int32_t drop_surplus_outline_cuts(CUT_SEG_ARRAY& cuts, int32_t n, const lPOLYGROUP& group);
// The outlines traced from the sorted cut array, one new group each pushed to out; false, with out
// empty, when any trace fails to close.
bool build_cut_outlines(CUT_SEG_ARRAY& cuts, int32_t n, POLYGROUP_LIST& out);
// False when the trace from start does not close within budget steps.
bool trace_cut_outline(CUT_SEG& start, lPOLYGROUP*& out, CUT_SEG_ARRAY& cuts, int32_t n, int64_t budget);
CUT_SEG* find_reverse_cut(const CUT_SEG& cut, CUT_SEG_ARRAY& cuts, int32_t n);
