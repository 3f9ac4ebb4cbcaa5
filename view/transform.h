#pragma once
// The one world-to-raster transform and the view's world window. World coordinates are database
// units with y upwards; raster coordinates are pixels with y downwards. Conversions round to nearest
// with ties to even. Differences and products are taken in 64 bits or doubles, and raster results
// saturate at +-raster_coordinate_limit, so that a far-away element at the highest zoom cannot wrap
// around into the picture; callers that need the exact shape of such an element clip it in world
// coordinates first (clip_world_segment_to_view).

#include <cstdint>

#include "geometry/point.h"

// Raster results are kept within this bound: far beyond any raster (65535 pixels a side), and small
// enough that differences and sums of two of them stay inside 32 bits.
constexpr int32_t raster_coordinate_limit = 1 << 29;
// World coordinates of the view and of the visible rectangle stay within +-this.
constexpr int32_t world_coordinate_limit = 1000000000;
constexpr double min_zoom = 0.001;
constexpr double zoom_step_factor = 1.39;

struct SCREEN_TRANSFORM {
  int32_t W = 0, H = 0;             // largest pixel column and row that may be drawn
  int32_t cx = 0, cy = 0;           // raster centre, W / 2 and H / 2
  lRECT visible;                    // world area covered by the raster
  double scale_x = 0, scale_y = 0;  // pixels per database unit
  double half_scale_x = 0, half_scale_y = 0;
  int32_t origin_x = 0, origin_y = 0;  // relative origin: the raster position of the flash drawn
};
extern SCREEN_TRANSFORM screen_transform;

struct TRANSFORM_SNAPSHOT {
  int32_t W = 0, H = 0;
  int32_t centre_x = 0, centre_y = 0;
  lRECT visible;
  double scale_x = 0, scale_y = 0;
};

struct VIEW_WINDOW {
  int32_t centre_x = 0, centre_y = 0;
  double zoom = 0;
  int32_t crosshair_x = 0, crosshair_y = 0;

  lPOINT& screen_to_world(lPOINT& out, int32_t px, int32_t py) const;
  void update_pixel_scale();
  void set_zoom(double z, bool by_user);
  void set_centre(int32_t x, int32_t y);
  bool set_centre_and_zoom(double z, int32_t x, int32_t y, bool by_user);
  void restore(const VIEW_WINDOW& saved);
  bool pan_pixels(int32_t dx, int32_t dy);
  // mode 1 keeps the world point under the anchor; mode 0 centres on it (or on the crosshair
  // without an anchor); other modes keep the centre. anchor may be null.
  void zoom_step(bool zoom_in, const lPOINT* anchor, int mode);
  bool zoom_to(double z, int32_t x, int32_t y, bool redraw, bool by_user);
  void go_to(int32_t x, int32_t y, bool redraw);
  bool fit_rect(const lRECT& rect, double margin, bool by_user);
  void zoom_to_rect(const lRECT& rect, int crosshair_mode, bool by_user);
  // Fits the box of the visible elements of all layers (model's visible_paint_extents).
  void zoom_to_extents(bool include_origin, bool include_frame, bool by_user);
  // The same with the box given.
  void zoom_to_box(lRECT box, bool include_origin, bool include_frame, bool by_user);
  void zoom_to_fraction(const lRECT& rect, double fraction, double percent);
  // Stores the crosshair and its raster position.
  void set_crosshair(int32_t x, int32_t y);
  // A move of the crosshair with the view (a redraw to come): stored, and the frame under a corner
  // drag and a dragged grid follow it as they follow every move; the redraw draws them there.
  void jump_crosshair(int32_t x, int32_t y);
};
extern VIEW_WINDOW view_window;

// View-wide values beside the window.
struct VIEW_VALUES {
  // Screen calibration in pixels per millimetre; 96 dpi until measured. A copy of the screen metrics
  // (the user's calibration, else the screen's dots per inch), filled by measure_screen when the main
  // frame is created.
  double screen_pixels_per_mm_x = 96.0 / 25.4;
  double screen_pixels_per_mm_y = 96.0 / 25.4;
  double pixel_scale_x = 0, pixel_scale_y = 0;  // pixels per database unit at zoom 1
  double max_zoom = 0;
  lPOINT crosshair_raster;  // where the crosshair was last placed
  bool needs_redraw = false;
};
extern VIEW_VALUES view_values;

// Upward calls of the transform into the view's window half, the overlays, the edit tool and the job
// model services not yet reachable directly; each default does the least its callers need.
namespace view_hooks {
extern void (*discard_edit_previews)();
extern void (*update_screen_grid)();
extern void (*redraw_if_needed)();
extern bool (*drag_cursor_with_mouse)();
// The job frame rectangle; false when there is none. By default the job's own frame, the window's too.
extern bool (*job_frame)(lRECT& out);
// The view was re-centred on a crosshair the program moved (a go-to off screen): the window half
// brings the mouse pointer to it, as for the program's other moves of the crosshair.
extern void (*pointer_to_crosshair)();
// The box of the visible elements of all layers; false when there are none.
void reset();
}  // namespace view_hooks

// Conversions.
lPOINT& world_to_screen(lPOINT& out, int32_t x, int32_t y);
void world_to_screen_in_place(lPOINT& p);
void world_to_screen_d(dPOINT* p);
lPOINT screen_offset_to_world(int32_t dx, int32_t dy);
void world_delta_to_screen(lPOINT& p);
void world_delta_to_screen_d(dPOINT* p);
void world_delta_to_screen_at(lPOINT& p);
void world_delta_to_screen_at_d(dPOINT* p);
lRECT& world_segment_to_screen_at(lRECT& out, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int32_t width_to_pixels_x(uint32_t w);
int32_t width_to_pixels_y(uint32_t w);
lPOINT& width_to_pixels(lPOINT& out, uint32_t w, uint32_t h);
bool point_on_screen(const lPOINT& p);
bool rect_inside_screen(const lRECT& r);
bool rect_touches_screen(const lRECT& r);
// The raster position of a world point in doubles, without saturation.
dPOINT world_to_screen_exact(int32_t x, int32_t y);
// Clips a world segment to the visible rectangle grown by margin_pixels on every side (in world
// units at the current scales); false when no part of it is there. The clipped ends then convert
// to raster positions close to the raster, with the segment's own direction.
bool clip_world_segment_to_view(POINT_PAIR& seg, int32_t margin_pixels);
// Whether a world box meets the visible rectangle grown by margin_pixels.
bool world_box_meets_view(const lRECT& box, int32_t margin_pixels);

// State changes.
void set_screen_size(int32_t w, int32_t h);
void set_scales(double sx, double sy);
void update_visible_rect();
void save_transform(TRANSFORM_SNAPSHOT& out);
void restore_transform(const TRANSFORM_SNAPSHOT& snapshot);
bool zoom_is_valid(double z);
double fit_factor(int64_t w, int64_t h);
double visible_fraction(int64_t w, int64_t h);

// The transform, the window and the view values back to their start; the hooks to their defaults.
void reset_view_transform();

// Restores the transform saved at construction, also on exceptions.
class TRANSFORM_GUARD {
 public:
  TRANSFORM_GUARD() { save_transform(saved_); }
  ~TRANSFORM_GUARD() { restore_transform(saved_); }
  TRANSFORM_GUARD(const TRANSFORM_GUARD&) = delete;
  TRANSFORM_GUARD& operator=(const TRANSFORM_GUARD&) = delete;

 private:
  TRANSFORM_SNAPSHOT saved_;
};
