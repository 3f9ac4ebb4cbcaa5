#pragma once
// Finding elements under the cursor and moving elements between the unselected and the selected
// database: the candidate search with one distance measure per element type, the choice among ties
// that cycles on repeated picks, select and deselect at a point, global select of every element that
// passes the selection filter, and the status-line pick.

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/point.h"
#include "model/el_handle.h"

struct NAME;
struct TEXT_BLOCK;

// One element found at the best distance, with the step-and-repeat instance offset it was met in
// and the text group it belongs to.
struct PICK_CANDIDATE {
  EL_BUCKET* bucket = nullptr;
  EL_REC* record = nullptr;
  int32_t offset_x = 0, offset_y = 0;
  TEXT_BLOCK* group = nullptr;
};

constexpr uint32_t NO_DISTANCE_LIMIT = 0xFFFFFFFFu;

// Walk flags of the searches: descend into blocks and groups, include scratch levels, include
// negative layers.
enum : uint8_t { WALK_EXPAND = 1, WALK_CLEAR_LEVELS = 2, WALK_NEGATIVE_LAYERS = 4, WALK_ALL = 7 };

// Database selectors.
enum : int { PICK_UNSELECTED = 0, PICK_SELECTED = 1, PICK_BOTH = 4 };

struct PICK_STATE {
  uint32_t best_distance = NO_DISTANCE_LIMIT;
  lPOINT point;
  uint8_t end_point_mode = 0;
  std::vector<PICK_CANDIDATE> candidates;
  // The position of active_element among the passing elements (Go > Active Element); -1 unknown.
  int32_t found_index = -1;
};
extern PICK_STATE pick_state;
// The element last picked; picking again at the same place cycles from it.
extern EL_HANDLE active_element;

// The distance measures, in database units (NO_DISTANCE_LIMIT: no hit). The instance offset is
// already applied to the point (the point is in the element's own coordinates).
uint32_t flash_distance(int32_t x, int32_t y, const lPOINT& p);
uint32_t trace_distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const lPOINT& p);
// The perpendicular distance only (NO_DISTANCE_LIMIT when the foot misses the segment).
uint32_t trace_centre_line_distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const lPOINT& p);
uint32_t arc_distance(const ARC_WORDS& arc, const lPOINT& p);
// The smallest taxicab distance to the arc's extreme points (start, axis points passed, end).
uint32_t arc_extreme_distance(const ARC_WORDS& arc, const lPOINT& p);
uint32_t polygon_distance(const lPOLYGROUP& group, const lPOINT& p);
uint32_t path_distance(pkPOLY_D& path, const lPOINT& p);

// Fills pick_state.candidates with every element at the smallest distance from point in the
// filter's layers; true when there is one.
bool collect_candidates(int database_selector, const lPOINT& point, uint32_t tolerance, bool end_points_only,
                        uint8_t walk_flags = WALK_ALL);
// Loads the chosen candidate into handle (cycling from previous); null when there is none.
const PICK_CANDIDATE* choose_candidate(EL_HANDLE& handle, const EL_HANDLE* previous, bool end_points_only);
// Search at the view's cursor; with show the crosshair goes to the picked point.
const PICK_CANDIDATE* pick_element_at(EL_HANDLE& handle, int database_selector, bool end_points_only, bool show,
                                      uint32_t tolerance);
// pick_element_at among straight traces only, or traces and arcs with arcs: a pad or a polygon
// nearer to the cursor does not hide them. The whole search, without a distance limit.
const PICK_CANDIDATE* pick_trace_at(EL_HANDLE& handle, int database_selector, bool end_points_only, bool arcs);
// mode < 0: in the selected database; > 0: in the unselected one; 0: everything deselected first.
const PICK_CANDIDATE* pick_at_point(int mode, int32_t x, int32_t y, bool end_points_only);
// pick_at_point, then the element is moved to the other database.
bool select_at_point(int mode, const lPOINT& point, bool end_points_only);
// Moves the candidate's element (its whole text group or top-level step-and-repeat block) to the
// other database.
void move_picked_element(const PICK_CANDIDATE& candidate, bool select);
// Selects (mode >= 0) or deselects (mode < 0) every element of the layers that passes the filter
// and, with a frame, lies inside it (outside it while the view selects outside; with crossing also
// elements that cross its edge); mode 0 deselects everything first. Returns the number moved.
uint32_t move_passing_to_staging(int mode, const LAYER_SET& layers, const lRECT* frame = nullptr,
                                 bool crossing = false);
uint32_t select_passing_elements(int mode, const LAYER_SET& layers, const lRECT* frame, bool crossing, bool quiet);
uint32_t global_select(int mode, const lRECT* frame, bool crossing, bool show);
// The status text after a selection change (change 0 selected, > 0 added, < 0 removed): the count,
// a single selected element's short text and size, and with with_filter the filter's restrictions.
void format_selection_message(std::string& out, int change, uint32_t count, bool highlight, bool with_filter);
// Selects every element of the net of the element at the point.
void select_net_at_point(int mode, const lPOINT& point);
uint32_t commit_selection_change(bool select);
// The status-line pick.
bool pick_with_filter(bool show);

// Go > Active Element: First (0), Next (1), Previous (-1) among the elements that pass the filter,
// wrapping at either end with a beep; error 110 when none passes.
bool go_to_active_element(int direction);

// Snapping searches of the edit tools, at the view's cursor in both databases. nearest_element:
// trace and arc ends first, their centre lines when no end lies under the cursor; out_point is the
// picked point.
bool nearest_element(EL_HANDLE& handle, lPOINT& out_point);
bool nearest_trace_point(EL_HANDLE& handle, bool end_points_only, bool traces_only);
// With paint_only, negative and scratch layers and clear levels are left out.
bool nearest_pad(EL_HANDLE& handle, bool paint_only);
// The routing path nearest the cursor (its outline or lead segments) among those the filter admits,
// loaded into handle; null when there is none.
const PICK_CANDIDATE* nearest_routing_path(EL_HANDLE& handle);

// What View > Selection > Properties shows of the selection: the total length of traces and arcs, and
// the layer (0 when several), aperture (10000 when several), net word (-128 when several) and text
// ("?" until a text group is met, empty when several) the elements share, and their common first
// property.
struct SELECTION_TOTALS {
  double length = 0;
  uint32_t count = 0;
  int32_t layer = 0;
  uint32_t aperture = 0;
  int32_t net = -64;
  std::string text = "?";
  // The first property of the elements: its name and value while they all carry the same one.
  enum : int32_t { PROPERTY_SEVERAL = -1, PROPERTY_NONE = 0, PROPERTY_COMMON = 1, PROPERTY_UNSET = -2 };
  int32_t property_state = PROPERTY_UNSET;
  const NAME* property_name = nullptr;
  uint64_t property_value = 0;
};
bool selection_totals(EL_BUCKET* bucket, SELECTION_TOTALS& totals);

// The element whose outline contains the point and whose centre line is nearest to it, on the
// layers (hidden buckets too; clear levels with all_polarities); ties keep the first met.
bool pick_containing_element(int32_t x, int32_t y, const LAYER_SET& layers, bool all_polarities, EL_HANDLE& handle);
