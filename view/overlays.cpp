/*
 * Draws and erases what floats above the picture: cursor cross, grid, job frame and position mark.
 * It is all XOR drawing, so the same call with the same state both shows and removes a thing, and
 * whatever the shape depends on (crosshair, step, origin, frame, drag mode, arm length) may change
 * only between the removing call and the redrawing one. Crosshair moves from clicks and key steps
 * go through a hook that by default lifts the overlays, moves the crosshair and puts them back.
 * While painting is suspended, moves and frame changes update state only. OVERLAY_HIDER takes
 * everything off for the length of a scope.
 */
#include "view/overlays.h"

#include <algorithm>
#include <cmath>

#include "model/job_file.h"
#include "model/settings_block.h"
#include "utility/process_state.h"
#include "utility/text_units.h"
#include "view/render_pass.h"
#include "view/span_back_end.h"
#include "view/transform.h"
#include "view/view_options.h"

SCREEN_GRID screen_grid;
CURSOR_CROSS cursor_cross;
JOB_FRAME_DRAG job_frame_drag;

namespace {

constexpr COLORREF GRID_MARK_COLOUR = 0xC0C0C0;
constexpr COLORREF HIGHLIGHT_COLOUR = 0xC0C0C0;

// Default hooks that do nothing, so callers invoke the pointers without testing for null.
void no_change(int32_t, int32_t, int32_t, int32_t) {}
// Default of begin_xor: drawing may go ahead exactly when the render target has an image.
bool no_target() { return render_target.image != nullptr; }
void no_preview(bool) {}
void nothing() {}
bool no_snap() { return false; }

// Gate before drawing: asks the hook whether there is something to draw on, then puts the
// rasteriser into mode 4 unless it is there already. On false the caller has to leave without
// drawing.
bool xor_ready() {
  if (!overlay_hooks::begin_xor()) return false;
  if (render_target.raster_mode != 4) set_raster_mode(4);
  return true;
}

int32_t clamp_to_world(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, -world_coordinate_limit, world_coordinate_limit));
}

// One axis of the effective grid step at the current zoom.
int32_t effective_axis_step(int32_t step, bool variable) {
  // A zoom of zero or below counts as 1, which keeps the divisions below finite.
  const double zoom = view_window.zoom > 0 ? view_window.zoom : 1.0;
  if (!variable) {
    // A fixed step is never altered. When it falls below the limit for this zoom, the shared flag
    // is raised, and one axis doing so hides the whole grid. The flag is only set here;
    // update_screen_grid clears it first.
    const double dense = std::rint((job_metric ? 254000.0 : 100000.0) / zoom);
    if (dense > step) screen_grid.too_dense = 1;
    return step;
  }
  // A variable step grows tenfold until it reaches t, then is halved once if the half still does.
  // With imperial units, zoom 100 and step 1000: t = 2750, the step goes to 10000, and 5000 is
  // still enough, so 5000 results. At zoom 1000, t = 275 and the step drops to 500, so the result
  // can be finer than the step set.
  const double t = std::rint((job_metric ? 698500.0 : 275000.0) / zoom);
  int64_t s = std::max(step, 1);
  while (t > double(s) && s <= world_coordinate_limit) s *= 10;
  if (t <= double(s / 2)) s = std::max<int64_t>(s / 2, 1);
  // Ten times a large step leaves the 32-bit range: a step wider than the coordinate range draws the
  // same single mark, so it is kept at that width.
  return static_cast<int32_t>(std::min<int64_t>(s, 2 * int64_t{world_coordinate_limit}));
}

// A mark of the grid: a plus of five pixels.
void xor_grid_mark(int32_t x, int32_t y) {
  // The centre pixel is touched by one span only; a second pass over it would cancel it.
  span_target_xor(y, x - 1, x + 1);
  span_target_xor(y - 1, x, x);
  span_target_xor(y + 1, x, x);
}

