#pragma once
// The steps of the endpoints and midpoints pass (find_midpoints, midpoints.h) that tests drive.

#include <cstdint>

#include "netlist_engine/pads.h"

struct BOARD_NODE;
struct KRX_POLYGON;
struct pkPOLY;
class PAD_TREE;

// States of SIMPLE_PAD during the pass.
enum : int32_t {
  PAD_REMOVED = 0,
  PAD_UNDECIDED = 1,
  PAD_MIDPOINT = 2,
  PAD_MIDPOINT_BY_RULE = 3,  // the through-hole rules leave it alone
  PAD_END_POINT = 4,         // decided: no later contour rule changes it
};

// The pads of one board layer (its flashes, the holes and via pads on its copper), the enclosed
// ones taken out; with a mask node, pads outside its openings become midpoints; then the contour
// rule over every contour of the layer.
void collect_node_pads(BOARD_NODE& node, BOARD_NODE* mask, PAD_LIST& pads);
// Contours holding three pads or more: each undecided pad gets pad_split_test's answer.
void classify_contour_pads(PAD_TREE& tree, const KRX_POLYGON& contour);
// Cuts the grown pad out of the contour: PAD_MIDPOINT when two pieces each hold a pad of the tree,
// PAD_END_POINT when nothing of the contour remains, else PAD_UNDECIDED.
int pad_split_test(const SIMPLE_PAD& pad, const pkPOLY& contour, PAD_TREE& pads);
