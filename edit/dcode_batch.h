#pragma once
// Operations on many D codes at once, as the D-code table runs them on its selected rows: transcode
// their elements into a range of free D codes, rotate, swell, grow, scale and round their shapes,
// remove holes, merge similar shapes into one D code, blank and unblank them. Each D code's change runs
// on a private copy of its shape, so a refused change leaves that D code as it was; the first refusal
// ends the batch (error 42) and the D codes changed before it keep their change.

#include <cstdint>
#include <string>
#include <vector>

#include "model/dcode_table.h"

// Values offered again by the next use while the program runs.
struct DCODE_BATCH_VALUES {
  DC_RANGE transcode_range{0, 0};
  int32_t swell_amount = 0;  // database units, may be negative
  uint8_t frame_mode = 0;    // 0 no frame, 1 inside the frame, 2 outside it
  double scale_factor = 1.0;
  int32_t unique_tolerance = 0;  // database units
  uint8_t unique_kinds = 3;      // bit 1 other shapes, bit 2 NC tools
  bool rounded_ends_ok = false;  // oblique square-ended primitives may become round-ended traces
};
extern DCODE_BATCH_VALUES dcode_batch_values;

enum : int {
  DCODE_OP_TRANSCODE = 0,
  DCODE_OP_ROTATE = 1,
  DCODE_OP_SWELL = 2,
  DCODE_OP_GROW = 3,
  DCODE_OP_SCALE_DIM = 4,
  DCODE_OP_SCALE_AREA = 5,
  DCODE_OP_ROUND_FINE = 6,
  DCODE_OP_ROUND_COARSE = 7,
  DCODE_OP_REMOVE_HOLES = 8,
};

// Mark of apertures to remove after a merge.
constexpr uint32_t APF_MERGED_AWAY = 0x2;

// The open D-code table refreshes itself: all rows, or only the rows whose shapes changed. Null
// while no table is open.
extern void (*dcode_table_refresh_hook)(bool all_rows);

// Undefined, or defined without pads, traces and arcs.
bool dcode_is_free(int32_t dcode);

// One D code's change on a private copy of its shape; the record takes the copy when the operation
// returns true. A refusal throws QTR_EXCEPTION with its message.
using DCODE_OPERATION = bool (*)(APERTURE_SHAPE& shape, int32_t dcode, const void* arg);
bool modify_aperture_guarded(APERTURE& record, DCODE_OPERATION operation, const void* arg);
// The operation over the D codes in order; the count of changed ones. The first refusal shows error
// 42 and ends the loop.
int apply_to_dcodes(DCODE_OPERATION operation, const void* arg, const std::vector<int32_t>& dcodes);

// The table's Operations menu over the selected D codes; rotation_degrees is the shared rotation
// angle. Returns the count of changed D codes (-1 when refused before any change); the message
// ("3 D Codes rotated") is shown as information.
int modify_selected_dcodes(int op, const std::vector<int32_t>& selected, double rotation_degrees = 0);

// Transcode to a range: the elements of each used selected D code move to the next free D code of
// the range, which takes the source's shape (swollen by swell when nonzero). Error 41, nothing
// changed, when the range holds too few free D codes. Returns the count transcoded, -1 when refused.
int transcode_to_range(const std::vector<int32_t>& selected, const DC_RANGE& range, int32_t swell);

// Rounds the shapes' sizes to the grid; "No D Codes rounded" when none changed.
int round_selected(const std::vector<int32_t>& selected, int32_t grid);

// A hole of a standard shape is removed; false when the shape has none.
bool remove_shape_holes(APERTURE_SHAPE& shape);

// Merges apertures whose shapes are equal within the tolerance (database units, relative to each
// shape's size): the elements of a higher duplicate move to the lower one and the emptied apertures
// are removed (the undo history is emptied first). kinds: bit 1 other shapes, bit 2 NC tools. Returns
// the merge count, -1 when a move failed.
int merge_similar_shapes(int32_t tolerance, uint8_t kinds);

// Every element of one aperture index gets the other (undo recorded); false when the walk failed.
bool move_elements_to_aperture(uint32_t from_index, uint32_t to_index);

// Blank D Codes: every D code of the first list is unblanked, of the second blanked. Returns the count
// of real changes; "%d D Codes changed" is shown.
int blank_dcodes(const std::vector<int32_t>& visible, const std::vector<int32_t>& blanked);
// The used D codes split by whether they are blanked, in D-code order.
void blank_dcodes_lists(std::vector<int32_t>& visible, std::vector<int32_t>& blanked);

// Edit > Edit Selection > Transcode: every selected pad, trace and arc, and every text with an
// aperture (stroked again), gets the target aperture (undo recorded). When all came from one aperture,
// an undefined target takes its shape. Returns the count changed (a text counts as one), -1 when
// refused; "3 elements transcoded to D20" in the status line.
int transcode_selection(int32_t target_dcode);

// Layers...: the layers whose pads, traces, arcs or text blocks use the D codes, shown as "D %s:\n%s"
// (the D codes as ranges, the layers), or "D %s:\nNOT used in the loaded data". Returns the text.
std::string show_dcode_layers(const std::vector<int32_t>& selected);
