#pragma once
// The NC tool table as the user edits it: the rows of the tool list and their sort, editing one tool
// or several, the tool a D code maps to, renumbering tools (by size or a selected range), and the
// layer choices of the tool property pages.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/nc_tools.h"

struct APERTURE;

// What the rest of the program does when the tool table changes: a full redraw of the D-code shapes,
// the job marked changed, the open D-code table refreshed. The first two defaults serve the window as
// they are (the view redraws at its next redraw pass; set_job_modified is the document's); the D-code
// table's operations install the third.
namespace nc_tool_hooks {
extern void (*aperture_shapes_changed)();
extern void (*job_data_changed)();
extern void (*refresh_dcode_table)();
void reset_all();
}  // namespace nc_tool_hooks

// ---- The tool list ----------------------------------------------------------------------------------

enum TOOL_COLUMN : int { TOOL_COLUMN_NUMBER, TOOL_COLUMN_TYPE, TOOL_COLUMN_DIAMETER, TOOL_COLUMN_COUNT };

// "T%d", the type name, the diameter in the display unit (trimmed), the usage count (empty for 0).
std::array<std::string, 4> tool_row_texts(int tool);
// Sorts the rows (tool numbers) by the column; descending when the first row sorts before the last,
// else ascending. Ties keep the tool number order.
void sort_tool_rows(std::vector<int>& tools, int column);

// "Plated, Non-plated, Tooling, Via, ?, Rout"
std::string tool_type_items();
// The type whose name equals the text (case ignored); undefined when none does.
int tool_type_from_text(const std::string& text);
// "T%d", or "for selected tools" when several.
std::string tool_subject(int tool, bool several);

// Sets one tool's size and type. A used tool's change redraws the D-code shapes; the job is reported
// changed in every case. False when the table refuses (tool outside 1..255, size too large).
bool set_tool(int tool, int64_t size, int type);
// Every other tool of the list gets the edited tool's size and type.
void copy_tool_to(int edited, const std::vector<int>& tools);

// ---- Mapping a D code to a tool ---------------------------------------------------------------------

// The first tool with a defined type and the size, else the first free tool, else the first tool
// without registered D codes; 1 when even that finds none.
int tool_for_size(int64_t size);

// The tool a D code maps to when its shape becomes a tool. A shape that is already a tool keeps its
// tool; otherwise the tool for the larger of width and height, which, when free, is defined as a
// plated tool of that size (changed is then set).
NC_TOOL initial_map_tool(const APERTURE& dcode, bool& changed);
// Gives a free tool the descriptor's size and type; false when the descriptor's type is undefined,
// the tool is not free or the table refuses.
bool claim_free_tool(const NC_TOOL& descriptor, int tool);

// ---- Renumbering ------------------------------------------------------------------------------------

// map[i] (i = 1..n, map[0] unused) is the old tool that is to carry number i. A tool's D-code list,
// size, type and routing-path count move together; the move of an unused, undefined tool changes
// the table but is not counted or reported. Routing paths of moved tools get their new numbers.
// Shows "%d tools transcoded" (with the report name when a report section was written) or "Nothing
// transcoded". Returns the number of moved tools.
int transcode_tools(const std::vector<int>& map, int n);

enum TRANSCODE_ORDER : int { ORDER_ASCENDING, ORDER_ASCENDING_BY_TYPE, ORDER_DESCENDING, ORDER_DESCENDING_BY_TYPE };
extern int transcode_order;  // remembered while the program runs
constexpr const char* TRANSCODE_ORDER_ITEMS = "Ascending, Ascending By Type, Descending, Descending By Type";
// The used tools in the order: the map of transcode_tools (map[0] = 0), of size count + 1.
std::vector<int> transcode_order_map(int order);
int transcode_all(int order);

// The map that moves the selected tools (ascending) to start, start + 1, ... and the unselected tools
// of that range to the numbers the selection leaves; n = 255. Empty with error 68 when the range
// passes T255, empty without a message when every selected tool already lies in the range.
std::vector<int> transcode_selected_map(const std::vector<int>& selected, int start);

// ---- Tool property pages ----------------------------------------------------------------------------

// The remembered padmaster layer of the pages in modes 1 and 7.
extern int32_t padmaster_layer;

struct TOOL_LAYERS_MODE {
  const char* destination_label;  // null: the label and the combo are removed
  bool offers_same;               // layer 0 "Same" first in the combo
  bool visible_with_elements;     // the combo offers visible layers with elements, else every layer
  bool stores_padmaster;          // OK stores the padmaster layer, else the destination layer
};
TOOL_LAYERS_MODE tool_layers_mode(int mode);
// From the current layer: the first visible PAD or DRI layer with elements, else the first such MSU or
// MSL layer; a layer found that is not visible gives way to the first visible layer in use. Unchanged
// when none.
int find_padmaster_layer(int current);
