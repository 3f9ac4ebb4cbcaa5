#include "view/render_pass.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/commit.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/render_walks.h"
#include "model/settings_block.h"
#include "model/walks.h"
#include "platform/cancel_port.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/str_printf.h"
#include "view/blit.h"
#include "view/element_raster.h"
#include "view/point_navigation.h"
#include "view/raster_planes.h"
#include "view/span_back_end.h"
#include "view/transform.h"
#include "view/view_options.h"

uint32_t render_state = 0;
RENDER_PASS_STATE render_pass;
const uint8_t stipple_pattern[8] = {0x49, 0x25, 0x92, 0x4A, 0x29, 0x94, 0x52, 0xA4};

namespace {

// Settings bytes the pass reads.
constexpr uint16_t SB_DISPLAY_PREFERENCES = 101;
constexpr int32_t PREF_PAD_CONTRAST = 0x04;
constexpr int32_t PREF_CONTRAST_AS_INTENSITY = 0x08;
constexpr int32_t PREF_INTENSITY_CONTRAST_BY_RGB = 0x40;
constexpr uint16_t SB_PAD_DISPLAY = 128;
constexpr int32_t PADS_OUTLINED = 0x10;

// Element visibility bits.
constexpr uint8_t VISIBLE_PADS = 0x01;
constexpr uint8_t VISIBLE_TRACES = 0x02;
constexpr uint8_t VISIBLE_POLYGONS = 0x10;

constexpr COLORREF DARK_REPLACEMENT = 0x3F3F3F;

int suspend_level = 0;

// The composed picture of an off-screen rendering: each finished board-layer group is ORed in here,
// so that a later group's clear levels or negative layers never reach an earlier group's picture.
RASTER_PLANE composed_plane;

bool pass_state_is_default() {
  return render_state == 0 && suspend_level == 0 && render_pass.current_group == -1 && !render_pass.screenful &&
         !render_pass.target_is_printer && !composed_plane.bits && !render_pass.recording_paths &&
         render_pass.drawn_paths.empty();
}
const bool registered = register_process_state("render pass", pass_state_is_default, reset_render_pass);

bool preference(int32_t bit) { return (settings_block.word(SB_DISPLAY_PREFERENCES) & bit) != 0; }
bool selection_pass() { return (render_state & RS_SELECTION_PASS) != 0; }
uint8_t layer_state(int layer) { return layer_attrs[layer].cfg.state; }
bool layer_is_negative(int layer) { return (layer_state(layer) & LAYER_NEGATIVE) != 0; }
bool layer_is_scratch(int layer) { return (layer_state(layer) & LAYER_SCRATCH) != 0; }
bool layer_is_visible(int layer) { return (layer_state(layer) & LAYER_VISIBLE) != 0; }
int board_number(int layer) { return layer_attrs[layer].cfg.bnum; }
COLORREF background_colour() { return job_display.colours[0]; }
COLORREF grey_colour() { return job_display.colours[DISPLAY_COLOUR_COUNT - 1]; }
bool graying_unselected() { return view_options.selection_display_mode == SELECTION_GRAY_UNSELECTED; }

COLORREF inverted(COLORREF c) {
  c ^= 0xFFFFFF;
  return c ? c : DARK_REPLACEMENT;
}

// The colour of a layer in the unselected picture.
COLORREF unselected_layer_colour(int layer) { return graying_unselected() ? grey_colour() : layer_color(layer); }

bool layer_has_clear_level(int database, int layer) {
  for (const SUBLAYER* s = element_dbs[database].layers[layer].first; s; s = s->next)
    if (s->ordinal % 2 == 0) return true;
  return false;
}

void reset_plane_flags_from_layer(RASTER_PLANE& plane, int layer) {
  plane.has_content = 0;
  plane.is_clear = layer_is_scratch(layer) ? 1 : 0;
  plane.negative = layer_is_negative(layer) ? 1 : 0;
}

// The source's bits become the destination's; the source ends empty and zeroed.
void move_plane(RASTER_PLANE& destination, RASTER_PLANE& source) {
  destination.swap_bits(source);
  source.clear();
  source.used_row_count = -1;
  destination.used_row_count = -1;
  destination.has_content = 1;
  source.has_content = 0;
}

bool allocate_like_element_plane(RASTER_PLANE& plane) {
  plane.set_size(element_plane.width, element_plane.height);
  return plane.allocate() && plane.clear();
}

// Ends a pass whatever happens inside it: an abort or a failed step leaves through end_pass.
class PASS_SCOPE {
 public:
  PASS_SCOPE() = default;
  ~PASS_SCOPE() {
    if (render_state & RS_RUNNING) end_pass();
  }
  PASS_SCOPE(const PASS_SCOPE&) = delete;
  PASS_SCOPE& operator=(const PASS_SCOPE&) = delete;
};

void set_pass_colours(COLORREF pads, COLORREF elements) {
  render_pass.pads_colour = pads;
  render_pass.element_colour = elements;
}

void select_colour(bool for_others) {
  const COLORREF c = for_others ? render_pass.element_colour : render_pass.pads_colour;
  if (c == render_target.current_colour) return;
  const int layer = render_pass.current_layer;
  const int group = board_number(layer);
  if (!selection_pass() && render_pass.colour_mode[layer] == COLOUR_KEEP && render_pass.coloured_groups.test(group))
    return;
  if (render_target.current_colour != background_colour() && !flush_group()) abort_pass();
  render_target.current_colour = c;
  render_pass.coloured_groups.set(group);
}

ELEMENT_FN choose_flash_buckets(uint8_t type) { return type == EL_PAD ? choose_routine(type) : nullptr; }
ELEMENT_FN choose_other_buckets(uint8_t type) { return type != EL_PAD ? choose_routine(type) : nullptr; }

class POINT_TRANSFORM_GUARD {
 public:
  POINT_TRANSFORM_GUARD() : saved_(current_point_transform()) {}
  ~POINT_TRANSFORM_GUARD() { set_point_transform(saved_); }
  POINT_TRANSFORM_GUARD(const POINT_TRANSFORM_GUARD&) = delete;
  POINT_TRANSFORM_GUARD& operator=(const POINT_TRANSFORM_GUARD&) = delete;

