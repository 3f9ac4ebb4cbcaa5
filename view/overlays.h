#pragma once
// The view's transient marks over the rendered layers: the cursor cross at the crosshair, the screen
// grid, the job frame outline and the mark. All are drawn in XOR through the back end's mode 4 on the
// render target's image, so drawing one a second time at the same place removes it. The window half
// of the view prepares that image and repaints what the marks touched (overlay_hooks).
//
// The job frame, the grid step and the mark live in job_display (the job file carries them); the
// display option byte of the grid and cursor is the settings block's byte at SB_GRID_OPTIONS.

#include <cstdint>

#include "geometry/point.h"

// The settings block's grid and cursor option byte and its bits.
constexpr uint16_t SB_GRID_OPTIONS = 100;
constexpr uint8_t GRID_DISPLAYED = 0x01;
constexpr uint8_t GRID_VARIABLE = 0x02;
constexpr uint8_t GRID_DRAGGED = 0x04;
constexpr uint8_t FULL_SCREEN_CURSOR = 0x10;
constexpr uint8_t PAN_AT_VIEW_MARGINS = 0x80;

// Directions of step_crosshair.
enum : uint32_t { STEP_RIGHT = 1, STEP_UP = 2, STEP_LEFT = 4, STEP_DOWN = 8 };

// Job frame drag modes.
enum : int8_t { FRAME_GRAB_LL = -1, FRAME_NO_DRAG = 0, FRAME_GRAB_UR = 1, FRAME_DRAW_NEW = 2 };

struct SCREEN_GRID {
  lPOINT origin;
  lPOINT effective_step{1000, 1000};
  uint8_t too_dense = 0;
  uint8_t anchored_snap = 0;
  uint8_t follows_crosshair = 0;
};
extern SCREEN_GRID screen_grid;

struct CURSOR_CROSS {
  uint8_t drawn = 0;
  int32_t arm_x = 10, arm_y = 10;  // half width and half height in pixels (screen metrics set them)
};
extern CURSOR_CROSS cursor_cross;

struct JOB_FRAME_DRAG {
  int8_t mode = FRAME_NO_DRAG;
  lPOINT anchor;
};
extern JOB_FRAME_DRAG job_frame_drag;

// Upward calls into the window half and the subsystems above; defaults do nothing (headless).
namespace overlay_hooks {
// Client pixels (inclusive) the marks changed: the window repaints them.
extern void (*screen_changed)(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Readies the render target for XOR drawing on the view's image; false when there is none.
extern bool (*begin_xor)();
// The edit tool's preview: erased and drawn with the other marks.
extern void (*draw_edit_preview)(bool show);
// The navigation highlight of point navigation. The window keeps the default: draw_mark, which every
// overlay pass calls beside it, already draws the marked position's highlight.
extern void (*draw_navigation_highlight)();
// The point navigation marks and blank-out areas drawn after each render.
extern void (*draw_point_marks)();
// Auto-snap: true with the crosshair moved onto the element found near it.
extern bool (*auto_snap_at_crosshair)();
// Moves the crosshair to a board point on the raster: the keyboard's and the go-to commands' moves
// (the window half also brings the mouse pointer along).
extern void (*move_crosshair)(int32_t x, int32_t y);
void reset();
}  // namespace overlay_hooks

// ---- Option byte ----
uint8_t grid_options();
void set_grid_options(uint8_t bits);
bool frame_shown();

// ---- Cursor cross ----
void show_cursor_cross(bool on);
// The crosshair to a board point with its marks: the cross, a dragged grid, the frame drag and the
// edit tool's preview (the rubber-band window among them) move with it. The default move_crosshair.
void place_crosshair_with_overlays(int32_t x, int32_t y);

// ---- Job frame ----
void end_frame_drag();
void follow_frame_drag(bool redraw);
// The crosshair jumped with the view: the frame under a corner drag and a dragged grid take it up
// without drawing, the redraw that follows draws them.
void follow_crosshair_jump();
void enter_frame_drag(int8_t mode);
bool set_job_frame(const lRECT& r);
void set_job_frame_size(int32_t width, int32_t height);
void clamp_job_frame();
void clamp_to_coordinate_range(lRECT& r);
// The four sides, when the frame is shown.
void draw_job_frame_overlay_if_shown();

// ---- Grid ----
void update_screen_grid();
void draw_screen_grid(bool move_origin);
void draw_grid_overlay(bool follow);
void drag_screen_grid();
void refresh_screen_grid();
void grid_command(int n);
void snap_to_grid(lPOINT& p);
lPOINT pixels_to_world(int32_t n);
lPOINT snapped_click_point();
void step_crosshair(bool fine, double fraction, uint32_t direction);

// ---- Mark ----
void toggle_mark(int32_t x, int32_t y, bool toggle);
void erase_mark();
void draw_mark();

// ---- Drawing helpers ----
// A world segment in XOR through the transform; nothing when its screen ends coincide.
void draw_xor_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Erases the marks on construction and draws them again on destruction, in the fixed orders.
class OVERLAY_HIDER {
 public:
  OVERLAY_HIDER();
  ~OVERLAY_HIDER();
  OVERLAY_HIDER(const OVERLAY_HIDER&) = delete;
  OVERLAY_HIDER& operator=(const OVERLAY_HIDER&) = delete;
};

// The overlay state back to its start (tests).
void reset_overlays();
