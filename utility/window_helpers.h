#pragma once
// Window helpers that need no window: fitting a world rectangle into a window (navigation bar, print
// preview), the placement rectangle a saved window is restored at, and the main frame's last
// repeatable command and popup context.

#include <vector>

// World rectangle {x1, y1, x2, y2} (y up) shown in a window of width x height pixels (y down).
struct FIT_TRANSFORM {
  int x_origin = 0;  // world x shown at the left
  int y_origin = 0;  // world y shown at the top
  int x_offset = 0;  // window pixels
  int y_offset = 0;
  int width = 0;  // the window's size in pixels, set by the caller
  int height = 0;
  double scale_x = 1.0;  // pixels per database unit
  double scale_y = 1.0;

  struct POINT {
    int x;
    int y;
  };
  struct D_POINT {
    double x;
    double y;
  };

  // The larger scale that fits the rectangle into the window less the margins (1.0 when the
  // rectangle is empty or there is no room); then x is multiplied by aspect when aspect <= 1, else y
  // is divided by it.
  void set_scale(const int rect[4], int margin_x, int margin_y, double aspect);
  // Origin at the rectangle's top left; offsets that put its midpoint at the window's centre.
  void center_on(const int rect[4]);
  POINT to_window(int x, int y) const;
  D_POINT to_window_d(double x, double y) const;
  POINT from_window(int px, int py) const;
};

// A saved window placement: the show command as stored (1 normal, 2 minimised, 3 maximised) and the
// normal-position rectangle in screen pixels, edges exclusive at right and bottom.
struct PLACEMENT_RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
enum : int { SHOW_NORMAL = 1, SHOW_MINIMIZED = 2, SHOW_MAXIMIZED = 3 };
struct WINDOW_PLACEMENT {
  int show_cmd = SHOW_NORMAL;
  PLACEMENT_RECT normal;
};
constexpr int MIN_PLACEMENT_SIZE = 150;

// The rectangle a saved placement is restored at: put in order, at least MIN_PLACEMENT_SIZE wide and
// high (moving its right or bottom edge), then moved (and cut to size when larger) onto the screen
// it overlaps most, or the first screen when it overlaps none. The screens are their work areas.
PLACEMENT_RECT fit_placement(PLACEMENT_RECT r, const std::vector<PLACEMENT_RECT>& screens);

// The main frame's last repeatable command id, and the value the current popup menu's commands read.
extern int last_command;
extern int popup_context;

// The main frame's command hook: remembers the id unless it is one of the view, zoom, navigation,
// tool and list commands that repeating makes no sense for.
void record_last_command(unsigned id);
