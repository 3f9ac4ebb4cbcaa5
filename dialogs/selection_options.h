#pragma once
// The frame-selection options as the Select dialog, the selection bar and the menu edit them. Inside
// is a program-wide flag kept here (on at every start); Crossing and Align To Endpoints Only are
// preferences kept in the settings block, read and written there by everyone.

#include <cstdint>

struct SELECTION_OPTIONS {
  uint8_t frame_select_inside = 1;  // a frame selects what lies inside it (0: what lies outside)
};
extern SELECTION_OPTIONS selection_options;

// Setup > Preferences > Align To Endpoints Only (settings byte 128 bit 1): picks at a point take the end
// points of traces and polygons.
bool align_to_endpoints_only();
void set_align_to_endpoints_only(bool on);

// Makes the job model's picking read the preference and the frame side.
void install_selection_options();