 private:
  POINT_FN saved_;
};

void render_sublayer(SUBLAYER* level) {
  POINT_TRANSFORM_GUARD transform;
  render_state |= RS_CHOOSE_COLOUR | RS_NEW_LEVEL;
  render_pass.current_ordinal = level->ordinal;
  const bool boxes = (render_target.render_flags & RF_BLOCK_BOXES) != 0;
  const lRECT& visible = screen_transform.visible;
  if (view_visibility_flags & VISIBLE_PADS) {
    if (!walk_sublayer(level, choose_flash_buckets, visible, boxes)) abort_pass();
    render_state |= RS_CHOOSE_COLOUR;
  }
  if (view_visibility_flags & (VISIBLE_TRACES | VISIBLE_POLYGONS)) {
    if (!walk_sublayer(level, choose_other_buckets, visible, boxes)) abort_pass();
  }
  if (boxes && !draw_block_boxes(level)) abort_pass();
}

// The flushed group of an inactive target joins the composed picture.
void compose_flushed_group() {
  if (!element_plane.has_content) return;
  if (!composed_plane.bits) {
    if (!allocate_like_element_plane(composed_plane)) abort_pass();
  }
  composed_plane.or_from(element_plane);
  composed_plane.has_content = 1;
  element_plane.clear();
  element_plane.has_content = 0;
  element_plane.used_row_count = -1;
}

void draw_unselected_layers() {
  render_pass.current_group = -1;
  const ELEMENT_DB& db = element_dbs[0];
  for (int layer = 1; layer <= db.highest; ++layer) {
    if (!db.layers[layer].has_sublayers() || !layer_is_visible(layer)) continue;
    const uint8_t mode = render_pass.colour_mode[layer];
    if (mode != COLOUR_KEEP) {
      const COLOUR_PAIR pair = layer_colour_pair(layer, mode == COLOUR_LAYER_CONTRAST);
      set_pass_colours(pair.pads, pair.elements);
    }
    render_layer_data(0, layer);
  }
}

void draw_scratch_contrast() {
  if (!flush_group()) abort_pass();
  render_pass.coloured_groups.reset();
  render_pass.current_group = -1;
  render_state |= RS_SCRATCH_CONTRAST;
  const ELEMENT_DB& db = element_dbs[0];
  for (int layer = 1; layer <= db.highest; ++layer) {
    const uint8_t state = layer_state(layer);
    if (!(state & LAYER_VISIBLE) || (state & (LAYER_NEGATIVE | LAYER_SCRATCH)) || !layer_has_clear_level(0, layer))
      continue;
    const COLORREF c = scratch_contrast_colour(layer);
    set_pass_colours(c, c);
    render_layer_data(0, layer);
  }
  if (!flush_group()) abort_pass();
  render_state &= ~RS_SCRATCH_CONTRAST;
}

void draw_selected_layers() {
  if (!flush_group()) abort_pass();
  if (render_target.active) render_state |= RS_SELECTION_PASS;
  render_pass.current_group = -1;
  const ELEMENT_DB& db = element_dbs[1];
  const bool unselected_shown = (view_visibility_flags & VISIBLE_UNSELECTED) != 0;
  for (int layer = 1; layer <= db.highest; ++layer) {
    if (!db.layers[layer].has_sublayers() || !layer_is_visible(layer)) continue;
    const COLORREF c = selected_colour(layer);
    set_pass_colours(c, c);
    render_layer_data(1, layer);
    if (!unselected_shown || !element_dbs[0].layers[layer].has_sublayers()) {
      if (!flush_group()) abort_pass();
      paint_negative_background(
          layer, unselected_layer_colour(layer),
          view_options.selection_display_mode == SELECTION_DIM_UNSELECTED ? stipple_pattern : nullptr);
    }
  }
}

void record_drawn_path(const pkPOLY_D& path) {
  if (render_pass.recording_paths) render_pass.drawn_paths.push_back(path);
}

void install_pass_hooks() {
  element_step_hook = element_step;
  routing_path_drawn_hook = record_drawn_path;
}

}  // namespace