// Grid and frame can touch pixels anywhere on the screen, so no tighter rectangle is worked out
// for them.
void notify_whole_screen() { overlay_hooks::screen_changed(0, 0, screen_transform.W, screen_transform.H); }

// An X through the current line routine (an XOR line leaves out its last pixel, so each arm is one call).
void xor_x(int32_t x, int32_t y, int32_t half) {
  draw_line(x - half, y - half, x + half + 1, y + half + 1);
  draw_line(x - half, y + half, x + half + 1, y - half - 1);
}

void xor_ring(int32_t cx, int32_t cy, int32_t radius) {
  // The circle is a closed polygon of 32 chords. Since an XOR line leaves out its last pixel, each
  // chord ends just before the next begins and the joints are not cancelled.
  constexpr int segments = 32;
  int32_t px = cx + radius, py = cy;
  for (int i = 1; i <= segments; ++i) {
    const double a = 2.0 * M_PI * i / segments;
    const int32_t nx = cx + static_cast<int32_t>(std::lrint(radius * std::cos(a)));
    // Subtracted because screen rows count downwards.
    const int32_t ny = cy - static_cast<int32_t>(std::lrint(radius * std::sin(a)));
    // At a small radius neighbouring corners round to the same pixel; such chords have no length
    // and are skipped.
    if (nx != px || ny != py) draw_line(px, py, nx, ny);
    px = nx;
    py = ny;
  }
}

}  // namespace

