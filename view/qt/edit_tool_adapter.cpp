/*
 * Draws the edit tool's previews over the main view in XOR and carries commands and state queries
 * between the view's side and the global edit_tool. Shapes arrive in world coordinates, pass
 * through the current screen transform, have their arcs cut into chords and end in the view's XOR
 * calls, where drawing the same shape again erases it. Without a main view the drawing calls do
 * nothing. The install function connects tool, overlay and hooks, and the remove function must run
 * while that connection still stands, since it first erases the preview.
 */
#include "view/qt/edit_tool_adapter.h"

#include "model/model_hooks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "edit/edit_tool.h"
#include "geometry/polygon.h"
#include "geometry/polygon_group.h"
#include "geometry/segment.h"
#include "utility/messages.h"
#include "view/overlays.h"
#include "view/qt/main_view.h"
#include "view/transform.h"

namespace {

// Dashes of the reference shape, in client pixels.
constexpr double DASH_PIXELS = 4;
// Chords of an arc preview: about one per this many pixels of its length.
constexpr double ARC_CHORD_PIXELS = 6;

// Lives as long as the program, because edit_tool_view keeps its address from install to remove.
VIEW_OVERLAY_PORT view_overlay;
// The length the gauge's text last put in the status line; it measures nothing once the gauge stops.
std::string gauge_length_status;

// Keeps the fractions, so chords and dashes are computed exactly and rounded only once, in
// client_line.
dPOINT to_client(double x, double y) {
  dPOINT p{x, y};
  world_to_screen_d(&p);
  return p;
}

lPOINT rounded(const dPOINT& p) { return {round_i32(p.x), round_i32(p.y)}; }

// A piece whose ends round to the same pixel is skipped: (10.2, 5.1) to (10.4, 5.3) draws nothing.
void client_line(CK4170View& view, const dPOINT& a, const dPOINT& b) {
  const lPOINT p = rounded(a), q = rounded(b);
  if (p != q) view.xor_line(p.x, p.y, q.x, q.y);
}

// The arc's points from start to end in travel order (the whole circle when they coincide).
std::vector<dPOINT> arc_points(const lPOINT& c, const lPOINT& s, const lPOINT& e, bool clockwise) {
  // The radius comes from the start alone; the end gives only its angle, so an end off the circle
  // is not met exactly.
  const double r = std::hypot(static_cast<double>(s.x) - c.x, static_cast<double>(s.y) - c.y);
  const double a0 = std::atan2(static_cast<double>(s.y) - c.y, static_cast<double>(s.x) - c.x);
  double sweep = std::atan2(static_cast<double>(e.y) - c.y, static_cast<double>(e.x) - c.x) - a0;
  // The sign of the sweep carries the direction, negative for clockwise. From 0 to 90 degrees,
  // counter-clockwise keeps 90 and clockwise becomes 90 - 360 = -270.
  if (clockwise) sweep = sweep >= 0 ? sweep - 2 * M_PI : sweep;
  else sweep = sweep <= 0 ? sweep + 2 * M_PI : sweep;
  if (s == e) sweep = clockwise ? -2 * M_PI : 2 * M_PI;
  dPOINT radius_on_screen{r, 0};
  world_delta_to_screen_d(&radius_on_screen);
  // A quarter circle of 120 pixels radius is 188.5 pixels long and gets 31 chords. The lower bound
  // keeps small arcs round, the upper one limits the work when zoomed far in.
  const int chords =
      std::clamp(static_cast<int>(std::fabs(sweep) * std::fabs(radius_on_screen.x) / ARC_CHORD_PIXELS), 8, 512);
  std::vector<dPOINT> points;
  // Runs to chords inclusive, giving one point more than there are chords, since callers join
  // neighbouring points.
  for (int i = 0; i <= chords; ++i) {
    const double a = a0 + sweep * i / chords;
    points.push_back(to_client(c.x + r * std::cos(a), c.y + r * std::sin(a)));
  }
  return points;
}

// Four pixels drawn, four left out, with the last dash cut at the end: a length of 10 gives 0 to 4
// and 8 to 10. A zero length never enters the loop, so nothing is divided by it. The pattern
// starts anew with each call, hence with each chord of an arc.
void dashed_line(CK4170View& view, const dPOINT& a, const dPOINT& b) {
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  for (double t = 0; t < length; t += 2 * DASH_PIXELS) {
    const double u = std::min(t + DASH_PIXELS, length);
    client_line(view, {a.x + (b.x - a.x) * t / length, a.y + (b.y - a.y) * t / length},
                {a.x + (b.x - a.x) * u / length, a.y + (b.y - a.y) * u / length});
  }
}

}  // namespace

