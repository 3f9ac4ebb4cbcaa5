#pragma once
// The edit tool on the main view: its overlay port drawing into the view's screen image through the
// view's XOR overlay API, and the view's hooks that hide and redraw its preview around repaints.

#include <string>

#include "edit/overlay_port.h"
#include "view/pick_modes.h"

// World primitives to client pixels on the main view; nothing while there is no view.
class VIEW_OVERLAY_PORT : public OVERLAY_PORT {
 public:
  void prepare() override;
  void xor_line(const lPOINT& a, const lPOINT& b) override;
  void xor_arc(const lPOINT& centre, const lPOINT& start, const lPOINT& end, bool clockwise) override;
  void xor_outline(const lPOLYGROUP* chain, const lPOINT& offset, bool dashed) override;
  void xor_text(const lPOINT& at, const std::string& text) override;
  void xor_dimension_text(const lPOINT& from, const lPOINT& to) override;
};

// The edit tool as the pick modes see it.
class EDIT_TOOL_ADAPTER : public EDIT_TOOL_PORT {
 public:
  void arm(int kind) override;
  void click(int action_code) override;
  int point_count() const override;
  void cancel(bool drop_outline) override;
  // op 0 starts the frame at the point, 1 ends it, 2 freezes it on screen.
  void rubber_frame(int op, const lPOINT& at) override;
  bool rubber_frame_active() const override;
  lRECT rubber_frame_rect() const override;
  void set_distance_reference(bool on) override;
  bool distance_gauge_running() const override;
  void clear_reference_shape() override;
  // The frame's moving corner to a board point.
  void move_frame_corner(const lPOINT& at);
  int last_action = 0;
};

// The shell's clipboard of elements, whose copy the reference shape shows: emptied when it holds the
// program's own elements, and then true. Without the shell the view has no such clipboard.
namespace edit_tool_hooks {
extern bool (*clear_clipboard_elements)();
}  // namespace edit_tool_hooks

// The tool drawn on the main view: its overlay port, crosshair snapping and the view's preview hooks.
void install_edit_tool_on_view();
void remove_edit_tool_from_view();
