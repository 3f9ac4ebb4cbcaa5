#pragma once
// View options that are kept outside the settings block: set by the view's commands, read by the
// renderer.

#include <cstdint>

// Bits of the view option byte.
constexpr uint8_t VIEW_OPTION_ZOOM_CHANGED = 0x04;

struct VIEW_OPTIONS {
  // 0 normal, 1 highlight, 2 dimming of the unselected elements.
  int32_t selection_display_mode = 0;
  bool draw_layer_colors_with_xor = false;
  uint8_t option_byte = 0;
};
extern VIEW_OPTIONS view_options;

void reset_view_options();