void VIEW_OVERLAY_PORT::prepare() {
  if (CK4170View* view = main_view()) view->begin_xor();
}

void VIEW_OVERLAY_PORT::xor_line(const lPOINT& a, const lPOINT& b) {
  CK4170View* view = main_view();
  if (!view) return;
  view->xor_world_line(a.x, a.y, b.x, b.y);
  // The view transforms the line itself; the pixel ends are needed here only for the area to
  // update.
  const lPOINT p = rounded(to_client(a.x, a.y)), q = rounded(to_client(b.x, b.y));
  view->update_screen_rect(p.x, p.y, q.x, q.y);
}

void VIEW_OVERLAY_PORT::xor_arc(const lPOINT& centre, const lPOINT& start, const lPOINT& end, bool clockwise) {
  CK4170View* view = main_view();
  if (!view) return;
  const std::vector<dPOINT> points = arc_points(centre, start, end, clockwise);
  for (size_t i = 0; i + 1 < points.size(); ++i) client_line(*view, points[i], points[i + 1]);
}

void VIEW_OVERLAY_PORT::xor_outline(const lPOLYGROUP* chain, const lPOINT& offset, bool dashed) {
  CK4170View* view = main_view();
  if (!view) return;
  for (const lPOLYGROUP* g = chain; g; g = g->next)
    for (const lPOLY* poly = g->polygons; poly; poly = poly->next) {
      if (poly->used < 2) continue;
      int32_t i = 0;
      // The index returns to 0 after the last edge, so the test has to come after the body.
      do {
        lSEG edge;
        poly->get_segment(edge, i);
        edge.translate(offset);
        std::vector<dPOINT> points;
        if (edge.is_arc())
          points = arc_points({edge.cx + offset.x, edge.cy + offset.y}, edge.start(), edge.end(), !edge.is_ccw());
        else points = {to_client(edge.x1, edge.y1), to_client(edge.x2, edge.y2)};
        // A straight edge is a list of two points, so it shares this loop with the chords of an
        // arc.
        for (size_t k = 0; k + 1 < points.size(); ++k) {
          if (dashed) dashed_line(*view, points[k], points[k + 1]);
          else client_line(*view, points[k], points[k + 1]);
        }
        i = poly->next_index(i);
      } while (i != 0);
    }
}

void VIEW_OVERLAY_PORT::xor_text(const lPOINT& at, const std::string& text) {
  CK4170View* view = main_view();
  if (!view) return;
  const lPOINT p = rounded(to_client(at.x, at.y));
  view->xor_text_cell(text, p.x, p.y);
}

void VIEW_OVERLAY_PORT::xor_dimension_text(const lPOINT& from, const lPOINT& to) {
  CK4170View* view = main_view();
  if (!view) return;
  view->draw_dimension_text(from.x, from.y, to.x, to.y);
  // Read after the drawing, which has just put the length there; set_distance_reference later
  // compares the status line with it.
  gauge_length_status = status_line_text;
}

namespace edit_tool_hooks {
// Until something else is assigned, a call does nothing and returns false.
bool (*clear_clipboard_elements)() = [] { return false; };
}  // namespace edit_tool_hooks

void EDIT_TOOL_ADAPTER::arm(int kind) { edit_tool.arm(static_cast<uint8_t>(kind)); }

