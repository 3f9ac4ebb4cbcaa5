#include "edit/step_repeat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "edit/edit_engine.h"
#include "model/commit.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/step_repeat.h"
#include "model/undo.h"
#include "model/units.h"
#include "model/walks.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

SR_DEFAULTS step_repeat_defaults;
std::deque<RECENT_STEP_REPEAT> recent_step_repeats;

namespace {

const bool defaults_registered = register_process_state(
    "step-and-repeat defaults",
    [] {
      const SR_DEFAULTS d;
      return step_repeat_defaults.nx == d.nx && step_repeat_defaults.ny == d.ny &&
             step_repeat_defaults.step_x == d.step_x && step_repeat_defaults.step_y == d.step_y &&
             recent_step_repeats.empty();
    },
    [] {
      step_repeat_defaults = {};
      recent_step_repeats.clear();
    });

bool in_coordinate_range(int64_t v) { return v >= -COORD_LIMIT && v <= COORD_LIMIT; }

// Error 8 with the reason on its own line, so that the refusal says which bound was met.
void refuse_parameters(const std::string& reason) { show_error_number_with_reason(8, reason); }

// Counts from 1 and at most the images the Gerber reader accepts; error 8 otherwise.
bool counts_acceptable(int32_t nx, int32_t ny) {
  if (nx < 1 || ny < 1) {
    refuse_parameters(str_printf("The numbers of images across and down must be 1 or more (%d X %d).", nx, ny));
    return false;
  }
  if (int64_t{nx} * ny > MAX_SR_IMAGES) {
    refuse_parameters(str_printf("%d X %d makes %lld images; an array has at most %lld.", nx, ny,
                                 static_cast<long long>(int64_t{nx} * ny), static_cast<long long>(MAX_SR_IMAGES)));
    return false;
  }
  return true;
}

// The elements the array would make stay within the bound, so that a huge array is refused before
// any memory is taken; error 8 otherwise.
bool array_size_acceptable(uint64_t elements, int32_t nx, int32_t ny, bool plain_copies) {
  const int64_t bound = plain_copies ? MAX_SR_COPIED_ELEMENTS : MAX_SR_BLOCK_ELEMENTS;
  const int64_t made = static_cast<int64_t>(elements) * nx * ny;
  if (elements > 0 && made > bound) {
    refuse_parameters(str_printf("%llu elements in %d X %d images make %lld elements; %s at most %lld.",
                                 static_cast<unsigned long long>(elements), nx, ny, static_cast<long long>(made),
                                 plain_copies ? "plain copies make" : "step-and-repeat blocks show",
                                 static_cast<long long>(bound)));
    return false;
  }
  return true;
}

// The box spread over every image stays within the coordinate range; error 60 otherwise.
bool array_in_range(const lRECT& box, int32_t nx, int32_t ny, int32_t step_x, int32_t step_y) {
  bool ok = in_coordinate_range(step_x) && in_coordinate_range(step_y);
  if (ok && box.is_ordered()) {
    const int64_t dx = int64_t{nx - 1} * step_x, dy = int64_t{ny - 1} * step_y;
    ok = in_coordinate_range(int64_t{box.xmin} + std::min<int64_t>(dx, 0)) &&
         in_coordinate_range(int64_t{box.xmax} + std::max<int64_t>(dx, 0)) &&
         in_coordinate_range(int64_t{box.ymin} + std::min<int64_t>(dy, 0)) &&
         in_coordinate_range(int64_t{box.ymax} + std::max<int64_t>(dy, 0));
  }
  if (!ok) show_error_number(60, str_printf("%d", COORD_LIMIT).c_str());
  return ok;
}

bool with_aperture_sizes() { return (step_repeat_options() & SR_OPTION_CENTRE_LINES) == 0; }

// The box of what New repeats: the selected elements of the visible layers. The selection of a
// hidden layer stays where it is, so it does not widen the images the steps are measured from.
lRECT repeated_box(bool with_aperture) {
  lRECT box = lRECT::empty();
  for (int layer = element_dbs[SELECTED_DATABASE].highest; layer >= 1; --layer) {
    if (!layer_is_visible(layer)) continue;
    lRECT r = lRECT::empty();
    element_dbs[SELECTED_DATABASE].layers[layer].bbox(r, with_aperture, false, true);
    box.add(r);
  }
  return box;
}

// The union of the member boxes of every block (the blocks' own boxes do not count their members).
void add_member_box(const EL_BUCKET* bucket, lRECT& box) {
  lRECT members = lRECT::empty();
  bucket_list_bbox(bucket->block, members, with_aperture_sizes(), false);
  box.add(members);
}

// Every top-level block of the id in the tables of the mask (bit 0 unselected, bit 1 selected),
// visible layers only when asked; fn may change the block but not unlink it.
template <class FN>
void for_each_block(int32_t id, uint32_t mask, bool visible_only, FN&& fn) {
  for (int db = 0; db < 2; ++db) {
    if (!(mask & (1u << db))) continue;
    for (int layer = element_dbs[db].highest; layer >= 1; --layer) {
      LAYER_DATA& entry = element_dbs[db].layers[layer];
      if (visible_only && !(entry.has_sublayers() && layer_is_visible(layer))) continue;
      for (SUBLAYER* s = entry.first; s; s = s->next)
        for (EL_BUCKET* b = s->first; b; b = b->next)
          if (b->is_block_with_id(id)) fn(b);
    }
  }
}

// The id of the selected block; 0 when none.
int32_t selected_block_id() {
  const SR_BLOCK* block = find_selected_block(nullptr);
  return block ? block->params.id : 0;
}

// A level whose buckets went into a block of the staging table; what a failure puts back.
struct STAGED_LEVEL {
  SUBLAYER* source;
  EL_BUCKET* block_bucket;
};

// The members of each staged block go back to the level they came from (relinking only, so it
// cannot fail), and the staging tables are dropped.
void return_staged_levels(std::vector<STAGED_LEVEL>& staged) {
  for (STAGED_LEVEL& s : staged) {
    BLOCK_HEAD* block = s.block_bucket->block;
    while (EL_BUCKET* b = block->first) {
      block->first = b->next;
      b->owner = s.source;
      b->next = s.source->first;
      s.source->first = b;
    }
  }
  staged.clear();
  drop_staging();
}

// The member buckets of the level, in their order, become the list of a new block in the selected
// staging table at the level's ordinal.
EL_BUCKET* stage_level_as_block(SUBLAYER* level, int layer, const SR_PARAMS& params) {
  SUBLAYER* target = element_dbs[3].layers[layer].sublayer_for_ordinal(level->ordinal);
  if (layer > element_dbs[3].highest) element_dbs[3].highest = layer;
  new_sr_bucket(target, params);
  EL_BUCKET* block_bucket = target->first;
  BLOCK_HEAD* block = block_bucket->block;
  block->first = level->first;
  level->first = nullptr;
  for (EL_BUCKET* b = block->first; b; b = b->next) b->owner = block;
  return block_bucket;
}

// Frees the buckets of a list that no level owns.
void free_loose_buckets(BUCKET_HEAD& head) {
  while (EL_BUCKET* b = head.first) {
    head.first = b->next;
    b->free_contents();
    delete b;
  }
}

// The block's images (the source image included) take its place as plain buckets; the block goes.
void replace_block_by_copies(EL_BUCKET* block_bucket, BUCKET_HEAD& copies) {
  auto* level = static_cast<SUBLAYER*>(block_bucket->owner);
  EL_BUCKET** link = &level->first;
  while (*link != block_bucket) link = &(*link)->next;
  replace_bucket_by_list(link, copies, level);
}

// The members of each top-level block of the id on a visible layer take the block's place in its
// level, in their order and without a copy; a block inside comes out as a top-level block. With
// undo recording the block is recorded as removed and its members as added.
bool take_repeats_away(int32_t id) {
  bool any = false;
  for (int db = 0; db < 2; ++db) {
    for (int layer = element_dbs[db].highest; layer >= 1; --layer) {
      LAYER_DATA& entry = element_dbs[db].layers[layer];
      if (!entry.has_sublayers() || !entry.is_visible()) continue;
      for (SUBLAYER* s = entry.first; s; s = s->next) {
        for (EL_BUCKET** link = &s->first; *link;) {
          EL_BUCKET* b = *link;
          if (!b->is_block_with_id(id)) {
            link = &b->next;
            continue;
          }
          model_hooks::undo_bucket_removed(b);
          update_bucket_usage(b, true);
          BLOCK_HEAD* block = b->block;
          EL_BUCKET* after = b->next;
          EL_BUCKET* first_member = block->first;
          for (EL_BUCKET* m = block->first; m; m = m->next) m->owner = s;
          *link = block->first ? block->first : after;
          EL_BUCKET** tail = link;
          while (*tail && *tail != after) tail = &(*tail)->next;
          *tail = after;
          block->first = nullptr;
          b->next = nullptr;
          b->free_contents();
          delete b;
          for (EL_BUCKET* m = first_member; m && m != after; m = m->next) {
            update_bucket_usage(m, false);
            model_hooks::undo_bucket_added(m);
          }
          link = tail;
          any = true;
          ++structure_generation;
        }
      }
    }
  }
  return any;
}

bool reverse_new_array(int, const void* payload) {
  int32_t id = 0;
  std::memcpy(&id, payload, 4);
  return undo_step_repeat(id);
}

bool reverse_changed_parameters(int, const void* payload) {
  int32_t words[10];
  std::memcpy(words, payload, sizeof words);
  const SR_PARAMS old_params{words[5], words[6], words[7], words[8], words[9]};
  // The element records of the step may already have put the old blocks back.
  set_block_parameters(old_params, words[4], false);
  return true;
}

}  // namespace

