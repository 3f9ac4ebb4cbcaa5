#pragma once
// The display switches the two visibility dialogs edit, as dialog values: read from the switches when
// a dialog opens, written back at OK. The pad-to-trace contrast cannot show on a clear level of
// pads, so the dialogs offer it there only when the user allows it on paint and scratch.

#include <cstdint>

// The element options dialog's values (radio positions from 0; checks 0 or 1).
struct VIS_OPTIONS {
  int pad_fill = 0;       // 0 pad outlines follow the trace setting, 1 pads always filled
  int trace_fill = 0;     // 0 traces and polygons as outlines, 1 filled
  int contrast_kind = 0;  // 0 contrasting colour, 1 contrasting intensity
  int pad_to_trace = 0;
  int allow_on_paint_scratch = 0;
  bool operator==(const VIS_OPTIONS&) const = default;
};

// The full visibility and display dialog's values.
struct VISIBILITY_VALUES : VIS_OPTIONS {
  int traces_visible = 0;
  int pads_visible = 0;
  int polygons_visible = 0;
  int selected_visible = 0;
  int unselected_visible = 0;
  int scratch_contrast = 0;
  int selection_shown = 0;  // 0 white, 1 contrasting colour, 2 dimming, 3 graying the unselected
  int blocks_as_boxes = 0;  // 0 all details, 1 outline boxes
  bool operator==(const VISIBILITY_VALUES&) const = default;
};

VIS_OPTIONS read_vis_options();
VISIBILITY_VALUES read_visibility_values();
void store_vis_options(const VIS_OPTIONS& values);
// Also the low five bits of the element visibility byte (its high bits are kept), the selection
// display, scratch contrast and blocks as boxes.
void store_visibility_values(const VISIBILITY_VALUES& values);

// True when the shown unselected elements have a clear level of pads on a visible, non-scratch layer.
bool shown_clear_pad_level();
// Whether the pad-to-trace box can be ticked; when not, its value is cleared.
bool update_pad_contrast_enabled(VIS_OPTIONS& values);