// ---- Colours --------------------------------------------------------------------------------------

bool intensity_contrast_by_rgb() { return preference(PREF_INTENSITY_CONTRAST_BY_RGB); }

void set_intensity_contrast_by_rgb(bool on) {
  int32_t& preferences = settings_block.word(SB_DISPLAY_PREFERENCES);
  preferences = on ? (preferences | PREF_INTENSITY_CONTRAST_BY_RGB) : (preferences & ~PREF_INTENSITY_CONTRAST_BY_RGB);
}

COLORREF contrasting_colour(int layer) {
  if (preference(PREF_INTENSITY_CONTRAST_BY_RGB)) {
    const COLORREF c = layer_color(layer);
    const COLORREF red = (c & 0xFF) ^ 0x80, green = ((c >> 8) & 0xFF) ^ 0x80;
    const COLORREF result = red | green << 8 | green << 16;
    return result ? result : DARK_REPLACEMENT;
  }
  const int index = layer_attrs[layer].colour;
  // The other intensity of the same hue; 8 (light grey) pairs with 7 (dark grey).
  const int other = index == 8 ? 7 : index ^ 8;
  return other >= 0 && other < static_cast<int>(DISPLAY_COLOUR_COUNT) ? job_display.colours[other]
                                                                      : job_display.colours[0];
}

COLOUR_PAIR layer_colour_pair(int layer, bool contrast) {
  const COLORREF c = unselected_layer_colour(layer);
  COLOUR_PAIR pair{c, c};
  if (contrast && !graying_unselected() && !layer_is_negative(layer))
    pair.pads = preference(PREF_CONTRAST_AS_INTENSITY) ? contrasting_colour(layer) : inverted(c);
  return pair;
}

COLORREF selected_colour(int layer) {
  switch (view_options.selection_display_mode) {
    case SELECTION_IN_WHITE: return 0xFFFFFF;
    case SELECTION_CONTRASTING: return contrasting_colour(layer);
    default: return layer_color(layer);
  }
}

COLORREF scratch_contrast_colour(int layer) { return inverted(unselected_layer_colour(layer)); }

// ---- Pass building blocks ---------------------------------------------------------------------------

void prepare_render(bool active, bool full_detail) {
  render_target.active = active ? 1 : 0;
  const uint8_t display = view_options.display_option_byte;
  uint8_t flags = 0;
  if (active) {
    if (preference(PREF_PAD_CONTRAST)) flags |= RF_PAD_CONTRAST;
    if (display & DISPLAY_SCRATCH_CONTRAST) flags |= RF_SCRATCH_CONTRAST;
  }
  if (!full_detail) {
    const bool zero_width = (display & DISPLAY_ZERO_WIDTH) != 0;
    if (zero_width) flags |= RF_OUTLINE_ELEMENTS;
    if (zero_width && (settings_block.word(SB_PAD_DISPLAY) & PADS_OUTLINED)) flags |= RF_OUTLINE_PADS;
    if (display & DISPLAY_BLOCKS_AS_BOXES) flags |= RF_BLOCK_BOXES;
  }
  render_target.render_flags = flags;

  uint8_t* modes = render_pass.colour_mode;
  if (!active) {
    std::fill(modes, modes + 256, COLOUR_KEEP);
    return;
  }
  std::fill(modes, modes + 256, preference(PREF_PAD_CONTRAST) ? COLOUR_LAYER_CONTRAST : COLOUR_LAYER);
  // A scratch layer and the paint layers below it with its board layer number form a stack that is
  // drawn in the colour of its bottom layer.
  int stack = -1;
  for (int layer = highest_used_layer(); layer >= 1; --layer) {
    if (!layer_visible_with_elements(layer)) continue;
    const int board = board_number(layer);
    if (layer_is_scratch(layer)) {
      modes[layer] = COLOUR_KEEP;
      stack = board;
      continue;
    }
    if (stack < 0) continue;
    if (board != stack) {
      stack = -1;
      continue;
    }
    const int below = layer - 1;
    const bool below_in_stack =
        below >= 1 && board_number(below) == board && layer_is_visible(below) &&
        (element_dbs[0].layers[below].has_sublayers() || element_dbs[2].layers[below].has_sublayers());
    modes[layer] = below_in_stack ? COLOUR_KEEP : COLOUR_LAYER;
  }
}