namespace overlay_hooks {
void (*screen_changed)(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = no_change;
bool (*begin_xor)() = no_target;
void (*draw_edit_preview)(bool show) = no_preview;
void (*draw_navigation_highlight)() = nothing;
void (*draw_point_marks)() = nothing;
bool (*auto_snap_at_crosshair)() = no_snap;
// snapped_click_point and step_crosshair move the crosshair through this pointer, so a replacement
// sees those moves too.
void (*move_crosshair)(int32_t x, int32_t y) = place_crosshair_with_overlays;
void reset() {
  screen_changed = no_change;
  begin_xor = no_target;
  draw_edit_preview = no_preview;
  draw_navigation_highlight = nothing;
  draw_point_marks = nothing;
  auto_snap_at_crosshair = no_snap;
  move_crosshair = place_crosshair_with_overlays;
}
}  // namespace overlay_hooks

uint8_t grid_options() { return static_cast<uint8_t>(settings_block.word(SB_GRID_OPTIONS)); }
// Overwrites the whole settings word with the eight option bits.
void set_grid_options(uint8_t bits) { settings_block.word(SB_GRID_OPTIONS) = bits; }
bool frame_shown() { return (view_options.option_byte & VIEW_OPTION_FRAME_VISIBLE) != 0; }

// ---- Cursor cross -------------------------------------------------------------------------------------

void place_crosshair_with_overlays(int32_t x, int32_t y) {
  // Nothing may be drawn while painting is suspended, so only the crosshair and a dragged frame's
  // coordinates are updated.
  if (painting_suspended()) {
    view_window.set_crosshair(x, y);
    follow_frame_drag(false);
    return;
  }
  // Cross, preview and a following grid are drawn from the crosshair position, so they must come
  // off before it changes. Erasing them afterwards would leave the old marks and add new ones.
  const bool cross_was_drawn = cursor_cross.drawn != 0;
  show_cursor_cross(false);
  overlay_hooks::draw_edit_preview(false);
  const bool grid_follows = screen_grid.follows_crosshair != 0 && (grid_options() & GRID_DISPLAYED);
  if (grid_follows) draw_screen_grid(false);
  view_window.set_crosshair(x, y);
  // The frame can wait until here: its old outline comes from the stored frame, not from the
  // crosshair, and follow_frame_drag erases it before changing it.
  follow_frame_drag(true);
  if (grid_follows) draw_screen_grid(true);
  // The edit tool's rubber lines, the rubber-band window and the distance gauge follow the crosshair.
  overlay_hooks::draw_edit_preview(true);
  if (cross_was_drawn) show_cursor_cross(true);
}

void show_cursor_cross(bool on) {
  // Asking for the state already reached must do nothing, since a second XOR would flip the cross.
  // The flag also changes for a cross wholly off screen; its erasure then takes the same early
  // return, provided position and arm lengths have not changed.
  if ((cursor_cross.drawn != 0) == on) return;
  cursor_cross.drawn = on ? 1 : 0;
  const int32_t W = screen_transform.W, H = screen_transform.H;
  const int32_t x = view_values.crosshair_raster.x, y = view_values.crosshair_raster.y;
  int64_t left = x, right = x, top = y, bottom = y;
  const int8_t mode = job_frame_drag.mode;
  // During a frame drag the short arms are used even if the full-screen cursor is chosen, because
  // they form the corner shapes below.
  if ((grid_options() & FULL_SCREEN_CURSOR) && mode == FRAME_NO_DRAG) {
    left = 0;
    right = W;
    top = 0;
    bottom = H;
  } else {
    left -= cursor_cross.arm_x;
    right += cursor_cross.arm_x;
    top -= cursor_cross.arm_y;
    bottom += cursor_cross.arm_y;
  }
  // The corner shapes of a frame drag.
  int64_t h_left = left, h_right = right, v_top = top, v_bottom = bottom;
  // Screen y grows downwards, so dragging the lower left corner leaves the right and upward arms,
  // an L that matches the corner. The upper right corner keeps the left and downward arms.
  if (mode == FRAME_GRAB_LL) {
    h_left = x;
    v_bottom = y;
  } else if (mode == FRAME_GRAB_UR) {
    h_right = x;
    v_top = y;
  }
  if (right < 0 || bottom < 0 || left > W || top > H) return;
  if (!xor_ready()) return;
  const auto clamp_x = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, W)); };
  const auto clamp_y = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, H)); };
  // The added 1 makes up for the last pixel that an XOR line leaves out.
  if (y >= 0 && y <= H) draw_line(clamp_x(h_left), y, clamp_x(h_right) + 1, y);
  if (x >= 0 && x <= W) draw_line(x, clamp_y(v_top), x, clamp_y(v_bottom) + 1);
  // Reports the full arms even for a corner shape, so the rectangle covers whichever shape was
  // drawn.
  overlay_hooks::screen_changed(clamp_x(left), clamp_y(top), clamp_x(right), clamp_y(bottom));
}

// ---- Job frame ----------------------------------------------------------------------------------------

void clamp_to_coordinate_range(lRECT& r) {
  r.xmin = std::max(r.xmin, -world_coordinate_limit);
  r.ymin = std::max(r.ymin, -world_coordinate_limit);
  r.xmax = std::min(r.xmax, world_coordinate_limit);
  r.ymax = std::min(r.ymax, world_coordinate_limit);
}

void clamp_job_frame() {
  lRECT& f = job_display.frame;
  clamp_to_coordinate_range(f);
  // An inverted axis collapses onto its maximum. Dragging the upper right corner to x = 40 with
  // xmin at 100 gives xmin = xmax = 40, and dragging back to the right then starts from 40: the
  // old xmin is lost.
  if (f.xmax < f.xmin) f.xmin = f.xmax;
  if (f.ymax < f.ymin) f.ymin = f.ymax;
}

// Keeps the lower left corner and sets the other from it, summing in 64 bits so that a large size
// cannot wrap before the clamp. A negative size collapses in clamp_job_frame. Nothing is drawn
// here, so a frame on screen has to be erased before the call and drawn again after it.
void set_job_frame_size(int32_t width, int32_t height) {
  lRECT& f = job_display.frame;
  f.xmax = clamp_to_world(int64_t{f.xmin} + width);
  f.ymax = clamp_to_world(int64_t{f.ymin} + height);
  clamp_job_frame();
}

