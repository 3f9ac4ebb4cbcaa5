/*
 * Carries out the layer table commands that touch many layers at once. They work on per-layer
 * state shared by the whole job: two element databases, counters and attributes. Ordering and
 * inserting lift layers into HELD_LAYER, which empties their places, and then set them down under
 * new numbers. The other commands shift a range of layers or rewrite names, types, board numbers
 * or contents in place.
 */
#include "edit/layer_table_commands.h"

#include <set>
#include <utility>
#include <vector>

#include "edit/layer_operations.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/undo.h"
#include "utility/busy_scope.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

// A layer lifted out of the job while others move: its levels in both tables, counters and
// attributes. The levels are freed if the layer is never put back.
struct HELD_LAYER {
  LAYER_DATA data[2];
  EL_COUNTS counts;
  uint32_t paths = 0;
  LAYER_ATTR attr;

  HELD_LAYER() = default;
  HELD_LAYER(const HELD_LAYER&) = delete;
  HELD_LAYER& operator=(const HELD_LAYER&) = delete;
  HELD_LAYER(HELD_LAYER&& o) noexcept : counts(o.counts), paths(o.paths), attr(std::move(o.attr)) {
    for (int t = 0; t < 2; ++t) take(data[t], o.data[t]);
  }
  // Also runs after place() and after a move, so both rely on append_from leaving its source
  // without levels; otherwise levels already back in the job would be freed here.
  ~HELD_LAYER() {
    for (LAYER_DATA& d : data) d.free_sublayers();
  }

  static void take(LAYER_DATA& to, LAYER_DATA& from) {
    to.owner = from.owner;
    to.layer = from.layer;
    to.append_from(from);
  }
  void lift(int layer) {
    for (int t = 0; t < 2; ++t) take(data[t], element_dbs[t].layers[layer]);
    counts = layer_counts[layer];
    paths = path_counts[layer];
    attr = std::move(layer_attrs[layer]);
    layer_counts[layer] = {};
    path_counts[layer] = 0;
    reset_layer_attr(layer);
  }
  // The target must have been emptied first: levels are appended to what is there, while counters
  // and attributes are overwritten and would no longer match.
  void place(int layer) {
    for (int t = 0; t < 2; ++t) element_dbs[t].layers[layer].append_from(data[t]);
    layer_counts[layer] = counts;
    path_counts[layer] = paths;
    layer_attrs[layer] = std::move(attr);
  }
};

void layers_moved(int count) {
  layers_changed();
  show_count_status(count, "layer", "moved");
}

}  // namespace

int renumber_board_layers() {
  int changed = 0;
  for (int layer = MAX_LAYER; layer >= 1; --layer)
    if (set_board_number(layer, layer, false)) ++changed;
  show_count_status(changed, "layer", "renumbered");
  model_hooks::redraw_if_needed();
  return changed;
}

// Lifts layers 1 to highest and sets them down from layer 1 on by board number, with 0 last.
// Layers sharing a number keep their order. With board numbers 2, 0, 1 on loaded layers 1, 2, 3,
// layer 3 goes to 1, layer 1 to 2 and layer 2 to 3, so three are moved.
int order_layers_by_board_layer() {
  int highest = std::max(element_dbs[UNSELECTED_DATABASE].highest, element_dbs[SELECTED_DATABASE].highest);
  std::set<int> boards;
  std::vector<HELD_LAYER> held(static_cast<size_t>(highest) + 1);
  std::vector<bool> loaded(static_cast<size_t>(highest) + 1, false);
  for (int layer = 1; layer <= highest; ++layer) {
    loaded[layer] = layer_has_elements(layer);
    // Only numbers of loaded layers are collected. An empty layer is put back if it shares such a
    // number; otherwise it is dropped together with its attributes.
    if (loaded[layer]) boards.insert(layer_attrs[layer].cfg.bnum);
    held[layer].lift(layer);
  }
  int position = 0, moved = 0;
  const auto place_board = [&](int board) {
    if (!boards.count(board)) return;
    for (int layer = 1; layer <= highest; ++layer) {
      if (held[layer].attr.cfg.bnum != board) continue;
      held[layer].place(++position);
      if (position != layer) ++moved;
    }
  };
  for (int board = 1; board <= MAX_LAYER; ++board) place_board(board);
  place_board(0);
  update_highest_layers(0x3);
  if (moved > 0) {
    layers_changed();
    show_message("%s", count_found_text(moved, "layer", "transferred").c_str());
  } else {
    show_message("Layers are already ordered");
  }
  return moved;
}