bool begin_pass() {
  end_pass();
  render_work = 0;
  render_work_limit = RENDER_WORK_BOUND;
  install_pass_hooks();
  if (!element_plane.bits && !element_plane.allocate()) return false;
  if (!element_plane.clear() || !allocate_like_element_plane(layer_plane) ||
      !allocate_like_element_plane(group_plane)) {
    layer_plane.free_bits();
    group_plane.free_bits();
    return false;
  }
  for (RASTER_PLANE* p : {&element_plane, &layer_plane, &group_plane}) {
    p->has_content = p->is_clear = p->negative = 0;
    p->used_row_count = -1;
  }
  set_pass_colours(0, 0);
  render_pass.steps = 0;
  render_pass.current_group = -1;
  render_state = RS_RUNNING;
  return true;
}

void end_pass() {
  layer_plane.free_bits();
  group_plane.free_bits();
  stamp_plane.free_bits();
  composed_plane.free_bits();
  composed_plane = RASTER_PLANE{};
  free_stamp_data();
  render_pass.current_group = -1;
  render_state = 0;
  render_work = 0;
  render_work_limit = UINT64_MAX;
}

bool finish_pass(bool ok) {
  try {
    if (ok) ok = flush_group();
    if (ok && composed_plane.has_content) {
      composed_plane.or_from(element_plane);
      element_plane.swap_bits(composed_plane);
      element_plane.has_content = 1;
      element_plane.used_row_count = -1;
    }
  } catch (const RENDER_ABORT&) {
    ok = false;
  }
  end_pass();
  return ok;
}

void abort_pass() { throw RENDER_ABORT{}; }

void render_work_limit_met() {
  // Met only inside a pass: the limit is set by begin_pass.
  render_work_limit = UINT64_MAX;
  const std::string text = str_printf(
      "The picture was not drawn: it takes more than %llu drawing steps (spans, stamp rows and outline points, "
      "every copy of a step-and-repeat block counted)",
      static_cast<unsigned long long>(RENDER_WORK_BOUND));
  // A paint of the view would ask again at every repaint: it says so on the status line.
  if (render_pass.view_paint) set_status_text(text.c_str());
  else show_error_number(42, text.c_str());
  abort_pass();
}

void poll_interrupt() {
  platform::CANCEL_PORT& port = platform::cancel_port();
  if (port.take_cancel_key()) {
    show_aborted_if_working();
    abort_pass();
  }
  if (render_target.active && !render_pass.target_is_printer && port.wheel_turn_waiting()) {
    view_values.needs_redraw = true;
    abort_pass();
  }
}

void element_step(bool for_others) {
  if ((++render_pass.steps & 3) == 0) poll_interrupt();
  if (render_state & RS_CHOOSE_COLOUR) {
    render_state &= ~RS_CHOOSE_COLOUR;
    if (render_target.active) select_colour(for_others);
  }
  const int layer = render_pass.current_layer;
  if (render_state & RS_NEW_LAYER) {
    render_state &= ~RS_NEW_LAYER;
    const int board = board_number(layer);
    const int group = render_pass.current_group;
    if (group >= 0 && board == group) {
      combine_layer_planes();
    } else {
      if (group >= 0) {
        render_pass.coloured_groups.reset(group);
        if (!flush_group()) abort_pass();
      }
      reset_plane_flags_from_layer(group_plane, layer);
    }
    reset_plane_flags_from_layer(layer_plane, layer);
    render_pass.current_group = board;
  }
  if (render_state & RS_NEW_LEVEL) {
    render_state &= ~RS_NEW_LEVEL;
    if (!selection_pass()) {
      const uint8_t clear = render_pass.current_ordinal % 2 == 0 ? 1 : 0;
      if (clear != element_plane.is_clear) {
        merge_plane(layer_plane, element_plane);
        element_plane.is_clear = clear;
      }
    }
  }
  element_plane.has_content = 1;
}

// ---- Composition -------------------------------------------------------------------------------------

void merge_plane(RASTER_PLANE& destination, RASTER_PLANE& source) {
  if (!source.has_content) return;
  if (render_state & RS_SCRATCH_CONTRAST) {
    if (source.is_clear) {
      if (destination.has_content) destination.or_from(source);
      else move_plane(destination, source);
      destination.is_clear = 1;
      destination.has_content = 1;
    }
  } else if (selection_pass() || !source.is_clear) {
    if (destination.has_content) destination.or_from(source);
    else move_plane(destination, source);
    destination.has_content = 1;
  } else if (destination.has_content) {
    destination.and_not_from(source);
  }
  source.clear();
  source.used_row_count = -1;
  source.has_content = 0;
  source.is_clear = 0;
}

