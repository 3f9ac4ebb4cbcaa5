#pragma once
// The frame-selection options of the view and the shell's "Align To Endpoints Only" preference, as
// the selection options dialog edits them. The view and the shell own them once they exist; until
// then they live here, and the job model's picking reads the preference through its hook.

#include <cstdint>

struct SELECTION_OPTIONS {
  uint8_t frame_select_inside = 1;  // a frame selects what lies inside it (0: what lies outside)
  uint8_t frame_crossing = 0;       // elements crossing the frame's edge are selected too
  uint8_t endpoints_only = 0;       // selection and alignment pick end points of traces and polygons
};
extern SELECTION_OPTIONS selection_options;

// Makes the job model's picking read the preference and the frame side.
void install_selection_options();