bool move_layer_block_enabled(int layer, int n) {
  if (layer < 1 || layer > MAX_LAYER) return false;
  if (n < 0) return layer > 1 && !layer_has_elements(layer - 1);
  return loaded_block(layer).high < MAX_LAYER;
}

// Checks each place the run passes over, not just where it ends: run 5..7 moved by 2 needs layers
// 8 and 9 empty, and moved by -2 from layer 5 it needs 4 and 3.
int move_layer_block(int layer, int n) {
  const INT_RANGE block = loaded_block(layer);
  if (n < 0) {
    for (int k = 1; k <= -n; ++k)
      if (layer - k < 1 || layer_has_elements(layer - k)) return 0;
  } else {
    for (int k = 1; k <= n; ++k)
      if (block.high + k > MAX_LAYER || layer_has_elements(block.high + k)) return 0;
  }
  if (!shift_layer_range(block, n)) return 0;
  const int count = block.high - block.low + 1;
  layers_moved(count);
  return count;
}

// All checks come before the first lift or shift, so a refusal for lack of room leaves the job as
// it was. Empty layers at the ends of the run are trimmed; gaps inside it move along.
int insert_selection(const LAYER_SET& selected, int cursor_layer) {
  int s = selected.first_layer();
  if (s < 1) return 0;
  int e = s;
  while (e < MAX_LAYER && selected.contains(e + 1)) ++e;
  const int d = cursor_layer;
  if (s == d) return 0;
  while (!layer_has_elements(s) && s < e) ++s;
  while (!layer_has_elements(e) && s < e) --e;
  if (!layer_has_elements(s)) {
    show_error("No loaded layers in selection");
    return 0;
  }
  const int n = e - s;
  const int d_end = d + n;
  if (d_end > MAX_LAYER) {
    show_error("Not enough room after layer %d", d);
    return 0;
  }
  int f = 0;
  for (int layer = d; layer <= d_end && !f; ++layer)
    if (layer_has_elements(layer)) f = layer;
  if (f == 0) {
    shift_layer_range({s, e}, d - s);
  } else {
    // The number of places from f to the end of the target that must be cleared. Selected layers
    // count as free because they are lifted out before the others are pushed.
    const int need = d_end - f + 1;
    int free_places = 0;
    for (int layer = f; layer <= MAX_LAYER && free_places < need; ++layer)
      if (!layer_has_elements(layer) || (layer >= s && layer <= e)) ++free_places;
    if (free_places < need) {
      show_error("Not enough room after layer %d", f);
      return 0;
    }
    std::vector<HELD_LAYER> held(static_cast<size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) held[k].lift(s + k);
    // Each run moves down only as far as needed, absorbing the gaps after it.
    for (int layer = f, k = need; k > 0 && layer <= MAX_LAYER;) {
      if (!layer_has_elements(layer)) {
        ++layer;
        continue;
      }
      // With 10..11 selected, the cursor on 3 and layers 3, 4, 5 and 7 also loaded, need is 2: run
      // 3..5 moves by 1 into the gap at 6, then the joined run 4..7 moves by 1, leaving 3 and 4
      // free.
      const INT_RANGE run = loaded_block(layer);
      int passed = 0;
      for (int next = run.high + 1; next <= MAX_LAYER && k > 0 && !layer_has_elements(next); ++next) ++passed, --k;
      // A run that reaches MAX_LAYER cannot move; without the break the same run would come up
      // again endlessly.
      if (passed == 0) break;
      shift_layer_range(run, passed);
      layer = run.low + passed;
    }
    for (int k = 0; k <= n; ++k) held[k].place(d + k);
  }
  layers_moved(n + 1);
  return n + 1;
}

