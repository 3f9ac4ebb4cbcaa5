/*
 * Draws layers or a single aperture into the element plane at a chosen scale, and turns the
 * plane's bits into a 32-bit picture. An OFFSCREEN_RENDER saves the transform and the plane size,
 * sets up its own in the constructor, draws in its render methods and puts the saved state back
 * when destroyed. The passes work on globals such as screen_transform, view_window and
 * element_plane, so renders must not overlap. Scales have to be set before the raster is fitted,
 * because its pixel size is computed from them.
 */
#include "view/offscreen.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "geometry/polygon.h"
#include "geometry/polygon_group.h"
#include "geometry/transform.h"

#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "view/element_raster.h"
#include "view/raster_planes.h"
#include "view/render_pass.h"
#include "view/render_target.h"
#include "view/span_back_end.h"

// The render now alive, not owned. Both constructors set it, even when they end without being
// ready, and the destructor sets it to null instead of to an earlier render.
OFFSCREEN_RENDER* current_offscreen = nullptr;

namespace {

// Element visibility: every kind; pads, traces and polygons.
constexpr uint8_t ALL_ELEMENT_TYPES = 0x1F;
constexpr uint8_t PAINT_ELEMENT_TYPES = 0x13;

bool every_layer(int) { return true; }

bool within_coordinate_range(const lRECT& r) {
  return r.xmin >= -world_coordinate_limit && r.ymin >= -world_coordinate_limit && r.xmax <= world_coordinate_limit &&
         r.ymax <= world_coordinate_limit;
}

// Restores the element visibility byte, also when a pass aborts.
class VISIBILITY_GUARD {
 public:
  VISIBILITY_GUARD() : saved_(view_visibility_flags) {}
  ~VISIBILITY_GUARD() { view_visibility_flags = saved_; }
  VISIBILITY_GUARD(const VISIBILITY_GUARD&) = delete;
  VISIBILITY_GUARD& operator=(const VISIBILITY_GUARD&) = delete;

 private:
  uint8_t saved_;
};

// Keeps a copy of the layer configurations while render changes which layers are visible, and
// restores it on every way out of the scope.
class LAYER_CFG_GUARD {
 public:
  LAYER_CFG_GUARD() { save_layer_cfgs(saved_); }
  ~LAYER_CFG_GUARD() { restore_layer_cfgs(saved_); }
  LAYER_CFG_GUARD(const LAYER_CFG_GUARD&) = delete;
  LAYER_CFG_GUARD& operator=(const LAYER_CFG_GUARD&) = delete;

 private:
  LAYER_CFG saved_[255];
};

void ensure_pixel_scale() {
  // A scale of zero means it has not been worked out yet; the first constructor divides by it.
  if (view_values.pixel_scale_x == 0) view_window.update_pixel_scale();
}

}  // namespace

// Sizes the element plane for the rectangle at the scales already set and centres the view on it.
// A width of 10000 units at scale 0.05 gives 500 pixels. A null rectangle is refused.
bool fit_raster_to_rect(const lRECT* rect, uint32_t limit_mb) {
  if (!rect) return false;
  const double w = std::nearbyint((static_cast<double>(rect->xmax) - rect->xmin) * screen_transform.scale_x);
  const double h = std::nearbyint((static_cast<double>(rect->ymax) - rect->ymin) * screen_transform.scale_y);
  // Sizes in doubles: a frame at a high resolution is refused with its true size, never wrapped.
  constexpr double largest = 4294967295.0;
  const uint64_t pixels_w = static_cast<uint64_t>(std::clamp(w, 0.0, largest));
  const uint64_t pixels_h = static_cast<uint64_t>(std::clamp(h, 0.0, largest));
  // Without a limit an unsuitable size is refused here, before the plane or the centre changes.
  // With one, this check is skipped and prepare_raster gets the limit.
  if (limit_mb == 0) {
    if (!refuse_size_problem(raster_size_problem(pixels_w, pixels_h))) return false;
  }
  prepare_raster(element_plane, static_cast<uint32_t>(pixels_w), static_cast<uint32_t>(pixels_h), limit_mb);
  const lPOINT centre = midpoint(lPOINT{rect->xmin, rect->ymin}, lPOINT{rect->xmax, rect->ymax});
  view_window.set_centre(centre.x, centre.y);
  return true;
}

