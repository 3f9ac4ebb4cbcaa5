#pragma once
// A flash reduced to class, centre, size and back-references (SIMPLE_PAD), the order that decides
// which of two pads is the larger, and the drill pads every extraction builds first.

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/point.h"

struct EL_BUCKET;
struct PAD_REC;
struct BOARD_NODE;
class LAYER_SET;
class PAD_TREE;
class TLK_DCODE_TABLE;

enum : int32_t {
  PAD_ROUND = 0,
  PAD_DRILL = 1,
  PAD_RECTANGULAR = 3,
  PAD_NO_POSITION = 4,  // also the removal mark of pruning
};

struct SIMPLE_PAD {
  int32_t pad_class = PAD_NO_POSITION;
  int32_t x = 0, y = 0;
  int32_t width = 0, height = 0;
  EL_BUCKET* bucket = nullptr;
  PAD_REC* record = nullptr;
  int32_t state = 1;

  bool is_round() const { return pad_class < PAD_RECTANGULAR; }
  // x - width / 2 (halved toward zero) to that plus width; the same for y.
  lRECT box() const;
};

using PAD_LIST = std::vector<SIMPLE_PAD>;

// A flash with its D code's class, the shape's centre (position plus offsets) and both sizes.
SIMPLE_PAD pad_from_flash(const TLK_DCODE_TABLE& dcodes, EL_BUCKET& bucket, PAD_REC& flash);
// A flash of a drill or via layer: the flash position and the tool's diameter both ways.
SIMPLE_PAD drill_pad(const TLK_DCODE_TABLE& dcodes, EL_BUCKET& bucket, PAD_REC& flash);

bool pad_contains_point(const SIMPLE_PAD& pad, int32_t x, int32_t y);
// Whether a lies within b: the order that decides which of two pads is larger. Of two pads alike
// in class and size, exactly one lies within the other: the one stored first.
bool pad_within(const SIMPLE_PAD& a, const SIMPLE_PAD& b);
bool pads_overlap(const SIMPLE_PAD& a, const SIMPLE_PAD& b);

// Appends the drill pads of the flashes of the layers (both databases, dark levels): copper holes
// (round, or an NC tool of a copper-bearing kind), or the holes without copper (kinds 1 and 2).
void collect_drill_pads(PAD_LIST& list, const LAYER_SET& layers);
void collect_holes_without_copper(PAD_LIST& list, const LAYER_SET& layers);
// Moves the pads that lie within another pad of the list to the end of out, keeping their order.
void remove_enclosed_from_list(PAD_LIST& list, PAD_LIST& out);
// The drill pads of the drill layers and of the vias crossing the node.
PAD_LIST node_pad_list(const BOARD_NODE& node);
// The drill-pad list and the hole index of the run (first step of an extraction).
void build_drill_pads();

// Built at the start of an extraction, freed at release. The hole index points into its list.
struct DRILL_PADS {
  PAD_LIST copper_holes;
  PAD_LIST holes_without_copper;
  std::unique_ptr<PAD_TREE> hole_index;

  DRILL_PADS();
  ~DRILL_PADS();
  DRILL_PADS(DRILL_PADS&&) noexcept;
  DRILL_PADS& operator=(DRILL_PADS&&) noexcept;
  bool empty() const { return copper_holes.empty() && holes_without_copper.empty() && !hole_index; }
};
