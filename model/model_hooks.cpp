/*
 * Gives every hook pointer a working default and can put all the defaults back, so the model runs
 * with no window or edit engine attached. Most defaults do nothing or return a fixed value; those
 * for undo, commit, element descriptions, counts and the D code hint call the model or read its
 * data. An owner takes over a hook by assigning the pointer. The filter layer defaults share one
 * variable, kept_layer, which outlives the calls. reset_all is registered with the process state,
 * so a reset between tests drops installed functions.
 */
#include "model/model_hooks.h"

#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "model/undo.h"
#include "utility/layer_set.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"

namespace model_hooks {

namespace {
// The stubs are shared by signature, not by purpose: a statement added to nothing() would run for
// every hook that starts on it, from hide_overlays to set_job_modified.
void nothing() {}
void nothing_bool(bool) {}
void nothing_int(int) {}
void nothing_double(double) {}
void no_frame(const lRECT&) {}
lPOINT origin() { return {}; }
bool no_user_origin(lPOINT&) { return false; }
// The element texts are the model's own: the status line shows the same words with a window or without.
void describe_handle(const EL_HANDLE& handle, std::string& out) { handle.describe(out); }
void nothing_changed(bool, bool) {}
// Colours repeat every 15 layers. Subtracting 1 before the modulo keeps 0 out of the result: layer
// 15 gives 15, layer 16 gives 1.
int colour_of_layer(int layer) { return layer <= 0 ? 1 : (layer - 1) % 15 + 1; }
// "D Code for F traces", the settings value a job file carries, is the hint with a window or without.
int32_t f_traces_dcode() { return settings_block.word(SB_PAD_DCODE); }
uint8_t paint() { return 0; }
// The short form of the layer lists: traces with arcs, polygons, pads, and the routing paths when there are
// any. Only the layer lists ask, so the form is the same with a window or without.
void counts_text(const EL_COUNTS& c, std::string& out) {
  // Counts n = {4, 10, 2, 1, 0} read "12, 1, 4": traces and arcs are added together and pads,
  // stored first, come last.
  out = str_printf("%u, %u, %u", c.n[1] + c.n[2], c.n[3], c.n[0]);
  if (c.n[4]) out += str_printf(", %u", c.n[4]);
}
// The undo history is the model's own: the recording hooks go to it unless a test replaces them.
void undo_added(EL_BUCKET* b) { undo_record_bucket(b, 0); }
void undo_removed(EL_BUCKET* b) { undo_record_bucket(b, 1); }
// The recorder takes a reference, so a null layer has to stop here.
void undo_layer(LAYER_DATA* l) {
  if (l) undo_record_layer(*l, 1);
}
// Both arguments are dropped, so a caller cannot steer through them what the default records.
void undo_changed(uint8_t, const void*) { undo_record_current(1); }
// With select the new elements take the selecting commit, otherwise the quiet one; renumber is the
// last argument of both.
void commit_quietly(bool renumber, bool select) {
  if (select) show_and_commit_new_selected(true, true, renumber);
  else commit_new_elements_quiet(true, renumber);
}
void no_layers(const LAYER_SET&) {}
bool passes(uint8_t, uint32_t) { return true; }
void no_dcode(int32_t) {}
bool all_layers() { return true; }
int kept_layer = 1;
int layer_one() { return kept_layer; }
// The all-layers flag is not kept: after set_filter_layer(7, false) the default filter_layer gives
// 7 while filter_all_layers still gives true.
void keep_layer(int layer, bool) { kept_layer = layer; }
void forget_layer() { kept_layer = 1; }
bool accepts(const EL_HANDLE&) { return true; }
// Replaces whatever the caller's set held. The result has no layers when none of 1 to 255 is
// visible.
void visible_layers(LAYER_SET& out) {
  out = LAYER_SET(false);
  for (int l = 1; l <= 255; ++l)
    if (layer_attrs[l].cfg.state & LAYER_VISIBLE) out.set(l, true);
}
void no_aperture(uint32_t) {}
// True lets the caller carry on although nothing was opened; report_is_open still answers false.
bool no_report(const char*, bool, const char*) { return true; }
bool report_closed() { return false; }
void no_renumber_line(bool, int, int) {}
void close_no_report(std::string& out, const char* text) { out = text ? text : ""; }
int32_t dcode_501() { return 501; }
void no_net_shown(int32_t) {}
// Without a view every point is under the pick window.
lRECT whole_plane() { return {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}; }
bool inside_frame() { return true; }
void no_go_to(const lPOINT&) {}
bool not_endpoints_only() { return false; }
}  // namespace

// These initialisers are constant, so the pointers are already set when static initialisers in
// other source files run.
void (*cancel_pick_mode)(bool) = nothing_bool;
void (*reset_navigation_points)() = nothing;
void (*hide_point_marker)() = nothing;
void (*draw_staged_elements)(bool) = nothing_bool;
void (*redraw_if_needed)() = nothing;
void (*hide_overlays)() = nothing;
void (*show_overlays)() = nothing;
void (*update_pixel_scale)() = nothing;
void (*store_view_window)() = nothing;
void (*set_job_frame)(const lRECT&) = no_frame;
bool (*user_origin)(lPOINT&) = no_user_origin;
lPOINT (*last_pick_point)() = origin;
void (*describe_element)(const EL_HANDLE&, std::string&) = describe_handle;
void (*rescale_view_values)(double) = nothing_double;
void (*begin_busy)(int) = nothing_int;
void (*end_busy)() = nothing;
void (*begin_wait_cursor)() = nothing;
void (*end_wait_cursor)() = nothing;
void (*set_job_modified)() = nothing;
void (*job_changed)(bool, bool) = nothing_changed;
int (*default_layer_colour)(int) = colour_of_layer;
void (*reset_display_colours)() = nothing;
void (*reset_plotter_resolution)() = nothing;
int32_t (*insert_dcode_hint)() = f_traces_dcode;
uint8_t (*insert_polarity)() = paint;
void (*element_counts_text)(const EL_COUNTS&, std::string&) = counts_text;
void (*undo_bucket_added)(EL_BUCKET*) = undo_added;
void (*undo_bucket_removed)(EL_BUCKET*) = undo_removed;
void (*undo_layer_removed)(LAYER_DATA*) = undo_layer;
void (*undo_record_changed)(uint8_t, const void*) = undo_changed;
// The :: is needed: inside the namespace the plain name means this pointer, which would then be
// initialised from itself and stay null.
void (*undo_clear)() = ::undo_clear;
void (*count_edited_element)() = nothing;
void (*commit_pending_with_undo)(bool, bool) = commit_quietly;
void (*run_edit_on_staged)(const LAYER_SET&) = no_layers;
bool (*bucket_passes_filter)(uint8_t, uint32_t) = passes;
void (*reset_selection_filter)() = forget_layer;
void (*set_filter_dcode)(int32_t) = no_dcode;
bool (*filter_all_layers)() = all_layers;
int (*filter_layer)() = layer_one;
void (*set_filter_layer)(int, bool) = keep_layer;
bool (*filter_accepts)(const EL_HANDLE&) = accepts;
void (*insertion_layers)(LAYER_SET&) = visible_layers;
void (*set_insertion_aperture)(uint32_t) = no_aperture;
void (*sync_layer_controls)(bool) = nothing_bool;
void (*refresh_edit_tool)() = nothing;
void (*show_current_net)(int32_t) = no_net_shown;
lPOINT (*cursor_position)() = origin;
// The default box spans the whole int32_t range, so its width, 4294967295, does not fit an
// int32_t; code that subtracts its edges needs 64 bits.
lRECT (*pick_window)() = whole_plane;
void (*go_to_point)(const lPOINT&) = no_go_to;
bool (*align_to_endpoints_only)() = not_endpoints_only;
lRECT (*selection_frame)() = whole_plane;
bool (*frame_selects_inside)() = inside_frame;
void (*clear_property_names)() = nothing;
bool (*open_report)(const char*, bool, const char*) = no_report;
bool (*report_is_open)() = report_closed;
void (*report_renumber_line)(bool, int, int) = no_renumber_line;
void (*close_report)(std::string&, const char*) = close_no_report;
int32_t (*nc_first_new_dcode)() = dcode_501;

// This is a flag and not a hook: reset_all leaves it alone, and the registration below gives it
// its own test and reset.
uint8_t window_test_disjoint_only = 0;
static const bool registered_window_test = register_process_state(
    "window test disjoint only", [] { return window_test_disjoint_only == 0; }, [] { window_test_disjoint_only = 0; });

// Repeats the initialisers above by hand. A new hook needs a line in both places, or a function
// installed by one test would survive into the next. The replaced functions are not called, so
// their owners get no notice.
void reset_all() {
  cancel_pick_mode = nothing_bool;
  reset_navigation_points = nothing;
  hide_point_marker = nothing;
  draw_staged_elements = nothing_bool;
  redraw_if_needed = nothing;
  hide_overlays = nothing;
  show_overlays = nothing;
  update_pixel_scale = nothing;
  store_view_window = nothing;
  set_job_frame = no_frame;
  user_origin = no_user_origin;
  last_pick_point = origin;
  describe_element = describe_handle;
  rescale_view_values = nothing_double;
  begin_busy = nothing_int;
  end_busy = nothing;
  begin_wait_cursor = nothing;
  end_wait_cursor = nothing;
  set_job_modified = nothing;
  job_changed = nothing_changed;
  default_layer_colour = colour_of_layer;
  reset_display_colours = nothing;
  reset_plotter_resolution = nothing;
  insert_dcode_hint = f_traces_dcode;
  insert_polarity = paint;
  element_counts_text = counts_text;
  undo_bucket_added = undo_added;
  undo_bucket_removed = undo_removed;
  undo_layer_removed = undo_layer;
  undo_record_changed = undo_changed;
  undo_clear = ::undo_clear;
  count_edited_element = nothing;
  commit_pending_with_undo = commit_quietly;
  run_edit_on_staged = no_layers;
  bucket_passes_filter = passes;
  reset_selection_filter = forget_layer;
  set_filter_dcode = no_dcode;
  filter_all_layers = all_layers;
  filter_layer = layer_one;
  set_filter_layer = keep_layer;
  // Restoring the pointers does not touch the remembered layer, so it is set back separately.
  kept_layer = 1;
  filter_accepts = accepts;
  insertion_layers = visible_layers;
  set_insertion_aperture = no_aperture;
  sync_layer_controls = nothing_bool;
  refresh_edit_tool = nothing;
  show_current_net = no_net_shown;
  cursor_position = origin;
  pick_window = whole_plane;
  go_to_point = no_go_to;
  align_to_endpoints_only = not_endpoints_only;
  selection_frame = whole_plane;
  frame_selects_inside = inside_frame;
  clear_property_names = nothing;
  open_report = no_report;
  report_is_open = report_closed;
  report_renumber_line = no_renumber_line;
  close_report = close_no_report;
  nc_first_new_dcode = dcode_501;
}

// A test that installs a hook does not leak it into the next one.
static const bool registered = register_reset_state("job model hooks", reset_all);

}  // namespace model_hooks
