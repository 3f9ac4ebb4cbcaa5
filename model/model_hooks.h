#pragma once
// Calls the job model makes into the subsystems above it (view, edit engine, application shell,
// dialogs) and into job-model services built elsewhere (undo history, selection filter, custom
// properties). The owning code installs its
// function when it starts; until then each default does the least its callers need. The model never
// includes a header of a subsystem above it.

#include <cstdint>
#include <string>

struct EL_BUCKET;
struct EL_COUNTS;
struct EL_HANDLE;
struct LAYER_DATA;
class LAYER_SET;
struct lPOLYGROUP;
struct lRECT;
struct lPOINT;

namespace model_hooks {

// View: end the interactive pick mode as the job is cleared (quietly when asked); the clipboard's
// elements stay.
extern void (*cancel_pick_mode)(bool quiet);
extern void (*reset_navigation_points)();
extern void (*hide_point_marker)();
// View: draw the staged elements at once, staging table 3 in the selected colour, or table 2 with
// swapped (the table that is committed into the selected one); invalidate the view when its
// needs-redraw flag is set.
extern void (*draw_staged_elements)(bool swapped);
extern void (*redraw_if_needed)();
// View: erase and redraw the overlays around a units switch.
extern void (*hide_overlays)();
extern void (*show_overlays)();
extern void (*update_pixel_scale)();
// View: the live view window into the job's view record (job_display.view) before a save writes it.
// Without a window the default keeps the record a load read, so a job passes through unchanged.
extern void (*store_view_window)();
// View: the user origin; false (out unchanged) when none is set.
extern bool (*user_origin)(lPOINT& out);
// View: the last pick point of the pick dispatcher.
extern lPOINT (*last_pick_point)();
// Element descriptions: the status-line description of the handle's current segment. The default is
// the model's own element text (EL_HANDLE::describe); the window shows it as it is.
extern void (*describe_element)(const EL_HANDLE& handle, std::string& out);
// View: make the rectangle the job frame (the frame-to-extents command).
extern void (*set_job_frame)(const lRECT& frame);
// View and job values outside the element databases that the units switch rescales by the factor
// (blank-out areas, navigation points, ...).
extern void (*rescale_view_values)(double factor);

// Shell: busy state and wait cursor.
extern void (*begin_busy)(int level);
extern void (*end_busy)();
extern void (*begin_wait_cursor)();
extern void (*end_wait_cursor)();
// Shell: job modified / changed notifications.
extern void (*set_job_modified)();
extern void (*job_changed)(bool layers_changed, bool redraw);
// Shell: the colour index of a layer in the default layer colour table (1..15).
extern int (*default_layer_colour)(int layer);
// Shell: the job's 17 display colours back to the saved default colours.
extern void (*reset_display_colours)();
// Nothing is left to do with a window or without: the job file's clear callback already sets the
// plotter resolution back to "Don't Care".
extern void (*reset_plotter_resolution)();
// Shell: the "D Code for F traces" setting (hint D code of inserted elements). The default reads it from
// the settings block, where the window's Polygons To F choice stores it and a job file keeps it.
extern int32_t (*insert_dcode_hint)();
// Shell: the insert polarity (0 paint, 1 scratch).
extern uint8_t (*insert_polarity)();
// Shell: the text of a layer's element counts shown in layer lists. The default is that short form
// ("%u, %u, %u": traces with arcs, polygons, pads; ", %u" routing paths when any), the window's too.
extern void (*element_counts_text)(const EL_COUNTS& counts, std::string& out);

// Undo history: records made before the databases change; by default the model's own history, which
// the window uses as it is (only tests replace these).
extern void (*undo_bucket_added)(EL_BUCKET* bucket);
extern void (*undo_bucket_removed)(EL_BUCKET* bucket);
extern void (*undo_layer_removed)(LAYER_DATA* layer);
extern void (*undo_record_changed)(uint8_t type, const void* record);
extern void (*undo_clear)();

// Edit engine: one more element edited by the running operation.
extern void (*count_edited_element)();
// Edit engine: merge the staging tables inside one undo group (renumbering levels when asked; with
// select the new unselected elements become selected).
extern void (*commit_pending_with_undo)(bool renumber, bool select);
// Edit engine: run the current edit operation on the elements staged in database 3.
extern void (*run_edit_on_staged)(const LAYER_SET& layers);

// Selection filter: the D-code test of a bucket, its reset, its D code, its layer choice.
extern bool (*bucket_passes_filter)(uint8_t type, uint32_t aperture);
extern void (*reset_selection_filter)();
extern void (*set_filter_dcode)(int32_t dcode);
extern bool (*filter_all_layers)();
extern int (*filter_layer)();
// Makes the layer the selected one (with the all-layers flag a job file restores). Until the selection
// filter is installed, the default keeps the layer for the default filter_layer.
extern void (*set_filter_layer)(int layer, bool all_layers);
extern bool (*filter_accepts)(const EL_HANDLE& handle);
// Insertion targets: the layers and the aperture of Insert commands.
extern void (*insertion_layers)(LAYER_SET& out);
// Every caller fills the handle from insert_aperture_index (the filter's D code or the Insert-into D
// code) before it inserts, so the shell keeps no copy: nothing to store with a window or without.
extern void (*set_insertion_aperture)(uint32_t aperture_index);

// View services the selection and picking use: the layer controls and the edit tool's preview
// refreshed, the current net shown in the bar, the cursor position, the pick window around it, the
// crosshair moved to a point, the "Align To Endpoints Only" preference.
extern void (*sync_layer_controls)(bool layer_changed);
// The window redraws the running edit tool's preview (the pad at the crosshair takes the new D code);
// without a view there is no preview to redraw.
extern void (*refresh_edit_tool)();
extern void (*show_current_net)(int32_t net_word);
extern lPOINT (*cursor_position)();
// The whole plane, in the window too: the view keeps no pick rectangle of its own, the pick tolerance
// limits the distance, and a pick without a limit takes the nearest element wherever it lies.
extern lRECT (*pick_window)();
extern void (*go_to_point)(const lPOINT& point);
extern bool (*align_to_endpoints_only)();
// View: the selection frame and its side (the frame-select-inside option). Only smallest_feature reads
// the frame, when asked with use_frame, and no command of the window asks so: the whole-plane default
// stands.
extern lRECT (*selection_frame)();
extern bool (*frame_selects_inside)();

// Custom properties: empty the name table. Nothing to do with a window or without: the name table
// empties itself through its own clear callback.
extern void (*clear_property_names)();

// Edit engine state: when set, an element counts as outside the pick window only when its box is
// disjoint from the window; when clear, when it is not inside it.
extern uint8_t window_test_disjoint_only;
// Report file (the transcoding log writes to it). open_report: true when the section is open or no
// report is wanted; report_is_open: a section is open; close_report: closes it, out = text plus the
// report's name when one was open. Defaults: no report.
extern bool (*open_report)(const char* title, bool must_open, const char* name);
extern bool (*report_is_open)();
extern void (*report_renumber_line)(bool is_tool, int old_number, int new_number);
extern void (*close_report)(std::string& out, const char* text);
// NC import options: the first D code given to transcoded NC-tool apertures. The imports and the window
// install the drill options page's value (drill_first_new_dcode); 501, its constructed value, until then.
extern int32_t (*nc_first_new_dcode)();

// Restores every hook to its default.
void reset_all();

}  // namespace model_hooks