void draw_xor_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  lPOINT a, b;
  world_to_screen(a, x1, y1);
  world_to_screen(b, x2, y2);
  // Both ends on one pixel: there is no line to draw.
  if (a.x == b.x && a.y == b.y) return;
  draw_line(a.x, a.y, b.x, b.y);
}

void draw_job_frame_overlay_if_shown() {
  if (!frame_shown() || !xor_ready()) return;
  const lRECT& f = job_display.frame;
  // The sides run round the frame head to tail. Each leaves out its end pixel, which is where the
  // next one starts, so a corner is not XORed twice.
  draw_xor_line(f.xmin, f.ymin, f.xmax, f.ymin);
  draw_xor_line(f.xmax, f.ymin, f.xmax, f.ymax);
  draw_xor_line(f.xmax, f.ymax, f.xmin, f.ymax);
  draw_xor_line(f.xmin, f.ymax, f.xmin, f.ymin);
  notify_whole_screen();
}

// Fits the frame to the crosshair according to the drag mode; without a drag it does nothing. With
// redraw, the first draw call removes the old outline and the last shows the new one, so the frame
// must be on screen with its stored coordinates on entry.
void follow_frame_drag(bool redraw) {
  if (job_frame_drag.mode == FRAME_NO_DRAG) return;
  if (redraw) draw_job_frame_overlay_if_shown();
  lRECT& f = job_display.frame;
  const int64_t cx = view_window.crosshair_x, cy = view_window.crosshair_y;
  switch (job_frame_drag.mode) {
    case FRAME_GRAB_UR:
      f.xmax = static_cast<int32_t>(cx);
      f.ymax = static_cast<int32_t>(cy);
      break;
    case FRAME_DRAW_NEW:
      // The anchor stays a corner whichever way the crosshair goes, so the frame is never inverted
      // in this mode.
      f = {static_cast<int32_t>(std::min<int64_t>(cx, job_frame_drag.anchor.x)),
           static_cast<int32_t>(std::min<int64_t>(cy, job_frame_drag.anchor.y)),
           static_cast<int32_t>(std::max<int64_t>(cx, job_frame_drag.anchor.x)),
           static_cast<int32_t>(std::max<int64_t>(cy, job_frame_drag.anchor.y))};
      break;
    case FRAME_GRAB_LL: {
      // The size is kept; a frame pushed against the coordinate limit is cut there by the clamp.
      const int64_t w = int64_t{f.xmax} - f.xmin, h = int64_t{f.ymax} - f.ymin;
      f = {static_cast<int32_t>(cx), static_cast<int32_t>(cy), clamp_to_world(cx + w), clamp_to_world(cy + h)};
      break;
    }
    default: break;
  }
  clamp_job_frame();
  if (redraw) draw_job_frame_overlay_if_shown();
}

void end_frame_drag() {
  if (job_frame_drag.mode == FRAME_NO_DRAG) return;
  const bool drawn = cursor_cross.drawn != 0;
  // The cross takes its shape from the drag mode, so it is erased under the old mode and drawn
  // again under the new one.
  show_cursor_cross(false);
  job_frame_drag.mode = FRAME_NO_DRAG;
  if (drawn) show_cursor_cross(true);
}

void enter_frame_drag(int8_t mode) {
  const bool drawn = cursor_cross.drawn != 0;
  show_cursor_cross(false);
  job_frame_drag.mode = mode;
  // The anchor is set before the first follow, which therefore starts a new frame as an empty
  // rectangle at the crosshair.
  if (mode == FRAME_DRAW_NEW) job_frame_drag.anchor = {view_window.crosshair_x, view_window.crosshair_y};
  follow_frame_drag(true);
  if (drawn) show_cursor_cross(true);
}