void EDIT_TOOL_ADAPTER::click(int action_code) {
  // Stored before the click is passed on, so code that runs during the click already finds the new
  // action.
  last_action = action_code;
  edit_tool.click(action_code);
}

// An operation in progress holds its start and the current point.
int EDIT_TOOL_ADAPTER::point_count() const { return edit_tool.state > TOOL_ARMED ? 2 : 0; }

void EDIT_TOOL_ADAPTER::cancel(bool drop_outline) { edit_tool.cancel(drop_outline); }

void EDIT_TOOL_ADAPTER::rubber_frame(int op, const lPOINT& at) {
  // Op 0 becomes -1, 1 stays 1 and anything else becomes 2; mode 0 is left to move_frame_corner.
  edit_tool.rubber_frame(op == 0 ? -1 : op == 1 ? 1 : 2, at.x, at.y);
}

void EDIT_TOOL_ADAPTER::move_frame_corner(const lPOINT& at) { edit_tool.rubber_frame(0, at.x, at.y); }

bool EDIT_TOOL_ADAPTER::rubber_frame_active() const {
  // A frozen frame still counts as active, not only one that follows the crosshair.
  return edit_tool.overlay_flags & (OVERLAY_FRAME_FOLLOWS | OVERLAY_FRAME_FROZEN);
}

lRECT EDIT_TOOL_ADAPTER::rubber_frame_rect() const { return edit_tool.frame; }

void EDIT_TOOL_ADAPTER::set_distance_reference(bool on) {
  // Erasing the gauge writes its length once more; what the status line showed before is what counts.
  const std::string shown = status_line_text;
  // The test for an empty string matters: without it, an empty status line would match a gauge
  // that has written nothing.
  const bool showed_length = !gauge_length_status.empty() && shown == gauge_length_status;
  edit_tool.set_distance_reference(on, nullptr);
  // When switched on, the gauge's own text stays in the status line; the rest is cleanup for
  // switching off.
  if (on) return;
  gauge_length_status.clear();
  // If the line showed the gauge's length it ends up blank; any other message that stood there is
  // put back after the erasing has overwritten it.
  const std::string left = showed_length ? std::string() : shown;
  if (status_line_text != left) set_status_text(left.c_str());
}

bool EDIT_TOOL_ADAPTER::distance_gauge_running() const { return edit_tool.overlay_flags & OVERLAY_DISTANCE; }

void EDIT_TOOL_ADAPTER::clear_reference_shape() { edit_tool.set_reference_shape(nullptr); }

// The hook for a wiped preview only zeroes the shown state. Calling show(false) there would XOR
// the old preview onto a picture that no longer contains it.
void install_edit_tool_on_view() {
  edit_tool_view.overlay = &view_overlay;
  edit_tool_view.snap_crosshair = [] { snapped_click_point(); };
  // A render or a zoom has wiped the preview: it is not on the screen any more.
  view_hooks::discard_edit_previews = [] { edit_tool.shown = 0; };
  overlay_hooks::draw_edit_preview = [](bool show) { edit_tool.show(show); };
  // A new current D code redraws the running tool's aperture at the crosshair.
  model_hooks::refresh_edit_tool = [] { edit_tool.refresh(); };
  // The Relative Origin Tool's origin is the user origin location texts are measured from.
  model_hooks::user_origin = [](lPOINT& out) {
    // On false, out is left untouched, so a caller has to check the result before using it.
    if (!edit_tool.relative_origin_set) return false;
    out = edit_tool.relative_origin;
    return true;
  };
}

void remove_edit_tool_from_view() {
  // Comes first because erasing draws through edit_tool_view.overlay, which the next line clears.
  // The hooks then get functions that do nothing instead of null, so their callers can go on
  // calling them.
  edit_tool.show(false);
  edit_tool_view = {};
  view_hooks::discard_edit_previews = [] {};
  overlay_hooks::draw_edit_preview = [](bool) {};
  model_hooks::refresh_edit_tool = [] {};
  model_hooks::user_origin = [](lPOINT&) { return false; };
}
