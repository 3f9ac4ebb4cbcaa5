/*
 * Works out what the overview paints, tells clicks from drags and turns either into a new centre
 * or zoom of the main view. Painting sets the fit that to_world later applies backwards, so a
 * paint has to come before pointer positions can be translated. Mouse moves and paints advance one
 * shared drag state, and the release of the button acts on it and resets it. The key mapping
 * stands apart and uses none of this state.
 */
#include "view/navigation_bar_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "view/transform.h"

namespace {

constexpr unsigned zoom_up_command = 32808;
constexpr unsigned zoom_down_command = 32809;
constexpr unsigned show_all_command = 32811;
constexpr unsigned toggle_navigation_bar_command = 59407;

// Both sides must be longer than zero, so extents that are empty or a bare line neither widen the
// fit nor get drawn.
bool has_area(const lRECT& r) { return r.xmax > r.xmin && r.ymax > r.ymin; }

lRECT ordered(lPOINT a, lPOINT b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

lRECT to_client(const FIT_TRANSFORM& fit, const lRECT& world) {
  const FIT_TRANSFORM::POINT low = fit.to_window(world.xmin, world.ymin);
  const FIT_TRANSFORM::POINT high = fit.to_window(world.xmax, world.ymax);
  // y grows downwards in the client: the world's top edge is the client's top.
  return {low.x, high.y, high.x, low.y};
}

}  // namespace

bool NAV_BAR_LOGIC::plan_paint(int width, int height, const lRECT& view_window, const lRECT& extents, double aspect,
                               NAV_BAR_PAINT& out) {
  out = NAV_BAR_PAINT{};
  // The fit stays as it was during a drag, so the band's start and end are translated by the same
  // fit.
  if (drag_state_ == DRAGGING) return false;
  fit_.width = width;
  fit_.height = height;
  // The parameter hides the global view_window in this method. The copy is what needs_refresh
  // compares with.
  last_window_ = view_window;
  lRECT box = view_window;
  const bool extents_valid = has_area(extents);
  if (extents_valid) box.add_in_place(extents);
  const int rect[4] = {box.xmin, box.ymin, box.xmax, box.ymax};
  fit_.set_scale(rect, margin, margin, aspect);
  fit_.center_on(rect);
  if (extents_valid) {
    out.extents_shown = true;
    out.extents = to_client(fit_, extents);
  }
  out.view_outline = to_client(fit_, view_window);
  if (drag_state_ == DRAG_BEGUN) drag_state_ = DRAGGING;
  else out.view_outline_shown = true;
  return true;
}

bool NAV_BAR_LOGIC::needs_refresh(const lRECT& view_window) const {
  return view_window.xmin != last_window_.xmin || view_window.ymin != last_window_.ymin ||
         view_window.xmax != last_window_.xmax || view_window.ymax != last_window_.ymax;
}

NAV_BAR_LOGIC::MOVE NAV_BAR_LOGIC::mouse_move(lPOINT pointer, int threshold_x, int threshold_y) {
  switch (drag_state_) {
    case IDLE:
      // The first move only records where the drag starts; distances are measured from here.
      drag_start_ = pointer;
      drag_state_ = PRESSED;
      return MOVE::nothing;
    case PRESSED: {
      const int64_t dx = std::abs(int64_t{pointer.x} - drag_start_.x);
      const int64_t dy = std::abs(int64_t{pointer.y} - drag_start_.y);
      // With both thresholds at 5, a move of 20 by 3 is still a click.
      if (dx < threshold_x || dy < threshold_y) return MOVE::nothing;
      drag_state_ = DRAG_BEGUN;
      band_ = ordered(drag_start_, pointer);
      return MOVE::begin_drag;
    }
    default: band_ = ordered(drag_start_, pointer); return MOVE::band;
  }
}

lPOINT NAV_BAR_LOGIC::to_world(lPOINT client) const {
  const FIT_TRANSFORM::POINT p = fit_.from_window(client.x, client.y);
  return {p.x, p.y};
}

void NAV_BAR_LOGIC::button_up(lPOINT pointer) {
  const int state = drag_state_;
  drag_state_ = IDLE;
  // A release after the drag has begun but before the paint that moves it to DRAGGING is still
  // handled as a click.
  if (state != DRAGGING) {
    const lPOINT p = to_world(pointer);
    view_window.zoom_to(view_window.zoom, p.x, p.y, true, true);
    return;
  }
  band_ = ordered(drag_start_, pointer);
  // The corners are ordered again because y flips: the band's smallest client y is the largest
  // world y.
  const lRECT world = ordered(to_world({band_.xmin, band_.ymin}), to_world({band_.xmax, band_.ymax}));
  // The band's size in screen pixels at zoom 1.
  const double w = static_cast<double>(int64_t{world.xmax} - world.xmin) * view_values.pixel_scale_x;
  const double h = static_cast<double>(int64_t{world.ymax} - world.ymin) * view_values.pixel_scale_y;
  // The smaller ratio lets the whole band fit: 4 across and 2 down give zoom 2. A band without
  // width has an infinite ratio there, so the height decides.
  double zoom = std::min(screen_transform.W / w, screen_transform.H / h);
  if (std::isnan(zoom)) zoom = view_window.zoom;
  const lPOINT centre = midpoint(lPOINT{world.xmin, world.ymin}, lPOINT{world.xmax, world.ymax});
  if (!view_window.zoom_to(zoom, centre.x, centre.y, true, true))
    view_window.zoom_to(view_window.zoom, centre.x, centre.y, true, true);
}

NAV_BAR_KEY_ACTION nav_bar_key_action(NAV_BAR_KEY key, bool ctrl) {
  switch (key) {
    case NAV_BAR_KEY::page_up:
      return ctrl ? NAV_BAR_KEY_ACTION{0, true, 0} : NAV_BAR_KEY_ACTION{zoom_up_command, false, 0};
    case NAV_BAR_KEY::page_down:
      return ctrl ? NAV_BAR_KEY_ACTION{0, true, 0} : NAV_BAR_KEY_ACTION{zoom_down_command, false, 0};
    case NAV_BAR_KEY::home: return {show_all_command, false, 0};
    case NAV_BAR_KEY::left: return {0, false, 4};
    case NAV_BAR_KEY::up: return {0, false, 2};
    case NAV_BAR_KEY::right: return {0, false, 1};
    case NAV_BAR_KEY::down: return {0, false, 8};
    case NAV_BAR_KEY::shift_f12: return {toggle_navigation_bar_command, false, 0};
  }
  // A value outside the enumeration gives no command, no focus change and no pan.
  return {};
}
