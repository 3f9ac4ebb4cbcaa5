/*
 * Carries out automation commands by reading their arguments in order, acting on the view, the
 * pick filter or the windows behind automation_host(), and in some cases writing result lines
 * back. Settings that must survive between commands, such as the layer and element kind to pick,
 * sit in the running link. Two variables here record who owns the click mode and what the status
 * window has shown so far. A click in the view goes through the same pick and text steps as
 * GetCursorPosition. Requests that cannot be met leave by exception.
 */
#include "analysis/window_commands.h"

#include <climits>
#include <cmath>
#include <ctime>

#include "analysis/automation.h"
#include "analysis/automation_host.h"
#include "analysis/quote_module.h"
#include "model/layers.h"
#include "model/picking.h"
#include "model/selection_filter.h"
#include "model/units.h"
#include "utility/debug_log.h"
#include "utility/exceptions.h"
#include "utility/files.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "utility/text_units.h"
#include "view/pick_modes.h"
#include "view/transform.h"

namespace {

// The link entered the cursor-report mode (and so owns its clicks).
bool link_entered_report_mode = false;
// The status window's whole text while the link keeps one open.
std::string status_window_text;

// The check is true when both variables above hold their start values, which is the state
// reset_window_commands restores. A new variable of this kind belongs in both the check and the
// reset.
const bool registered = register_process_state(
    "automation window commands", [] { return !link_entered_report_mode && status_window_text.empty(); },
    reset_window_commands);

// The link the running command belongs to.
QUOTE_DATA& running_link() {
  if (!quote) throw QTR_EXCEPTION("No automation link");
  return *quote;
}

// The failure these commands answer with: not a bad argument, but a request the windows cannot meet.
[[noreturn]] void refuse() { throw DEBUG_EXCEPTION(3, 0, ""); }

// The command's arguments after the name, trimmed.
std::string rest_of_line() {
  const std::string& text = running_link().args.text;
  const size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  // A character other than a blank exists here, so the second search cannot fail. For "  My title
  // " b is 2 and the last match 9, giving 9 - 2 + 1 = 8 characters.
  return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

void show_dialog(WINDOW_SHOW how) { automation_host().show_dialog(how); }

// Picks at the cursor, as a click would, with the layer and element kind the link remembers; the
// selection filter is put back afterwards.
void pick_with_remembered_filter() {
  SELECTION_FILTER& f = selection_filter;
  const int32_t layer = f.layer;
  const uint8_t all_layers = f.all_layers, all_nets = f.all_nets, all_properties = f.all_properties,
                all_dcodes = f.all_dcodes, type_row = f.type_row;
  // Its destructor writes the saved values back on each way out, including the early return when
  // nothing is picked and an exception from a call below. A filter field newly changed in this
  // function must be saved here too.
  struct RESTORE {
    SELECTION_FILTER& f;
    int32_t layer;
    uint8_t all_layers, all_nets, all_properties, all_dcodes, type_row;
    ~RESTORE() {
      f.layer = layer;
      f.all_layers = all_layers;
      f.all_nets = all_nets;
      f.all_properties = all_properties;
      f.all_dcodes = all_dcodes;
      f.type_row = type_row;
    }
  } restore{f, layer, all_layers, all_nets, all_properties, all_dcodes, type_row};
  f.layer = running_link().current_layer;
  f.all_layers = 0;
  f.all_nets = 1;
  f.all_properties = 1;
  f.all_dcodes = 1;
  if (!f.set_element_type_by_name(running_link().pick_kind_text, false)) f.type_row = 0;
  const lPOINT cursor{view_window.crosshair_x, view_window.crosshair_y};
  // The search has no distance limit, so an element far from the crosshair can still be chosen.
  collect_candidates(PICK_BOTH, cursor, NO_DISTANCE_LIMIT, false);
  EL_HANDLE handle;
  const EL_HANDLE none;
  if (!choose_candidate(handle, &none, false)) return;
  lPOINT at;
  handle.pick_point(at);
  view_window.go_to(at.x, at.y, true);
}

// The pick comes first because it can move the view to the chosen element, and the text must
// report the crosshair as the pick left it. With layer 0 there is no pick and the plain crosshair
// position is reported.
void update_cursor_text() {
  QUOTE_DATA& link = running_link();
  if (link.current_layer != 0) pick_with_remembered_filter();
  link.cursor_text = cursor_position_text();
}

}  // namespace

// Headless, the view has no window: give it the fixed raster so that zoom and cursor have a screen,
// with the pixel scale of the screen calibration the window would take (without it every zoom spans
// the whole world).
void ensure_view_raster() {
  if (screen_transform.W <= 0 || screen_transform.H <= 0)
    set_screen_size(automation_view_width, automation_view_height);
  // Values that are already positive are kept, so repeated calls do not disturb the current zoom.
  if (view_values.pixel_scale_x <= 0 || view_values.pixel_scale_y <= 0) view_window.update_pixel_scale();
  else if (view_window.zoom <= 0) view_window.set_zoom(1, false);
}

std::string cursor_position_text() { return format_result_point({view_window.crosshair_x, view_window.crosshair_y}); }

void MinimizeKestabid() { show_dialog(WINDOW_SHOW::MINIMIZE); }
void MaximizeKestabid() { show_dialog(WINDOW_SHOW::MAXIMIZE); }
void RestoreKestabid() { show_dialog(WINDOW_SHOW::RESTORE); }

// Puts the dialog at the left of the work area and the main window in the rest. At 4 pixels per mm
// the main window needs 127 * 4 = 508 pixels, so on a work area 1920 wide a width of 1412 is
// accepted and 1413 refused.
void TileKestabid() {
  const int width = next_int_in(1, 20000);
  SCREEN_RECT work;
  if (!automation_host().work_area(work)) refuse();
  // The main window keeps at least five inches.
  const int32_t least_main = static_cast<int32_t>(std::rint(5 * 25.4 * view_values.screen_pixels_per_mm_x));
  // Tested before either window is touched, so a width that is too large leaves the layout as it
  // was.
  if (work.right - work.left - width < least_main) refuse();
  const SCREEN_RECT dialog{work.left, work.top, work.left + width, work.bottom};
  const SCREEN_RECT main{work.left + width, work.top, work.right, work.bottom};
  // The main window is placed only after the dialog has been placed successfully.
  if (!automation_host().place_dialog(dialog) || !automation_host().place_main_window(main)) refuse();
}

void MinimizeQB() { automation_host().set_main_window_compact(next_bool()); }

void ShowLUQBScreen() {
  const bool show = next_bool();
  automation_host().show_main_window(show ? WINDOW_SHOW::SHOW_NORMAL : WINDOW_SHOW::MINIMIZE, show);
}

// Takes the whole rest of the line rather than one argument, so a title may contain blanks.
void SetWindowTitle() {
  const std::string title = rest_of_line();
  if (title.empty()) throw_bad_arguments();
  automation_host().set_dialog_caption(title);
}

void SetActiveLayer() { selection_filter.set_layer(next_layer(), false); }

void SetUnits() {
  const int unit = unit_keyword_index(next_arg().c_str());
  if (unit < 0) refuse();
  // The switch ages the job's change count: the analyses' prepared polygons of the old units go.
  set_units(unit, false);
}

void GetCursorPosition() {
  ensure_view_raster();
  QUOTE_DATA& link = running_link();
  // Cleared before the arguments are looked at, so a call without arguments also ends the picking
  // an earlier call asked for. The layer and kind stored here apply to later reported clicks as
  // well.
  link.current_layer = 0;
  if (more_args()) {
    link.current_layer = next_layer_or_all();
    link.pick_kind_text = more_args() ? next_arg() : std::string("Any");
  }
  update_cursor_text();
  write_line(link.cursor_text);
}

// Answers with two lines: the cursor position, then the visible rectangle as a segment from its
// minimum to its maximum corner.
void GetScreen() {
  ensure_view_raster();
  const lRECT& v = screen_transform.visible;
  write_line(cursor_position_text());
  write_line(format_segment({v.xmin, v.ymin, v.xmax, v.ymax}));
}

void MoveCursor() {
  const bool absolute = next_bool();
  lPOINT p = next_point();
  ensure_view_raster();
  if (!absolute) {
    // Added in 64 bits because two 32-bit coordinates can overflow: 2,000,000,000 twice is
    // 4,000,000,000, above the 2,147,483,647 an int32_t holds. The limit is checked before the sum
    // is narrowed again.
    const int64_t x = int64_t{p.x} + view_window.crosshair_x, y = int64_t{p.y} + view_window.crosshair_y;
    if (std::llabs(x) > world_coordinate_limit || std::llabs(y) > world_coordinate_limit) throw_bad_arguments();
    p = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
  }
  view_window.go_to(p.x, p.y, true);
  automation_host().redraw_view();
}

void ZoomIn() {
  // "HoweWithFrame" is the command's own spelling.
  static const char* const words[] = {"False", "True", "Home", "HoweWithFrame", "Frame", nullptr};
  // The result is the word's position in the list, so "Home" selects case 2 and "Frame" the
  // default case. Reordering the words means renumbering the cases.
  const int choice = next_choice(words);
  ensure_view_raster();
  switch (choice) {
    case 0:
    case 1: {
      const lPOINT cursor = view_values.crosshair_raster;
      view_window.zoom_step(choice == 1, &cursor, 1);
      break;
    }
    case 2: view_window.zoom_to_extents(false, false, true); break;
    case 3: view_window.zoom_to_extents(false, true, true); break;
    default: {
      lRECT frame;
      // Without a job frame the zoom stays as it is; the redraw below still happens.
      if (view_hooks::job_frame(frame)) view_window.fit_rect(frame, 0.9, true);
      break;
    }
  }
  automation_host().redraw_view();
}

void ReportCursorPositionOnClick() {
  if (next_bool()) {
    if (pick_mode.id == CURSOR_REPORT_PICK) return;  // already on, perhaps for the design-check review
    set_pick_mode(CURSOR_REPORT_PICK, 0);
    // Ownership is taken from the mode actually found after the call, so the link does not claim
    // clicks when the mode was not entered.
    link_entered_report_mode = pick_mode.id == CURSOR_REPORT_PICK;
  } else {
    stop_reporting_clicks();
  }
}

void DisplayStatusMessage() {
  const bool in_window = next_bool();
  std::string text = rest_of_line();
  AUTOMATION_HOST& host = automation_host();
  // If the window was closed since the last message, its old lines are forgotten and the next
  // message starts a new text.
  if (!host.status_window_open()) status_window_text.clear();
  // An empty message means clear: the progress text, or the status window if it is open.
  if (text.empty()) {
    if (!in_window) {
      clear_progress_text();
    } else if (host.status_window_open()) {
      host.close_status_window();
      status_window_text.clear();
    }
    return;
  }
  if (!in_window) {
    show_info_text(text.c_str());
    return;
  }
  text += "...";
  // The host receives the whole text each time, so lines are collected here. "Reading" and then
  // "Checking" give "Reading...", a line break and "Checking...".
  status_window_text = status_window_text.empty() ? text : status_window_text + "\r\n" + text;
  host.show_status_window(status_window_text);
}

// Never returns: the close request travels as an exception to whoever catches it further up.
void DFMCancel() { throw QUOTE_EXCEPTION{QUOTE_CLOSE}; }

void StopAfterXErrors() {
  const int limit = next_int_in(1, INT_MAX);
  const bool go_on = next_bool();
  // Both arguments are read before either field is written, so an exception while reading cannot
  // leave a new limit with the old continue setting.
  QUOTE_DATA& link = running_link();
  link.error_limit = static_cast<uint32_t>(limit);
  link.continue_at_limit = go_on ? 1 : 0;
}

void write_debug_log_header() {
  const std::time_t now = std::time(nullptr);
  // Stays empty when the local time cannot be obtained; the header is then written with a blank
  // time line.
  char when[32] = "";
  if (const std::tm* local = std::localtime(&now)) std::strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y", local);
  std::string version;
  program_version_text(version);
  safe_debug_printf("\n-------------------Logging started-------------------\n%s\nCAM V%s\n", when, version.c_str());
}

void Debug() {
  QUOTE_DATA& link = running_link();
  const int level = next_int_in(0, 15);
  if (level != 0) {
    if (more_args()) debug_log_path = next_path();
    // Only the step from 0 to another level writes the header: level 1 followed by level 3 gives
    // one header, while 1, 0, 3 gives two.
    if (DFM_debug_flags == 0) write_debug_log_header();
  }
  DFM_debug_flags = static_cast<uint32_t>(level);
  // Bit 8 alone decides about the log window: levels 8 to 15 open it or keep the one already held,
  // levels 0 to 7 close it and drop the link's writer function.
  if (!(level & 8)) {
    if (link.log_window) automation_host().close_log_window();
    link.log_window = nullptr;
  } else if (!link.log_window) {
    link.log_window = automation_host().open_log_window();
  }
}

// Only forgets the state; it closes no window and does not change the pick mode.
void reset_window_commands() {
  link_entered_report_mode = false;
  status_window_text.clear();
}

// The flag alone is not enough, because the pick mode can change elsewhere without clearing it;
// the current mode is therefore compared too.
bool link_reports_clicks() { return quote && link_entered_report_mode && pick_mode.id == CURSOR_REPORT_PICK; }

bool report_view_click(const lPOINT& world) {
  if (!link_reports_clicks()) return false;
  ensure_view_raster();
  // The crosshair must move before the text is made, since the pick starts from it. With a
  // remembered layer the reported point can thus be that of the chosen element instead of the
  // click.
  view_window.set_crosshair(world.x, world.y);
  update_cursor_text();
  signal_click(running_link().cursor_text);
  return true;
}

void stop_reporting_clicks() {
  // Setting the mode again leaves it; the review's own use of the mode is left alone.
  if (link_reports_clicks()) set_pick_mode(CURSOR_REPORT_PICK, 0);
  link_entered_report_mode = false;
}
