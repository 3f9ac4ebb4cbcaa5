#pragma once
// Renderings into targets other than the view: the board layers or the visible layers into the
// element plane (bitmap files, camtool render), and the image of one D code. While an off-screen
// rendering lives it owns the transform (saved at construction, restored at its end) and painting of
// the view is suspended.

#include <cstdint>
#include <memory>

#include "geometry/point.h"
#include "utility/layer_set.h"
#include "view/transform.h"

struct RASTER_PLANE;
struct RGB32_IMAGE;
struct lPOLYGROUP;

using LAYER_PREDICATE = bool (*)(int layer);

// Drill modes of a board-layer rendering.
enum : int32_t { DRILL_NONE = 0, DRILL_DARK = 1, DRILL_AS_HOLES = 2 };

class OFFSCREEN_RENDER {
 public:
  // The rendering of layers into a picture: target (null: the extents of the layers to draw) at
  // pixel_size thousands of database units per pixel, grown by four pixels with with_margin, cut to
  // clip (may be null); predicate chooses the layers; limit_mb caps the plane (0: no cap).
  OFFSCREEN_RENDER(bool compute_extents, const lRECT* target, double pixel_size, bool with_margin, const lRECT* clip,
                   LAYER_PREDICATE predicate, uint32_t limit_mb, bool full_detail);
  // A width × height picture for one D code.
  OFFSCREEN_RENDER(int32_t width, int32_t height, double pixel_size);
  ~OFFSCREEN_RENDER();
  OFFSCREEN_RENDER(const OFFSCREEN_RENDER&) = delete;
  OFFSCREEN_RENDER& operator=(const OFFSCREEN_RENDER&) = delete;

  bool is_ready() const { return ready_; }
  // board_layer >= 0: the layers of that board layer with its drill layers; else every visible layer.
  bool render(int board_layer);
  // The world rectangle the picture covers.
  const lRECT& target() const { return target_; }

  int32_t drill_mode = DRILL_NONE;
  // Pixel (c, r) covers the target's square c, r from its top-left corner, as other viewers lay out
  // their pixels (else the target's midpoint falls on the centre pixel).
  bool pixels_from_target_corner = false;
  // Pads, traces and polygons of negative and scratch layers are shown whatever the visibility.
  bool show_all_types_on_negative_and_scratch = false;

 private:
  bool take_layers();
  bool layers_extents();
  int render_board_layer(int board_layer);
  bool render_visible(int tables);

  TRANSFORM_SNAPSHOT saved_;
  // The element plane's size before the rendering, given back with the transform: a pass drawn
  // after it (the view's incremental one) finds the plane of the raster it clips to.
  uint32_t saved_plane_width_ = 0, saved_plane_height_ = 0;
  LAYER_PREDICATE predicate_ = nullptr;
  lRECT target_ = lRECT::empty();
  LAYER_SET layers_, drill_layers_;
  double pixel_size_ = 1.0;
  int32_t margin_ = 0;
  bool compute_extents_ = false, has_negative_ = false, ready_ = false, full_detail_ = true, suspended_ = false;
};

// The rendering that owns the transform now, or null.
extern OFFSCREEN_RENDER* current_offscreen;

// Sizes the element plane to the world rectangle at the current scales (limit_mb > 0: squared under
// the cap) and centres the view on it. A picture too large to draw is refused with its size named;
// false then, and for a null rectangle.
bool fit_raster_to_rect(const lRECT* rect, uint32_t limit_mb);
bool size_raster_to_rect(const lRECT* rect);
bool set_offscreen_scales(const lRECT& rect, double sx, double sy, uint32_t limit_mb);
void set_offscreen_size(int32_t w, int32_t h, double scale);
void free_offscreen_raster();

// Centres the view so that pixel (c, r) covers the rectangle's square c, r from its top-left corner.
void centre_pixels_on_target_grid(const lRECT& rect);

// The flash of one aperture centred in the target rectangle, drawn straight into the element plane:
// the element databases are never touched, so a running operation's staged work stays as it is.
bool render_dcode_image(uint32_t aperture, const lRECT& target);

// The plane's used rows as a picture, as a monochrome bitmap shows them: (stride x 8) x used rows
// pixels, set bits white, clear bits black. True with no picture when no row is used. A picture too
// large for memory reports error 174 (its width, rows and the address of the rows) and gives false.
bool to_device_bitmap(RASTER_PLANE& plane, std::unique_ptr<RGB32_IMAGE>& out);

// Every outline of the chain of groups (linked by next) turned in place into raster offsets from the
// relative origin (y downwards), for drawing previews around the pointer. Empty outlines stay as
// they are; offsets beyond any raster are held at a distance that still lies outside every raster.
void groups_to_raster_offsets(lPOLYGROUP* groups);
