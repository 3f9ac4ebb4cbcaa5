#include "edit/layer_polarity.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "edit/edit_engine.h"
#include "edit/layer_moves.h"
#include "geometry/boolean_engine.h"
#include "model/commit.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/element_outlines.h"
#include "model/job_file.h"
#include "model/layer_outlines.h"
#include "model/model_hooks.h"
#include "model/poly_ops.h"
#include "model/undo.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"

namespace {

constexpr int UNSELECTED = 0;
constexpr int SELECTED = 1;
constexpr int UNSELECTED_STAGING = 2;

// The ordinals of the layer's levels in both tables, ascending.
std::vector<int32_t> level_ordinals(int layer) {
  std::vector<int32_t> ordinals;
  for (int db = UNSELECTED; db <= SELECTED; ++db)
    for (const SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next) ordinals.push_back(s->ordinal);
  std::sort(ordinals.begin(), ordinals.end());
  return ordinals;
}

int highest_layer_of_tables() { return std::max(element_dbs[UNSELECTED].highest, element_dbs[SELECTED].highest); }

bool layer_is_negative(int layer) { return (layer_attrs[layer].cfg.state & LAYER_NEGATIVE) != 0; }

// The attributes of every layer as they were before a separation (kind 8) or a combination (kind 7),
// by the address of the undo step's payload, which stays put while the step lives. The payload holds
// the ranges (the first and the last layers) for the undo message.
std::map<const void*, std::vector<LAYER_ATTR>>& attribute_snapshots() {
  static std::map<const void*, std::vector<LAYER_ATTR>> snapshots;
  return snapshots;
}

bool restore_layer_attributes(int, const void* payload) {
  auto& snapshots = attribute_snapshots();
  const auto found = snapshots.find(payload);
  if (found == snapshots.end()) return false;
  std::copy(found->second.begin(), found->second.end(), layer_attrs);
  snapshots.erase(found);
  return true;
}

void record_layer_attributes_for_undo(int kind, const std::vector<LAYER_ATTR>& attributes, const LAYER_SET& firsts,
                                      const LAYER_SET& lasts) {
  undo_hooks::reverse_change[7] = restore_layer_attributes;
  undo_hooks::reverse_change[8] = restore_layer_attributes;
  std::array<uint8_t, 72> payload{};
  std::memcpy(payload.data(), &firsts.first, 4);
  std::memcpy(payload.data() + 4, firsts.bits, 32);
  std::memcpy(payload.data() + 36, &lasts.first, 4);
  std::memcpy(payload.data() + 40, lasts.bits, 32);
  undo_record_change(kind, payload.data());
  const UNDO_NODE* step = undo_history.current;
  if (step && step->kind == kind && !step->payload.empty()) attribute_snapshots()[step->payload.data()] = attributes;
}

// Every element of the unselected layers from..to, as removed (list 1) or added (list 0).
void record_unselected_layers(int from, int to, int list) {
  for (int l = std::max(from, 1); l <= std::min(to, MAX_LAYER); ++l) {
    const LAYER_DATA& entry = element_dbs[UNSELECTED].layers[l];
    if (entry.has_sublayers()) undo_record_layer(entry, list);
  }
}

// After a failure half way: whatever the staging table holds goes back to the unselected table, so
// no element is lost.
void return_staged_levels() {
  for (int l = 1; l <= MAX_LAYER; ++l)
    if (element_dbs[UNSELECTED_STAGING].layers[l].has_sublayers())
      move_layer_data(element_dbs[UNSELECTED].layers[l], element_dbs[UNSELECTED_STAGING].layers[l], false, false);
  update_highest_layers(0x5);
}

// The level joins the top level of its polarity (level-parity bit clear) in the entry, or becomes a
// new top level when the top one has the other polarity; spliced, so nothing allocates.
void stack_level(LAYER_DATA& target, SUBLAYER* level, bool clear) {
  int32_t ordinal = clear ? 2 : 1;
  if (target.last) {
    ordinal = target.last->ordinal;
    if (((ordinal & 1) == 0) != clear) ++ordinal;
  }
  if (target.last && target.last->ordinal == ordinal) {
    target.last->take_buckets(level, false);
    return;
  }
  level->owner->unlink_sublayer(level);
  level->ordinal = ordinal;
  target.link_sublayer(level, nullptr);
}

}  // namespace

