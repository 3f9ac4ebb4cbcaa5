#pragma once
// The interactive edit tool: the one object through which the user inserts single elements with
// the mouse (pads, traces, elbows, 90-degree pairs, rectangles and circles as traces or polygons,
// arcs by their constructions, arrows) and the overlays that follow the crosshair (rubber-band
// frame, the reference shape after Copy, the polar line, the distance gauge). The pick-mode
// dispatcher passes it an operation code per click; the view hides and redraws its XOR preview
// around every repaint and crosshair move. Every completed insertion is one undo step.
//
// The view is reached through EDIT_TOOL_VIEW: the overlay port it draws on, the crosshair and its
// snapping, and the coordinate fields. Headless, the crosshair is the model's cursor position and
// nothing is drawn until an overlay port is given.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geometry/line.h"
#include "geometry/point.h"
#include "geometry/polygon_group.h"
#include "model/el_handle.h"

class OVERLAY_PORT;
// The trace and chamfer editing state; trace editing fills it in, the tool only owns it.
struct TRACE_EDIT;
struct TRACE_EDIT_DELETER {
  void operator()(TRACE_EDIT* edit) const;
};

// Operation codes the pick modes pass to EDIT_TOOL::click, and the tool's states.
enum : int32_t {
  TOOL_IDLE = 0,
  TOOL_ARMED = 1,
  TOOL_PAD = 2,
  TOOL_TRACE = 3,
  TOOL_ORTHOGONAL_TRACE = 4,
  TOOL_TRACE_PAIR = 5,
  TOOL_ELBOW = 6,
  TOOL_RIGHT_ANGLE_ELBOW = 7,
  TOOL_ARROW = 8,
  TOOL_RECT_TRACES = 9,
  TOOL_RECT_POLYGON = 10,
  TOOL_CIRCLE_POLYGON = 11,
  TOOL_CIRCLE_TRACE = 12,
  TOOL_ARC_3_POINT = 13,
  TOOL_ARC_CHORD_TANGENT = 14,
  TOOL_ARC_CHORD_POINT = 15,
  TOOL_ARC_CENTRE_CHORD = 16,
  TOOL_ARC_CHORD = 17,  // an arc tool waiting for the chord's second point
  TOOL_STRETCH = 18,
  TOOL_STRETCH_ORTHOGONAL = 19,
  TOOL_STRETCH_ARC = 20,
  TOOL_DRAG_CHAMFER = 23,
  TOOL_INSERT_CHAMFER = 24,
  TOOL_REMOVE_CHAMFER = 25,
  TOOL_CHAMFER_OF_RADIUS = 26,
  TOOL_MOVE_TRACE = 27,
  TOOL_MOVE_ENDPOINT = 28,
  TOOL_MOVE_CHAMFER = 29,
  TOOL_MOVE_VERTEX = 30,
  TOOL_DRAG_VERTEX = 31,
  TOOL_DRAG_TRACE = 32,
  TOOL_ONE_RAIL_CHAMFER = 33,  // the drag of a chamfer with a rail on one side only
  TOOL_LAYER_DRAG_END = 34,
  TOOL_LAYER_DRAG = 35,
};

// Overlay flags.
enum : uint8_t {
  OVERLAY_REFERENCE_SHAPE = 1,
  OVERLAY_POLAR = 2,
  OVERLAY_DISTANCE = 4,
  OVERLAY_FRAME_FOLLOWS = 8,
  OVERLAY_FRAME_FROZEN = 16,
};

// The view's services to the tool; the defaults serve headless runs.
struct EDIT_TOOL_VIEW {
  OVERLAY_PORT* overlay = nullptr;
  // Moves the crosshair onto the nearest pick point of the view.
  void (*snap_crosshair)() = nullptr;
  // The coordinate fields and their labels after a change of the display.
  void (*coordinates_changed)() = nullptr;
};
extern EDIT_TOOL_VIEW edit_tool_view;

class EDIT_TOOL {
 public:
  EDIT_TOOL();
  ~EDIT_TOOL();
  EDIT_TOOL(const EDIT_TOOL&) = delete;
  EDIT_TOOL& operator=(const EDIT_TOOL&) = delete;