void merge_group_plane(RASTER_PLANE& group, RASTER_PLANE& layer) {
  const bool negative = layer.negative && !selection_pass();
  if (layer.has_content) {
    if (!group.has_content && negative) move_plane(group, layer);
    else merge_plane(group, layer);
  } else if (negative) {
    // A negative layer without elements is all dark.
    group.has_content = 1;
  }
  if (negative) group.negative = 1;
  layer.has_content = 0;
  layer.is_clear = 0;
}

void resolve_negative(RASTER_PLANE& plane) {
  if (!plane.has_content || !plane.negative) return;
  plane.negative = 0;
  if (!selection_pass()) plane.invert_width();
}

void combine_layer_planes() {
  merge_plane(layer_plane, element_plane);
  if (layer_plane.has_content && layer_plane.negative != group_plane.negative) {
    if (layer_plane.negative) resolve_negative(layer_plane);
    else if (group_plane.has_content && group_plane.negative) resolve_negative(group_plane);
  }
  merge_group_plane(group_plane, layer_plane);
}

bool flush_group() {
  combine_layer_planes();
  resolve_negative(group_plane);
  if (group_plane.has_content) {
    if (element_plane.has_content) element_plane.or_from(group_plane), group_plane.clear(), group_plane.has_content = 0;
    else move_plane(element_plane, group_plane);
  }
  group_plane.negative = 0;
  render_pass.current_group = -1;
  if (!element_plane.has_content) return true;
  if (!render_target.active) {
    compose_flushed_group();
    return true;
  }
  if (!selection_pass() &&
      (view_options.selection_display_mode == SELECTION_DIM_UNSELECTED || (render_state & RS_SCRATCH_CONTRAST))) {
    uint16_t pattern[8];
    for (int i = 0; i < 8; ++i) pattern[i] = stipple_pattern[i];
    element_plane.stipple(pattern);
  }
  if (selection_pass() && view_options.selection_display_mode == SELECTION_IN_WHITE) {
    // White alone vanishes where the layers' colours add up to white or near it (the green and red
    // of two copper pours make yellow): a black rim of one pixel sets the selected shapes off. The
    // layer plane is empty between groups.
    element_plane.dilate_into(layer_plane);
    blit_plane(layer_plane, render_target.image, ROP_DSNA, 0, 0, 0xFFFFFF);
  }
  const uint32_t rop = selection_pass() || !view_options.draw_layer_colors_with_xor ? ROP_SRCPAINT : ROP_SRCINVERT;
  // A screenful shows something once a pixel is copied: elements whose buckets meet it but that
  // light nothing leave it empty.
  const bool lit = element_plane.used_rows() > 0;
  const bool copied = blit_plane(element_plane, render_target.image, rop, 0, 0, render_target.current_colour);
  if (lit) render_pass.screenful = false;
  element_plane.has_content = 0;
  element_plane.is_clear = 0;
  return copied;
}

// ---- Passes ------------------------------------------------------------------------------------------

void render_layer_data(int database, int layer) {
  render_state |= RS_NEW_LAYER;
  render_pass.current_layer = layer;
  for (SUBLAYER* s = element_dbs[database].layers[layer].first; s; s = s->next) render_sublayer(s);
  if ((render_state & RS_NEW_LAYER) && !selection_pass() && layer_is_negative(layer)) {
    // Nothing drawn: the negative layer's dark background still has to be composed.
    element_step(true);
    reset_plane_flags_from_layer(layer_plane, layer);
  }
}

bool render_all_layers(bool active, bool full_detail) {
  prepare_render(active, full_detail);
  PASS_SCOPE scope;
  if (!begin_pass()) return false;
  render_pass.drawn_paths.clear();
  if (element_dbs[0].is_empty() && element_dbs[1].is_empty()) {
    flush_group();
    return false;
  }
  try {
    render_pass.coloured_groups.reset();
    render_target.current_colour = background_colour();
    if (view_visibility_flags & VISIBLE_UNSELECTED) draw_unselected_layers();
    if (render_target.render_flags & RF_SCRATCH_CONTRAST) draw_scratch_contrast();
    if ((view_visibility_flags & VISIBLE_SELECTED) && !element_dbs[1].is_empty()) draw_selected_layers();
    return finish_pass(true);
  } catch (const RENDER_ABORT&) {
    return false;
  }
}

// ---- The incremental pass ---------------------------------------------------------------------------