LAYER_SET via_span_preselection(int layer) {
  LAYER_SET set;
  const LAYER_SPAN span = layer_span(layer);
  if (!span.is_valid()) return set;
  for (int board = span.first; board <= span.second && board <= MAX_LAYER; ++board) set.set(board, true);
  return set;
}

// Only the lowest and highest picks matter: 2 and 5 give the same span as 2, 3 and 5. The prefix
// goes on a copy, so a refused choice leaves the name alone.
bool setup_via_layer(int layer, const LAYER_SET& board_numbers) {
  const int lowest = board_numbers.first_layer(), highest = board_numbers.last_layer();
  std::string name = layer_attrs[layer].name;
  if (lowest < 1 || !set_span_prefix(name, lowest, highest)) {
    show_error("You need to pick a range of board layers");
    return false;
  }
  set_layer_name(layer, name.c_str());
  return true;
}

int guess_layer_types() {
  int changed = 0;
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    LAYER_CFG& cfg = layer_attrs[layer].cfg;
    if (layer_attrs[layer].name.empty()) continue;
    const int code = layer_type_from_file_name(layer_attrs[layer].name.c_str());
    // A name that gives no usable type leaves the present type in place.
    if (code < 0 || code == LAYER_TYPE_NONE || code == cfg.type) continue;
    cfg.type = static_cast<uint8_t>(code);
    ++changed;
  }
  if (changed) layers_changed();
  show_message("%s", count_found_text(changed, "layer type", "changed").c_str());
  return changed;
}

int delete_selected_layers(const LAYER_SET& layers) {
  BUSY_SCOPE busy(1);
  UNDO_GROUP_SCOPE undo;
  int emptied = 0;
  for (int layer = layers.first; layers.next(layer);) {
    if (layer < 1 || layer > MAX_LAYER) continue;
    show_progress("Deleting layer %d", layer);
    if (delete_by_command(layer, 33066, false, false) > 0) ++emptied;
    layer_operation_hooks::refresh_table_row(layer);
  }
  clear_progress_text();
  show_count_status(emptied, "layer", "deleted");
  return emptied;
}

std::string layer_name_with_path(const std::string& name, int choice, const std::string& current_directory,
                                 const std::string& job_directory) {
  switch (choice) {
    case PATH_STRIP: return file_name_part(name.c_str());
    case PATH_RELATIVE_TO_CURRENT: return relative_to_directory(name.c_str(), current_directory.c_str());
    case PATH_RELATIVE_TO_JOB: return relative_to_directory(name.c_str(), job_directory.c_str());
    case PATH_PREFIX_JOB: {
      // A leading slash or backslash, or a colon in second place as in C:top.gbr, keeps the name
      // as it is. Other names are appended directly, so the folder must bring its own separator.
      const bool absolute = name[0] == '\\' || name[0] == '/' || (name.size() > 1 && name[1] == ':');
      return absolute ? name : job_directory + name;
    }
    default: return name;
  }
}

int manipulate_layer_names(const LAYER_SET& selected, int choice, const std::string& current_directory,
                           const std::string& job_directory) {
  if (!selected.any()) {
    show_error_number(93);
    return 0;
  }
  int changed = 0;
  for (int layer = selected.first; selected.next(layer);) {
    if (layer < 1 || layer > MAX_LAYER || layer_attrs[layer].name.empty()) continue;
    const std::string name = layer_name_with_path(layer_attrs[layer].name, choice, current_directory, job_directory);
    if (set_layer_name(layer, name.c_str())) ++changed;
  }
  show_count_status(changed, "layer name", "changed");
  return changed;
}
