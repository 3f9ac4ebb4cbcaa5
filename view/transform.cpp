/*
 * Converts between world and raster positions and moves, zooms and fits the window they depend on.
 * The conversions read the raster centre and scales from screen_transform and the centre from
 * view_window, so these must be set first: set_screen_size gives the raster, update_pixel_scale
 * turns calibration and job units into pixels per unit, and set_zoom multiplies that by the zoom.
 * Whatever changes centre or zoom must also renew the visible rectangle, and then the crosshair's
 * raster position, which is computed from both. Most window methods end in set_centre and set_zoom
 * for that reason and reach the rest of the view through the hooks.
 */
#include "view/transform.h"

#include <algorithm>
#include <cmath>

#include "geometry/line.h"
#include "geometry/scanline_fill.h"
#include "model/job_file.h"
#include "model/render_walks.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "utility/text_units.h"
#include "view/overlays.h"
#include "view/render_pass.h"
#include "view/view_options.h"

SCREEN_TRANSFORM screen_transform;
VIEW_WINDOW view_window;
VIEW_VALUES view_values;

namespace view_hooks {
namespace {
void no_op() {}
bool never() { return false; }
bool job_display_frame(lRECT& out) {
  out = job_display.frame;
  return true;
}
}  // namespace

// The hooks hold a callable function from the start and again after reset(), and the code below
// calls them without a null test. Whoever takes a hook out must put a default back, not null.
void (*discard_edit_previews)() = no_op;
void (*update_screen_grid)() = no_op;
void (*redraw_if_needed)() = no_op;
bool (*drag_cursor_with_mouse)() = never;
bool (*job_frame)(lRECT& out) = job_display_frame;
void (*pointer_to_crosshair)() = no_op;

void reset() {
  discard_edit_previews = no_op;
  update_screen_grid = no_op;
  redraw_if_needed = no_op;
  drag_cursor_with_mouse = never;
  job_frame = job_display_frame;
  pointer_to_crosshair = no_op;
}
}  // namespace view_hooks

namespace {

// Bound to the object, not to a copy, so it stays valid when reset_view_transform assigns a new
// value to screen_transform.
SCREEN_TRANSFORM& st = screen_transform;

// A raster position from a double, saturated so that later sums of two positions stay in 32 bits.
int32_t to_raster(double v) {
  // NaN has to leave here: std::clamp would pass it through, and converting it to an integer is
  // undefined.
  if (std::isnan(v)) return raster_coordinate_limit;
  v = std::clamp(v, -static_cast<double>(raster_coordinate_limit), static_cast<double>(raster_coordinate_limit));
  // Under the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int32_t>(std::nearbyint(v));
}

// A world value from a double, saturated to the 32-bit range.
int32_t to_world(double v) { return round_i32(v); }

// A world offset from a double, rounded; a zero scale's infinities and NaNs become a far value that
// clamp_world and in_world_range then refuse or bound, never an undefined conversion.
int64_t to_offset(double v) {
  // The far value, 4e9, lies outside the world range even after a centre of up to 1e9 either way
  // is added, so in_world_range still refuses the sum.
  if (std::isnan(v)) return int64_t{4} * world_coordinate_limit;
  return static_cast<int64_t>(std::nearbyint(std::clamp(v, -4e9, 4e9)));
}

int32_t clamp_world(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, -world_coordinate_limit, world_coordinate_limit));
}

// Takes 64-bit values so that a sum can be tested before it is narrowed; narrowed first, it could
// wrap back into the range.
bool in_world_range(int64_t x, int64_t y) {
  return x >= -world_coordinate_limit && x <= world_coordinate_limit && y >= -world_coordinate_limit &&
         y <= world_coordinate_limit;
}