namespace {

// Whether the table is drawn in the selected colour: table 3 unless swapped, else table 2.
bool table_shown_selected(int table, bool swapped) { return (table == 3) != swapped; }

// A staging layer that cannot be drawn over the current picture: the whole view is drawn again.
bool staging_layer_needs_full_redraw(int table, int layer, bool swapped) {
  if (layer_is_negative(layer)) return true;
  const bool selected = table_shown_selected(table, swapped);
  if (!(view_visibility_flags & (selected ? VISIBLE_SELECTED : VISIBLE_UNSELECTED))) return true;
  if (selected) {
    // OR drawing can add the selected colour's bits only: a colour with bits of its own would mix.
    const COLOUR_PAIR pair = layer_colour_pair(layer, preference(PREF_PAD_CONTRAST));
    const COLORREF sel = selected_colour(layer);
    return ((pair.pads | pair.elements) & ~sel) != 0;
  }
  return layer_is_scratch(layer) || layer_has_clear_level(table, layer);
}

bool any_staging_layer_needs_full_redraw(bool swapped) {
  for (int table = 2; table <= 3; ++table) {
    const ELEMENT_DB& db = element_dbs[table];
    for (int layer = 1; layer <= db.highest; ++layer)
      if (db.layers[layer].has_sublayers() && layer_is_visible(layer) &&
          staging_layer_needs_full_redraw(table, layer, swapped))
        return true;
  }
  return false;
}

// Draws one staging table over the picture; false when a layer asks for a full redraw instead.
bool draw_staging_table(int table, bool swapped) {
  render_pass.current_group = -1;
  const bool selected = table_shown_selected(table, swapped);
  const ELEMENT_DB& db = element_dbs[table];
  for (int layer = 1; layer <= db.highest; ++layer) {
    if (!db.layers[layer].has_sublayers()) {
      render_pass.coloured_groups.reset(board_number(layer));
      continue;
    }
    if (!layer_is_visible(layer)) continue;
    if (!selected && (layer_has_clear_level(0, layer) || layer_has_clear_level(table, layer))) return false;
    if (selected) {
      render_state |= RS_SELECTION_PASS;
      const COLORREF c = selected_colour(layer);
      set_pass_colours(c, c);
    } else {
      render_state &= ~RS_SELECTION_PASS;
      const uint8_t mode = render_pass.colour_mode[layer];
      if (mode != COLOUR_KEEP) {
        const COLOUR_PAIR pair = layer_colour_pair(layer, mode == COLOUR_LAYER_CONTRAST);
        set_pass_colours(pair.pads, pair.elements);
      }
    }
    render_layer_data(table, layer);
  }
  if (!flush_group()) abort_pass();
  render_state &= ~RS_SELECTION_PASS;
  return true;
}

class PAINTING_SUSPENSION {
 public:
  PAINTING_SUSPENSION() { suspend_painting(); }
  ~PAINTING_SUSPENSION() { resume_painting(); }
  PAINTING_SUSPENSION(const PAINTING_SUSPENSION&) = delete;
  PAINTING_SUSPENSION& operator=(const PAINTING_SUSPENSION&) = delete;
};

}  // namespace

bool render_staging(bool swapped) {
  if (view_values.needs_redraw || (element_dbs[2].is_empty() && element_dbs[3].is_empty())) return true;
  // The navigation marks are XORed over the picture: drawing over them would leave them half erased.
  if (navigation_shown() || painting_suspended() || any_staging_layer_needs_full_redraw(swapped)) {
    view_values.needs_redraw = true;
    return true;
  }
  PAINTING_SUSPENSION suspension;
  prepare_render(true, false);
  // The plane may still have the size of an off-screen picture drawn since the last paint.
  prepare_view_raster();
  PASS_SCOPE scope;
  if (!begin_pass()) {
    view_values.needs_redraw = true;
    return false;
  }
  try {
    render_pass.coloured_groups.reset();
    render_target.current_colour = background_colour();
    for (int table = 2; table <= 3; ++table) {
      if (!draw_staging_table(table, swapped)) {
        view_values.needs_redraw = true;
        break;
      }
    }
    const bool ok = flush_group();
    end_pass();
    return ok;
  } catch (const RENDER_ABORT&) {
    view_values.needs_redraw = true;
    return false;
  }
}

// ---- One layer, screenfuls, queries --------------------------------------------------------------------

bool render_layer(int databases, int layer, bool as_scratch, bool keep_group) {
  if (layer < 1 || layer > MAX_LAYER) return true;
  LAYER_CFG& cfg = layer_attrs[layer].cfg;
  const LAYER_CFG saved = cfg;
  if (as_scratch) cfg.state |= LAYER_SCRATCH;
  if (keep_group && render_pass.current_group >= 0) cfg.bnum = static_cast<uint8_t>(render_pass.current_group);
  else if (!keep_group) render_pass.current_group = -1;
  struct RESTORE {
    LAYER_CFG& cfg;
    LAYER_CFG saved;
    ~RESTORE() { cfg = saved; }
  } restore{cfg, saved};
  for (int database = 0; database <= 1; ++database)
    if (databases & (1 << database)) render_layer_data(database, layer);
  return true;
}