// Places the view centre a whole number of pixels and a half from the rectangle's lower left
// corner. With cx 50 and scale 0.1 the centre lies 50.5 / 0.1 = 505 units right of xmin. Rows are
// counted downwards, so y subtracts from the row count H + 1 to measure from the bottom.
void centre_pixels_on_target_grid(const lRECT& rect) {
  const SCREEN_TRANSFORM& t = screen_transform;
  const double x = rect.xmin + (t.cx + 0.5) / t.scale_x;
  const double y = rect.ymin + (t.H + 1 - (t.cy + 0.5)) / t.scale_y;
  view_window.set_centre(static_cast<int32_t>(std::nearbyint(x)), static_cast<int32_t>(std::nearbyint(y)));
}

bool size_raster_to_rect(const lRECT* rect) {
  const bool sized = fit_raster_to_rect(rect, 0);
  set_raster_mode(0);
  return sized;
}

// Painting is suspended before the scales change and stays so even when the size is refused;
// free_offscreen_raster resumes it.
bool set_offscreen_scales(const lRECT& rect, double sx, double sy, uint32_t limit_mb) {
  suspend_painting();
  set_scales(sx, sy);
  return fit_raster_to_rect(&rect, limit_mb);
}

void set_offscreen_size(int32_t w, int32_t h, double scale) {
  suspend_painting();
  set_scales(scale, scale);
  element_plane.set_size(static_cast<uint32_t>(std::max(w, 1)), static_cast<uint32_t>(std::max(h, 1)));
  // One less than the pixel counts, in keeping with H + 1 as the row count in
  // centre_pixels_on_target_grid.
  set_screen_size(w - 1, h - 1);
}

// Ends what set_offscreen_scales or set_offscreen_size began: the bits go, the plane is marked as
// neither filled nor clear, and painting resumes if it was suspended.
void free_offscreen_raster() {
  element_plane.free_bits();
  element_plane.byte_size = 0;
  element_plane.has_content = element_plane.is_clear = 0;
  if (painting_suspended()) resume_painting();
}

// ---- OFFSCREEN_RENDER ----------------------------------------------------------------------------

OFFSCREEN_RENDER::OFFSCREEN_RENDER(bool compute_extents, const lRECT* target, double pixel_size, bool with_margin,
                                   const lRECT* clip, LAYER_PREDICATE predicate, uint32_t limit_mb, bool full_detail)
    : saved_plane_width_(element_plane.width),
      saved_plane_height_(element_plane.height),
      predicate_(predicate ? predicate : every_layer),
      pixel_size_(pixel_size),
      full_detail_(full_detail) {
  // Saved before anything can return early, because the destructor restores the transform in every
  // case.
  save_transform(saved_);
  ensure_pixel_scale();
  current_offscreen = this;
  // A given target must lie within the coordinate limit and have an area. Without one, the target
  // is the extents of the layers that take_layers picks. Each early return skips the assignment of
  // ready_ at the end, which render tests first.
  if (target) {
    if (!within_coordinate_range(*target) || target->xmin >= target->xmax || target->ymin >= target->ymax) return;
    target_ = *target;
  } else if (!take_layers() || !layers_extents()) {
    return;
  }
  compute_extents_ = compute_extents;
  if (!(pixel_size > 0) || !std::isfinite(pixel_size)) return;
  // One pixel covers pixel_size * 1000 database units: a pixel size of 0.01 is 10 units, so the
  // scale is 0.1.
  const double scale = 1.0 / (pixel_size * 1000.0);
  if (!zoom_is_valid(scale / view_values.pixel_scale_x)) return;
  if (clip) {
    // The clip comes before the margin, so the margin surrounds the clipped area. A clip that
    // misses the target ends the construction.
    target_ = {std::max(target_.xmin, clip->xmin), std::max(target_.ymin, clip->ymin),
               std::min(target_.xmax, clip->xmax), std::min(target_.ymax, clip->ymax)};
    if (target_.xmin >= target_.xmax || target_.ymin >= target_.ymax) return;
  }
  // Four pixels on each side: at a pixel size of 0.01 that is 40 units, or 4 pixels of 10.
  margin_ = with_margin ? static_cast<int32_t>(std::nearbyint(pixel_size * 4000.0)) : 0;
  target_.xmin -= margin_, target_.ymin -= margin_, target_.xmax += margin_, target_.ymax += margin_;
  // Set before the call, since that suspends painting even when it fails, and the destructor must
  // then undo it.
  suspended_ = true;
  ready_ = set_offscreen_scales(target_, scale, scale, limit_mb);
}

