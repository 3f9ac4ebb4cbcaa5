#pragma once
// Start values of the process-wide objects that no other module sets up itself: the dialog defaults
// of arcs to chords, scale and swell, and the link colours (the step-and-repeat defaults are the
// edit module's own).
// Each has a reset for the tests.

#include <cstdint>

#include "app/settings/colours.h"

struct ARCS_TO_CHORDS_DEFAULTS {
  int32_t by_length = 1;
  int32_t length = 4000;
  double angle = 10.0;
  bool operator==(const ARCS_TO_CHORDS_DEFAULTS&) const = default;
};
struct SCALE_DEFAULTS {
  double x = 1.0;
  double y = 1.0;
  int32_t swell = 200;
  int32_t scale = 250;
  bool operator==(const SCALE_DEFAULTS&) const = default;
};
struct LINK_COLOURS {
  COLORREF unvisited = 0xFF0000;
  COLORREF visited = 0x800080;
  bool operator==(const LINK_COLOURS&) const = default;
};
extern ARCS_TO_CHORDS_DEFAULTS arcs_to_chords_defaults;
extern SCALE_DEFAULTS scale_defaults;
extern LINK_COLOURS link_colours;

// Every start value above again.
void reset_startup_defaults();