bool is_default_state() {
  // Fresh objects supply the expected values, so a changed initialiser in the header needs no
  // change here. Exact comparison of doubles works because a reset copies these same values.
  const SCREEN_TRANSFORM t;
  const VIEW_VALUES v;
  return st.W == t.W && st.H == t.H && st.cx == t.cx && st.cy == t.cy && st.visible == t.visible &&
         st.scale_x == t.scale_x && st.scale_y == t.scale_y && st.origin_x == t.origin_x && st.origin_y == t.origin_y &&
         view_window.centre_x == 0 && view_window.centre_y == 0 && view_window.zoom == 0 &&
         view_window.crosshair_x == 0 && view_window.crosshair_y == 0 &&
         view_values.screen_pixels_per_mm_x == v.screen_pixels_per_mm_x &&
         view_values.screen_pixels_per_mm_y == v.screen_pixels_per_mm_y && view_values.pixel_scale_x == 0 &&
         view_values.pixel_scale_y == 0 && view_values.max_zoom == 0 && !view_values.needs_redraw;
}

// The constant exists for the call that initialises it, which enters the check and the reset under
// this name during static initialisation.
const bool registered = register_process_state("view transform", is_default_state, reset_view_transform);

}  // namespace

void reset_view_transform() {
  screen_transform = SCREEN_TRANSFORM{};
  view_window = VIEW_WINDOW{};
  view_values = VIEW_VALUES{};
  view_hooks::reset();
}

// ---------------------------------------------------------------------------------------------
// Conversions

dPOINT world_to_screen_exact(int32_t x, int32_t y) {
  // Subtracted in 64 bits, since two 32-bit values can lie further apart than 32 bits hold:
  // 2000000000 - (-1000000000).
  const double dx = static_cast<double>(int64_t{x} - view_window.centre_x);
  const double dy = static_cast<double>(int64_t{view_window.centre_y} - y);
  return {st.cx + dx * st.scale_x, st.cy + dy * st.scale_y};
}

lPOINT& world_to_screen(lPOINT& out, int32_t x, int32_t y) {
  const double dx = static_cast<double>(int64_t{x} - view_window.centre_x);
  const double dy = static_cast<double>(int64_t{view_window.centre_y} - y);
  // The offset is rounded before the centre is added, so the result does not depend on whether the
  // centre is odd or even. An offset of 2.5 always becomes 2; rounded after the sum, 100 + 2.5
  // would give 102 but 101 + 2.5 would give 104.
  out.x = to_raster(st.cx + std::nearbyint(dx * st.scale_x));
  out.y = to_raster(st.cy + std::nearbyint(dy * st.scale_y));
  return out;
}

// Passing p as output and input is fine, because x and y are copied as arguments before out is
// written.
void world_to_screen_in_place(lPOINT& p) { world_to_screen(p, p.x, p.y); }

void world_to_screen_d(dPOINT* p) {
  p->x = st.cx + (p->x - view_window.centre_x) * st.scale_x;
  p->y = st.cy + (view_window.centre_y - p->y) * st.scale_y;
}

// The inverse of world_to_screen, to the nearest unit. With centre_x 1000, raster centre 400 and
// scale 0.5, pixel 410 gives 1000 + 10 / 0.5 = 1020.
lPOINT& VIEW_WINDOW::screen_to_world(lPOINT& out, int32_t px, int32_t py) const {
  out.x = to_world(centre_x + std::nearbyint((int64_t{px} - st.cx) / st.scale_x));
  out.y = to_world(centre_y + std::nearbyint((int64_t{st.cy} - py) / st.scale_y));
  return out;
}

// The sign of dy is kept, unlike in world_delta_to_screen, which turns y over.
lPOINT screen_offset_to_world(int32_t dx, int32_t dy) { return {to_world(dx / st.scale_x), to_world(dy / st.scale_y)}; }

void world_delta_to_screen(lPOINT& p) {
  p.x = to_raster(std::nearbyint(p.x * st.scale_x));
  // Negated as a double, because the lowest 32-bit value has no positive counterpart in 32 bits.
  p.y = to_raster(std::nearbyint(-static_cast<double>(p.y) * st.scale_y));
}

