#pragma once
// View options that are kept outside the settings block: set by the view's commands, read by the
// renderer. One record with its defaults.

#include <cstdint>

// Bits of the view option byte.
constexpr uint8_t VIEW_OPTION_POINTER_WARPED = 0x01;  // the program moved the pointer: ignore the next move
constexpr uint8_t VIEW_OPTION_FRAME_VISIBLE = 0x02;   // set at start: a new session shows the job frame
constexpr uint8_t VIEW_OPTION_ZOOM_CHANGED = 0x04;

// Bits of the display option byte (cleared at start).
constexpr uint8_t DISPLAY_BLOCKS_AS_BOXES = 0x01;
constexpr uint8_t DISPLAY_ZERO_WIDTH = 0x02;
constexpr uint8_t DISPLAY_SCRATCH_CONTRAST = 0x04;

// How the selection is shown.
enum : int32_t {
  SELECTION_IN_WHITE = 0,
  SELECTION_CONTRASTING = 1,
  SELECTION_DIM_UNSELECTED = 2,
  SELECTION_GRAY_UNSELECTED = 3,
};

struct VIEW_OPTIONS {
  int32_t selection_display_mode = SELECTION_IN_WHITE;
  // Layers mix by XOR instead of OR.
  bool draw_layer_colors_with_xor = false;
  uint8_t option_byte = VIEW_OPTION_FRAME_VISIBLE;
  uint8_t display_option_byte = 0;
  bool operator==(const VIEW_OPTIONS&) const = default;
};
extern VIEW_OPTIONS view_options;

void reset_view_options();
