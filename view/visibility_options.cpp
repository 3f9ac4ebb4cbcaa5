/*
 * Translates between packed display bits and plain dialog integers. The read functions unpack
 * settings_block, view_options and view_visibility_flags; the store functions write to the same
 * places, so both sides must agree on mask and polarity. In each direction the full value set goes
 * through the smaller one first. A separate check walks the unselected elements layer by layer to
 * decide whether pad-to-trace contrast stays available, and changes only the caller's values.
 */
#include "view/visibility_options.h"

#include "model/element_db.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "utility/layer_set.h"
#include "view/view_options.h"

namespace {

constexpr uint16_t SB_VIEW_CONTRAST = 101;
constexpr int32_t CONTRAST_PAD_TO_TRACE = 0x04;
constexpr int32_t CONTRAST_AS_INTENSITY = 0x08;
constexpr uint16_t SB_ELEMENT_DISPLAY = 128;
constexpr int32_t PADS_FOLLOW_TRACES = 0x10;
constexpr uint16_t SB_CONTRAST_ON_PAINT_SCRATCH = 824;

constexpr uint8_t VISIBLE_PADS = 0x01;
constexpr uint8_t VISIBLE_TRACES = 0x02;
constexpr uint8_t VISIBLE_POLYGONS = 0x10;
// Range that a store replaces as a whole: with flags 0xE3 and only pads ticked, 0xE0 is kept and
// the result is 0xE1.
constexpr uint8_t VISIBILITY_BITS = 0x1F;

int bit(int32_t word, int32_t mask) { return (word & mask) != 0 ? 1 : 0; }

void put_bit(int32_t& word, int32_t mask, bool on) { word = on ? word | mask : word & ~mask; }

// The operands are promoted to int, so ~mask has high bits set; the cast brings the result back to
// one byte.
void put_byte_bit(uint8_t& byte, uint8_t mask, bool on) {
  byte = static_cast<uint8_t>(on ? byte | mask : byte & ~mask);
}

// A pad bucket without contents does not count, so the search goes on past it.
bool level_holds_pads(const SUBLAYER* level) {
  for (const EL_BUCKET* bucket = level->first; bucket; bucket = bucket->next)
    if (bucket->type == EL_PAD && bucket->has_contents()) return true;
  return false;
}

}  // namespace

VIS_OPTIONS read_vis_options() {
  VIS_OPTIONS values;
  // Polarity is reversed here and for trace_fill: a set bit means 0 in the dialog. The store tests
  // for == 0 to match.
  values.pad_fill = bit(settings_block.word(SB_ELEMENT_DISPLAY), PADS_FOLLOW_TRACES) ? 0 : 1;
  values.trace_fill = (view_options.display_option_byte & DISPLAY_ZERO_WIDTH) ? 0 : 1;
  values.contrast_kind = bit(settings_block.word(SB_VIEW_CONTRAST), CONTRAST_AS_INTENSITY);
  values.pad_to_trace = bit(settings_block.word(SB_VIEW_CONTRAST), CONTRAST_PAD_TO_TRACE);
  values.allow_on_paint_scratch = settings_block.word(SB_CONTRAST_ON_PAINT_SCRATCH) != 0 ? 1 : 0;
  return values;
}

VISIBILITY_VALUES read_visibility_values() {
  VISIBILITY_VALUES values;
  // Assigns just the base part; the derived fields are filled below.
  static_cast<VIS_OPTIONS&>(values) = read_vis_options();
  values.traces_visible = bit(view_visibility_flags, VISIBLE_TRACES);
  values.pads_visible = bit(view_visibility_flags, VISIBLE_PADS);
  values.polygons_visible = bit(view_visibility_flags, VISIBLE_POLYGONS);
  values.selected_visible = bit(view_visibility_flags, VISIBLE_SELECTED);
  values.unselected_visible = bit(view_visibility_flags, VISIBLE_UNSELECTED);
  values.scratch_contrast = bit(view_options.display_option_byte, DISPLAY_SCRATCH_CONTRAST);
  values.selection_shown = view_options.selection_display_mode;
  values.blocks_as_boxes = bit(view_options.display_option_byte, DISPLAY_BLOCKS_AS_BOXES);
  return values;
}

void store_vis_options(const VIS_OPTIONS& values) {
  put_bit(settings_block.word(SB_ELEMENT_DISPLAY), PADS_FOLLOW_TRACES, values.pad_fill == 0);
  put_byte_bit(view_options.display_option_byte, DISPLAY_ZERO_WIDTH, values.trace_fill == 0);
  put_bit(settings_block.word(SB_VIEW_CONTRAST), CONTRAST_PAD_TO_TRACE, values.pad_to_trace != 0);
  put_bit(settings_block.word(SB_VIEW_CONTRAST), CONTRAST_AS_INTENSITY, values.contrast_kind != 0);
  // Unlike the bit switches above, this replaces the whole word with 0 or 1.
  settings_block.word(SB_CONTRAST_ON_PAINT_SCRATCH) = values.allow_on_paint_scratch != 0 ? 1 : 0;
}

void store_visibility_values(const VISIBILITY_VALUES& values) {
  store_vis_options(values);
  uint8_t visible = view_visibility_flags & static_cast<uint8_t>(~VISIBILITY_BITS);
  if (values.traces_visible) visible |= VISIBLE_TRACES;
  if (values.pads_visible) visible |= VISIBLE_PADS;
  if (values.polygons_visible) visible |= VISIBLE_POLYGONS;
  if (values.selected_visible) visible |= VISIBLE_SELECTED;
  if (values.unselected_visible) visible |= VISIBLE_UNSELECTED;
  view_visibility_flags = visible;
  view_options.selection_display_mode = values.selection_shown;
  put_byte_bit(view_options.display_option_byte, DISPLAY_SCRATCH_CONTRAST, values.scratch_contrast != 0);
  put_byte_bit(view_options.display_option_byte, DISPLAY_BLOCKS_AS_BOXES, values.blocks_as_boxes != 0);
}

// Layers run from 1 to highest inclusive, and levels with an even ordinal count as clear. The
// first match ends the search.
bool shown_clear_pad_level() {
  const ELEMENT_DB& unselected = element_dbs[0];
  if (!unselected.is_shown()) return false;
  for (int layer = 1; layer <= unselected.highest; ++layer) {
    const uint8_t state = layer_attrs[layer].cfg.state;
    if (!(state & LAYER_VISIBLE) || (state & LAYER_SCRATCH)) continue;
    for (const SUBLAYER* level = unselected.layers[layer].first; level; level = level->next)
      if ((level->ordinal & 1) == 0 && level_holds_pads(level)) return true;
  }
  return false;
}

bool update_pad_contrast_enabled(VIS_OPTIONS& values) {
  // When the user allows it, the layer walk is skipped and pad_to_trace keeps its value.
  if (values.allow_on_paint_scratch || !shown_clear_pad_level()) return true;
  values.pad_to_trace = 0;
  return false;
}