// Sets only the plane's pixel size and one scale for both axes; it picks no layers and works out
// no target rectangle.
OFFSCREEN_RENDER::OFFSCREEN_RENDER(int32_t width, int32_t height, double pixel_size)
    : saved_plane_width_(element_plane.width),
      saved_plane_height_(element_plane.height),
      predicate_(every_layer),
      pixel_size_(pixel_size),
      full_detail_(true) {
  save_transform(saved_);
  ensure_pixel_scale();
  current_offscreen = this;
  ready_ = width > 0 && height > 0 && pixel_size > 0;
  if (!ready_) return;
  suspended_ = true;
  set_offscreen_size(width, height, 1.0 / (pixel_size * 1000.0));
}

OFFSCREEN_RENDER::~OFFSCREEN_RENDER() {
  if (suspended_) free_offscreen_raster();
  current_offscreen = nullptr;
  restore_transform(saved_);
  // The old dimensions return but not the old bits, which were freed; the plane stays marked as
  // having no content.
  if (suspended_) element_plane.set_size(saved_plane_width_, saved_plane_height_);
}

// Reads the visible flags as they are at the call. render_board_layer calls it again after render
// has changed them, and so gets only the board layer's own layers and its drill layers.
bool OFFSCREEN_RENDER::take_layers() {
  layers_ = LAYER_SET([this](int layer) {
    return predicate_(layer) && (layer_attrs[layer].cfg.state & LAYER_VISIBLE) && layer_has_elements(layer);
  });
  return layers_.any();
}

// Rebuilds target_ from nothing, without margin or clip. A scratch layer adds no extents, but its
// negative flag is still noted because that test comes first.
bool OFFSCREEN_RENDER::layers_extents() {
  has_negative_ = false;
  target_ = lRECT::empty();
  for (int layer = layers_.first; layers_.next(layer);) {
    const uint8_t state = layer_attrs[layer].cfg.state;
    if (state & LAYER_NEGATIVE) has_negative_ = true;
    if (state & LAYER_SCRATCH) continue;
    lRECT box = lRECT::empty();
    layers_bounding_box(LAYER_SET([layer](int l) { return l == layer; }), box, true, true);
    target_.add(box);
  }
  return target_.is_ordered();
}

// A negative board layer draws all that is visible. Otherwise the layer flags are narrowed to the
// one board layer for the length of the call, and the guard brings them back.
bool OFFSCREEN_RENDER::render(int board_layer) {
  if (!ready_) return false;
  if (board_layer < 0) return render_visible(3);
  LAYER_CFG_GUARD saved_cfgs;
  const int32_t saved_board_layer = current_board_layer;
  current_board_layer = board_layer;
  // The drill layers through the board layer are found among the layers shown now; they stay shown
  // beside the layers of the board layer that are visible and hold elements, every other is hidden.
  drill_layers_ = LAYER_SET();
  if (drill_mode != DRILL_NONE) drill_layers_through(drill_layers_, board_layer, 0);
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    LAYER_CFG& cfg = layer_attrs[layer].cfg;
    const bool shown = (cfg.bnum == board_layer && (cfg.state & LAYER_VISIBLE) && layer_has_elements(layer)) ||
                       drill_layers_.contains(layer);
    // Only the visible bit changes; render_board_layer still reads the negative and scratch bits.
    cfg.state = static_cast<uint8_t>(shown ? cfg.state | LAYER_VISIBLE : cfg.state & ~LAYER_VISIBLE);
  }
  const int result = render_board_layer(board_layer);
  current_board_layer = saved_board_layer;
  return result > 0;
}