namespace {
// Rectangles that only share an edge count as overlapping.
bool overlaps_view(const lRECT& r) {
  const lRECT& v = screen_transform.visible;
  return r.xmin <= v.xmax && r.xmax >= v.xmin && r.ymin <= v.ymax && r.ymax >= v.ymin;
}
}  // namespace

// Replaces the frame; an inverted rectangle is refused and leaves everything as it was. With
// painting suspended a redraw is requested only if the old or the new frame reaches the view.
// Otherwise a running drag is ended first, so that the next crosshair move does not overwrite the
// new frame.
bool set_job_frame(const lRECT& r) {
  if (r.xmin > r.xmax || r.ymin > r.ymax) return false;
  if (painting_suspended()) {
    const bool old_overlapped = overlaps_view(job_display.frame);
    job_display.frame = r;
    clamp_job_frame();
    if (old_overlapped || overlaps_view(job_display.frame)) view_values.needs_redraw = true;
    return true;
  }
  end_frame_drag();
  draw_job_frame_overlay_if_shown();
  job_display.frame = r;
  clamp_job_frame();
  draw_job_frame_overlay_if_shown();
  return true;
}

// ---- Grid ---------------------------------------------------------------------------------------------

void update_screen_grid() {
  const uint8_t options = grid_options();
  const bool variable = (options & GRID_VARIABLE) != 0;
  // Cleared here because effective_axis_step can only raise it.
  screen_grid.too_dense = 0;
  screen_grid.effective_step = {effective_axis_step(std::max(job_display.grid_step.x, 1), variable),
                                effective_axis_step(std::max(job_display.grid_step.y, 1), variable)};
  const bool displayed = (options & GRID_DISPLAYED) != 0, dragged = (options & GRID_DRAGGED) != 0;
  // The two flags exclude each other, and both are 0 while the grid is hidden: a dragged grid
  // follows the crosshair, a resting one makes clicks and steps snap to it.
  screen_grid.follows_crosshair = displayed && dragged ? 1 : 0;
  screen_grid.anchored_snap = displayed && !dragged ? 1 : 0;
}

void snap_to_grid(lPOINT& p) {
  p.snap_to_grid(screen_grid.origin, screen_grid.effective_step);
  // At the edge of the coordinate range the clamp can leave the point off the grid.
  p.x = clamp_to_world(p.x);
  p.y = clamp_to_world(p.y);
}

// Toggles the grid marks on screen. With move_origin the origin first goes to the crosshair, even
// if nothing is drawn afterwards; a call meant to erase must therefore pass false, or the marks
// would not meet the old ones.
void draw_screen_grid(bool move_origin) {
  const lPOINT step = screen_grid.effective_step;
  if (move_origin) screen_grid.origin = {view_window.crosshair_x, view_window.crosshair_y};
  if (screen_grid.too_dense || step.x <= 0 || step.y <= 0 || !xor_ready()) return;
  const lRECT& v = screen_transform.visible;
  const int32_t W = screen_transform.W, H = screen_transform.H;
  // Marks run from the upper left visible corner: x rises and y falls in world units. Snapping may
  // put the first mark outside the screen, so the start advances until it lies inside.
  lPOINT corner{v.xmin, v.ymax};
  snap_to_grid(corner);
  // 64-bit counters, because adding a wide step near the coordinate limit could pass the 32-bit
  // range and the loops would not end.
  int64_t x0 = corner.x, y0 = corner.y;
  while (x0 <= v.xmax && world_to_screen_exact(clamp_to_world(x0), 0).x < 0) x0 += step.x;
  while (y0 >= v.ymin && world_to_screen_exact(0, clamp_to_world(y0)).y < 0) y0 -= step.y;
  const COLORREF pen = render_target.xor_pen;
  render_target.xor_pen = GRID_MARK_COLOUR;
  for (int64_t x = x0; x <= v.xmax; x += step.x) {
    lPOINT column;
    world_to_screen(column, static_cast<int32_t>(x), 0);
    if (column.x > W) break;
    for (int64_t y = y0; y >= v.ymin; y -= step.y) {
      lPOINT mark;
      world_to_screen(mark, static_cast<int32_t>(x), static_cast<int32_t>(y));
      if (mark.y > H) break;
      xor_grid_mark(mark.x, mark.y);
    }
  }
  render_target.xor_pen = pen;
  notify_whole_screen();
}

