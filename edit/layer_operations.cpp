/*
 * Carries out the commands that act on whole layers: showing and hiding, changing attributes,
 * deleting elements, and swapping, transferring or replicating layers. Visibility and attribute
 * changes edit layer_attrs in place and then report the change; the table and the panel are
 * reached through replaceable hooks. Transfer and replicate work in two stages: elements first go
 * to staging tables at the target layer, and show_and_commit_new_elements then brings them into
 * the job, so a run over several layers can end in one commit. Swaps and range shifts work
 * directly on the two element tables.
 */
#include "edit/layer_operations.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "edit/layer_moves.h"
#include "edit/layer_polarity.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "model/job_changes.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/undo.h"
#include "utility/busy_scope.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace layer_operation_hooks {
namespace {
// These defaults keep the hook pointers below non-null, so callers use them without a test.
// refuse_target answers false, so an operation that has to ask for its target stops there until a
// real question is installed.
void nothing_layer(int) {}
void nothing() {}
void nothing_bool(bool) {}
bool refuse_target(int, int, int) { return false; }
}  // namespace

void (*refresh_table_row)(int) = nothing_layer;
void (*refresh_table_rows)() = nothing;
void (*sync_layer_controls)(bool) = nothing_bool;
void (*notify_layer_windows)() = nothing;
void (*invalidate_view)() = nothing;
bool (*ask_layer_target)(int, int, int) = refuse_target;

void reset_all() {
  refresh_table_row = nothing_layer;
  refresh_table_rows = nothing;
  sync_layer_controls = nothing_bool;
  notify_layer_windows = nothing;
  invalidate_view = nothing;
  ask_layer_target = refuse_target;
}
}  // namespace layer_operation_hooks

// Read after ask_layer_target has returned true. fit_destination may widen it in place, so it can
// end up longer than the range that was entered.
INT_RANGE destination_range{1, 1};