int OFFSCREEN_RENDER::render_board_layer(int board_layer) {
  if (!take_layers()) return -1;
  // The drill layers leave the set here so that the first loop does not draw them; they have a
  // loop of their own after it.
  layers_.remove(drill_layers_);
  if (!layers_.any() || (compute_extents_ && !layers_extents())) return -1;
  if (compute_extents_) {
    for (int layer = drill_layers_.first; drill_layers_.next(layer);) {
      lRECT box = lRECT::empty();
      layers_bounding_box(LAYER_SET([layer](int l) { return l == layer; }), box, true, false);
      target_.add(box);
    }
    // layers_extents started the target afresh, so the constructor's margin has to be added again.
    target_.xmin -= margin_, target_.ymin -= margin_, target_.xmax += margin_, target_.ymax += margin_;
  }
  if (!size_raster_to_rect(&target_)) return -1;
  // Must follow the sizing, which sets a centre of its own that this one replaces.
  if (pixels_from_target_corner) centre_pixels_on_target_grid(target_);
  prepare_render(false, full_detail_);
  if (!begin_pass()) return -1;
  bool ok = true;
  // Once begin_pass has succeeded, a failed layer or an abort only clears ok, so finish_pass still
  // runs.
  try {
    bool first = true;
    for (int layer = layers_.first; layers_.next(layer);) {
      const uint8_t state = layer_attrs[layer].cfg.state;
      // A scratch layer is accepted only after another layer in the set; as the first it ends the
      // pass with an error.
      if (first && (state & LAYER_SCRATCH)) {
        show_error_number((state & LAYER_NEGATIVE) ? 112 : 111, layer, board_layer);
        ok = false;
        break;
      }
      first = false;
      // Made anew for each layer, so types switched on for a negative or scratch layer do not stay
      // on for the next.
      VISIBILITY_GUARD visibility;
      if (show_all_types_on_negative_and_scratch && (state & (LAYER_NEGATIVE | LAYER_SCRATCH)))
        view_visibility_flags |= PAINT_ELEMENT_TYPES;
      render_layer(3, layer, false, true);
    }
    // Drawn last, so that drills shown as holes act on the layers already in the plane.
    for (int layer = drill_layers_.first; ok && drill_layers_.next(layer);)
      render_layer(3, layer, drill_mode == DRILL_AS_HOLES, true);
  } catch (const RENDER_ABORT&) {
    ok = false;
  }
  return finish_pass(ok) ? 1 : -1;
}

bool OFFSCREEN_RENDER::render_visible(int tables) {
  if (!size_raster_to_rect(&target_)) return false;
  if (pixels_from_target_corner) centre_pixels_on_target_grid(target_);
  if (tables == 3) return render_all_layers(false, full_detail_);
  prepare_render(false, full_detail_);
  if (!begin_pass()) return false;
  bool ok = true;
  try {
    // Table 1 is the first database and any other value but 3 the second. Layers run from the
    // highest down to 1 and stop at the first that fails.
    const int database = tables == 1 ? 0 : 1;
    for (int layer = element_dbs[database].highest; ok && layer >= 1; --layer)
      ok = render_layer(tables, layer, false, false);
  } catch (const RENDER_ABORT&) {
    ok = false;
  }
  return finish_pass(ok);
}

// ---- D-code image ------------------------------------------------------------------------------------

bool render_dcode_image(uint32_t aperture, const lRECT& target) {
  VISIBILITY_GUARD visibility;
  view_visibility_flags = ALL_ELEMENT_TYPES;
  const APERTURE_SHAPE& shape = aperture_at(aperture).shape;
  if (!set_current_aperture(shape)) return false;
  if (!fit_raster_to_rect(&target, 0)) return false;
  set_raster_mode(0);
  prepare_render(false, true);
  if (!begin_pass()) return false;
  bool ok = true;
  try {
    // The flash at the aperture's half extent, as a pad of layer 1 would be drawn.
    EL_HANDLE& flash = current_el_handle;
    // The flash borrows the global element handle. This local puts its fields back when the block
    // ends, also when an abort leaves it.
    struct HANDLE_FIELDS {
      EL_HANDLE& handle;
      uint8_t type;
      uint32_t aperture;
      int32_t x1, y1;
      ~HANDLE_FIELDS() { handle.type = type, handle.aperture = aperture, handle.x1 = x1, handle.y1 = y1; }
    } saved{flash, flash.type, flash.aperture, flash.x1, flash.y1};
    flash.type = EL_PAD;
    flash.aperture = aperture;
    // Half the extent rounded up: 5 gives 3 and 4 gives 2. The addition is unsigned, so the
    // largest int does not overflow.
    flash.x1 = static_cast<int32_t>((static_cast<uint32_t>(current_aperture_extent.w) + 1) >> 1);
    flash.y1 = static_cast<int32_t>((static_cast<uint32_t>(current_aperture_extent.h) + 1) >> 1);
    if (choose_pad_routine()) ok = draw_flash();
    element_plane.has_content = 1;
  } catch (const RENDER_ABORT&) {
    ok = false;
  }
  // finish_pass stands first so that it runs even when ok is already false.
  return finish_pass(ok) && ok;
}