namespace {

// The boxes of what a pass can draw, for skipping screenfuls that show none of it.
struct SCREENFUL_BOXES {
  std::vector<lRECT> boxes;
};

bool record_element_box(void* arg) {
  lRECT box;
  dbp_bbox(current_element, box, true);
  if (!box.is_ordered()) return true;
  box.xmin = static_cast<int32_t>(std::clamp<int64_t>(int64_t{box.xmin} + repeat_offset.x, INT32_MIN, INT32_MAX));
  box.xmax = static_cast<int32_t>(std::clamp<int64_t>(int64_t{box.xmax} + repeat_offset.x, INT32_MIN, INT32_MAX));
  box.ymin = static_cast<int32_t>(std::clamp<int64_t>(int64_t{box.ymin} + repeat_offset.y, INT32_MIN, INT32_MAX));
  box.ymax = static_cast<int32_t>(std::clamp<int64_t>(int64_t{box.ymax} + repeat_offset.y, INT32_MIN, INT32_MAX));
  static_cast<SCREENFUL_BOXES*>(arg)->boxes.push_back(box);
  return true;
}

bool record_block_box(EL_BUCKET* bucket, void* arg) {
  if (bucket->type != EL_SR_BLOCK) return true;
  lRECT box;
  bucket_bbox(bucket, box, true, false);
  if (box.is_ordered()) static_cast<SCREENFUL_BOXES*>(arg)->boxes.push_back(box);
  return true;
}

// Every element of the visible layers of the shown tables with its aperture, step-and-repeat copies
// in their places (and a block's box where blocks are drawn as boxes). False when a visible negative
// layer paints every screenful: then none is skipped.
bool collect_screenful_boxes(SCREENFUL_BOXES& out) {
  out.boxes.clear();
  // The walk moves the job-wide element cursor: it is put back for whoever holds it.
  struct CURSOR_GUARD {
    DBP element = current_element;
    REPEAT_OFFSET offset = repeat_offset;
    ~CURSOR_GUARD() {
      current_element = element;
      repeat_offset = offset;
    }
  } cursor;
  const bool blocks_as_boxes = (view_options.display_option_byte & DISPLAY_BLOCKS_AS_BOXES) != 0;
  for (int database = 0; database <= 1; ++database) {
    if (!(view_visibility_flags & (database == 0 ? VISIBLE_UNSELECTED : VISIBLE_SELECTED))) continue;
    ELEMENT_DB& db = element_dbs[database];
    for (int layer = 1; layer <= db.highest; ++layer) {
      if (!db.layers[layer].has_sublayers() || !layer_is_visible(layer)) continue;
      if (layer_is_negative(layer)) return false;
      walk_layer_elements(db.layers[layer], nullptr, record_element_box, &out, true);
      if (blocks_as_boxes)
        for (SUBLAYER* s = db.layers[layer].first; s; s = s->next) walk_bucket_tree(s, record_block_box, &out);
    }
  }
  return true;
}

// Moves the view from the screenful it is on (columns from left_centre in steps of step_x, rows in
// steps of step_y, row by row up to the box's top) to the first one from there on whose window meets
// a box; false when none is left before the end of the box.
bool skip_to_screenful_with_data(const SCREENFUL_BOXES& data, const lRECT& box, double left_centre, double step_x,
                                 double step_y) {
  const SCREEN_TRANSFORM& t = screen_transform;
  // The window around a centre, with a few pixels to spare for rounding and thin strokes.
  const double margin_x = 3.0 / t.scale_x, margin_y = 3.0 / t.scale_y;
  const double left = view_window.centre_x - double(t.visible.xmin) + margin_x;
  const double right = double(t.visible.xmax) - view_window.centre_x + margin_x;
  const double below = view_window.centre_y - double(t.visible.ymin) + margin_y;
  const double above = double(t.visible.ymax) - view_window.centre_y + margin_y;
  const auto fits = [](double v) { return v >= INT32_MIN && v <= INT32_MAX; };
  // The first column from x whose window meets the box (HUGE_VAL: none); the row ends where a
  // window starts at or past the paging box's right edge.
  const auto first_column = [&](const lRECT& b, double x) {
    const double column = x + std::max(0.0, std::ceil((b.xmin - right - x) / step_x)) * step_x;
    return column - left <= b.xmax && column - left + margin_x < box.xmax ? column : HUGE_VAL;
  };
  double x = view_window.centre_x, y = view_window.centre_y;
  // A round finds a screenful in the row, or moves to the next row whose band meets a box that a
  // column of the row reaches, where the next round finds it.
  for (int round = 0; round < 3; ++round) {
    double best_x = HUGE_VAL;
    for (const lRECT& b : data.boxes)
      if (y - below <= b.ymax && y + above >= b.ymin) best_x = std::min(best_x, first_column(b, x));
    if (best_x != HUGE_VAL && fits(best_x)) {
      view_window.set_centre(static_cast<int32_t>(best_x), static_cast<int32_t>(y));
      return true;
    }
    double best_y = HUGE_VAL;
    for (const lRECT& b : data.boxes) {
      if (first_column(b, left_centre) == HUGE_VAL) continue;
      const double j = std::max(1.0, std::ceil((b.ymin - above - y) / step_y));
      const double row = y + j * step_y;
      if (row - below <= b.ymax) best_y = std::min(best_y, row);
    }
    if (best_y == HUGE_VAL || !fits(best_y) || !fits(left_centre) || best_y - below + margin_y >= box.ymax)
      return false;
    x = left_centre;
    y = best_y;
    view_window.set_centre(static_cast<int32_t>(x), static_cast<int32_t>(y));
  }
  // Not reached: the row moved to holds a reachable box. The screenful it starts is drawn.
  return true;
}

// Each screenful starts from the background: nothing of the one before stays on the picture.
void prepare_screenful_raster() {
  prepare_view_raster();
  if (RGB32_IMAGE* image = render_target.image)
    std::fill(image->pixels.begin(), image->pixels.end(), colorref_to_rgb32(background_colour()));
}

}  // namespace