uint32_t step_repeat_options() { return static_cast<uint32_t>(settings_block.word(SB_STEP_REPEAT_OPTIONS)) & 7u; }

void set_step_repeat_options(uint32_t bits) {
  settings_block.word(SB_STEP_REPEAT_OPTIONS) = static_cast<int32_t>(bits & 7u);
}

SR_BLOCK* find_selected_block(lRECT* box) {
  if (box) *box = lRECT::empty();
  SR_BLOCK* found = nullptr;
  const ELEMENT_DB& db = element_dbs[1];
  for (int layer = db.highest; layer >= 1; --layer) {
    for (SUBLAYER* s = db.layers[layer].first; s; s = s->next) {
      for (EL_BUCKET* b = s->first; b; b = b->next) {
        SR_BLOCK* block = b->sr_block();
        if (!block || (found && found->params.id != block->params.id)) return nullptr;
        found = block;
        // Change acts on the blocks of the visible layers only: their members are what it measures.
        if (box && layer_is_visible(layer)) add_member_box(b, *box);
      }
    }
  }
  return found;
}

SR_BLOCK* find_block_by_id(int32_t id) {
  SR_BLOCK* found = nullptr;
  for_each_block(id, 3, false, [&](EL_BUCKET* b) {
    if (!found) found = b->sr_block();
  });
  return found;
}