void draw_grid_overlay(bool follow) {
  // Passing false keeps the origin and so erases the grid where it stands; passing true lets a
  // dragged grid come back at the present crosshair.
  if (grid_options() & GRID_DISPLAYED) draw_screen_grid(follow && screen_grid.follows_crosshair);
}

// Brings frame and grid origin up to a crosshair that has already moved, without drawing; it is
// for use while these overlays are off the screen.
void follow_crosshair_jump() {
  follow_frame_drag(false);
  if (screen_grid.follows_crosshair) screen_grid.origin = {view_window.crosshair_x, view_window.crosshair_y};
}

void drag_screen_grid() {
  if (!screen_grid.follows_crosshair) return;
  // The first call erases at the old origin, the second draws at the crosshair.
  draw_screen_grid(false);
  draw_screen_grid(true);
}

void refresh_screen_grid() {
  const bool displayed = (grid_options() & GRID_DISPLAYED) != 0;
  // Erased with the old step before update_screen_grid replaces it. The displayed bit must already
  // match the screen on entry, otherwise this call would paint a grid instead of removing one.
  if (displayed) draw_screen_grid(false);
  update_screen_grid();
  if (displayed) draw_screen_grid(screen_grid.follows_crosshair != 0);
}

void grid_command(int n) {
  uint8_t options = grid_options();
  const bool displayed = (options & GRID_DISPLAYED) != 0;
  switch (n) {
    case 0:
      set_grid_options(options ^ GRID_DISPLAYED);
      update_screen_grid();
      // One call serves both directions. Switching on shows the grid, at the crosshair if it is
      // dragged. Switching off has just cleared follows_crosshair, so the origin stays and the
      // same marks are erased.
      draw_screen_grid(screen_grid.follows_crosshair != 0);
      return;
    case 1:
      // The variable option changes the step, so the old marks go before the update. The origin is
      // kept both times.
      if (displayed) draw_screen_grid(false);
      set_grid_options(options ^ GRID_VARIABLE);
      update_screen_grid();
      if (displayed) draw_screen_grid(false);
      return;
    case 2: {
      options ^= GRID_DRAGGED;
      set_grid_options(options);
      const bool dragged = (options & GRID_DRAGGED) != 0;
      screen_grid.follows_crosshair = displayed && dragged ? 1 : 0;
      screen_grid.anchored_snap = displayed && !dragged ? 1 : 0;
      // Turning dragging on moves the grid to the crosshair at once; turning it off leaves the
      // grid where it lies. The step does not depend on this bit, so no update is needed.
      if (displayed && dragged) {
        draw_screen_grid(false);
        draw_screen_grid(true);
      }
      return;
    }
    default: return;
  }
}

lPOINT pixels_to_world(int32_t n) {
  const auto axis = [n](double scale) {
    if (!(scale > 0)) return int32_t{1};
    return static_cast<int32_t>(std::max(1.0, std::min(std::rint(n / scale), double(world_coordinate_limit))));
  };
  return {axis(screen_transform.scale_x), axis(screen_transform.scale_y)};
}

