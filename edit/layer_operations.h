#pragma once
// The small shared operations every layer command ends in: visibility, flags, name, colour, board
// layer number and type of layers; deleting layer contents; swapping layers; moving runs of layers to
// other numbers; transferring and replicating layer contents onto other layers. Each keeps the job
// consistent the same way: the layer table changes, the job is marked modified or its data changed,
// the full-redraw flag is set when the drawing changes, and the open windows are told through hooks.

#include <cstdint>
#include <string>

#include "utility/containers.h"
#include "utility/layer_set.h"

// Calls up into the windows that show layers; each does nothing until the window installs it.
namespace layer_operation_hooks {
// The layer setup table: repaint one row, or all rows, when it is open.
extern void (*refresh_table_row)(int layer);
extern void (*refresh_table_rows)();
// The layer panel, layer boxes and bars (with the current layer moved into view when asked).
extern void (*sync_layer_controls)(bool ensure_visible);
// Every open floating tool window re-reads the layers. The window keeps the default: none of its tool
// windows (the check results review, point navigation) shows layer state that could go stale.
extern void (*notify_layer_windows)();
// The view repaints everything at the next paint.
extern void (*invalidate_view)();
// The target dialog: the range the user confirmed goes to destination_range; false on Cancel.
extern bool (*ask_layer_target)(int mode, int source, int default_layer);
void reset_all();
}  // namespace layer_operation_hooks

enum LAYER_OPERATION : int { LAYER_TRANSFER = 0, LAYER_REPLICATE = 1, LAYER_SWAP = 2 };
// Element kinds for deletes; the trace kind takes arcs along.
enum : int { DELETE_PADS = 0, DELETE_TRACES = 1, DELETE_POLYGONS = 3, DELETE_ALL_KINDS = 7 };

// The range last confirmed in the target dialog, for the whole run of the program.
extern INT_RANGE destination_range;

// Visibility. Each returns the number of layers that changed.
int set_layers_visible(const LAYER_SET& layers, bool visible, bool include_unnumbered, bool notify);
int show_only_layers(const LAYER_SET& layers, bool keep_unnumbered, bool notify);
// The lowest layer made visible for the board number (0 when none).
int show_board_layer(int number, bool (*predicate)(int layer), bool keep_unnumbered);
// 1 all visible, -1 every layer flipped, 0 all hidden.
void toggle_all_layers(int mode);

// Attribute setters. From the layer table refresh is false (the table repaints the row itself);
// setting the scratch flag there also copies the colour and board number of a loaded layer before.
int set_layers_flag(const LAYER_SET& layers, bool on, uint8_t mask, bool refresh);
bool set_layer_name(int layer, const char* name);
// The index wraps: below 1 is 15, above 15 is 1.
bool set_layer_color(int layer, int index, bool refresh);
bool set_board_number(int layer, int number, bool refresh);
void set_layer_type(int layer, uint8_t code);

void refresh_layer_row(int layer, bool sync);
void refresh_layers_ui();
// After many layers changed.
void layers_changed();
void notify_layer_windows();

// Deleting. Undo records the elements when a group is open; names of emptied layers go unless kept.
int delete_elements_by_kind(const LAYER_SET& layers, int kind, bool keep_names, bool report);
int clear_layer(int layer);
// The kind from the Edit > Delete Current Layer command ids.
int delete_by_command(int layer, int command, bool keep_names, bool report);
// The Delete Current Layer commands as the menu runs them: one undo step.
int delete_current_layer_command(int layer, int command);

// Swapping: the two layers exchange contents, counters and attributes.
bool exchange_layers(int a, int b);
// As exchange_layers, but each layer number keeps its colour; error 19 for a layer with itself.
bool swap_layers(int a, int b);

// Moving runs of layers: every layer of the range moves n numbers; false, nothing moved, when an end
// would leave 1..255.
bool shift_layer_range(INT_RANGE range, int n);
// {layer, last}: the run of consecutive loaded layers from the layer on.
INT_RANGE loaded_block(int layer);

// The lowest and highest polarity level of a layer over both tables (0 when it is empty).
int lowest_level(int layer);
int highest_level(int layer);
// 1 when the target holds elements and the two layers' scratch bits differ.
int needs_polarity_flip(int target, int source);

// One transfer, replicate or swap from the source onto the target set (its lowest layer for transfer
// and swap); with quiet the staged elements are left for the caller to commit.
bool layer_operation(int mode, int source, const LAYER_SET& targets, bool quiet);
// Copies every element of from into to (one undo step when a group is open).
void copy_layer(int to, int from);

// The range text of the target dialog; on failure the message the dialog shows.
bool parse_destination_range(const char* text, INT_RANGE& out, std::string& error);
// The Transfer, Replicate and Swap buttons of the layer table with the selected layers as sources
// (asking the target through the hook); done gets the layers that received elements.
bool layer_table_operation(int mode, const LAYER_SET& selected, LAYER_SET& done);