void world_delta_to_screen_d(dPOINT* p) {
  p->x = p->x * st.scale_x;
  p->y = -p->y * st.scale_y;
}

// The offset is rounded on its own and the origin added afterwards, so one shape gets the same
// pixels wherever it is flashed.
void world_delta_to_screen_at(lPOINT& p) {
  world_delta_to_screen(p);
  p.x += st.origin_x;
  p.y += st.origin_y;
}

void world_delta_to_screen_at_d(dPOINT* p) {
  world_delta_to_screen_d(p);
  p->x += st.origin_x;
  p->y += st.origin_y;
}

// The result carries two end points, a in the min fields and b in the max fields; it is not
// ordered, so xmin may exceed xmax.
lRECT& world_segment_to_screen_at(lRECT& out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  lPOINT a{x1, y1}, b{x2, y2};
  world_delta_to_screen_at(a);
  world_delta_to_screen_at(b);
  out = {a.x, a.y, b.x, b.y};
  return out;
}

// Takes a full width and gives half of it in pixels, as a distance from the centre line: 100 units
// at scale 0.1 give 5.
int32_t width_to_pixels_x(uint32_t w) { return to_raster(std::nearbyint(w * st.half_scale_x)); }
int32_t width_to_pixels_y(uint32_t w) { return to_raster(std::nearbyint(w * st.half_scale_y)); }

lPOINT& width_to_pixels(lPOINT& out, uint32_t w, uint32_t h) {
  out.x = width_to_pixels_x(w);
  out.y = width_to_pixels_y(h);
  return out;
}

bool point_on_screen(const lPOINT& p) {
  lPOINT r;
  world_to_screen(r, p.x, p.y);
  // A negative position turns into a huge unsigned number, so one comparison tests both bounds. W
  // and H count as on screen, being the last column and row.
  return static_cast<uint32_t>(r.x) <= static_cast<uint32_t>(st.W) &&
         static_cast<uint32_t>(r.y) <= static_cast<uint32_t>(st.H);
}

// Both tests include the border and expect an ordered rectangle.
bool rect_inside_screen(const lRECT& r) { return r.xmin >= 0 && r.ymin >= 0 && r.xmax <= st.W && r.ymax <= st.H; }
bool rect_touches_screen(const lRECT& r) { return r.xmax >= 0 && r.ymax >= 0 && r.xmin <= st.W && r.ymin <= st.H; }

namespace {

// The visible rectangle grown by margin pixels, in 64 bits.
struct WORLD_BOX {
  int64_t xmin, ymin, xmax, ymax;
};

WORLD_BOX grown_view(int32_t margin_pixels) {
  // The floor on the scale keeps a zero scale from dividing by zero. The extra unit makes up for
  // the rounding of the visible rectangle: 10 pixels at scale 0.3 are 33.3 units, taken as 34 + 1
  // = 35.
  const int64_t mx = static_cast<int64_t>(std::ceil(margin_pixels / std::max(st.scale_x, 1e-12))) + 1;
  const int64_t my = static_cast<int64_t>(std::ceil(margin_pixels / std::max(st.scale_y, 1e-12))) + 1;
  return {st.visible.xmin - mx, st.visible.ymin - my, st.visible.xmax + mx, st.visible.ymax + my};
}

}  // namespace

// A box that just touches the grown rectangle counts as meeting it.
bool world_box_meets_view(const lRECT& box, int32_t margin_pixels) {
  const WORLD_BOX v = grown_view(margin_pixels);
  return box.xmax >= v.xmin && box.xmin <= v.xmax && box.ymax >= v.ymin && box.ymin <= v.ymax;
}