int count_polarity_switches(int layer) {
  const std::vector<int32_t> ordinals = level_ordinals(layer);
  int switches = 0;
  for (size_t i = 1; i < ordinals.size(); ++i)
    if ((ordinals[i] & 1) != (ordinals[i - 1] & 1)) ++switches;
  return switches;
}

bool lowest_level_is_even(int layer) {
  const std::vector<int32_t> ordinals = level_ordinals(layer);
  return !ordinals.empty() && (ordinals.front() & 1) == 0;
}

LAYER_RANGE layer_run(int layer, int* hidden) {
  if (hidden) *hidden = 0;
  if (layer < 1 || layer > MAX_LAYER || !layer_has_elements(layer)) return {0x7FFFFFFF, INT32_MIN};
  const LAYER_CFG& own = layer_attrs[layer].cfg;
  auto belongs = [&](int l) {
    if (l < 1 || l > MAX_LAYER || !layer_has_elements(l)) return false;
    const LAYER_CFG& c = layer_attrs[l].cfg;
    if (c.bnum != own.bnum || layer_is_negative(l) != layer_is_negative(layer)) return false;
    if (hidden && !(c.state & LAYER_VISIBLE)) {
      if (*hidden == 0) *hidden = l;
      return false;
    }
    return true;
  };
  LAYER_RANGE run{layer, layer};
  while (belongs(run.first - 1)) --run.first;
  while (belongs(run.last + 1)) ++run.last;
  return run;
}

void toggle_level_parity(int layer) {
  for (int db = UNSELECTED; db <= SELECTED; ++db) element_dbs[db].layers[layer].shift_ordinals(-1);
  layer_attrs[layer].cfg.state ^= LAYER_SCRATCH;
}

