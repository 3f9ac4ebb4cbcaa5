#pragma once
// The edit tool on the main view: its overlay port drawing into the view's screen image through the
// view's XOR overlay API, and the view's hooks that hide and redraw its preview around repaints.

#include <string>

#include "edit/overlay_port.h"

// World primitives to client pixels on the main view; nothing while there is no view.
class VIEW_OVERLAY_PORT : public OVERLAY_PORT {
 public:
  void prepare() override;
  void xor_line(const lPOINT& a, const lPOINT& b) override;
  void xor_arc(const lPOINT& centre, const lPOINT& start, const lPOINT& end, bool clockwise) override;
  void xor_outline(const lPOLYGROUP* chain, const lPOINT& offset, bool dashed) override;
  void xor_text(const lPOINT& at, const std::string& text) override;
};

// The tool drawn on the main view: its overlay port, crosshair snapping and the view's preview hooks.
void install_edit_tool_on_view();
void remove_edit_tool_from_view();