lPOINT snapped_click_point() {
  // The crosshair is read after the hook returns, so a move made by the hook is included.
  if (overlay_hooks::auto_snap_at_crosshair()) return {view_window.crosshair_x, view_window.crosshair_y};
  lPOINT cross{view_window.crosshair_x, view_window.crosshair_y};
  if (!screen_grid.anchored_snap) return cross;
  lPOINT snapped = cross;
  snap_to_grid(snapped);
  const auto take = [](const lPOINT& p) {
    overlay_hooks::move_crosshair(p.x, p.y);
    return p;
  };
  if (point_on_screen(snapped)) return take(snapped);
  const lPOINT step = screen_grid.effective_step;
  // The nearest grid point is off screen, so its neighbours are tried from the lower left. The
  // first one on screen is taken, not the closest; if there is none, the unsnapped crosshair is
  // returned and stays put.
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) {
      const lPOINT p{clamp_to_world(int64_t{snapped.x} + int64_t{dx} * step.x),
                     clamp_to_world(int64_t{snapped.y} + int64_t{dy} * step.y)};
      if (point_on_screen(p)) return take(p);
    }
  return cross;
}

// Has three kinds of step: a non-zero fraction pans the view by that part of its size; a fine
// step, or one without a resting grid, moves 1 or 14 pixels; otherwise the crosshair goes from
// grid point to grid point.
void step_crosshair(bool fine, double fraction, uint32_t direction) {
  const lPOINT cross{view_window.crosshair_x, view_window.crosshair_y};
  int64_t vx = 0, vy = 0;
  bool have_target = false;
  lPOINT target;
  if (fraction != 0) {
    const lRECT& v = screen_transform.visible;
    vx = std::llrint((double(v.xmax) - v.xmin) * fraction);
    vy = std::llrint((double(v.ymax) - v.ymin) * fraction);
  } else if (!screen_grid.anchored_snap || fine) {
    const lPOINT p = pixels_to_world(fine ? 1 : 14);
    vx = p.x;
    vy = p.y;
  } else {
    lPOINT snapped = cross;
    snap_to_grid(snapped);
    const int64_t dx = int64_t{snapped.x} - cross.x, dy = int64_t{snapped.y} - cross.y;
    const lPOINT step = screen_grid.effective_step;
    if (dx == 0 && dy == 0) {
      vx = step.x;
      vy = step.y;
    } else {
      // Onto the nearest grid point, one step further when that point lies behind the direction.
      int64_t tx = snapped.x, ty = snapped.y;
      // With grid points at every 1000 and the crosshair at 1300, the snapped x is 1000: a step
      // right goes on to 2000, a step left stops at 1000. The other axis is snapped by the same
      // step.
      if ((direction & STEP_RIGHT) && dx < 0) tx += step.x;
      if ((direction & STEP_LEFT) && dx >= 1) tx -= step.x;
      if ((direction & STEP_UP) && dy < 0) ty += step.y;
      if ((direction & STEP_DOWN) && dy >= 1) ty -= step.y;
      target = {clamp_to_world(tx), clamp_to_world(ty)};
      have_target = true;
    }
  }
  if (!have_target) {
    int64_t mx = 0, my = 0;
    // One direction counts here; with several bits set, right goes before left, up and down.
    if (direction & STEP_RIGHT) mx = vx;
    else if (direction & STEP_LEFT) mx = -vx;
    else if (direction & STEP_UP) my = vy;
    else if (direction & STEP_DOWN) my = -vy;
    if (fraction != 0) {
      view_window.set_centre_and_zoom(view_window.zoom, clamp_to_world(view_window.centre_x + mx),
                                      clamp_to_world(view_window.centre_y + my), false);
      view_hooks::redraw_if_needed();
      return;
    }
    target = {clamp_to_world(cross.x + mx), clamp_to_world(cross.y + my)};
  }
  // A target outside the view is reached only if panning at the margins is on, by centring the
  // view on it; without that option the step is dropped.
  if (point_on_screen(target)) {
    overlay_hooks::move_crosshair(target.x, target.y);
    view_hooks::redraw_if_needed();
  } else if (grid_options() & PAN_AT_VIEW_MARGINS) {
    view_window.set_centre_and_zoom(view_window.zoom, target.x, target.y, false);
    view_window.set_crosshair(target.x, target.y);
    view_hooks::pointer_to_crosshair();
    view_hooks::redraw_if_needed();
  }
}