bool clip_world_segment_to_view(POINT_PAIR& seg, int32_t margin_pixels) {
  const WORLD_BOX v = grown_view(margin_pixels);
  // Liang-Barsky in doubles: world coordinates are exact in a double, and the clipped ends are
  // rounded once.
  const double x0 = seg.x1, y0 = seg.y1, dx = double(seg.x2) - seg.x1, dy = double(seg.y2) - seg.y1;
  // 0 and 1 stand for the two ends, and clipping narrows the span between them. If nothing is
  // left, seg is returned untouched.
  double t0 = 0, t1 = 1;
  if (!clip_parameters(x0, y0, dx, dy, v.xmin, v.xmax, v.ymin, v.ymax, t0, t1)) return false;
  // An end is rewritten only if it was cut, so an inner end keeps its exact coordinates. For x
  // from 0 to 1000 and a bound at 250, t1 is 0.25 and x2 becomes 250. Both ends are computed from
  // the saved start and difference, so writing one does not disturb the other.
  if (t1 < 1) {
    seg.x2 = round_i32(x0 + t1 * dx);
    seg.y2 = round_i32(y0 + t1 * dy);
  }
  if (t0 > 0) {
    seg.x1 = round_i32(x0 + t0 * dx);
    seg.y1 = round_i32(y0 + t0 * dy);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// State changes

void set_screen_size(int32_t w, int32_t h) {
  // w and h are the last column and row, not counts. The visible rectangle is not renewed here; a
  // caller must follow with update_visible_rect, set_zoom or a saved rectangle.
  st.W = w;
  st.H = h;
  st.cx = w / 2;
  st.cy = h / 2;
  raster_last_column = w;
  raster_last_row = h;
}

void set_scales(double sx, double sy) {
  st.scale_x = sx;
  st.scale_y = sy;
  // The half scales and the two view_scale copies must change together with the scales, so set
  // them through this function. The visible rectangle is left to the caller.
  st.half_scale_x = 0.5 * sx;
  st.half_scale_y = 0.5 * sy;
  view_scale_x = sx;
  view_scale_y = sy;
}

void update_visible_rect() {
  const int64_t cx = view_window.centre_x, cy = view_window.centre_y;
  // The distances from the raster centre to the four edges, in world units. Because y is turned
  // over, the bottom row gives ymin: with H 600, cy 300 and scale 0.5 it is (300 - 600) / 0.5 =
  // -600 from the centre.
  st.visible.xmin = clamp_world(cx + to_offset(-st.cx / st.scale_x));
  st.visible.ymin = clamp_world(cy + to_offset((st.cy - st.H) / st.scale_y));
  st.visible.xmax = clamp_world(cx + to_offset((st.W - st.cx) / st.scale_x));
  st.visible.ymax = clamp_world(cy + to_offset(st.cy / st.scale_y));
}

void save_transform(TRANSFORM_SNAPSHOT& out) {
  // Zoom, crosshair and flash origin are not part of the snapshot, so a restore leaves them as
  // they are then.
  out = {st.W, st.H, view_window.centre_x, view_window.centre_y, st.visible, st.scale_x, st.scale_y};
}

void restore_transform(const TRANSFORM_SNAPSHOT& s) {
  set_screen_size(s.W, s.H);
  view_window.centre_x = s.centre_x;
  view_window.centre_y = s.centre_y;
  // Copied back rather than recomputed; the raster centre and half scales, which are not saved,
  // come from the two setters.
  st.visible = s.visible;
  set_scales(s.scale_x, s.scale_y);
}

// max_zoom is 0 until update_pixel_scale has run, so until then no zoom is valid.
bool zoom_is_valid(double z) { return z >= min_zoom && z <= view_values.max_zoom; }

// The factor by which the current zoom must be multiplied for the box to fill the raster. If 2000
// units are shown across and the box is 500 wide, that axis allows 4; the smaller factor of the
// two axes wins, so both fit.
double fit_factor(int64_t w, int64_t h) {
  // A point has no size to divide by, so it is treated as a square of 1000000 units.
  if (w == 0 && h == 0) w = h = 1000000;
  const double rx = (st.W / st.scale_x) / static_cast<double>(w);
  const double ry = (st.H / st.scale_y) / static_cast<double>(h);
  // A zero side makes its own ratio meaningless, so the other axis decides alone.
  if (w == 0) return ry;
  if (h == 0) return rx;
  return ry < rx ? ry : rx;
}

double visible_fraction(int64_t w, int64_t h) {
  if (w == 0 && h == 0) w = h = 1000000;
  const double vw = static_cast<double>(int64_t{st.visible.xmax} - st.visible.xmin);
  const double vh = static_cast<double>(int64_t{st.visible.ymax} - st.visible.ymin);
  // The larger share counts: 500 of 2000 units across and 900 of 1500 up give max(0.25, 0.6) =
  // 0.6. A view without extent gives 0.
  const double fx = vw > 0 ? w / vw : 0, fy = vh > 0 ? h / vh : 0;
  return std::max(fx, fy);
}

void VIEW_WINDOW::update_pixel_scale() {
  // Database units per millimetre: 100000 in a metric job, otherwise 1000000 to the inch. At 96
  // pixels per inch the latter gives 0.000096 pixels per unit at zoom 1.
  const double units_per_mm = job_metric ? 100000.0 : 1000000.0 / 25.4;
  view_values.pixel_scale_x = view_values.screen_pixels_per_mm_x / units_per_mm;
  view_values.pixel_scale_y = view_values.screen_pixels_per_mm_y / units_per_mm;
  // At the highest zoom one unit covers two pixels on the axis with the larger scale.
  view_values.max_zoom = 2.0 / std::max(view_values.pixel_scale_x, view_values.pixel_scale_y);
  // Runs even if the zoom stays the same, because the scales must be rebuilt from the new pixel
  // scale and the zoom held to the new maximum. A zoom of 0 means none was set yet.
  set_zoom(zoom == 0 ? 1.0 : zoom, false);
}

void VIEW_WINDOW::set_zoom(double z, bool by_user) {
  // std::clamp needs its upper bound not to be below the lower one, and max_zoom is 0 before the
  // first update_pixel_scale.
  z = std::clamp(z, min_zoom, std::max(min_zoom, view_values.max_zoom));
  if (z != zoom) {
    if (by_user) view_options.option_byte |= VIEW_OPTION_ZOOM_CHANGED;
    zoom = z;
    view_values.needs_redraw = true;
    // Called while the old scales are still in force; they change just below.
    view_hooks::discard_edit_previews();
  }
  // Outside the test above, since the pixel scale can change while the zoom does not.
  set_scales(zoom * view_values.pixel_scale_x, zoom * view_values.pixel_scale_y);
  update_visible_rect();
  view_hooks::update_screen_grid();
}

// Neither checks the range nor asks for a redraw; callers do both and must pass a position within
// the world limit.
void VIEW_WINDOW::set_centre(int32_t x, int32_t y) {
  centre_x = x;
  centre_y = y;
  update_visible_rect();
}

bool VIEW_WINDOW::set_centre_and_zoom(double z, int32_t x, int32_t y, bool by_user) {
  // Refused before anything is changed, so on false the old view still stands whole.
  if (!in_world_range(x, y)) return false;
  if (x != centre_x || y != centre_y) {
    view_values.needs_redraw = true;
    set_centre(x, y);
  }
  // Comes after the centre, so that the grid hook at its end sees the new centre as well as the
  // new scales.
  set_zoom(z, by_user);
  return true;
}

// The raster position is computed with the transform of this moment, so call it after centre and
// zoom are set.
void VIEW_WINDOW::set_crosshair(int32_t x, int32_t y) {
  crosshair_x = x;
  crosshair_y = y;
  world_to_screen(view_values.crosshair_raster, x, y);
}

void VIEW_WINDOW::jump_crosshair(int32_t x, int32_t y) {
  set_crosshair(x, y);
  follow_crosshair_jump();
}

void VIEW_WINDOW::restore(const VIEW_WINDOW& saved) {
  if (!in_world_range(saved.centre_x, saved.centre_y)) return;
  set_centre_and_zoom(saved.zoom, saved.centre_x, saved.centre_y, false);
  // The raster may be smaller now than when the window was saved, so the saved crosshair can fall
  // outside; then the centre takes its place.
  if (point_on_screen({saved.crosshair_x, saved.crosshair_y})) set_crosshair(saved.crosshair_x, saved.crosshair_y);
  else set_crosshair(saved.centre_x, saved.centre_y);
}

bool VIEW_WINDOW::pan_pixels(int32_t dx, int32_t dy) {
  const int64_t x = centre_x + to_offset(dx / st.scale_x);
  const int64_t y = centre_y + to_offset(dy / st.scale_y);
  // A pan too small to reach another unit also returns false: at 2 pixels per unit, 1 pixel is
  // 0.5, which rounds to 0.
  if (!in_world_range(x, y) || (x == centre_x && y == centre_y)) return false;
  set_centre(static_cast<int32_t>(x), static_cast<int32_t>(y));
  // A crosshair that has left the picture goes to the centre; otherwise it keeps its world
  // position and only its pixel is renewed.
  if (!point_on_screen({crosshair_x, crosshair_y})) jump_crosshair(centre_x, centre_y);
  else world_to_screen(view_values.crosshair_raster, crosshair_x, crosshair_y);
  return true;
}

void VIEW_WINDOW::zoom_step(bool zoom_in, const lPOINT* anchor, int mode) {
  // Off-screen renderings and the incremental pass hold the suspension: the scale must not change under them.
  if (painting_suspended()) {
    beep_warning();
    return;
  }
  const lPOINT a = anchor ? *anchor : view_values.crosshair_raster;
  lPOINT w;
  // Has to be read before set_zoom, since the same pixel means another world point afterwards.
  screen_to_world(w, a.x, a.y);
  set_zoom(zoom_in ? zoom * zoom_step_factor : zoom / zoom_step_factor, true);
  // Set even if the zoom was already at its limit, because the centre can still move.
  view_values.needs_redraw = true;
  int64_t new_x = centre_x, new_y = centre_y;
  lPOINT cross{crosshair_x, crosshair_y};
  if (mode == 1) {
    // Solves the transform for the centre that keeps w under the anchor. With centre 0, raster
    // centre 400, anchor 500 and scale 1, w is 100; after a step in, 100 / 1.39 rounds to 72 and
    // the centre becomes 28.
    new_x = w.x - to_offset((int64_t{a.x} - st.cx) / st.scale_x);
    new_y = w.y - to_offset((int64_t{st.cy} - a.y) / st.scale_y);
    if (view_hooks::drag_cursor_with_mouse()) cross = w;
  } else if (mode == 0 && anchor) {
    new_x = w.x;
    new_y = w.y;
    cross = w;
  } else if (mode == 0) {
    // Uses the stored crosshair rather than w, which went through a whole pixel and may be some
    // units off.
    new_x = crosshair_x;
    new_y = crosshair_y;
  }
  set_centre(clamp_world(new_x), clamp_world(new_y));
  // Follows the centre and the zoom, both of which go into the crosshair's raster position.
  jump_crosshair(cross.x, cross.y);
  view_hooks::redraw_if_needed();
}

bool VIEW_WINDOW::zoom_to(double z, int32_t x, int32_t y, bool redraw, bool by_user) {
  if (!set_centre_and_zoom(z, x, y, by_user)) {
    if (redraw) beep_warning();
    return false;
  }
  jump_crosshair(x, y);
  if (redraw) view_hooks::redraw_if_needed();
  return true;
}

// A point already on screen leaves the view where it is. Otherwise the view centres on it at the
// same zoom, and the pointer follows only if the point was within the world range.
void VIEW_WINDOW::go_to(int32_t x, int32_t y, bool redraw) {
  if (point_on_screen({x, y})) {
    // The cross is taken off its old place before the crosshair jumps, or it stays there on the
    // image while the crosshair is elsewhere.
    overlay_hooks::move_crosshair(x, y);
    if (redraw) view_hooks::redraw_if_needed();
    return;
  }
  if (zoom_to(zoom, x, y, redraw, false)) view_hooks::pointer_to_crosshair();
}

// False means only that the raster has no size. An inverted rectangle gives true with the view
// unchanged, so true does not prove that the view moved.
bool VIEW_WINDOW::fit_rect(const lRECT& rect, double margin, bool by_user) {
  if (st.W == 0 && st.H == 0) return false;
  if (rect.xmin > rect.xmax || rect.ymin > rect.ymax) return true;
  const lPOINT mid = midpoint(lPOINT{rect.xmin, rect.ymin}, lPOINT{rect.xmax, rect.ymax});
  const double factor = fit_factor(int64_t{rect.xmax} - rect.xmin, int64_t{rect.ymax} - rect.ymin);
  // With factor 4, margin 0.9 and zoom 2 the new zoom is 7.2, held to the limits by set_zoom; the
  // box then takes 90% of the tighter axis.
  set_centre_and_zoom(factor * margin * zoom, mid.x, mid.y, by_user);
  return true;
}

// A positive crosshair_mode puts the crosshair in the middle of the rectangle, and 0 leaves it
// where it is. A negative one prefers the world origin if that is on screen and does not call the
// redraw hook, leaving that to the caller.
void VIEW_WINDOW::zoom_to_rect(const lRECT& rect, int crosshair_mode, bool by_user) {
  if (fit_rect(rect, 0.9, by_user)) {
    const lPOINT mid = midpoint(lPOINT{rect.xmin, rect.ymin}, lPOINT{rect.xmax, rect.ymax});
    if (crosshair_mode > 0) jump_crosshair(mid.x, mid.y);
    else if (crosshair_mode < 0) {
      if (point_on_screen({0, 0})) jump_crosshair(0, 0);
      else jump_crosshair(mid.x, mid.y);
    }
  }
  if (crosshair_mode >= 0) {
    view_values.needs_redraw = true;
    view_hooks::redraw_if_needed();
  }
}

void VIEW_WINDOW::zoom_to_extents(bool include_origin, bool include_frame, bool by_user) {
  lRECT box{};
  visible_paint_extents(box);
  if (!box.is_ordered()) box = lRECT{};
  zoom_to_box(box, include_origin, include_frame, by_user);
}

void VIEW_WINDOW::zoom_to_box(lRECT box, bool include_origin, bool include_frame, bool by_user) {
  box.validate();
  if (include_origin) box.extend(0, 0);
  // Tested after the origin is added, so a lone point elsewhere gains an extent from it. A box
  // that is still a point takes in the job frame even if it was not asked for.
  const bool single_point = box.xmin == box.xmax && box.ymin == box.ymax;
  lRECT frame;
  if ((include_frame || single_point) && view_hooks::job_frame(frame)) box.add_in_place(frame);
  if (!fit_rect(box, 0.9, by_user)) return;
  if (point_on_screen({0, 0})) jump_crosshair(0, 0);
  else {
    const lPOINT mid = midpoint(lPOINT{box.xmin, box.ymin}, lPOINT{box.xmax, box.ymax});
    jump_crosshair(mid.x, mid.y);
  }
}

void VIEW_WINDOW::zoom_to_fraction(const lRECT& rect, double fraction, double percent) {
  // A zero fraction would ask for zoom 0, so the view is left alone.
  if ((st.W == 0 && st.H == 0) || !rect.is_ordered() || fraction == 0) return;
  const double r = visible_fraction(int64_t{rect.xmax} - rect.xmin, int64_t{rect.ymax} - rect.ymin);
  // A zero share cannot be divided by, and a share already close enough leaves the centre
  // untouched too.
  if (r == 0 || nearly_equal_pct(percent, r, fraction)) return;
  const lPOINT mid = midpoint(lPOINT{rect.xmin, rect.ymin}, lPOINT{rect.xmax, rect.ymax});
  // With a share of 0.25 now and 0.5 wanted, the zoom doubles.
  set_centre_and_zoom(zoom * fraction / r, mid.x, mid.y, false);
}
