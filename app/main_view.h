#pragma once
// The main view's place in the frame. Drawing the layers comes with the renderer; until then the
// view is a plain surface that keeps what the frame's deferred actions ask of it.

#include <QWidget>

#include "app/command_route.h"

class CK4170View : public QWidget, public COMMAND_TARGET {
 public:
  explicit CK4170View(QWidget* parent = nullptr);

  // Moves the view to the position of a scroll bar (0 horizontal, 1 vertical).
  void scroll_to_bar_position(int bar);
  void show_scroll_bars(bool show) { scroll_bars_shown_ = show; }
  // True while a drawing pass of the renderer runs.
  bool drawing() const { return false; }
  void set_overlay_pen(int pen) { overlay_pen_ = pen; }

  int scroll_updates() const { return scroll_updates_; }
  bool scroll_bars_shown() const { return scroll_bars_shown_; }
  int overlay_pen() const { return overlay_pen_; }

 private:
  int scroll_updates_ = 0;
  bool scroll_bars_shown_ = false;
  int overlay_pen_ = 0;
};