// ---- Pictures and preview offsets ----------------------------------------------------------------

namespace {

constexpr uint32_t PICTURE_WHITE = 0xFFFFFFFFu;
constexpr uint32_t PICTURE_BLACK = 0xFF000000u;
// Raster offsets are held within this distance: far outside any raster (65535 pixels a side), far
// inside 32 bits, so no vertex ever turns into the arc marker of an outline.
constexpr double RASTER_OFFSET_LIMIT = 1 << 30;

void world_delta_to_raster_offset(dPOINT* p) {
  world_delta_to_screen_d(p);
  // NaN is tested separately because clamp would hand it through unchanged.
  p->x = std::isnan(p->x) ? 0.0 : std::clamp(p->x, -RASTER_OFFSET_LIMIT, RASTER_OFFSET_LIMIT);
  p->y = std::isnan(p->y) ? 0.0 : std::clamp(p->y, -RASTER_OFFSET_LIMIT, RASTER_OFFSET_LIMIT);
}

// Makes the picture; null when it is over the memory cap or cannot be allocated.
std::unique_ptr<RGB32_IMAGE> make_picture(uint64_t width, uint64_t rows) {
  if (width * rows * sizeof(uint32_t) > raster_memory_cap) return nullptr;
  try {
    return std::make_unique<RGB32_IMAGE>(static_cast<int32_t>(width), static_cast<int32_t>(rows), PICTURE_BLACK);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

// An empty plane gives true and a null picture, so the caller has to test the picture as well as
// the result. False means that no picture could be made.
bool to_device_bitmap(RASTER_PLANE& plane, std::unique_ptr<RGB32_IMAGE>& out) {
  out.reset();
  const int32_t used = plane.used_rows();
  if (used <= 0) return true;
  // The width covers the whole stride, padding included: a stride of 16 bytes gives 128 pixels
  // even for a narrower plane.
  const uint64_t width = uint64_t{plane.stride} * 8;
  std::unique_ptr<RGB32_IMAGE> picture = make_picture(width, static_cast<uint64_t>(used));
  if (!picture) {
    show_error_number(174, static_cast<int>(width), used,
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(plane.bits.get())));
    return false;
  }
  for (int32_t y = 0; y < used; ++y) {
    const uint8_t* bits = plane.row(static_cast<uint32_t>(y));
    uint32_t* pixels = &picture->pixels[static_cast<size_t>(y) * picture->width];
    // The highest bit of a byte is its leftmost pixel: x 10 is byte 1, shifted by 5. Clear bits
    // need no write, as the picture starts black.
    for (uint64_t x = 0; x < width; ++x)
      if ((bits[x >> 3] >> (7 - (x & 7))) & 1) pixels[x] = PICTURE_WHITE;
  }
  out = std::move(picture);
  return true;
}

// Changes the vertices in place through the global point transform, which is swapped for the loop
// and then put back. A second call would transform them again.
void groups_to_raster_offsets(lPOLYGROUP* groups) {
  const POINT_FN saved = current_point_transform();
  set_point_transform(world_delta_to_raster_offset);
  for (lPOLYGROUP* group = groups; group; group = group->next) {
    for (lPOLY* outline = group->polygons; outline; outline = outline->next) {
      // Fresh bounds decide whether the outline is skipped, and they are computed again after the
      // vertices have moved.
      outline->recompute_bounds();
      if (!outline->box.is_ordered()) continue;
      outline->transform_vertices();
      outline->recompute_bounds();
    }
  }
  set_point_transform(saved);
}
