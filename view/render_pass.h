#pragma once
// The layer render pass: every visible layer scan-converted into one-bit planes and composed by
// polarity (dark and clear levels, negative layers, scratch layers of one board layer) before the
// result goes to the target in the layer's colour. Besides the full pass: the incremental pass over
// the staging tables, screenful paging and the building blocks the off-screen renderings use.

#include <bitset>
#include <cstdint>
#include <vector>

#include "model/routing_path.h"
#include "view/render_target.h"

struct lRECT;
struct RASTER_PLANE;

// Bits of render_state.
enum : uint32_t {
  RS_SELECTION_PASS = 0x001,  // selected elements: every level dark, nothing inverted, no stipple
  RS_CHOOSE_COLOUR = 0x002,
  RS_NEW_LEVEL = 0x004,
  RS_NEW_LAYER = 0x008,
  RS_SCRATCH_CONTRAST = 0x010,
  RS_RUNNING = 0x100,
};
extern uint32_t render_state;

// Bits of the render target's render flags.
enum : uint8_t {
  RF_OUTLINE_ELEMENTS = 0x01,  // traces and polygons as outlines
  RF_OUTLINE_PADS = 0x02,
  RF_PAD_CONTRAST = 0x04,
  RF_BLOCK_BOXES = 0x08,  // step-and-repeat blocks as boxes
  RF_SCRATCH_CONTRAST = 0x10,
};

// Colour modes of a layer in a pass.
enum : uint8_t { COLOUR_KEEP = 0, COLOUR_LAYER = 1, COLOUR_LAYER_CONTRAST = 2 };

struct RENDER_PASS_STATE {
  uint32_t steps = 0;
  int32_t current_group = -1;  // board layer number of the layers being composed
  std::bitset<256> coloured_groups;
  COLORREF pads_colour = 0, element_colour = 0;
  uint8_t colour_mode[256] = {};
  int32_t current_layer = 0;
  int32_t current_ordinal = 1;
  bool screenful = false;
  // A printer page: the wheel does not restart it.
  bool target_is_printer = false;
  // A paint of the view (not a picture made for output).
  bool view_paint = false;
  // Path navigation: while recording, a copy of every routing path drawn, where it was drawn (moved
  // by its block's repeat); each full pass starts the list again. Copies, because the element handle
  // the rasteriser draws from is reused for the next path.
  bool recording_paths = false;
  std::vector<pkPOLY_D> drawn_paths;
};
extern RENDER_PASS_STATE render_pass;

// The most drawing steps one pass may take (render_work): a few seconds of drawing. A picture of a
// step-and-repeat block of a million copies of a heavy pad stops here instead of drawing for minutes.
constexpr uint64_t RENDER_WORK_BOUND = 1000000000;

// The 8-row stipple of dimmed pictures: three bits in eight, shifting diagonally.
extern const uint8_t stipple_pattern[8];

// Colours (0x00BBGGRR) of a layer in the pass.
COLORREF contrasting_colour(int layer);
// Setup > Advanced > Intensity Contrast By RGB: the contrasting colour made from the layer colour's bits.
bool intensity_contrast_by_rgb();
void set_intensity_contrast_by_rgb(bool on);
struct COLOUR_PAIR {
  COLORREF pads, elements;
};
COLOUR_PAIR layer_colour_pair(int layer, bool contrast);
COLORREF selected_colour(int layer);
COLORREF scratch_contrast_colour(int layer);

// The render flags and the colour modes of the layers for a pass.
void prepare_render(bool active, bool full_detail);
bool begin_pass();
void end_pass();
// flush_group when ok, the composed picture left in the element plane, end_pass; false when the
// pass failed.
bool finish_pass(bool ok);
bool flush_group();
[[noreturn]] void abort_pass();
// The element step run before each bucket's elements (for_others false for flash buckets).
void element_step(bool for_others);
// Looks for Escape, Ctrl+Break and a waiting wheel turn; aborts the pass on any of them.
void poll_interrupt();

// Plane composition.
void merge_plane(RASTER_PLANE& destination, RASTER_PLANE& source);
void merge_group_plane(RASTER_PLANE& group, RASTER_PLANE& layer);
void resolve_negative(RASTER_PLANE& plane);
void combine_layer_planes();

// One layer of one table (0..3), every level in order.
void render_layer_data(int database, int layer);
// The full pass; true when it ran to its end and drew at least one layer.
bool render_all_layers(bool active, bool full_detail);
// The incremental pass over the staging tables.
bool render_staging(bool swapped);
// One layer from the unselected (bit 0) and selected (bit 1) tables; as_scratch cuts it from the
// group, keep_group keeps the current group number for it. The layer's attributes come back after.
bool render_layer(int databases, int layer, bool as_scratch, bool keep_group);
// View > Pan View > First Screenful (next false) and Next Screenful over the data box.
bool page_screenful(bool next, const lRECT& box);

bool layer_has_visible_selection(int database, int layer);
bool render_pass_running();

// Painting suspension of the view (off-screen renderings and the incremental pass hold it).
void suspend_painting();
void resume_painting();
bool painting_suspended();

// The pass state, the planes it owns and the suspension back to their start.
void reset_render_pass();