std::string layer_pair_text(const LAYER_SET& firsts, const LAYER_SET& lasts) {
  std::string text;
  int last = 0;
  for (int first = 0; firsts.next(first);) {
    if (!lasts.next(last)) break;
    if (!text.empty()) text += ", ";
    text += first == last ? str_printf("%d", first) : str_printf("%d-%d", first, last);
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// Convert Negative To Positive

namespace {

LAYER_SET layer_set_from_payload(const void* payload) {
  LAYER_SET set;
  std::memcpy(&set.first, payload, 4);
  std::memcpy(set.bits, static_cast<const uint8_t*>(payload) + 4, 32);
  return set;
}

bool reverse_negative_conversion(int, const void* payload) {
  return undo_convert_negative(layer_set_from_payload(payload));
}

void record_conversion_for_undo(const LAYER_SET& converted) {
  undo_hooks::reverse_change[10] = reverse_negative_conversion;
  std::array<uint8_t, 36> payload{};
  std::memcpy(payload.data(), &converted.first, 4);
  std::memcpy(payload.data() + 4, converted.bits, 32);
  undo_record_change(10, payload.data());
}

// The dark boundary the layer's image is cut from, when no polygon of the layer holds the others: the
// job frame when the layer's data lie inside it, else their box grown by 1000.
lRECT negative_boundary_box(int layer) {
  lRECT box = lRECT::empty();
  layers_bounding_box(LAYER_SET::single(layer), box, true, false);
  const lRECT& frame = job_display.frame;
  if (box.xmin >= frame.xmin && box.ymin >= frame.ymin && box.xmax <= frame.xmax && box.ymax <= frame.ymax) box = frame;
  else box.inflate(1000);
  // The boundary is stored geometry: it stays inside the coordinate range.
  box.intersect_in_place({-COORD_LIMIT, -COORD_LIMIT, COORD_LIMIT, COORD_LIMIT});
  return box;
}

// The boundary is the rectangle the negative layer's image was drawn in: the job frame when the
// layer's data lie inside it, else their box grown by 1000. A polygon of the layer that holds the
// others is not taken: the image was dark around it as far as the frame, and stays so.
lPOLYGROUP* negative_boundary(int layer) {
  const lRECT box = negative_boundary_box(layer);
  return make_polygroup(
      make_poly({{box.xmin, box.ymin}, {box.xmax, box.ymin}, {box.xmax, box.ymax}, {box.xmin, box.ymax}}));
}

// One layer, all or nothing: the boundary level is built in the staging table first (everything that
// allocates), then the levels are shifted and the new level spliced in below them.
void convert_layer_to_positive(int layer) {
  POLYGROUP_PTR boundary(negative_boundary(layer));
  find_or_create_bucket({UNSELECTED_STAGING, layer, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* taken = boundary.release();
  add_polygon_record(taken);
  LAYER_DATA& staged = element_dbs[UNSELECTED_STAGING].layers[layer];
  SUBLAYER* level = staged.first;
  staged.unlink_sublayer(level);
  element_dbs[UNSELECTED_STAGING].update_highest();
  for (int db = UNSELECTED; db <= SELECTED; ++db) element_dbs[db].layers[layer].shift_ordinals(1);
  LAYER_DATA& entry = element_dbs[UNSELECTED].layers[layer];
  entry.link_sublayer(level, entry.first);
  element_dbs[UNSELECTED].update_highest();
  layer_attrs[layer].cfg.state &= static_cast<uint8_t>(~LAYER_NEGATIVE);
}

}  // namespace

bool convert_negative_to_positive(const LAYER_SET& layers) {
  LAYER_SET negative = layers;
  negative.keep_if([](int l) { return l >= 1 && l <= MAX_LAYER && layer_is_negative(l) && layer_has_elements(l); });
  if (!negative.any()) {
    set_status_text("There are no negative layers to process");
    return false;
  }
  UNDO_GROUP_SCOPE undo;
  LAYER_SET converted;
  // A failure leaves the layers converted so far converted and undoable, the others untouched.
  const bool done = run_guarded([&] {
    for (int l = 0; negative.next(l);) {
      convert_layer_to_positive(l);
      converted.set(l, true);
    }
    return true;
  });
  if (converted.any()) {
    record_conversion_for_undo(converted);
    // The image is the same, the job is not: dropping it asks the save question.
    model_hooks::job_changed(true, true);
  }
  if (!done) return false;
  show_info("%s converted to positive", layer_set_text(converted, true).c_str());
  return true;
}

bool undo_convert_negative(const LAYER_SET& layers) {
  for (int l = 0; layers.next(l);) {
    if (l < 1 || l > MAX_LAYER) continue;
    LAYER_DATA& entry = element_dbs[UNSELECTED].layers[l];
    if (!entry.first) return false;
    entry.update_usage(true);
    free_bucket_list(entry.first);
    entry.update_usage(false);
    for (int db = UNSELECTED; db <= SELECTED; ++db) element_dbs[db].layers[l].shift_ordinals(-1);
    layer_attrs[l].cfg.state |= LAYER_NEGATIVE;
  }
  update_highest_layers(0x3);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Compact

int compact_layers(int from, int to) {
  const int highest = highest_used_layer();
  int empty = from;
  while (empty < highest && layer_has_elements(empty)) ++empty;
  if (empty >= highest || empty >= to) return 0;
  int removed = 0;
  for (int l = empty; l <= to; ++l) {
    if (layer_has_elements(l)) {
      move_layer_contents(empty++, l);
    } else {
      reset_layer_attr(l);
      ++removed;
    }
  }
  update_highest_layers(0xF);
  return removed;
}

int compact_command() {
  undo_clear();  // compaction cannot be undone
  const int removed = compact_layers(1, highest_used_layer());
  if (removed > 0) model_hooks::job_changed(true, true);
  show_count_status(removed, "layer", "compacted");
  return removed;
}

// ---------------------------------------------------------------------------------------------
// Separate

namespace {

// The attributes of the layers a split of the source makes: its own, the level-parity bit set so
// that level 1 of each new layer has the polarity of its run. Returns the number of extra layers.
int split_attributes(int t, int source, LAYER_ATTR* table) {
  const int switches = count_polarity_switches(source);
  const bool base_clear = lowest_level_is_even(source);
  for (int k = 0; k <= switches; ++k) {
    table[t + k] = layer_attrs[source];
    if (base_clear != (k % 2 == 1)) table[t + k].cfg.state ^= LAYER_SCRATCH;
  }
  return switches;
}

// Every level of the source goes to level 1 of layer t + (switches below it) in the staging table.
// Levels are spliced, never copied, so nothing here allocates.
void split_levels(int t, int source) {
  LAYER_DATA& entry = element_dbs[UNSELECTED].layers[source];
  int part = 0;
  int32_t parity = entry.first ? entry.first->ordinal & 1 : 1;
  while (SUBLAYER* level = entry.first) {
    if ((level->ordinal & 1) != parity) ++part, parity = level->ordinal & 1;
    LAYER_DATA& target = element_dbs[UNSELECTED_STAGING].layers[t + part];
    if (target.first) {
      target.first->take_buckets(level, false);
      continue;
    }
    entry.unlink_sublayer(level);
    level->ordinal = 1;
    target.link_sublayer(level, nullptr);
  }
  element_dbs[UNSELECTED_STAGING].update_highest();
}

bool splits(int layer) { return count_polarity_switches(layer) > 0 || lowest_level_is_even(layer); }

}  // namespace

int split_layer(int t, int source, LAYER_ATTR* table) {
  if (!splits(source)) return 0;
  const int switches = split_attributes(t, source, table);
  split_levels(t, source);
  return switches;
}

bool separate_layers(const LAYER_SET& layers, LAYER_SET& firsts, LAYER_SET& lasts) {
  select_all_elements(false);
  const int highest = element_dbs[UNSELECTED].highest;
  int targets = 0;
  for (int l = 1; l <= highest; ++l) {
    const int switches = layers.contains(l) ? count_polarity_switches(l) : 0;
    targets += 1 + switches;
    if (targets > MAX_LAYER) {
      show_error_number(194, l, switches);
      return false;
    }
  }
  // Everything that allocates comes first: the new attribute table and the plan. The levels are then
  // only spliced, so a failure cannot leave a layer half moved.
  std::vector<LAYER_ATTR> table(layer_attrs, layer_attrs + 256);
  std::vector<int> extra_layers(highest + 1, -1);
  int t = 0;
  for (int l = 1; l <= highest; ++l) {
    ++t;
    if (layers.contains(l) && splits(l)) {
      extra_layers[l] = split_attributes(t, l, table.data());
      if (extra_layers[l] > 0) firsts.set(t, true), lasts.set(t + extra_layers[l], true);
      t += extra_layers[l];
    } else {
      table[t] = layer_attrs[l];
    }
  }
  element_dbs[UNSELECTED].update_usage(true);
  t = 0;
  for (int l = 1; l <= highest; ++l) {
    ++t;
    if (extra_layers[l] >= 0) {
      split_levels(t, l);
      t += extra_layers[l];
    } else {
      element_dbs[UNSELECTED_STAGING].layers[t].append_from(element_dbs[UNSELECTED].layers[l]);
    }
  }
  for (int l = 1; l <= t; ++l) std::swap(layer_attrs[l], table[l]);
  return_staged_levels();
  element_dbs[UNSELECTED].update_usage(false);
  return true;
}

namespace {

// Records for undo the elements of both tables on every layer from `from` up, and returns the layers'
// setup as it was, for the change record that puts it back.
std::vector<LAYER_ATTR> record_layers_from(int from) {
  const int top = highest_layer_of_tables();
  for (int db = SELECTED; db >= UNSELECTED; --db)
    for (int l = std::max(from, 1); l <= top; ++l)
      if (element_dbs[db].layers[l].has_sublayers()) undo_record_layer(element_dbs[db].layers[l], 1);
  return std::vector<LAYER_ATTR>(layer_attrs, layer_attrs + 256);
}

// Separation with its undo records: the elements of every layer from the first one of the set up,
// and the layers' setup.
bool separate_with_undo(const LAYER_SET& layers, LAYER_SET& firsts, LAYER_SET& lasts) {
  const int from = layers.first_layer();
  UNDO_GROUP_SCOPE undo;
  const std::vector<LAYER_ATTR> attributes = record_layers_from(from);
  if (!separate_layers(layers, firsts, lasts)) return false;
  record_unselected_layers(from, highest_layer_of_tables(), 0);
  record_layer_attributes_for_undo(8, attributes, firsts, lasts);
  return true;
}

}  // namespace

int separate_layer_command(int layer) {
  if (layer < 1 || layer > MAX_LAYER) return -1;
  LAYER_SET firsts, lasts;
  if (!separate_with_undo(LAYER_SET::single(layer), firsts, lasts)) return -1;
  model_hooks::job_changed(true, true);
  if (!firsts.any()) {
    show_info("Normalized layer %d. It is now a %s layer.", layer,
              layer_attrs[layer].cfg.state & LAYER_SCRATCH ? "scratch" : "paint");
    return 1;
  }
  show_info("Layer %d separated into %s", layer, layer_pair_text(firsts, lasts).c_str());
  return lasts.first_layer() - firsts.first_layer() + 1;
}

bool separate_all_command() {
  select_all_elements(false);
  LAYER_SET layers;
  int total = 0;
  for (int l = 1; l <= element_dbs[UNSELECTED].highest; ++l)
    if (const int switches = count_polarity_switches(l); switches > 0 || lowest_level_is_even(l)) {
      layers.set(l, true);
      total += switches;
    }
  if (element_dbs[UNSELECTED].highest + total > MAX_LAYER) {
    show_error_number(149, MAX_LAYER);
    return false;
  }
  if (!layers.any()) return true;
  LAYER_SET firsts, lasts;
  if (!separate_with_undo(layers, firsts, lasts)) return false;
  model_hooks::job_changed(true, true);
  show_info("Separated %s", layer_set_text(layers, true).c_str());
  return true;
}

// ---------------------------------------------------------------------------------------------
// Combine

bool combine_layers(const LAYER_SET& firsts, const LAYER_SET& lasts, LAYER_SET& out) {
  select_all_elements(false);
  const int top = highest_layer_of_tables();
  std::vector<LAYER_RANGE> ranges;
  int last = 0;
  for (int first = 0; firsts.next(first) && lasts.next(last);) ranges.push_back({first, last});
  element_dbs[UNSELECTED].update_usage(true);
  for (const LAYER_RANGE& r : ranges) {
    LAYER_DATA& target = element_dbs[UNSELECTED_STAGING].layers[r.first];
    for (int l = r.first; l <= r.last; ++l) {
      LAYER_DATA& entry = element_dbs[UNSELECTED].layers[l];
      while (SUBLAYER* level = entry.first) stack_level(target, level, level->is_clear());
    }
    for (int l = r.first + 1; l <= r.last; ++l) reset_layer_attr(l);
    layer_attrs[r.first].cfg.state &= static_cast<uint8_t>(~LAYER_SCRATCH);
  }
  return_staged_levels();
  int shift = 0, after_previous = 1;
  for (const LAYER_RANGE& r : ranges) {
    for (int l = after_previous; l <= r.first; ++l) move_layer_contents(l - shift, l);
    out.set(r.first - shift, true);
    shift += r.last - r.first;
    after_previous = r.last + 1;
  }
  for (int l = after_previous; l <= top; ++l) move_layer_contents(l - shift, l);
  element_dbs[UNSELECTED].update_usage(false);
  update_highest_layers(0xF);
  return true;
}

namespace {

bool combine_with_undo(const LAYER_SET& firsts, const LAYER_SET& lasts, LAYER_SET& out) {
  const int from = firsts.first_layer();
  UNDO_GROUP_SCOPE undo;
  const std::vector<LAYER_ATTR> attributes = record_layers_from(from);
  if (!combine_layers(firsts, lasts, out)) return false;
  record_unselected_layers(from, highest_layer_of_tables(), 0);
  record_layer_attributes_for_undo(7, attributes, firsts, lasts);
  return true;
}

}  // namespace

int combine_layer_command(int layer) {
  int hidden = 0;
  const LAYER_RANGE run = layer_run(layer, &hidden);
  // The menu offers Combine only for a run of layers; any other layer is told why nothing happens.
  if (run.first > run.last) {
    show_error_number(103, layer);
    return -1;
  }
  if (hidden != 0 &&
      ask_yes_no(str_printf("Layer %d is invisible and will not be combined", hidden).c_str(), true, false) != 1)
    return -1;
  if (run.first == run.last) {
    show_error_number_with_reason(
        19, str_printf("No visible layer next to layer %d holds elements of its board layer and polarity", layer));
    return -1;
  }
  LAYER_SET firsts = LAYER_SET::single(run.first), lasts = LAYER_SET::single(run.last), out;
  const std::string range = layer_pair_text(firsts, lasts);
  if (!combine_with_undo(firsts, lasts, out)) return -1;
  model_hooks::job_changed(true, true);
  show_info("Layers %s combined into layer %d", range.c_str(), run.first);
  return run.last - run.first + 1;
}

bool combine_all_command() {
  const int top = highest_layer_of_tables();
  LAYER_SET firsts, lasts, out;
  for (int l = 1; l < top; ++l) {
    const LAYER_RANGE run = layer_run(l, nullptr);
    if (run.first > run.last) continue;
    if (run.last > run.first) firsts.set(run.first, true), lasts.set(run.last, true);
    l = run.last;
  }
  if (!firsts.any()) return true;
  const std::string text = layer_pair_text(firsts, lasts);
  if (!combine_with_undo(firsts, lasts, out)) return false;
  model_hooks::job_changed(true, true);
  show_info("Combined: %s", text.c_str());
  return true;
}

// ---------------------------------------------------------------------------------------------
// Expose Scratch

bool expose_scratch_command(int layer) {
  if (layer < 1 || layer > MAX_LAYER) return false;
  EDIT_SCOPE edit;
  deselect_layer(layer);
  const SUBLAYER* lowest = element_dbs[UNSELECTED].layers[layer].first;
  // The menu offers Expose Scratch only under a clear lowest level; any other layer is told why.
  if (!lowest) {
    show_error_number(103, layer);
    return false;
  }
  if ((lowest->ordinal & 1) != 0) {
    show_error_number_with_reason(
        19, str_printf("The lowest level of layer %d is dark: there is no scratch to expose", layer));
    return false;
  }
  lRECT box = lRECT::empty();
  bucket_list_bbox(lowest, box, true, false);
  box.inflate(10000);
  box.intersect_in_place({-COORD_LIMIT, -COORD_LIMIT, COORD_LIMIT, COORD_LIMIT});
  POLYGROUP_PTR rectangle(make_polygroup(
      make_poly({{box.xmin, box.ymin}, {box.xmax, box.ymin}, {box.xmax, box.ymax}, {box.xmin, box.ymax}})));
  find_or_create_bucket({UNSELECTED_STAGING, layer, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* taken = rectangle.release();
  add_polygon_record(taken);
  commit_pending_with_undo(false, false);
  show_info("Exposed layer %d", layer);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Raise To Top

namespace {

// The ordinals the selected levels of the layer take above the unselected ones, in list order.
std::vector<int32_t> raised_ordinals(int layer) {
  std::vector<int32_t> raised;
  const LAYER_DATA& unselected = element_dbs[UNSELECTED].layers[layer];
  if (!unselected.last) return raised;
  int32_t running = unselected.last->ordinal;
  for (const SUBLAYER* s = element_dbs[SELECTED].layers[layer].first; s; s = s->next) {
    if ((s->ordinal & 1) != (running & 1)) ++running;
    raised.push_back(running);
  }
  return raised;
}

bool ordinals_change(int layer, const std::vector<int32_t>& raised) {
  size_t i = 0;
  for (const SUBLAYER* s = element_dbs[SELECTED].layers[layer].first; s; s = s->next, ++i)
    if (s->ordinal != raised[i]) return true;
  return false;
}

}  // namespace

bool raise_to_top_command() {
  bool changed = false;
  UNDO_GROUP_SCOPE undo;
  for (int l = 1; l <= element_dbs[SELECTED].highest; ++l) {
    const std::vector<int32_t> raised = raised_ordinals(l);
    if (raised.empty() || !ordinals_change(l, raised)) continue;
    LAYER_DATA& entry = element_dbs[SELECTED].layers[l];
    // Renumbering levels can change the image: recorded so that undo restores it.
    undo_record_layer(entry, 1);
    size_t i = 0;
    for (SUBLAYER* s = entry.first; s;) {
      SUBLAYER* next = s->next;
      s->ordinal = raised[i++];
      // Levels of one polarity share the top level.
      if (s->prev && s->prev->ordinal == s->ordinal) s->prev->take_buckets(s, false);
      s = next;
    }
    undo_record_layer(entry, 0);
    changed = true;
  }
  if (changed) model_hooks::job_changed(false, true);
  show_done();
  return changed;
}

// ---------------------------------------------------------------------------------------------
// Enable rules and menu texts

bool compact_enabled() {
  const int highest = highest_used_layer();
  for (int l = 1; l < highest; ++l)
    if (!layer_has_elements(l)) return true;
  return false;
}

bool expose_scratch_enabled(int layer) { return lowest_level_is_even(layer); }

std::string separate_menu_text(int layer) {
  if (layer < 1 || layer > MAX_LAYER) return {};
  if (const int switches = count_polarity_switches(layer); switches > 0)
    return str_printf("&Separate Layer %d Into %d-%d", layer, layer, layer + switches);
  if (lowest_level_is_even(layer)) return str_printf("&Extract Inner Scratch In Layer %d", layer);
  return {};
}

bool separate_all_enabled() {
  for (int l = 1; l <= highest_layer_of_tables(); ++l)
    if (count_polarity_switches(l) > 0 || lowest_level_is_even(l)) return true;
  return false;
}

std::string combine_menu_text(int layer) {
  int hidden = 0;
  const LAYER_RANGE run = layer_run(layer, &hidden);
  if (run.first >= run.last) return {};
  return str_printf("&Combine Layers %d-%d", run.first, run.last);
}

bool combine_all_enabled() {
  for (int l = 1; l < highest_layer_of_tables(); ++l)
    if (layer_visible_with_elements(l) && layer_visible_with_elements(l + 1) &&
        layer_attrs[l].cfg.bnum == layer_attrs[l + 1].cfg.bnum)
      return true;
  return false;
}

bool raise_to_top_enabled() {
  for (int l = 1; l <= element_dbs[SELECTED].highest; ++l) {
    const LAYER_DATA& selected = element_dbs[SELECTED].layers[l];
    const LAYER_DATA& unselected = element_dbs[UNSELECTED].layers[l];
    if (selected.first && unselected.last && selected.first->ordinal < unselected.last->ordinal) return true;
  }
  return false;
}