namespace {

namespace hooks = layer_operation_hooks;

constexpr int SWAP_UNDO_KIND = 1;
// The fill state bit changes only how a layer is drawn, not what it holds.
constexpr uint8_t LAYER_FILL_BIT = 0x10;

void job_data_changed() { model_hooks::set_job_modified(); }

bool has_levels(int layer) {
  return element_dbs[UNSELECTED_DATABASE].layers[layer].has_sublayers() ||
         element_dbs[SELECTED_DATABASE].layers[layer].has_sublayers();
}

bool is_scratch(int layer) { return (layer_attrs[layer].cfg.state & LAYER_SCRATCH) != 0; }

// Returns whether the bit really changed, so that callers can leave out the redraw and the job
// change when nothing did.
bool set_visible_bit(int layer, bool visible) {
  uint8_t& state = layer_attrs[layer].cfg.state;
  const uint8_t before = state;
  state = visible ? state | LAYER_VISIBLE : state & ~LAYER_VISIBLE;
  return state != before;
}

// The wait cursor for the length of an operation.
class WAIT_CURSOR {
 public:
  WAIT_CURSOR() { model_hooks::begin_wait_cursor(); }
  ~WAIT_CURSOR() { model_hooks::end_wait_cursor(); }
  WAIT_CURSOR(const WAIT_CURSOR&) = delete;
  WAIT_CURSOR& operator=(const WAIT_CURSOR&) = delete;
};

// Deletes the buckets of one kind (traces take arcs) from every level of a layer, recording them
// for undo; levels left empty go. The number of elements deleted.
uint32_t delete_buckets_of_kind(LAYER_DATA& data, int kind) {
  uint32_t deleted = 0;
  for (SUBLAYER* level = data.first; level;) {
    // Read before the buckets go, because remove_if_empty may delete the current level.
    SUBLAYER* next = level->next;
    for (EL_BUCKET* bucket = level->first; bucket;) {
      const bool wanted = bucket->type == kind || (kind == DELETE_TRACES && bucket->type == EL_ARC);
      if (!wanted) {
        bucket = bucket->next;
        continue;
      }
      for (const EL_REC* r = bucket->first; r; r = r->next) ++deleted;
      // Recording comes before unlinking and deleting, while the bucket still has its place in the
      // level and its elements. The following bucket is also fetched before this one is deleted.
      undo_record_bucket(bucket, 1);
      EL_BUCKET* next_bucket = bucket->next;
      unlink_bucket(bucket);
      delete_bucket(bucket);
      bucket = next_bucket;
    }
    level->remove_if_empty();
    level = next;
  }
  return deleted;
}

// The attributes a transfer target takes from its source when it holds no elements.
void take_layer_attributes(int source, int target) {
  if (!layer_has_elements(target)) {
    LAYER_ATTR& to = layer_attrs[target];
    const LAYER_ATTR& from = layer_attrs[source];
    to.name = from.name;
    to.cfg = from.cfg;
  }
  // Done in both cases: a target that already holds elements keeps its own name and settings, and
  // the source still loses its name. The colour is never copied, so it stays with the layer
  // number.
  layer_attrs[source].name.clear();
}

// A replicate target without elements or name takes the source's attributes, not its colour.
void inherit_layer_attributes(int source, int target) {
  if (layer_has_elements(target) || !layer_attrs[target].name.empty()) return;
  layer_attrs[target].name = layer_attrs[source].name;
  layer_attrs[target].cfg = layer_attrs[source].cfg;
}

// Copies of the source's levels into the staging tables at every target but the source itself.
void stage_layer_copies(const LAYER_SET& targets, int source, int flip) {
  for (int target = targets.first; targets.next(target);) {
    if (target == source || target < 1 || target > MAX_LAYER) continue;
    for (int table = 0; table < 2; ++table) {
      const LAYER_DATA& from = element_dbs[table].layers[source];
      if (!from.has_sublayers()) continue;
      // Staging tables 2 and 3 pair with the unselected and the selected table. A flip of 1 is
      // added to every staged ordinal, which turns odd levels even and even levels odd and so
      // inverts their polarity; the source's own levels are not renumbered.
      LAYER_DATA& staged = element_dbs[table + 2].layers[target];
      staged.merge_sublayers(from.first);
      if (flip) staged.shift_ordinals(flip);
    }
  }
  update_highest_layers(0xF);
}

// The shift that puts the source's lowest level on the target's top level (just above it when
// their polarities differ), or renumbers it from 1 or 2 onto an empty target.
int transfer_level_shift(int target, int source, int flip) {
  // Without flip, odd levels stay odd and even ones even. On an empty target, lowest level 3 gives
  // -2 and lands on 1, and lowest level 4 also gives -2 and lands on 2. With target top 3 and
  // source bottom 2 the difference 1 is odd, so the shift is 2 and level 2 lands on 4, just above
  // the top. With top 4 the shift is 2 again and level 2 joins level 4; a flip of 1 would put it
  // on 5.
  const int top = highest_level(target);
  const int bottom = lowest_level(source);
  if (top == 0) return (bottom & 1) ? 1 - bottom : 2 - bottom;
  // The remainder is compared with 0 and not with 1 because it is negative when the source lies
  // higher: top 1 and bottom 4 give -3, whose remainder is -1, and the shift becomes -2, so level
  // 4 lands on 2.
  return top - bottom + ((top - bottom) % 2 != 0 ? 1 : 0) + flip;
}

void stage_transfer(int target, int source, int flip) {
  // Computed once, before the loop, because the loop renumbers and empties the source. Using the
  // same shift for both tables keeps selected and unselected elements on matching levels.
  const int shift = transfer_level_shift(target, source, flip);
  for (int table = 0; table < 2; ++table) {
    LAYER_DATA& from = element_dbs[table].layers[source];
    if (!from.has_sublayers()) continue;
    from.shift_ordinals(shift);
    if (from.uncount_all(true) == 0) continue;
    full_redraw = true;
    LAYER_DATA& staged = element_dbs[table + 2].layers[target];
    staged.append_from(from);
    update_highest_layers((1u << table) | (1u << (table + 2)));
    staged.update_usage(false);
  }
}

void refresh_after_operation(const LAYER_SET& targets, int source) {
  hooks::refresh_table_row(source);
  for (int layer = targets.first; targets.next(layer);) hooks::refresh_table_row(layer);
  job_data_changed();
}

// Undo of a swap: the same two layers swapped back, quietly.
bool reverse_swap(int, const void* payload) {
  // The payload is the pair of 32-bit layer numbers that layer_operation recorded; it arrives
  // untyped, so it is copied out before use.
  int32_t pair[2];
  std::memcpy(pair, payload, sizeof pair);
  if (!exchange_layers(pair[0], pair[1])) return false;
  std::swap(layer_attrs[pair[0]].colour, layer_attrs[pair[1]].colour);
  update_highest_layers(0x3);
  full_redraw = true;
  return true;
}

const char* operation_verb(int mode) { return mode == LAYER_REPLICATE ? "replicated" : "transferred"; }

// The destination range widened and checked against the sources; false with the message shown.
bool fit_destination(int mode, int sources) {
  INT_RANGE& range = destination_range;
  // A reversed range counts as width 0 and is refused as too small. Width 1 is taken as a starting
  // layer: 5 with three sources becomes 5-7. A range wider than needed passes, and the pairing in
  // layer_table_operation then leaves its upper layers unfilled.
  const int width = range.high < range.low ? 0 : range.high - range.low + 1;
  std::string text;
  if (width == 1) {
    range.high = range.low + sources - 1;
    if (range.high > MAX_LAYER) {
      show_error("Destination range %s exceeds limits", range.text(text).c_str());
      return false;
    }
  } else if (width < sources) {
    show_error("Destination range %s is too small", range.text(text).c_str());
    return false;
  }
  (void)mode;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Visibility

int set_layers_visible(const LAYER_SET& layers, bool visible, bool include_unnumbered, bool notify) {
  // Layers outside the set keep their state, unlike in show_only_layers. A board number of 0 means
  // unnumbered; such layers are skipped unless the caller includes them.
  int changed = 0;
  for (int layer = layers.first; layers.next(layer);) {
    if (layer < 1 || layer > MAX_LAYER) continue;
    if (layer_attrs[layer].cfg.bnum == 0 && !include_unnumbered) continue;
    if (set_visible_bit(layer, visible)) ++changed;
  }
  if (changed) {
    note_job_change();
    full_redraw = true;
    if (notify) notify_layer_windows();
  }
  return changed;
}

int show_only_layers(const LAYER_SET& layers, bool keep_unnumbered, bool notify) {
  int changed = 0;
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    // Every layer is rewritten, so one that is neither in the set nor kept as unnumbered gets
    // hidden.
    const bool visible = layers.contains(layer) || (keep_unnumbered && layer_attrs[layer].cfg.bnum == 0);
    if (set_visible_bit(layer, visible)) ++changed;
  }
  if (changed) {
    note_job_change();
    hooks::invalidate_view();
    if (notify) notify_layer_windows();
  }
  return changed;
}

int show_board_layer(int number, bool (*predicate)(int layer), bool keep_unnumbered) {
  int lowest = 0;
  // Going from the top down makes the last assignment to lowest the smallest matching layer. The
  // result is 0 when no layer matches; a null predicate accepts every layer of the board.
  for (int layer = MAX_LAYER; layer >= 1; --layer) {
    const uint8_t board = layer_attrs[layer].cfg.bnum;
    const bool shown_board = board == number && (!predicate || predicate(layer));
    set_visible_bit(layer, (keep_unnumbered && board == 0) || shown_board);
    if (shown_board) lowest = layer;
  }
  note_job_change();
  return lowest;
}

void toggle_all_layers(int mode) {
  // Mode 1 shows all layers, -1 inverts the visible state, and any other value leaves the set
  // empty, which hides all of them. Unnumbered layers get no exemption here.
  LAYER_SET visible;
  if (mode == 1) visible = LAYER_SET(true);
  else if (mode == -1)
    visible = LAYER_SET([](int layer) { return (layer_attrs[layer].cfg.state & LAYER_VISIBLE) == 0; });
  show_only_layers(visible, false, true);
  refresh_layers_ui();
}

// ---------------------------------------------------------------------------------------------
// Attributes

int set_layers_flag(const LAYER_SET& layers, bool on, uint8_t mask, bool refresh) {
  int changed = 0;
  for (int layer = layers.first; layers.next(layer);) {
    if (layer < 1 || layer > MAX_LAYER) continue;
    uint8_t& state = layer_attrs[layer].cfg.state;
    const uint8_t before = state;
    state = on ? state | mask : state & ~mask;
    if (state == before) continue;
    ++changed;
    // A change of the fill bit skips the redraw flag and the scratch handling; it still refreshes
    // the table row and counts as a change.
    if (mask != LAYER_FILL_BIT) {
      if (layer_has_elements(layer)) full_redraw = true;
      if (mask == LAYER_SCRATCH && (state & LAYER_SCRATCH)) {
        // From the table a new scratch layer joins the loaded layer before it; the panel leaves
        // colour and board number alone.
        if (!refresh && layer >= 2 && layer_has_elements(layer - 1)) {
          layer_attrs[layer].colour = layer_attrs[layer - 1].colour;
          layer_attrs[layer].cfg.bnum = layer_attrs[layer - 1].cfg.bnum;
        }
        // An even lowest level is toggled so that a new scratch layer starts on an odd one.
        if (lowest_level_is_even(layer)) toggle_level_parity(layer);
      }
    }
    hooks::refresh_table_row(layer);
  }
  if (changed) {
    note_job_change();
    model_hooks::set_job_modified();
    if (refresh) {
      hooks::sync_layer_controls(false);
      model_hooks::redraw_if_needed();
    }
  }
  return changed;
}

bool set_layer_name(int layer, const char* name) {
  // An unchanged name returns early, so entering the same text again does not mark the job as
  // modified.
  if (!name || layer_attrs[layer].name == name) return false;
  layer_attrs[layer].set_name(name);
  note_job_change();
  model_hooks::set_job_modified();
  refresh_layer_row(layer, true);
  return true;
}

bool set_layer_color(int layer, int index, bool refresh) {
  // The index wraps within 1 to 15: stepping down from 1 gives 0, which becomes 15, and stepping
  // up from 15 gives 16, which becomes 1. Wrapping comes before the comparison, so the stored
  // colour is compared with the final value.
  if (index < 1) index = 15;
  else if (index > 15) index = 1;
  if (layer_attrs[layer].colour == index) return false;
  layer_attrs[layer].colour = static_cast<int8_t>(index);
  if (layer_visible_with_elements(layer)) full_redraw = true;
  model_hooks::set_job_modified();
  refresh_layer_row(layer, refresh);
  return true;
}

bool set_board_number(int layer, int number, bool refresh) {
  LAYER_CFG& cfg = layer_attrs[layer].cfg;
  if (cfg.bnum == number) return false;
  cfg.bnum = static_cast<uint8_t>(number);
  // A layer joining the board layer of the layer before it continues that layer's levels.
  if (layer > 1 && layer_attrs[layer - 1].cfg.bnum == number && lowest_level_is_even(layer)) {
    toggle_level_parity(layer);
    // The negative bit is set or cleared to match the layer before. A layer whose lowest level is
    // not even skips this block and keeps its own bit.
    set_layer_state_bits(layer, (layer_attrs[layer - 1].cfg.state & LAYER_NEGATIVE) != 0, LAYER_NEGATIVE);
  }
  note_job_change();
  full_redraw = true;
  job_data_changed();
  refresh_layer_row(layer, refresh);
  return true;
}

void set_layer_type(int layer, uint8_t code) {
  if (layer_attrs[layer].cfg.type == code) return;
  layer_attrs[layer].cfg.type = code;
  note_job_change();
  job_data_changed();
  refresh_layer_row(layer, false);
}

void refresh_layer_row(int layer, bool sync) {
  hooks::refresh_table_row(layer);
  if (sync) hooks::sync_layer_controls(false);
}

void refresh_layers_ui() {
  hooks::sync_layer_controls(false);
  hooks::refresh_table_rows();
}

void layers_changed() {
  // Code that writes layer_attrs directly, as load_layer_names does, ends with this one call
  // instead of refreshing after each layer.
  update_highest_layers(0x3);
  note_job_change();
  job_data_changed();
  refresh_layers_ui();
}

void notify_layer_windows() { hooks::notify_layer_windows(); }

// ---------------------------------------------------------------------------------------------
// Deleting

int delete_elements_by_kind(const LAYER_SET& layers, int kind, bool keep_names, bool report) {
  WAIT_CURSOR wait;
  BUSY_SCOPE busy(1);
  uint32_t count = 0;
  for (int layer = layers.first; layers.next(layer);) {
    if (layer < 1 || layer > MAX_LAYER) continue;
    for (int table = UNSELECTED_DATABASE; table <= SELECTED_DATABASE; ++table) {
      LAYER_DATA& data = element_dbs[table].layers[layer];
      count += kind == DELETE_ALL_KINDS ? data.delete_all(true) : delete_buckets_of_kind(data, kind);
    }
    // The name goes only when nothing is left on the layer: deleting the pads of a layer that also
    // has traces keeps it.
    if (!keep_names && !layer_has_elements(layer)) set_layer_name(layer, "");
  }
  update_highest_layers(0x3);
  if (count) full_redraw = true;
  if (report) {
    const std::string text = count_found_text(static_cast<int>(count), nullptr, "deleted");
    show_info("%s: %s", layer_set_text(layers, true).c_str(), text.c_str());
  }
  return static_cast<int>(count);
}

int clear_layer(int layer) { return delete_elements_by_kind(LAYER_SET::single(layer), DELETE_ALL_KINDS, true, false); }

int delete_by_command(int layer, int command, bool keep_names, bool report) {
  // A command number not listed below deletes every kind of element, so a new command for a single
  // kind needs its own branch.
  int kind = DELETE_ALL_KINDS;
  if (command == 33109) kind = DELETE_TRACES;
  else if (command == 33110) kind = DELETE_PADS;
  else if (command == 33220) kind = DELETE_POLYGONS;
  return delete_elements_by_kind(LAYER_SET::single(layer), kind, keep_names, report);
}

int delete_current_layer_command(int layer, int command) {
  // Opened before anything is deleted, so that all the deletions recorded below fall into one undo
  // group.
  UNDO_GROUP_SCOPE undo;
  const int deleted = delete_by_command(layer, command, true, true);
  job_data_changed();
  return deleted;
}

// ---------------------------------------------------------------------------------------------
// Swapping and moving

bool exchange_layers(int a, int b) {
  if (a == b) return false;
  for (int table = UNSELECTED_DATABASE; table <= SELECTED_DATABASE; ++table) {
    LAYER_DATA& first = element_dbs[table].layers[a];
    LAYER_DATA& second = element_dbs[table].layers[b];
    // The contents rotate through this temporary: a into held, b into a, held into b. append_from
    // empties its source, so each destination is empty when its new levels arrive and nothing from
    // the two layers is merged.
    LAYER_DATA held;
    held.owner = first.owner;
    held.layer = a;
    held.append_from(first);
    first.append_from(second);
    second.append_from(held);
  }
  // Counters and attributes are kept by layer number outside the element tables, so they have to
  // be swapped along with the contents.
  std::swap(layer_counts[a], layer_counts[b]);
  std::swap(path_counts[a], path_counts[b]);
  std::swap(layer_attrs[a], layer_attrs[b]);
  note_job_change();
  return true;
}

bool swap_layers(int a, int b) {
  if (!exchange_layers(a, b)) {
    show_error_number(19);
    return false;
  }
  // exchange_layers has swapped the colours with the other attributes. Swapping them back keeps
  // each colour with its layer number, so what moves from a to b is drawn in b's colour.
  // reverse_swap has to do the same.
  std::swap(layer_attrs[a].colour, layer_attrs[b].colour);
  update_highest_layers(0x3);
  show_info("Swapped layer %d with layer %d", a, b);
  full_redraw = true;
  return true;
}

bool shift_layer_range(INT_RANGE range, int n) {
  if (range.high < range.low) return true;
  const auto inside = [](int layer) { return layer >= 1 && layer <= MAX_LAYER; };
  // Both ends are checked before the first move, so a refused shift leaves every layer in place.
  if (!inside(range.low + n) || !inside(range.high + n)) return false;
  // The run starts at the end it is heading for, so each destination within it is already vacated.
  // Shifting 2-4 by 1 moves 4 to 5, 3 to 4, then 2 to 3; starting with 2 to 3 would merge those
  // two layers and carry both along.
  if (n >= 1)
    for (int layer = range.high; layer >= range.low; --layer) move_layer_contents(layer + n, layer);
  else
    for (int layer = range.low; layer <= range.high; ++layer) move_layer_contents(layer + n, layer);
  update_highest_layers(0x3);
  return true;
}

// The starting layer is included without a test, so the block is never empty. With 3 to 5 loaded
// and 6 empty, starting at 3 gives 3-5.
INT_RANGE loaded_block(int layer) {
  int last = layer;
  while (last < MAX_LAYER && layer_has_elements(last + 1)) ++last;
  return {layer, last};
}

// ---------------------------------------------------------------------------------------------
// Transfer, replicate, swap

int lowest_level(int layer) {
  // The level lists are in ascending order, so the first level of each table is enough. 0 means
  // the layer has no levels, which relies on ordinals starting at 1.
  int lowest = 0;
  for (int table = UNSELECTED_DATABASE; table <= SELECTED_DATABASE; ++table) {
    const SUBLAYER* first = element_dbs[table].layers[layer].first;
    if (first && (lowest == 0 || first->ordinal < lowest)) lowest = first->ordinal;
  }
  return lowest;
}

int highest_level(int layer) {
  int highest = 0;
  for (int table = UNSELECTED_DATABASE; table <= SELECTED_DATABASE; ++table) {
    const SUBLAYER* last = element_dbs[table].layers[layer].last;
    if (last && last->ordinal > highest) highest = last->ordinal;
  }
  return highest;
}

// The result is an amount to add to level ordinals, where 1 changes their parity. It is 1 only
// when the target holds elements and exactly one of the two layers is scratch.
int needs_polarity_flip(int target, int source) {
  return layer_has_elements(target) && is_scratch(source) != is_scratch(target) ? 1 : 0;
}

// Swap and transfer use only the lowest target; replicate fills the whole set, with the flip taken
// from the lowest one. With quiet set, transferred or replicated elements stay in the staging
// tables and the caller has to commit them, as layer_table_operation does after its last pair.
bool layer_operation(int mode, int source, const LAYER_SET& targets, bool quiet) {
  WAIT_CURSOR wait;
  set_layers_visible(LAYER_SET::single(source), true, true, false);
  const int target = targets.first_layer();
  if (target < 1) return false;
  set_layers_visible(LAYER_SET::single(target), true, true, false);
  if (mode == LAYER_SWAP) {
    if (source == target || !swap_layers(source, target)) return false;
    // Two layer numbers are enough for undo, because swapping the same pair again restores the
    // former state. They are recorded only once the swap has succeeded.
    const int32_t pair[2] = {source, target};
    undo_hooks::reverse_change[SWAP_UNDO_KIND] = reverse_swap;
    undo_record_change(SWAP_UNDO_KIND, pair);
  } else {
    if (!has_levels(source)) return false;
    const int flip = needs_polarity_flip(target, source);
    if (mode == LAYER_REPLICATE) {
      // Name and settings are inherited only by a single target; several targets keep their own.
      if (!targets.has_two()) inherit_layer_attributes(source, target);
      stage_layer_copies(targets, source, flip);
    } else {
      take_layer_attributes(source, target);
      stage_transfer(target, source, flip);
    }
    if (!quiet) {
      const uint32_t n = show_and_commit_new_elements(false, true, mode != LAYER_TRANSFER);
      const std::string verb = str_printf("%s (from layer %d)", operation_verb(mode), source);
      show_count_status(static_cast<int>(n), nullptr, verb.c_str());
      if (n == 0) return false;
    }
  }
  refresh_after_operation(targets, source);
  return true;
}

void copy_layer(int to, int from) {
  // Unlike layer_operation, this leaves the target's name, settings and visibility alone and
  // writes no count to the status line.
  stage_layer_copies(LAYER_SET::single(to), from, needs_polarity_flip(to, from));
  show_and_commit_new_elements(false, true, true);
  refresh_after_operation(LAYER_SET::single(to), from);
}

bool parse_destination_range(const char* text, INT_RANGE& out, std::string& error) {
  LAYER_RANGE range;
  if (!parse_layer_range(range, text)) {
    error = str_printf(
        "%s is not a valid layer range.\nEnter a range (l or l-m)\nWhere l and m are numbers between 1 "
        "and %d",
        text ? text : "", MAX_LAYER);
    return false;
  }
  // Written only on success, so a caller's earlier range survives invalid text.
  out = {range.first, range.last};
  return true;
}

bool layer_table_operation(int mode, const LAYER_SET& selected, LAYER_SET& done) {
  done = LAYER_SET();
  const int count = selected.count();
  if (count == 0) {
    show_error("You need to select one or more layers first");
    return false;
  }
  const int first = selected.first_layer();
  // Two selected layers swap with each other without a question; a single one asks for its partner
  // below.
  if (mode == LAYER_SWAP && count == 2) {
    LAYER_SET other = selected;
    other.set(first, false);
    return layer_operation(LAYER_SWAP, first, other, false);
  }
  if (mode == LAYER_SWAP && count > 2) {
    show_error("You need to select one or two layers to swap");
    return false;
  }
  if (!hooks::ask_layer_target(mode, 0, std::min(selected.last_layer() + 1, MAX_LAYER))) return false;
  if (mode == LAYER_SWAP) return layer_operation(LAYER_SWAP, first, LAYER_SET::single(destination_range.low), false);
  // One source is copied to every layer of the entered range, so the check for one target per
  // source does not apply.
  if (mode == LAYER_REPLICATE && count == 1)
    return layer_operation(LAYER_REPLICATE, first, LAYER_SET::from_range(destination_range), false);
  if (!fit_destination(mode, count)) return false;
  const LAYER_SET targets = LAYER_SET::from_range(destination_range);
  const int lowest_target = targets.first_layer();
  if (targets.intersects(selected)) {
    if (mode == LAYER_REPLICATE) {
      show_error("Cannot replicate. Source and destination overlap");
      return false;
    }
    // A transfer to overlapping layers with the same lowest layer ends here without a message.
    if (first == lowest_target) return false;
  }
  // The sources ascending pair with the targets ascending. A run moved up onto itself goes from its
  // top down, so every target is already empty when its source arrives: it takes the source's name
  // and its levels start afresh instead of stacking on data about to leave.
  std::vector<std::pair<int, int>> pairs;
  int target = targets.first;
  for (int source = selected.first; selected.next(source) && targets.next(target);) pairs.emplace_back(source, target);
  // Moving 2, 3, 4 to 3-5 runs 4 to 5, 3 to 4, 2 to 3. Moving 3-5 down to 2-4 keeps the ascending
  // order, 3 to 2 first, and again finds each target vacated.
  if (lowest_target > first) std::reverse(pairs.begin(), pairs.end());
  // Each step only stages its elements; the single commit after the loop gives one count for the
  // whole run. Pairs that fail, for example because the source is empty, are left out of done and
  // so out of the status text.
  for (const auto& [source, paired_target] : pairs)
    if (layer_operation(mode, source, LAYER_SET::single(paired_target), true)) done.set(paired_target, true);
  const uint32_t n = show_and_commit_new_elements(false, true, mode != LAYER_TRANSFER);
  const std::string verb = str_printf("%s to %s", operation_verb(mode), layer_set_text(done, false).c_str());
  show_count_status(static_cast<int>(n), nullptr, verb.c_str());
  if (n == 0) return false;
  refresh_after_operation(targets, first);
  return true;
}
