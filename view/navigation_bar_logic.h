#pragma once
// The navigation bar without its window: the overview's fit of the data extents and the main view's
// window, and the click, drag and band rules of the mouse. The window (view/qt/navigation_bar.h)
// paints what plan_paint gives and forwards the mouse here.

#include <cstdint>

#include "geometry/point.h"
#include "utility/window_helpers.h"

// What one paint of the bar draws, in client pixels (y down).
struct NAV_BAR_PAINT {
  bool extents_shown = false;
  lRECT extents;  // left, top, right, bottom
  bool view_outline_shown = false;
  lRECT view_outline;
};

class NAV_BAR_LOGIC {
 public:
  enum : int { IDLE = 0, PRESSED = 1, DRAG_BEGUN = 2, DRAGGING = 3 };
  enum class MOVE { nothing, begin_drag, band };

  static constexpr int margin = 3;

  // The fit of the main view's window (united with valid extents) into a client of width x height;
  // remembers the window. Skipped (nothing to draw) while dragging; a paint at DRAG_BEGUN moves to
  // DRAGGING and leaves the view outline out, so that the rubber band starts on a clean picture.
  bool plan_paint(int width, int height, const lRECT& view_window, const lRECT& extents, double aspect,
                  NAV_BAR_PAINT& out);
  // Whether the main view's window differs from the one the bar last drew.
  bool needs_refresh(const lRECT& view_window) const;

  // The pointer moved with the left button down. threshold_x and _y: the pixels of 1.4 mm; a drag
  // begins only once the pointer is that far from the start on both axes.
  MOVE mouse_move(lPOINT pointer, int threshold_x, int threshold_y);
  // The left button went up: a click centres the main view on the point at its zoom; a drag zooms
  // it onto the band (a zoom past the limits is clamped; a centre past the world range falls back
  // to centring at the current zoom). Back to IDLE.
  void button_up(lPOINT pointer);

  int drag_state() const { return drag_state_; }
  // The rubber band while dragging, in client pixels, ordered.
  const lRECT& band() const { return band_; }
  const FIT_TRANSFORM& fit() const { return fit_; }
  lPOINT to_world(lPOINT client) const;

 private:
  int drag_state_ = IDLE;
  lPOINT drag_start_;
  FIT_TRANSFORM fit_;
  lRECT last_window_;
  lRECT band_;
};

// Key codes of the bar and the frame commands and pan directions they give.
enum class NAV_BAR_KEY { page_up, page_down, home, left, up, right, down, shift_f12 };
struct NAV_BAR_KEY_ACTION {
  unsigned command = 0;        // posted to the main frame; 0 none
  bool focus_view = false;     // Ctrl with Page Up or Page Down
  uint32_t pan_direction = 0;  // step_crosshair direction: 1 right, 2 up, 4 left, 8 down
};
NAV_BAR_KEY_ACTION nav_bar_key_action(NAV_BAR_KEY key, bool ctrl);