// ---- Mark ---------------------------------------------------------------------------------------------

void draw_mark() {
  if (!job_display.position_marked || !xor_ready()) return;
  lPOINT p;
  world_to_screen(p, job_display.marked_position.x, job_display.marked_position.y);
  // The size comes from the cross arms, so these must not change while a mark is on screen. With
  // half = 10 the ring has radius 10 and the X reaches 14 pixels along each axis, about 20 along
  // the diagonal, so its arms stick out of the ring.
  const int32_t half = std::max(cursor_cross.arm_x / 2, 1);
  const int32_t arm = static_cast<int32_t>(std::lrint(1.4142135623730951 * half));
  if (p.x + arm < 0 || p.y + arm < 0 || p.x - arm > screen_transform.W || p.y - arm > screen_transform.H) return;
  const COLORREF pen = render_target.xor_pen;
  render_target.xor_pen = HIGHLIGHT_COLOUR;
  xor_x(p.x, p.y, arm);
  xor_ring(p.x, p.y, half);
  render_target.xor_pen = pen;
  overlay_hooks::screen_changed(p.x - arm - 1, p.y - arm - 1, p.x + arm + 1, p.y + arm + 1);
}

void erase_mark() {
  if (!job_display.position_marked) return;
  // Drawn while still flagged as marked, because draw_mark does nothing once the flag is off.
  draw_mark();
  job_display.position_marked = false;
}

// With toggle, marking the same spot again clears it; without, the mark there is left alone. Any
// other spot moves the single mark.
void toggle_mark(int32_t x, int32_t y, bool toggle) {
  const bool here = job_display.position_marked && job_display.marked_position == lPOINT{x, y};
  if (toggle) {
    erase_mark();
    if (here) return;
  } else {
    if (here) return;
    erase_mark();
  }
  job_display.marked_position = {x, y};
  job_display.position_marked = true;
  draw_mark();
}

// ---- Hider --------------------------------------------------------------------------------------------

OVERLAY_HIDER::OVERLAY_HIDER() {
  xor_ready();
  show_cursor_cross(false);
  draw_grid_overlay(false);
  overlay_hooks::draw_edit_preview(false);
  draw_job_frame_overlay_if_shown();
  draw_mark();
  overlay_hooks::draw_navigation_highlight();
}

OVERLAY_HIDER::~OVERLAY_HIDER() {
  xor_ready();
  overlay_hooks::draw_edit_preview(true);
  draw_grid_overlay(true);
  // The cross is shown at the end whether or not it was drawn when the hider was made.
  show_cursor_cross(true);
  draw_job_frame_overlay_if_shown();
  draw_mark();
  overlay_hooks::draw_navigation_highlight();
}

// Resets state and hooks without erasing anything, so marks already on the screen stay there until
// it is repainted.
void reset_overlays() {
  screen_grid = SCREEN_GRID{};
  cursor_cross = CURSOR_CROSS{};
  job_frame_drag = JOB_FRAME_DRAG{};
  overlay_hooks::reset();
}

namespace {
bool overlays_at_start() {
  // These values have to agree with the default members of the structures that reset_overlays
  // assigns, or the state would not count as initial even after a reset.
  return screen_grid.origin == lPOINT{} && screen_grid.effective_step == lPOINT{1000, 1000} && !screen_grid.too_dense &&
         !screen_grid.anchored_snap && !screen_grid.follows_crosshair && !cursor_cross.drawn &&
         job_frame_drag.mode == FRAME_NO_DRAG && overlay_hooks::begin_xor == no_target &&
         overlay_hooks::move_crosshair == place_crosshair_with_overlays;
}
const bool registered = register_process_state("view: overlays", overlays_at_start, reset_overlays);
}  // namespace