lPOINT steps_from_distances(const lPOINT& distances, const lRECT* box, int radio_index) {
  if (radio_index == SR_DISTANCE_STEPS) return distances;
  lRECT area = lRECT::empty();
  if (box) area = *box;
  else area = repeated_box(radio_index == SR_DISTANCE_EDGES);
  if (!area.is_ordered()) return distances;
  const auto step = [](int32_t gap, int64_t size) {
    const int64_t s = gap >= 0 ? gap + size : gap - size;
    return static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
  };
  return {step(distances.x, int64_t{area.xmax} - area.xmin), step(distances.y, int64_t{area.ymax} - area.ymin)};
}

namespace {

int32_t make_array(const SR_DEFAULTS& parameters, int radio_index, bool plain_copies) {
  if (!counts_acceptable(parameters.nx, parameters.ny)) return -1;
  uint64_t elements = 0;
  for (int layer = element_dbs[1].highest; layer >= 1; --layer)
    if (layer_is_visible(layer)) elements += element_dbs[1].layers[layer].count_elements(UINT32_MAX);
  if (!array_size_acceptable(elements, parameters.nx, parameters.ny, plain_copies)) return -1;
  const lPOINT steps = steps_from_distances({parameters.step_x, parameters.step_y}, nullptr, radio_index);
  const lRECT box = repeated_box(false);
  if (!array_in_range(box, parameters.nx, parameters.ny, steps.x, steps.y)) return -1;
  if (steps.x == 0 && steps.y == 0 && !ask_continue("%s", warning_texts[10])) return -1;
  step_repeat_defaults = parameters;
  const SR_PARAMS params{parameters.nx, parameters.ny, steps.x, steps.y, next_sr_block_id()};

  // Plain copies make every image's elements: the dialog with its Cancel follows what is made.
  LONG_EDIT_PROGRESS progress(
      "Step And Repeat",
      plain_copies ? elements * static_cast<uint64_t>(params.nx) * static_cast<uint64_t>(params.ny) : elements);
  UNDO_GROUP_SCOPE undo;
  install_step_repeat_undo();
  if (!plain_copies) undo_record_change(2, &params.id);
  std::vector<STAGED_LEVEL> staged;
  std::vector<int> uncounted_layers;
  std::vector<BUCKET_HEAD> copies;
  uint32_t count = 0;
  // Out of memory or a cancel before anything is replaced: the selection as it was, no undo step.
  const auto put_back = [&] {
    for (BUCKET_HEAD& c : copies) free_loose_buckets(c);
    return_staged_levels(staged);
    undo_memory.recording = false;
    for (int layer : uncounted_layers) element_dbs[1].layers[layer].update_usage(false);
  };
  try {
    size_t levels = 0;
    for (int layer = element_dbs[1].highest; layer >= 1; --layer) levels += element_dbs[1].layers[layer].count;
    staged.reserve(levels);
    uncounted_layers.reserve(MAX_LAYER);
    for (int layer = element_dbs[1].highest; layer >= 1; --layer) {
      LAYER_DATA& entry = element_dbs[1].layers[layer];
      if (!entry.has_sublayers() || !layer_is_visible(layer)) continue;
      count += entry.count_elements(UINT32_MAX);
      entry.update_usage(true);
      uncounted_layers.push_back(layer);
      for (SUBLAYER* s = entry.first; s; s = s->next) {
        if (!s->first) continue;
        check_user_cancel();
        EL_BUCKET* block_bucket = stage_level_as_block(s, layer, params);
        staged.push_back({s, block_bucket});  // reserved: cannot fail
      }
    }
    // Every image is made before anything is replaced, so that a failure still has the originals.
    if (plain_copies) {
      copies.resize(staged.size());
      for (size_t i = 0; i < staged.size(); ++i) {
        check_user_cancel();
        explode_block(staged[i].block_bucket, &copies[i], false, true, true);
      }
    }
  } catch (const std::bad_alloc&) {
    put_back();
    report_database_exception();
    return -1;
  } catch (const USER_CANCEL_EXCEPTION&) {
    put_back();
    show_aborted();
    return -1;
  }
  if (plain_copies) {
    for (size_t i = 0; i < staged.size(); ++i) {
      undo_record_buckets(staged[i].block_bucket->block->first, 1);
      replace_block_by_copies(staged[i].block_bucket, copies[i]);
    }
  }
  // The emptied selected levels go; the staged array takes their place.
  for (int layer : uncounted_layers) element_dbs[1].layers[layer].remove_empty_sublayers();
  element_dbs[3].update_usage(false);
  update_highest_layers(0xF);
  if (show_and_commit_new_elements(false, plain_copies, false) > 0) model_hooks::set_job_modified();
  show_count_status(static_cast<int>(count), "element", "step-and-repeated");
  return count > 0 ? params.id : 0;
}

}  // namespace