bool page_screenful(bool next, const lRECT& box) {
  const SCREEN_TRANSFORM& t = screen_transform;
  const int32_t mx = t.W / 10, my = t.H / 10;
  // Positions in doubles: a step at a low zoom or near the edge of the coordinate range is never
  // wrapped; a centre that would leave it counts as past the box on that axis.
  const auto fits = [](double v) { return v >= INT32_MIN && v <= INT32_MAX; };
  const double left_centre = box.xmin + std::nearbyint((t.cx - mx) / t.scale_x);
  // Filled after the first empty screenful: the rest of the run goes straight to the screenfuls
  // that hold data, however many empty ones lie between at a high zoom.
  SCREENFUL_BOXES data;
  bool collected = false, skipping = false;
  for (;;) {
    if (!next) {
      const double y = box.ymin + std::nearbyint((t.H - my - t.cy) / t.scale_y);
      if (!fits(left_centre) || !fits(y)) return false;
      if (!view_window.zoom_to(view_window.zoom, static_cast<int32_t>(left_centre), static_cast<int32_t>(y), false,
                               false))
        return false;
    } else {
      const double x = view_window.centre_x + std::nearbyint((t.W - mx) / t.scale_x);
      if (fits(x)) view_window.set_centre(static_cast<int32_t>(x), view_window.centre_y);
      if (!fits(x) || t.visible.xmin >= box.xmax) {
        const double y = view_window.centre_y + std::nearbyint((t.H - my) / t.scale_y);
        if (fits(y) && fits(left_centre))
          view_window.set_centre(static_cast<int32_t>(left_centre), static_cast<int32_t>(y));
        if (!fits(y) || !fits(left_centre) || t.visible.ymin >= box.ymax) {
          message_beep(0);
          return false;
        }
      }
      if (skipping && !skip_to_screenful_with_data(data, box, left_centre, std::nearbyint((t.W - mx) / t.scale_x),
                                                   std::nearbyint((t.H - my) / t.scale_y))) {
        message_beep(0);
        return false;
      }
    }
    prepare_screenful_raster();
    render_pass.screenful = true;
    // An empty screenful copies nothing and leaves the flag set: the next one follows at once.
    const bool drawn = render_all_layers(true, false);
    if (!drawn || !render_pass.screenful) return drawn;
    // A pass over an empty screenful steps no element and so never polls: at a high zoom over a
    // large box the empty screenfuls run to millions, and each one answers Escape.
    if (platform::cancel_port().take_cancel_key()) {
      show_aborted_if_working();
      return false;
    }
    if (!collected && std::nearbyint((t.W - mx) / t.scale_x) >= 1 && std::nearbyint((t.H - my) / t.scale_y) >= 1) {
      collected = true;
      skipping = collect_screenful_boxes(data);
    }
    next = true;
  }
}

bool layer_has_visible_selection(int database, int layer) {
  return layer >= 1 && layer <= MAX_LAYER && database >= 0 && database <= 3 &&
         element_dbs[database].layers[layer].has_sublayers() && layer_is_visible(layer);
}

bool render_pass_running() { return (render_state & RS_RUNNING) != 0; }

void suspend_painting() { ++suspend_level; }
void resume_painting() {
  if (suspend_level > 0) --suspend_level;
}
bool painting_suspended() { return suspend_level > 0; }

void reset_render_pass() {
  end_pass();
  render_pass = RENDER_PASS_STATE{};
  suspend_level = 0;
}
