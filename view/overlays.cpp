#include "view/overlays.h"

#include "model/job_file.h"
#include "model/settings_block.h"
#include "view/view_options.h"

SCREEN_GRID screen_grid;
CURSOR_CROSS cursor_cross;
JOB_FRAME_DRAG job_frame_drag;

namespace overlay_hooks {
namespace {
void no_change(int32_t, int32_t, int32_t, int32_t) {}
bool no_target() { return false; }
void no_preview(bool) {}
void nothing() {}
bool no_snap() { return false; }
void no_move(int32_t, int32_t) {}
}  // namespace
void (*screen_changed)(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = no_change;
bool (*begin_xor)() = no_target;
void (*draw_edit_preview)(bool show) = no_preview;
void (*draw_navigation_highlight)() = nothing;
void (*draw_point_marks)() = nothing;
bool (*auto_snap_at_crosshair)() = no_snap;
void (*move_crosshair)(int32_t x, int32_t y) = no_move;
void reset() {
  screen_changed = no_change;
  begin_xor = no_target;
  draw_edit_preview = no_preview;
  draw_navigation_highlight = nothing;
  draw_point_marks = nothing;
  auto_snap_at_crosshair = no_snap;
  move_crosshair = no_move;
}
}  // namespace overlay_hooks

uint8_t grid_options() { return static_cast<uint8_t>(settings_block.word(SB_GRID_OPTIONS)); }
void set_grid_options(uint8_t bits) { settings_block.word(SB_GRID_OPTIONS) = bits; }
bool frame_shown() { return (view_options.option_byte & 0x02) != 0; }
void show_cursor_cross(bool) {}
void end_frame_drag() {}
void follow_frame_drag(bool) {}
void enter_frame_drag(int8_t) {}
bool set_job_frame(const lRECT&) { return false; }
void set_job_frame_size(int32_t, int32_t) {}
void clamp_job_frame() {}
void clamp_to_coordinate_range(lRECT&) {}
void draw_job_frame_overlay_if_shown() {}
void update_screen_grid() {}
void draw_screen_grid(bool) {}
void draw_grid_overlay(bool) {}
void drag_screen_grid() {}
void refresh_screen_grid() {}
void grid_command(int) {}
void snap_to_grid(lPOINT&) {}
lPOINT pixels_to_world(int32_t) { return {1, 1}; }
lPOINT snapped_click_point() { return {}; }
void step_crosshair(bool, double, uint32_t) {}
void toggle_mark(int32_t, int32_t, bool) {}
void erase_mark() {}
void draw_mark() {}
void draw_xor_line(int32_t, int32_t, int32_t, int32_t) {}
OVERLAY_HIDER::OVERLAY_HIDER() {}
OVERLAY_HIDER::~OVERLAY_HIDER() {}
void reset_overlays() {
  screen_grid = SCREEN_GRID{};
  cursor_cross = CURSOR_CROSS{};
  job_frame_drag = JOB_FRAME_DRAG{};
  overlay_hooks::reset();
}