int32_t step_and_repeat_selection(const SR_DEFAULTS& parameters, int radio_index, bool plain_copies) {
  model_hooks::begin_wait_cursor();
  int32_t result = -1;
  // Out of memory while the array is staged puts every level back; anywhere else (a message, the
  // undo step) it is reported the same way.
  try {
    result = make_array(parameters, radio_index, plain_copies);
  } catch (const std::bad_alloc&) {
    report_database_exception();
  }
  model_hooks::end_wait_cursor();
  return result;
}

bool set_block_parameters(const SR_PARAMS& parameters, int32_t id, bool selected_only) {
  bool changed = false;
  for_each_block(id, selected_only ? 2u : 3u, selected_only, [&](EL_BUCKET* b) {
    update_bucket_usage(b, true);
    b->sr_block()->params = parameters;
    update_bucket_usage(b, false);
    ++structure_generation;
    changed = true;
  });
  return changed;
}

bool change_step_repeat(int32_t nx, int32_t ny, int32_t step_x, int32_t step_y, int32_t new_id, int32_t which) {
  const SR_BLOCK* block = which < 0 ? find_selected_block(nullptr) : which > 0 ? find_block_by_id(which) : nullptr;
  if (!block) {
    show_info_text("Can't find step-and-repeat");
    return false;
  }
  const SR_PARAMS old_params = block->params;
  if (!counts_acceptable(nx, ny)) return false;
  lRECT members = lRECT::empty();
  uint64_t elements = 0;
  for_each_block(old_params.id, which < 0 ? 2u : 3u, which < 0, [&](EL_BUCKET* b) {
    add_member_box(b, members);
    elements += count_bucket_list(b->block, UINT32_MAX);
  });
  if (!array_size_acceptable(elements, nx, ny, false)) return false;
  if (!array_in_range(members, nx, ny, step_x, step_y)) return false;
  const SR_PARAMS new_params{nx, ny, step_x, step_y, new_id};
  set_block_parameters(new_params, old_params.id, which < 0);
  {
    UNDO_GROUP_SCOPE undo;
    install_step_repeat_undo();
    const int32_t words[10] = {
        nx,           ny, step_x, step_y, new_id, old_params.nx, old_params.ny, old_params.step_x, old_params.step_y,
        old_params.id};
    undo_record_change(3, words);
  }
  model_hooks::set_job_modified();
  show_info_text(str_printf("Step-and-repeat changed to %s", sr_text_with_id(new_params).c_str()).c_str());
  return true;
}