  void click(int32_t code);
  void begin(int32_t code);
  // 0 pad, 1 trace, 2 arc.
  void arm(uint8_t element_type);
  void cancel(bool drop_outline);
  // XORs the whole preview: on draws, off erases; twice at the same state leaves the overlay as it was.
  void draw(bool on);
  // draw only when the preview is not already as asked.
  void show(bool on);
  void redraw();
  void refresh();
  void run_hidden(const std::function<void(EDIT_TOOL&)>& callback);
  bool toggle_pair_order();
  void rubber_frame(int op, int32_t x, int32_t y);
  void set_relative_origin();
  void set_polar_display(bool on);
  void set_reference_shape(std::unique_ptr<POLYGROUP_LIST> shape);
  // The selection as the shape dragged with the cursor; its box into box. False with no selection.
  bool set_reference_from_selection(lRECT& box, bool at_cursor);
  // False (error 36 shown, the gauge off) when the element at the crosshair has no outline.
  bool set_distance_reference(bool on, const POLYGROUP_LIST* outline);
  lPOINT relative_vector() const;
  std::string coordinate_text(bool first_field) const;
  // The picked trace replaced by one trace per consecutive pair of points; false (beep) when it
  // is no longer stored. With first_selected the first new trace is selected and the others are not.
  bool replace_picked_trace(const lPOINT* points, int count, bool first_selected = false);
  bool pick_straight_trace(lPOINT& out);
  // Ends a stretch: the picked element as stretched replaces the stored one as one undo step;
  // "Trace was not modified" when its ends are unchanged.
  void commit_stretch();
  // Back to the state of a fresh start (tests and camtool).
  void reset();

  // Fields, in the order the tool keeps them.
  LINE_EQ construction_line;
  lPOINT preview_cursor;
  lPOINT aperture_point{0x7FFFFFFF, 0x7FFFFFFF};
  std::unique_ptr<POLYGROUP_LIST> aperture_outline;
  std::unique_ptr<TRACE_EDIT, TRACE_EDIT_DELETER> trace_edit;
  uint8_t construction_valid = 0;
  int32_t state = TOOL_IDLE;
  uint8_t shown = 0;
  uint8_t overlay_flags = 0;
  lPOINT relative_origin;
  uint8_t clockwise = 0;
  uint8_t relative_origin_set = 0;
  uint8_t from_edge = 0;
  uint8_t pair_order = 0;
  lPOINT start_point;
  lPOINT current_point;
  lRECT frame{0, 0, 0, 0};
  lPOINT polar_anchor, polar_end;
  lPOINT gauge_near_point, gauge_cursor;
  std::unique_ptr<POLYGROUP_LIST> drawn_reference_shape;
  std::unique_ptr<POLYGROUP_LIST> reference_shape;
  lPOINT reference_anchor;
  EL_HANDLE element;
  EL_HANDLE picked;
  uint8_t picked_reversed = 0;
  // The stored chord of the arc tools (its start is start_point after the second click).
  lPOINT chord_start, chord_end;

 private:
  void complete();
  // The state the code's first step leaves the tool in; 0 when it failed.
  int32_t first_step_state(int32_t code);
  void reset_after_repeat();
  void take_current_point(bool snap);
  void draw_state_preview();
  void draw_arc_construction();
  void draw_element(const EL_HANDLE& h);
  void draw_aperture_at_current_point();
  void draw_line(const lPOINT& a, const lPOINT& b);
  void draw_polyline(const std::vector<lPOINT>& points);
  void draw_rect(const lPOINT& a, const lPOINT& b);
  void draw_gauge();
  bool coincides_with_overlay_line(const lPOINT& a, const lPOINT& b) const;
  bool insert_traces_everywhere(const std::vector<POINT_PAIR>& segments);
  bool insert_polygon_everywhere(lPOLY* outline);
  void complete_elbow();
  std::vector<lPOINT> trace_pair_points() const;
  std::vector<lPOINT> elbow_points() const;
  std::vector<lPOINT> rectangle_corners() const;

  // The distance reference: an outline, or none for the crosshair point when the gauge was set.
  std::unique_ptr<POLYGROUP_LIST> distance_reference_;
  lPOINT distance_point_;
};

// The one tool of the process.
extern EDIT_TOOL edit_tool;

// True when a box has zero width or zero height.
bool is_line(const lRECT& box);
