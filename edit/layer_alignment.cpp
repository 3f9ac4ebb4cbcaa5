#include "edit/layer_alignment.h"

#include <cstring>

#include "model/commit.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/undo.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

lPOINT layer_displacement;

namespace {

const bool displacement_registered = register_process_state(
    "layer displacement", [] { return layer_displacement.x == 0 && layer_displacement.y == 0; },
    [] { layer_displacement = {}; });

bool is_offset(const lPOINT& p) { return p.x != NO_LAYER_OFFSET && (p.x != 0 || p.y != 0); }

std::string point_text(const lPOINT& p) {
  std::string text;
  format_xy(text, p.x, p.y, " ", false);
  return text;
}

// The coordinates of the layer's elements in both tables, moved by the offset, stay within range.
bool layer_move_in_range(int layer, const lPOINT& offset) {
  lRECT box = lRECT::empty();
  for (int db = 0; db < 2; ++db) element_dbs[db].layers[layer].bbox(box, false, false, true);
  if (!box.is_ordered()) return true;
  const auto in_range = [](int64_t v) { return v >= -COORD_LIMIT && v <= COORD_LIMIT; };
  return in_range(int64_t{box.xmin} + offset.x) && in_range(int64_t{box.xmax} + offset.x) &&
         in_range(int64_t{box.ymin} + offset.y) && in_range(int64_t{box.ymax} + offset.y);
}

bool offsets_in_range(const LAYER_OFFSETS& offsets) {
  for (int layer = 1; layer < LAYER_OFFSET_COUNT; ++layer)
    if (is_offset(offsets[layer]) && !layer_move_in_range(layer, offsets[layer])) {
      show_error_number(60, str_printf("%d", COORD_LIMIT).c_str());
      return false;
    }
  return true;
}

// Moves one layer in both tables; true when an element moved.
bool move_one_layer(int layer, const lPOINT& offset) {
  const lPOINT saved = move_delta;
  move_delta = offset;
  const uint32_t moved = move_layer(layer);
  move_delta = saved;
  return moved != 0;
}

// Undo: every layer of the payload moves by its (already negated) entry.
bool reverse_layer_moves(int, const void* payload) {
  const auto* words = static_cast<const uint8_t*>(payload);
  for (int layer = 1; layer < LAYER_OFFSET_COUNT; ++layer) {
    int32_t d[2];
    std::memcpy(d, words + 8 * layer, 8);
    if (d[0] == NO_LAYER_OFFSET || (d[0] == 0 && d[1] == 0)) continue;
    move_one_layer(layer, {d[0], d[1]});
  }
  return true;
}

}  // namespace

bool apply_layer_moves(int count, const LAYER_OFFSETS& offsets, const lPOINT* common_delta) {
  if (count != 1) {
    if (common_delta) show_count_status(count, "layer", ("moved by (" + point_text(*common_delta) + ")").c_str());
    else show_count_status(count, "layer", "moved");
    if (count == 0) return false;
  } else {
    int layer = LAYER_OFFSET_COUNT - 1;
    while (layer >= 1 && !is_offset(offsets[layer])) --layer;
    if (layer < 1) {
      show_info_text("Nothing moved");
      return false;
    }
    show_info_text(str_printf("Layer %d moved by (%s)", layer, point_text(offsets[layer]).c_str()).c_str());
  }
  full_redraw = true;
  uint8_t payload[8 * LAYER_OFFSET_COUNT];
  for (int layer = 0; layer < LAYER_OFFSET_COUNT; ++layer) {
    const int32_t d[2] = {offsets[layer].x, offsets[layer].y};
    std::memcpy(payload + 8 * layer, d, 8);
  }
  install_layer_alignment_hooks();
  UNDO_GROUP_SCOPE undo;
  undo_record_change(0, payload);
  model_hooks::job_changed(false, true);
  return true;
}

bool move_layers(const LAYER_OFFSETS& offsets) {
  if (!offsets_in_range(offsets)) return false;
  int count = 0;
  for (int layer = 1; layer < LAYER_OFFSET_COUNT; ++layer)
    if (is_offset(offsets[layer]) && move_one_layer(layer, offsets[layer])) ++count;
  return apply_layer_moves(count, offsets, nullptr);
}

bool move_layers_by(int32_t dx, int32_t dy, const LAYER_SET& layers) {
  LAYER_OFFSETS offsets{};
  const lPOINT delta{dx, dy};
  if (dx != 0 || dy != 0) {
    for (int layer = layers.first; layers.next(layer);)
      if (layer_has_elements(layer)) offsets[layer] = delta;
    if (!offsets_in_range(offsets)) return false;
  }
  int count = 0;
  for (int layer = 1; layer < LAYER_OFFSET_COUNT; ++layer) {
    if (!is_offset(offsets[layer])) continue;
    if (move_one_layer(layer, delta)) ++count;
    else offsets[layer] = {};
  }
  return apply_layer_moves(count, offsets, &delta);
}

bool move_layers_by_delta(const LAYER_SET& layers) { return move_layers_by(move_delta.x, move_delta.y, layers); }

bool move_layer_range_by_delta(int first_layer, int last_layer) {
  LAYER_SET layers([&](int layer) { return layer >= first_layer && layer <= last_layer && layer_is_visible(layer); });
  return move_layers_by_delta(layers);
}

bool center_offset(const lRECT& a, const lRECT& b) {
  const auto mid = [](int32_t lo, int32_t hi) { return static_cast<int32_t>((int64_t{lo} + hi) / 2); };
  move_delta = {mid(a.xmin, a.xmax) - mid(b.xmin, b.xmax), mid(a.ymin, a.ymax) - mid(b.ymin, b.ymax)};
  return move_delta.x != 0 || move_delta.y != 0;
}

bool center_layers_in_frame(int, int, bool) { return false; }

bool center_current_layer_on_others() { return false; }

bool align_visible_layers(int, int, int) { return false; }

lPOINT auto_align_layer(int, int, double, std::string& message) {
  message.clear();
  return {NO_LAYER_OFFSET, NO_LAYER_OFFSET};
}

lPOINT auto_align_layer_to_layer(int, int, double) { return {NO_LAYER_OFFSET, NO_LAYER_OFFSET}; }

bool auto_align_drill_layers(double, std::string& results) {
  results.clear();
  return false;
}

void install_layer_alignment_hooks() { undo_hooks::reverse_change[0] = reverse_layer_moves; }