bool undo_step_repeat(int32_t id) {
  bool any = false;
  while (take_repeats_away(id)) any = true;
  if (!any) return false;
  show_info_text("Step-and-repeat undone");
  full_redraw = true;
  return true;
}

void one_up(int32_t id) {
  if (id < 0) {
    const SR_BLOCK* block = find_selected_block(nullptr);
    if (!block) return;
    id = block->params.id;
    recent_step_repeats.push_front({sr_text_with_id(block->params), display_unit});
    if (recent_step_repeats.size() > RECENT_STEP_REPEAT_COUNT) recent_step_repeats.pop_back();
  }
  UNDO_GROUP_SCOPE undo;
  undo_step_repeat(id);
  model_hooks::set_job_modified();
}

bool ungroup_step_repeat(int32_t id) {
  if (id < 0 && (id = selected_block_id()) == 0) return false;
  // Every image becomes plain elements: the dialog with its Cancel follows a large ungroup.
  uint64_t made = 0;
  for_each_block(id, 3, true, [&](EL_BUCKET* b) {
    const SR_BLOCK* block = b->sr_block();
    made += uint64_t{count_bucket_list(block, UINT32_MAX)} * static_cast<uint64_t>(block->params.nx) *
            static_cast<uint64_t>(block->params.ny);
  });
  LONG_EDIT_PROGRESS progress("Ungroup", made);
  bool cancelled = false, take_back = false;
  {
    UNDO_GROUP_SCOPE undo;
    model_hooks::set_job_modified();
    show_progress("Ungrouping step-and-repeat blocks");
    try {
      while (explode_blocks(id, false, false, true)) {}
    } catch (const std::bad_alloc&) {
      // The block whose images were being made stays in place; the blocks replaced before it stay
      // replaced (the same image) and the step goes.
      undo_memory.recording = false;
      clear_progress_text();
      report_database_exception();
      return false;
    } catch (const USER_CANCEL_EXCEPTION&) {
      // The step holds the blocks replaced before the cancel, whole; without a step (undo off) they
      // stay replaced, the same image.
      cancelled = true;
      take_back = undo_history.group_open && undo_memory.recording && undo_history.current != nullptr;
    }
  }
  clear_progress_text();
  full_redraw = true;
  if (cancelled) {
    if (take_back) undo_last();
    show_aborted();
    return false;
  }
  show_done();
  return true;
}

void repeat_recent(int command_id) {
  const size_t index = static_cast<size_t>(command_id - ID_RECENT_STEP_REPEAT_FIRST);
  if (command_id < ID_RECENT_STEP_REPEAT_FIRST || index >= recent_step_repeats.size()) return;
  const RECENT_STEP_REPEAT entry = recent_step_repeats[index];
  SR_DEFAULTS p;
  int consumed = 0;
  if (std::sscanf(entry.text.c_str(), "%d X %d, %n", &p.nx, &p.ny, &consumed) != 2 || consumed == 0) return;
  // The steps are read in the unit they were written in, whatever the display unit is now.
  const int8_t unit_now = display_unit;
  const double factor_now = display_factor;
  display_unit = entry.unit;
  display_factor = db_units_per(entry.unit);
  const std::string rest = entry.text.substr(static_cast<size_t>(consumed));
  const size_t comma = rest.find(',');
  const size_t id_at = rest.find(" ID=");
  const auto trimmed = [](std::string t) {
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    return t;
  };
  bool ok = comma != std::string::npos;
  if (ok) {
    const size_t y_end = id_at == std::string::npos ? std::string::npos : id_at - comma - 1;
    ok = parse_length_checked(trimmed(rest.substr(0, comma)), p.step_x) &&
         parse_length_checked(trimmed(rest.substr(comma + 1, y_end)), p.step_y);
  }
  display_unit = unit_now;
  display_factor = factor_now;
  if (!ok) return;
  if (step_and_repeat_selection(p, SR_DISTANCE_STEPS, false) > 0) {
    for (auto it = recent_step_repeats.begin(); it != recent_step_repeats.end(); ++it) {
      if (it->text == entry.text && it->unit == entry.unit) {
        recent_step_repeats.erase(it);
        break;
      }
    }
  }
}

void install_step_repeat_undo() {
  undo_hooks::reverse_change[2] = reverse_new_array;
  undo_hooks::reverse_change[3] = reverse_changed_parameters;
}
