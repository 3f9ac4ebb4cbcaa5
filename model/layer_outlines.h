#pragma once
// A layer, or a board layer made of several layers, as one set of positive polygon groups: the
// element outlines of each polarity run of levels collected into a set of its own, later runs handed
// to earlier sets where that cannot change the result, the sets combined in order (paint united,
// scratch subtracted), negative layers turned positive inside a frame, and the layers of one board
// layer composed in ascending order.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "geometry/layer_poly_set.h"
#include "model/element_db.h"
#include "utility/layer_set.h"

// One polarity run's set: odd ordinals paint, even ordinals scratch.
struct RUN_SET {
  int32_t ordinal = 1;
  std::unique_ptr<LAYER_POLY_SET> set;
};

struct OUTLINE_BUILDER {
  std::vector<RUN_SET> sets;  // oldest first
  bool many_levels = false;   // more than 3 levels: runs are matched against earlier sets spatially
  bool success = true;
  lRECT box = lRECT::empty();
  uint32_t element_count = 0;
  int32_t total_count = 0;
  lRECT total_box = lRECT::empty();
};

// Hands one finished run to a builder (the list is taken over): it joins the newest set when that
// has the run's polarity, else a new set; a scratch run into an empty builder is dropped.
void add_run(OUTLINE_BUILDER& builder, POLYGROUP_LIST& list, bool paint);
// Every set made well formed with its box and count recomputed.
void finish_sets(OUTLINE_BUILDER& builder);
// The sets combined into the target oldest first: paint sets united, scratch sets subtracted.
void combine_runs(OUTLINE_BUILDER& builder, LAYER_POLY_SET& target);
// Ends the open run of a layer build (see build_layer_outlines).
void end_run(OUTLINE_BUILDER& builder, POLYGROUP_LIST& run, int32_t ordinal);
// The target loses the area of the groups (the list is left empty).
void subtract_scratch_set(LAYER_POLY_SET& target, POLYGROUP_LIST& groups);

// The runs of one layer's levels with the element outlines of the kinds (1 flashes, 2 traces, 4 arcs,
// 8 polygons, 16 routing paths). A cancel (Esc) clears success, and so does a layer whose outlines
// are more than ELEMENT_OUTLINE_BOUND (error 42 told; nothing is built).
void build_layer_outlines(OUTLINE_BUILDER& builder, LAYER_DATA& layer, bool visible_only, uint32_t kinds);
// The same over the entries of one layer in several tables (null entries skipped): their levels are
// walked together in ascending ordinal, as one layer. Selecting keeps a level's ordinal, so the
// unselected and the selected entry of a layer build what the layer builds with nothing selected.
void build_layer_outlines(OUTLINE_BUILDER& builder, std::span<LAYER_DATA* const> tables, bool visible_only,
                          uint32_t kinds);

// The outlines of one layer as positive groups: the runs of its elements, selected or not, combined;
// with visible_only a hidden selected table keeps its elements out. With a tolerance a negative
// layer is turned positive in its box grown by it.
bool prepare_from_layer(LAYER_POLY_SET& set, int layer, bool visible_only, int32_t tolerance);
// For a command whose layer build failed: the refusal told (QTR_EXCEPTION, its error shown) or the
// user's cancel (USER_CANCEL_EXCEPTION).
[[noreturn]] void throw_failed_layer_build();

// The frame a negative set is turned positive in (step 2 of the conversion): a group with holes that
// holds every other group leaves the set and is the frame, else a rectangle.
lPOLYGROUP* negative_frame(LAYER_POLY_SET& set, const lRECT& box);
void negative_to_positive(LAYER_POLY_SET& set, const lRECT& box);
void convert_negative_layer(LAYER_POLY_SET& set, int32_t tolerance);

// Board-layer composition state: the set built so far still holds a negative layer unconverted.
constexpr uint8_t BOARD_PENDING_NEGATIVE = 0x02;
// The set built so far is one layer's combined set as it was built: its touching groups are joined.
constexpr uint8_t BOARD_JOINED = 0x04;
// Options of the board-layer builds: the outline mode word (bit 3 reads only the selected database).
extern uint32_t& outline_options;
// The minimum polygon size chosen for the board layer being composed.
extern uint32_t board_minimum_polygon_size;

// The outlines of a layer's shown elements, selected or not (only the selected ones with the
// selected-only option), combined into the set; the selection filter is opened for the build and
// restored after it. False when the build was cancelled.
bool outlines_of_layer_databases(LAYER_POLY_SET& set, int layer, uint32_t kinds);
bool add_layer_to_board_set(int layer, LAYER_POLY_SET& board, uint8_t& flags, LAYER_POLY_SET* prepared);
// The visible layers with elements of the board layer (intersected with only when given) composed;
// errors 111/112 for a scratch first layer. With subtract_drills the drill-hole set is subtracted.
bool compose_board_layer(LAYER_POLY_SET& set, int board_layer, const LAYER_SET* only, const LAYER_SET* extra,
                         bool subtract_drills);
// The smallest feature of the layers' shown databases in the mask (bit 0 unselected, bit 1 selected);
// all bits set when there is none. With use_frame only the buckets on the selecting side of the
// view's selection frame count.
uint32_t smallest_feature(uint32_t database_mask, const LAYER_SET& layers, bool use_frame = false);

// The drill-hole set that board layers can subtract; built by its owner (null until then). No caller
// composes a board layer with subtract_drills, with a window or without, so nothing installs one.
extern LAYER_POLY_SET* (*drill_hole_set_builder)();
