#pragma once
// Custom-aperture pads replaced by what they are drawn with: each primitive becomes an element of its
// own (a pad, a trace, an arc or a polygon) at the pad's place, paint primitives in dark and scratch
// ones in clear levels above the layer's existing ones. A pad whose list scratches is replaced by its
// outline as one polygon instead, since its scratches would also clear what lies below the pad.

#include <cstdint>
#include <string>
#include <vector>

#include "model/custom_apertures.h"

struct PRIMITIVE_COUNTS {
  int pads_replaced = 0;
  int elements_created = 0;
  int new_dcodes = 0;
};

// Where the elements of one pad go: the database and layer, and the levels above the layer's own.
struct PRIMITIVE_PLACER {
  int32_t database = 2;
  int32_t layer = 1;
  int32_t base_ordinal = 0;  // the highest level of the layer before the pad's elements
  int32_t top_ordinal = 0;   // the highest level used so far
  bool pad_in_clear = false;
  lPOINT offset;
  bool rounded_ends_ok = false;
  PRIMITIVE_COUNTS* counts = nullptr;
  // The aperture of the last element made, reused while the shape stays the same.
  APERTURE_SHAPE last_shape;
  uint32_t last_index = 0xFFFFFFFF;
};

// The element form of one primitive added through the placer; false when it has none (type 11).
bool primitive_to_element(const PRIMITIVE& primitive, PRIMITIVE_PLACER& placer);

// Replaces every pad of the custom D codes (sub-figure references excepted) in both databases; one
// undo step. Shows "%d pads replaced with %d elements\n%s" and returns false when a walk failed. A D
// code is replaced whole or not at all: running out of memory in one of its pads leaves all of them
// as they were, reports error 43 and ends the command (D codes done before keep their change).
bool replace_pads_with_primitives(const std::vector<int32_t>& dcodes, PRIMITIVE_COUNTS& counts);

// Edit > Edit Selection > Special > Replace M-type Pads With Primitives: the visible selected pads of
// custom apertures are replaced as above and the new elements are left unselected. Returns the pads
// replaced; "There are NO visible M-type pads in selection" when none.
int replace_selected_mtype_pads();
