#include "model/undo.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <tuple>
#include <unordered_set>

#include "model/commit.h"
#include "model/custom_props.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/job_changes.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/step_repeat.h"
#include "model/text_block.h"
#include "model/walks.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

UNDO_ARRAY undo_history;
UNDO_MEMORY undo_memory;

const uint32_t undo_change_sizes[11] = {2048, 8, 4, 40, 8, 768, UNDO_APERTURE_BYTES, 36, 72, 8, 36};

namespace undo_hooks {
namespace {
bool refuse(int, const void*) { return false; }
bool no_dialog() { return false; }
}  // namespace
bool (*reverse_change[11])(int, const void*) = {refuse, refuse, refuse, refuse, refuse, refuse,
                                                refuse, refuse, refuse, refuse, refuse};
bool (*ask_undo_memory)() = no_dialog;
void reset_all() {
  for (auto& h : reverse_change) h = refuse;
  ask_undo_memory = no_dialog;
}
const bool hooks_registered = register_reset_state("undo hooks", reset_all);
}  // namespace undo_hooks

namespace {

bool history_is_default() {
  return undo_history.steps.empty() && undo_history.index == -1 && !undo_history.current && !undo_history.group_open &&
         !undo_memory.recording && undo_memory.in_use == 0 && undo_memory.limit == UNDO_DEFAULT_LIMIT &&
         !undo_memory.ask_when_exhausted && !undo_memory.exceeded;
}

void reset_history() {
  undo_clear();
  undo_memory = UNDO_MEMORY{};
}

const bool history_registered = register_process_state("undo history", history_is_default, reset_history);

// The step being recorded, appended on the first record of a group; null when nothing records.
UNDO_NODE* open_step() {
  if (!undo_memory.recording) return nullptr;
  if (!undo_history.current) {
    undo_history.steps.push_back(std::make_unique<UNDO_NODE>());
    undo_history.index = static_cast<int32_t>(undo_history.steps.size()) - 1;
    undo_history.current = undo_history.steps.back().get();
  }
  return undo_history.current;
}

void drop_oldest() {
  UNDO_NODE* oldest = undo_history.steps.front().get();
  undo_memory.in_use -= oldest->bytes;
  undo_history.steps.erase(undo_history.steps.begin());
  --undo_history.index;
}

// Charges n bytes to the step before a copy is made; false when the copy must be skipped (the
// history was cleared and recording stopped for this group).
bool charge(uint32_t n) {
  UNDO_NODE* step = undo_history.current;
  step->bytes += n;
  undo_memory.in_use += n;
  while (undo_memory.in_use > undo_memory.limit) {
    if (undo_history.steps.size() >= 2) {
      drop_oldest();
      continue;
    }
    if (undo_memory.ask_when_exhausted && undo_hooks::ask_undo_memory()) continue;
    const bool group = undo_history.group_open;
    undo_clear();
    undo_history.group_open = group;  // the group stays open, but records nothing more
    // Said at once, so that the loss is never silent.
    undo_memory.exceeded = true;
    show_info_text(UNDO_LIMIT_EXCEEDED_TEXT);
    return false;
  }
  return true;
}

SUBLAYER* copied_level(UNDO_LAYER& entry, int32_t ordinal) {
  SUBLAYER* s = entry.data.find_sublayer(ordinal);
  if (sublayer_matches(s, ordinal)) return s;
  if (!charge(UNDO_LEVEL_BYTES)) return nullptr;
  return entry.data.sublayer_for_ordinal(ordinal);
}

// The level whose order was remembered last in the step being recorded: records of one bucket come
// one after the other, so most look-ups stop here.
const SUBLAYER* last_ordered_level = nullptr;

std::vector<BUCKET_KEY> bucket_keys(const SUBLAYER* level, std::vector<EL_BUCKET*>* buckets) {
  std::vector<BUCKET_KEY> keys;
  std::map<std::pair<uint8_t, uint32_t>, uint32_t> seen;
  for (EL_BUCKET* b = level->first; b; b = b->next) {
    keys.push_back({b->type, b->aperture, seen[{b->type, b->aperture}]++});
    if (buckets) buckets->push_back(b);
  }
  return keys;
}

// Remembers the order of the buckets of the job level that holds the bucket, once per step.
void remember_level_order(const EL_BUCKET* b) {
  const SUBLAYER* top = b->top_sublayer();
  if (!top || !top->owner || top == last_ordered_level) return;
  const SUBLAYER_ID id = SUBLAYER_ID::from_sublayer(top);
  if (id.database > 1) return;  // the staging tables are no part of the job
  last_ordered_level = top;
  std::vector<LEVEL_ORDER>& orders = undo_history.current->level_orders;
  for (const LEVEL_ORDER& o : orders)
    if (o.level.database == id.database && o.level.layer == id.layer && o.level.ordinal == id.ordinal) return;
  std::vector<BUCKET_KEY> keys = bucket_keys(top, nullptr);
  if (!charge(UNDO_LEVEL_BYTES + 8 * static_cast<uint32_t>(keys.size()))) return;
  orders.push_back({id, std::move(keys)});
}

// Each remembered level gets its buckets back in the remembered order; a bucket the step did not
// know keeps its place after the bucket before it.
void restore_level_orders(const UNDO_NODE& step) {
  for (const LEVEL_ORDER& order : step.level_orders) {
    SUBLAYER* level = find_sublayer_by_id(order.level);
    if (!level) continue;
    std::map<BUCKET_KEY, double> rank;
    for (size_t i = 0; i < order.buckets.size(); ++i) rank.emplace(order.buckets[i], static_cast<double>(i));
    std::vector<EL_BUCKET*> buckets;
    const std::vector<BUCKET_KEY> keys = bucket_keys(level, &buckets);
    std::vector<std::pair<double, EL_BUCKET*>> ranked;
    double previous = -1;
    for (size_t i = 0; i < buckets.size(); ++i) {
      const auto found = rank.find(keys[i]);
      previous = found != rank.end() ? found->second : previous + 1e-6;
      ranked.emplace_back(previous, buckets[i]);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    EL_BUCKET** link = &level->first;
    for (auto& [r, b] : ranked) {
      *link = b;
      link = &b->next;
    }
    *link = nullptr;
  }
}

// Where the records of each top-level bucket the step being recorded touched stood before it first
// touched the bucket. A bucket is walked once per step, on the first single record taken from it;
// a bucket first recorded whole gives its places by its order and is not walked.
struct SOURCE_BUCKET {
  int32_t database, layer, ordinal;
  uint8_t type;
  uint32_t aperture;
  bool operator<(const SOURCE_BUCKET& o) const {
    return std::tie(database, layer, ordinal, type, aperture) <
           std::tie(o.database, o.layer, o.ordinal, o.type, o.aperture);
  }
};
// Record addresses to places. Edits mostly take records walking the bucket, so a look-up first
// scans a little ahead of the last place found, in the list order kept in one array; only records
// further off go through a hash table (open addressing in one array), made on the first such one.
class RECORD_PLACE_TABLE {
 public:
  void build(const EL_BUCKET* b) {
    for (const EL_REC* r = b->first; r; r = r->next) order_.push_back(r);
  }
  uint32_t find(const EL_REC* r) {
    const size_t scan_end = std::min(order_.size(), cursor_ + 64);
    for (size_t at = cursor_; at < scan_end; ++at)
      if (order_[at] == r) return found(at);
    if (order_.empty()) return NO_RECORD_PLACE;
    if (slots_.empty()) make_slots();
    for (size_t at = slot(r); slots_[at].first; at = (at + 1) & (slots_.size() - 1))
      if (slots_[at].first == r) return found(slots_[at].second);
    return NO_RECORD_PLACE;
  }

 private:
  uint32_t found(size_t place) {
    cursor_ = place + 1;
    return static_cast<uint32_t>(place);
  }
  void make_slots() {
    size_t size = 16;
    while (size < 2 * order_.size()) size *= 2;
    slots_.assign(size, {nullptr, 0});
    for (size_t i = 0; i < order_.size(); ++i) {
      size_t at = slot(order_[i]);
      while (slots_[at].first) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = {order_[i], static_cast<uint32_t>(i)};
    }
  }
  size_t slot(const EL_REC* r) const {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(r) >> 3) * 0x9E3779B97F4A7C15ull >> 20) &
           (slots_.size() - 1);
  }
  std::vector<const EL_REC*> order_;
  size_t cursor_ = 0;
  std::vector<std::pair<const EL_REC*, uint32_t>> slots_;
};

std::map<SOURCE_BUCKET, RECORD_PLACE_TABLE> source_places;

// The bucket whose table was looked up last, valid while no bucket was freed since.
struct LAST_SOURCE {
  const EL_BUCKET* bucket = nullptr;
  uint64_t free_count = 0;
  RECORD_PLACE_TABLE* table = nullptr;
};
LAST_SOURCE last_source;

// The source's table, null for a bucket inside a block or outside the job's tables; fresh tells
// that the step had not touched the bucket before.
RECORD_PLACE_TABLE* places_of(const EL_BUCKET* b, bool& fresh) {
  fresh = false;
  if (last_source.bucket == b && last_source.free_count == bucket_free_count) return last_source.table;
  const SUBLAYER* top = b->top_sublayer();
  if (!top || b->owner != top) return nullptr;
  const SUBLAYER_ID id = SUBLAYER_ID::from_sublayer(top);
  if (id.database > 1) return nullptr;
  auto [it, inserted] = source_places.try_emplace({id.database, id.layer, id.ordinal, b->type, b->aperture});
  fresh = inserted;
  last_source = {b, bucket_free_count, &it->second};
  return &it->second;
}

uint32_t place_of(const EL_BUCKET* b, const EL_REC* rec) {
  bool fresh = false;
  RECORD_PLACE_TABLE* table = places_of(b, fresh);
  if (!table) return NO_RECORD_PLACE;
  if (fresh) table->build(b);
  return table->find(rec);
}

void forget_sources() {
  source_places.clear();
  last_source = {};
}

UNDO_LAYER* layer_entry(int list, const EL_BUCKET* b) {
  remember_level_order(b);
  const SUBLAYER* top = b->top_sublayer();
  if (!top || !top->owner) return nullptr;
  return &undo_history.current->lists[list].find_or_add(top->database_index(), top->layer());
}

// The end of each copy bucket of the step being recorded, so that appending to a bucket never walks
// what it holds: recording record by record, or buckets of several kinds in turn (the images of an
// ungrouped block), stays linear.
struct COPY_TAIL {
  EL_REC** tail = nullptr;
  std::vector<uint32_t>* places = nullptr;    // the bucket's places in list 1
  std::vector<uintptr_t>* sources = nullptr;  // where its copies were made from
};
class COPY_TAILS {
 public:
  COPY_TAIL& of(const EL_BUCKET* c) {
    if (c != last_bucket_) {
      last_ = &by_bucket_[c];
      last_bucket_ = c;
    }
    return *last_;
  }
  // The end of c's records: the one kept when it still is the end, else found by walking.
  EL_REC** end_of(EL_BUCKET* c) {
    EL_REC** tail = of(c).tail;
    if (!tail || *tail) tail = &c->first;
    while (*tail) tail = &(*tail)->next;
    return tail;
  }
  void clear() {
    by_bucket_.clear();
    last_bucket_ = nullptr;
    last_ = nullptr;
  }

 private:
  std::unordered_map<const EL_BUCKET*, COPY_TAIL> by_bucket_;
  const EL_BUCKET* last_bucket_ = nullptr;
  COPY_TAIL* last_ = nullptr;
};
COPY_TAILS copy_tails;

// Where a copy was made from: for the added elements always (undo takes those very records); for the
// removed ones only when an older step may name them, that is when the step is not the oldest (none
// can come below it later).
bool keeps_sources(int list) { return list == 0 || (list == 1 && undo_history.index > 0); }

// Single records are appended in the order they are recorded: an edit that walks a whole bucket then
// gets the bucket back in its own order on undo.
void copy_record_into(SUBLAYER* level, const EL_BUCKET* source, const EL_REC* rec, int list) {
  const uint32_t place = list == 1 ? place_of(source, rec) : NO_RECORD_PLACE;
  EL_BUCKET* c = find_bucket(level, source->type, source->aperture);
  if (!c) {
    if (!charge(BUCKET_BYTES)) return;
    c = push_new_bucket(level, source->type, source->aperture);
  }
  if (!charge(record_size(source->type, rec))) return;
  EL_REC** tail = copy_tails.end_of(c);
  c->add_copy(rec);
  EL_REC* copy = c->first;
  if (tail != &c->first) {
    c->first = copy->next;
    copy->next = nullptr;
    *tail = copy;
  }
  COPY_TAIL& kept = copy_tails.of(c);
  if (list == 1 && !kept.places) kept.places = &undo_history.current->record_places[c];
  if (!kept.sources && keeps_sources(list)) kept.sources = &undo_history.current->sources[c];
  kept.tail = &copy->next;
  c->box.add(record_box(source->type, rec));
  if (list == 1) kept.places->push_back(place);
  if (kept.sources) kept.sources->push_back(reinterpret_cast<uintptr_t>(rec));
}

void copy_bucket_into(BUCKET_HEAD* dst, const EL_BUCKET* b, int list);

// A block's list is copied from its last bucket to its first: each copy goes in front, so the copied
// list keeps the order that putting the block back whole relies on.
void copy_list_into(BUCKET_HEAD* dst, const BUCKET_HEAD* src) {
  std::vector<const EL_BUCKET*> list;
  for (const EL_BUCKET* b = src->first; b; b = b->next) list.push_back(b);
  for (size_t i = list.size(); i-- > 0 && undo_memory.recording;) copy_bucket_into(dst, list[i], -1);
}

// Copies into a block (list -1) keep no places: a block comes back whole.
void copy_bucket_into(BUCKET_HEAD* dst, const EL_BUCKET* b, int list) {
  if (b->type == EL_SR_BLOCK) {
    const SR_BLOCK* blk = b->sr_block();
    if (!blk || !charge(UNDO_BLOCK_BYTES)) return;
    SR_BLOCK* copy = new_sr_bucket(dst, blk->params);
    if (keeps_sources(list)) undo_history.current->sources[copy->owner] = {reinterpret_cast<uintptr_t>(b)};
    copy_list_into(copy, blk);
    return;
  }
  if (b->type == EL_GROUP) {
    const TEXT_BLOCK* t = b->text_block();
    if (!t || !charge(text_block_bytes(t))) return;
    EL_BUCKET* g = push_new_bucket(dst, EL_GROUP, b->aperture);
    TEXT_BLOCK* c = copy_text_block_header(t);
    c->owner = g;
    g->block = c;
    if (keeps_sources(list)) undo_history.current->sources[g] = {reinterpret_cast<uintptr_t>(b)};
    copy_list_into(c, t);
    return;
  }
  EL_BUCKET* c = find_bucket(dst, b->type, b->aperture);
  if (!c) {
    if (!charge(BUCKET_BYTES)) return;
    c = push_new_bucket(dst, b->type, b->aperture);
  }
  // The copies keep the bucket's order, so that putting them back rebuilds it as it was. Appending
  // goes on where the last copy into this bucket ended: a level of many buckets of a few kinds
  // (plain step-and-repeat copies) is recorded in one pass.
  EL_REC** tail = copy_tails.end_of(c);
  bool fresh = false;
  RECORD_PLACE_TABLE* source = list == 1 ? places_of(b, fresh) : nullptr;
  std::vector<uint32_t>* places = list == 1 ? &undo_history.current->record_places[c] : nullptr;
  std::vector<uintptr_t>* sources = nullptr;
  if (keeps_sources(list)) {
    COPY_TAIL& kept = copy_tails.of(c);
    if (!kept.sources) kept.sources = &undo_history.current->sources[c];
    sources = kept.sources;
  }
  uint32_t index = 0;
  for (const EL_REC* r = b->first; r && undo_memory.recording; r = r->next, ++index) {
    if (!charge(record_size(b->type, r))) return;
    if (places) {
      uint32_t place = NO_RECORD_PLACE;
      if (fresh) place = index;
      else if (source) place = source->find(r);
      places->push_back(place);
    }
    c->add_copy(r);
    EL_REC* copy = c->first;
    c->first = copy->next;
    copy->next = nullptr;
    *tail = copy;
    tail = &copy->next;
    c->box.add(record_box(b->type, r));
    if (sources) sources->push_back(reinterpret_cast<uintptr_t>(r));
  }
  COPY_TAIL& kept = copy_tails.of(c);
  kept.tail = tail;
  if (places) kept.places = places;
}

// The state a tool had before the step: the first one recorded for it holds.
void keep_first_tool_state(UNDO_NODE& step, const UNDO_NODE::SAVED_TOOL& state) {
  for (const UNDO_NODE::SAVED_TOOL& t : step.tools)
    if (t.tool == state.tool) return;
  step.tools.push_back(state);
}

void restore_tools(const UNDO_NODE& step) {
  for (const UNDO_NODE::SAVED_TOOL& t : step.tools) {
    nc_tool_table.set_size(t.tool, t.size);
    nc_tool_table.type[t.tool] = t.type;
  }
}

// Runs a recording step; a memory failure clears the history and the command goes on without it.
template <class FN>
void recording(FN fn) {
  try {
    if (!open_step()) return;
    fn();
  } catch (const std::bad_alloc&) {
    const bool group = undo_history.group_open;
    undo_clear();
    undo_history.group_open = group;
  }
}

void record_one(const EL_BUCKET* b, const EL_REC* rec, int list) {
  if (!b || !rec || b->type > EL_PATH) return;
  recording([&] {
    UNDO_LAYER* entry = layer_entry(list, b);
    if (!entry) return;
    SUBLAYER* level = copied_level(*entry, b->sublayer_ordinal());
    if (level) copy_record_into(level, b, rec, list);
  });
}

// ---- Undoing ----

// The deselected records are in front of the unselected bucket of their kind, or, when the
// unselected table was empty, the deselected buckets themselves stand in their levels in their
// order: either way the entries, in order, take their records from the buckets of their kind in
// level order, and they go back into the selected table (a block or group bucket whole; a bucket of
// its own for each further unselected bucket of a kind, so that the level gets its buckets back).
// A bucket emptied is left for the caller to remove. Each level is walked once and records are
// appended where the last move of their kind ended, so undoing a deselection of many buckets stays
// linear; boxes are made again once at the end.
void select_all_again(const std::vector<DESELECTED_BUCKET>& deselected, std::vector<EL_BUCKET*>& emptied) {
  struct KIND {
    int32_t layer, ordinal;
    uint8_t type;
    uint32_t aperture;
    bool operator==(const KIND&) const = default;
  };
  struct KIND_HASH {
    size_t operator()(const KIND& k) const {
      uint64_t h = (static_cast<uint64_t>(static_cast<uint32_t>(k.layer)) << 32) ^ static_cast<uint32_t>(k.ordinal);
      h = h * 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(k.type) << 32 | k.aperture);
      return static_cast<size_t>(h * 0x9E3779B97F4A7C15ull >> 16);
    }
  };
  // Plain buckets of a kind match as find_bucket matches them (polygons whatever their aperture);
  // blocks and groups by their type and aperture.
  const auto kind_of = [](uint8_t type, uint32_t aperture) {
    return KIND{0, 0, type, type == EL_POLYGON ? 0 : aperture};
  };
  // The unselected buckets of one kind of one level in level order, the one being taken from, and
  // the selected bucket its records go to with the link after its last record.
  struct QUEUE {
    std::vector<EL_BUCKET*> buckets;
    size_t at = 0;
    EL_BUCKET* to = nullptr;
    EL_REC** tail = nullptr;
    EL_BUCKET* last_to = nullptr;
  };
  struct LEVEL {
    SUBLAYER* level = nullptr;
    std::unordered_map<KIND, QUEUE, KIND_HASH> queues;
  };
  std::unordered_map<KIND, LEVEL, KIND_HASH> levels;  // by layer and ordinal
  const auto queue_of = [&](const DESELECTED_BUCKET& d) -> QUEUE* {
    auto [it, fresh] = levels.try_emplace(KIND{d.layer, d.ordinal, 0, 0});
    LEVEL& level = it->second;
    if (fresh) {
      level.level = find_sublayer_by_id({UNSELECTED_DATABASE, d.layer, d.ordinal});
      if (level.level)
        for (EL_BUCKET* b = level.level->first; b; b = b->next)
          level.queues[kind_of(b->type, b->aperture)].buckets.push_back(b);
    }
    const auto queue = level.queues.find(kind_of(d.type, d.aperture));
    return queue == level.queues.end() ? nullptr : &queue->second;
  };

  // Blocks and groups leave their levels first, in one walk per level.
  std::vector<EL_BUCKET*> block_of(deselected.size(), nullptr);
  std::unordered_set<const EL_BUCKET*> leaving;
  for (size_t i = 0; i < deselected.size(); ++i) {
    const DESELECTED_BUCKET& d = deselected[i];
    if (d.type <= EL_PATH) continue;
    QUEUE* queue = queue_of(d);
    if (!queue) continue;
    if (queue->at == queue->buckets.size()) continue;
    block_of[i] = queue->buckets[queue->at++];
    leaving.insert(block_of[i]);
  }
  std::vector<SUBLAYER*> left_levels;
  if (!leaving.empty()) {
    note_job_change();
    for (auto& [key, level] : levels) {
      if (!level.level) continue;
      bool changed = false;
      for (EL_BUCKET** link = &level.level->first; *link;) {
        if (!leaving.count(*link)) {
          link = &(*link)->next;
          continue;
        }
        EL_BUCKET* b = *link;
        *link = b->next;
        b->next = nullptr;
        changed = true;
      }
      if (changed) left_levels.push_back(level.level);
    }
  }

  std::vector<EL_BUCKET*> boxes_to_make;
  ELEMENT_DB& selected = element_dbs[SELECTED_DATABASE];
  for (size_t i = 0; i < deselected.size(); ++i) {
    const DESELECTED_BUCKET& d = deselected[i];
    if (d.type > EL_PATH) {
      EL_BUCKET* b = block_of[i];
      if (!b) continue;
      SUBLAYER* to = selected.layers[d.layer].sublayer_for_ordinal(d.ordinal);
      b->owner = to;
      b->next = to->first;
      to->first = b;
      if (d.layer > selected.highest) selected.highest = d.layer;
      continue;
    }
    QUEUE* queue = queue_of(d);
    if (!queue || d.records == 0) continue;
    // A bucket taken empty gives way to the next of its kind, which gets a selected bucket of its own.
    while (queue->at < queue->buckets.size() && !queue->buckets[queue->at]->first) {
      ++queue->at;
      queue->to = nullptr;
    }
    if (queue->at == queue->buckets.size()) continue;
    EL_BUCKET* b = queue->buckets[queue->at];
    EL_REC** link = &b->first;
    EL_REC* last = nullptr;
    for (uint32_t n = 0; *link && n < d.records; ++n) {
      last = *link;
      link = &last->next;
    }
    if (!queue->to) {
      if (!queue->last_to) {
        queue->to = find_or_create_bucket({SELECTED_DATABASE, d.layer, d.ordinal}, d.type, d.aperture);
      } else {
        // After the one made before it, so that the buckets of the kind keep their order.
        BUCKET_HEAD* to_level = queue->last_to->owner;
        queue->to = push_new_bucket(to_level, d.type, d.aperture);
        to_level->first = queue->to->next;
        queue->to->next = queue->last_to->next;
        queue->last_to->next = queue->to;
      }
      queue->last_to = queue->to;
      queue->tail = &queue->to->first;
      while (*queue->tail) queue->tail = &(*queue->tail)->next;
      boxes_to_make.push_back(queue->to);
      boxes_to_make.push_back(b);
    }
    current_element.bucket = queue->to;
    set_usage(queue->to);
    *queue->tail = b->first;
    b->first = *link;
    *link = nullptr;
    queue->tail = &last->next;
    if (!b->has_contents()) emptied.push_back(b);
  }
  for (EL_BUCKET* b : boxes_to_make)
    if (b->has_contents()) b->recompute_bbox();
  for (SUBLAYER* level : left_levels) level->remove_if_empty();
}

// Buckets that undo emptied stay in their place until the removed elements are back, so that a
// bucket whose elements all return keeps its position in its level.
uint32_t delete_added(UNDO_LAYER& entry, const UNDO_NODE& step, std::vector<EL_BUCKET*>& emptied) {
  uint32_t deleted = 0;
  std::vector<EL_BUCKET*> shrunk;
  const int layer = entry.data.layer;
  for (SUBLAYER* s = entry.data.first; s; s = s->next) {
    for (EL_BUCKET* c = s->first; c; c = c->next) {
      const auto made = step.sources.find(c);
      if (c->type == EL_SR_BLOCK || c->type == EL_GROUP) {
        const auto same = [c](const EL_BUCKET* b) {
          if (c->type == EL_SR_BLOCK) return b->sr_block() && b->sr_block()->params.id == c->sr_block()->params.id;
          if (b->type != EL_GROUP || b->aperture != c->aperture) return false;
          const TEXT_SPEC& x = b->text_block()->spec;
          const TEXT_SPEC& y = c->text_block()->spec;
          return x.text == y.text && x.font == y.font && x.height == y.height && x.angle == y.angle &&
                 x.mirrored == y.mirrored && x.spacing_x == y.spacing_x && x.spacing_y == y.spacing_y &&
                 x.origin_x == y.origin_x && x.origin_y == y.origin_y;
        };
        // The block the step added where it still is, else the first one like it.
        const uintptr_t own = made != step.sources.end() && made->second.size() == 1 ? made->second[0] : 0;
        EL_BUCKET* victim = nullptr;
        for (int pass = own ? 0 : 1; pass < 2 && !victim; ++pass)
          for (int db = 0; db < 2 && !victim; ++db) {
            SUBLAYER* level = find_sublayer_by_id({db, layer, s->ordinal});
            for (EL_BUCKET* b = level ? level->first : nullptr; b && !victim; b = b->next)
              if ((pass == 1 || reinterpret_cast<uintptr_t>(b) == own) && same(b)) victim = b;
          }
        if (victim) {
          deleted += count_bucket_list(victim->block, UINT32_MAX);
          update_bucket_usage(victim, true);
          victim->free_contents();
          remove_bucket_if_empty(victim);
        }
        continue;
      }
      // One walk over the level for the whole copied bucket: deleting copy by copy would walk the
      // buckets emptied so far again for every copy.
      const std::vector<uintptr_t>* sources = made != step.sources.end() ? &made->second : nullptr;
      deleted += unlink_equal_records(layer, s->ordinal, *c, sources, [&](EL_BUCKET* b, EL_REC* gone) {
        const lRECT box = record_box(c->type, gone);
        free_record(c->type, gone);
        set_usage(b);
        count_usage(-1);
        if (!b->has_contents()) {
          // An emptied bucket may take records again before it goes: its box is theirs alone.
          b->box = lRECT::empty();
          emptied.push_back(b);
        } else if (box.xmin <= b->box.xmin || box.ymin <= b->box.ymin || box.xmax >= b->box.xmax ||
                   box.ymax >= b->box.ymax) {
          // Only a record on the edge of the bucket's box can shrink it; the box is made again
          // once, after the walk.
          if (shrunk.empty() || shrunk.back() != b) shrunk.push_back(b);
        }
      });
    }
  }
  std::sort(shrunk.begin(), shrunk.end());
  shrunk.erase(std::unique(shrunk.begin(), shrunk.end()), shrunk.end());
  for (EL_BUCKET* b : shrunk)
    if (b->has_contents()) b->recompute_bbox();
  current_element = {};
  return deleted;
}

// The buckets undo emptied that are still empty leave their levels, each level walked once: one
// unlink at a time would walk the level again for every bucket.
void remove_emptied(const std::vector<EL_BUCKET*>& emptied) {
  std::unordered_set<const EL_BUCKET*> empty;
  std::vector<BUCKET_HEAD*> heads;
  std::vector<EL_BUCKET*> unlinked;  // in no list: nothing to unlink them from
  for (EL_BUCKET* b : emptied)
    if (!b->has_contents() && empty.insert(b).second) {
      if (b->owner) heads.push_back(b->owner);
      else unlinked.push_back(b);
    }
  if (empty.empty()) return;
  note_job_change();
  for (EL_BUCKET* b : unlinked) {
    if (current_element.bucket == b) current_element = {};
    delete b;
  }
  std::sort(heads.begin(), heads.end());
  heads.erase(std::unique(heads.begin(), heads.end()), heads.end());
  for (BUCKET_HEAD* head : heads) {
    for (EL_BUCKET** link = &head->first; *link;) {
      EL_BUCKET* b = *link;
      if (!empty.count(b)) {
        link = &b->next;
        continue;
      }
      *link = b->next;
      if (current_element.bucket == b) current_element = {};
      delete b;
    }
    if (head->marker == HEAD_SUBLAYER && !head->first && static_cast<SUBLAYER*>(head)->owner)
      remove_sublayer(static_cast<SUBLAYER*>(head));
  }
}

// Records put back in front of a bucket, with the places they had in it.
struct RESTORED_RECORDS {
  SUBLAYER_ID level;
  uint8_t type = EL_NONE;
  uint32_t aperture = NO_APERTURE;
  std::vector<uint32_t> places;
};

// Where the elements undo put back were when the step recorded them (the addresses of the records or
// block buckets) and where they are now, in one open-addressing table (no allocation per element);
// kept only while an older step may name them.
class MOVED {
 public:
  explicit MOVED(bool wanted) : wanted_(wanted) {}
  bool wanted() const { return wanted_; }
  bool empty() const { return live_ == 0; }
  // The first place recorded for an address holds.
  void add(uintptr_t from, uintptr_t to) {
    if (!wanted_ || from == 0) return;
    try {
      if (2 * (used_ + 1) > slots_.size()) grow();
    } catch (const std::bad_alloc&) {
      // Older steps then find those elements by their values, as before.
      slots_ = {};
      used_ = live_ = 0;
      wanted_ = false;
      return;
    }
    SLOT& slot = slot_of(from);
    if (slot.from) return;
    slot = {from, to};
    ++used_;
    ++live_;
  }
  // Where the element recorded at the address is now (0 when it did not move); forgotten after.
  uintptr_t take(uintptr_t from) {
    if (live_ == 0 || from == 0) return 0;
    SLOT& slot = slot_of(from);
    const uintptr_t to = slot.to;
    if (to) {
      slot.to = 0;  // the key stays, so that the entries after it are still found
      --live_;
    }
    return to;
  }

 private:
  struct SLOT {
    uintptr_t from = 0, to = 0;  // from 0: a free slot; to 0: forgotten
  };
  SLOT& slot_of(uintptr_t from) {
    const size_t mask = slots_.size() - 1;
    size_t at = static_cast<size_t>((from >> 3) * 0x9E3779B97F4A7C15ull >> 17) & mask;
    while (slots_[at].from && slots_[at].from != from) at = (at + 1) & mask;
    return slots_[at];
  }
  void grow() {
    std::vector<SLOT> old(std::max<size_t>(64, 2 * slots_.size()));
    old.swap(slots_);
    used_ = live_ = 0;
    for (const SLOT& s : old)
      if (s.from && s.to) {
        slot_of(s.from) = s;
        ++used_;
        ++live_;
      }
  }
  bool wanted_;
  std::vector<SLOT> slots_;
  size_t used_ = 0, live_ = 0;
};

void put_back(UNDO_LAYER& entry, UNDO_NODE& step, std::vector<RESTORED_RECORDS>& restored, MOVED& moved) {
  const int staging = (entry.database & 1) + 2;
  const int layer = entry.data.layer;
  for (SUBLAYER* s = entry.data.first; s; s = s->next) {
    while (EL_BUCKET* c = s->first) {
      s->first = c->next;
      c->next = nullptr;
      const auto made = moved.wanted() ? step.sources.find(c) : step.sources.end();
      if (c->type <= EL_PATH) {
        uint32_t n = 0;
        for (EL_REC* r = c->first; r; r = r->next) ++n;
        if (made != step.sources.end() && made->second.size() == n) {
          size_t i = 0;
          for (EL_REC* r = c->first; r; r = r->next) moved.add(made->second[i++], reinterpret_cast<uintptr_t>(r));
        }
        const auto places = step.record_places.find(c);
        if (places != step.record_places.end() && places->second.size() == n)
          restored.push_back({{entry.database, layer, s->ordinal}, c->type, c->aperture, std::move(places->second)});
        EL_BUCKET* d = find_or_create_bucket({staging, layer, s->ordinal}, c->type, c->aperture);
        d->absorb(*c);
        count_usage(n);
        delete c;
      } else {
        if (made != step.sources.end() && made->second.size() == 1)
          moved.add(made->second[0], reinterpret_cast<uintptr_t>(c));
        SUBLAYER* level = element_dbs[staging].layers[layer].sublayer_for_ordinal(s->ordinal);
        c->owner = level;
        c->next = level->first;
        level->first = c;
        if (layer > element_dbs[staging].highest) element_dbs[staging].highest = layer;
        update_bucket_usage(c, false);
      }
    }
  }
}

// The older steps name the elements they added by where those were: the elements this undo put back
// are new records (or block buckets), so the names go over to them. Going down the history, an
// address stops standing for a put-back element at the first step that added or removed an element
// there: below it the address named another element, which that step's own undo will rename.
void rename_in_older_steps(MOVED& moved) {
  for (size_t k = undo_history.steps.size() - 1; k-- > 0 && !moved.empty();) {
    UNDO_NODE& older = *undo_history.steps[k];
    for (int list = 0; list < 2; ++list)
      for (UNDO_LAYER& entry : older.lists[list].layers())
        for (const SUBLAYER* s = entry.data.first; s; s = s->next)
          for (const EL_BUCKET* c = s->first; c; c = c->next) {
            const auto made = older.sources.find(c);
            if (made == older.sources.end()) continue;
            for (uintptr_t& from : made->second) {
              const uintptr_t now = moved.take(from);
              if (now && list == 0) from = now;
            }
          }
  }
}

// The committed records are in front of their bucket in copy order, the records the step left
// behind them in their own order: each put-back record goes to its old place among them. Records
// of unknown place stay in front.
void put_in_places(const RESTORED_RECORDS& r) {
  SUBLAYER* level = find_sublayer_by_id(r.level);
  EL_BUCKET* b = level ? find_bucket(level, r.type, r.aperture) : nullptr;
  if (!b) return;
  // Copies are mostly taken walking the bucket, so their places ascend: then no sort is needed.
  const bool ascending = std::is_sorted(r.places.begin(), r.places.end());
  std::vector<std::pair<uint32_t, EL_REC*>> put_back;
  EL_REC* left = b->first;
  if (ascending) {
    for (size_t i = 0; i < r.places.size() && left; ++i) left = left->next;
    if (!left) return;  // nothing left behind them: the copies are in order already
  } else {
    put_back.reserve(r.places.size());
    for (size_t i = 0; i < r.places.size() && left; ++i, left = left->next)
      put_back.emplace_back(r.places[i] == NO_RECORD_PLACE ? 0 : r.places[i], left);
    std::stable_sort(put_back.begin(), put_back.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  }
  EL_REC* next_in_copy_order = b->first;
  const size_t count = ascending ? r.places.size() : put_back.size();
  const auto place = [&](size_t k) {
    const uint32_t p = ascending ? r.places[k] : put_back[k].first;
    return p == NO_RECORD_PLACE ? 0 : p;
  };
  EL_REC** link = &b->first;
  size_t next_back = 0;
  for (uint32_t at = 0; next_back < count || left; ++at) {
    EL_REC* rec;
    if (next_back < count && (!left || place(next_back) <= at)) {
      if (ascending) {
        rec = next_in_copy_order;
        next_in_copy_order = rec->next;
      } else {
        rec = put_back[next_back].second;
      }
      ++next_back;
    } else {
      rec = left;
      left = left->next;
    }
    *link = rec;
    link = &rec->next;
  }
  *link = nullptr;
}

std::string layer_set_payload_text(const std::vector<uint8_t>& payload) {
  LAYER_SET set;
  if (payload.size() >= 36) {
    int32_t first;
    std::memcpy(&first, payload.data(), 4);
    set.first = first;
    std::memcpy(set.bits, payload.data() + 4, 32);
  }
  return layer_set_text(set, true);
}

std::string reverse_change(UNDO_NODE& step) {
  std::string message = "Undo completed";
  const int kind = step.kind;
  std::vector<uint8_t>& p = step.payload;
  auto word = [&p](size_t i) {
    int32_t v = 0;
    if (p.size() >= 4 * (i + 1)) std::memcpy(&v, p.data() + 4 * i, 4);
    return v;
  };
  switch (kind) {
    case 0: {
      int moved = 0;
      for (int l = 1; l <= 255; ++l) {
        if (word(2 * l) == 0x7FFFFFFF) continue;
        int32_t d[2] = {-word(2 * l), -word(2 * l + 1)};
        std::memcpy(p.data() + 8 * l, d, 8);
        ++moved;
      }
      undo_hooks::reverse_change[0](0, p.data());
      message = count_found_text(moved, "layer", "moved back");
      break;
    }
    case 3: {
      SR_PARAMS before;
      before.nx = word(5), before.ny = word(6), before.step_x = word(7), before.step_y = word(8), before.id = word(9);
      message =
          undo_hooks::reverse_change[3](3, p.data()) ? "Step-and-repeat restored to " + sr_text(before) : "Undo failed";
      break;
    }
    case 5:
      for (int l = 255; l >= 1; --l) {
        LAYER_CFG& c = layer_attrs[l].cfg;
        c.state = p[3 * l], c.bnum = p[3 * l + 1], c.type = p[3 * l + 2];
      }
      break;
    case 6: {
      // The tools are back already: the D codes that name them take their sizes from the table.
      int restored = 0;
      for (const auto& [dcode, shape] : step.apertures) {
        if (!set_dcode_shape(dcode, shape)) break;
        ++restored;
      }
      message = count_found_text(restored, "D Code", "restored");
      break;
    }
    case 7:
      message =
          undo_hooks::reverse_change[7](7, p.data()) ? layer_set_payload_text(p) + " re-separated" : "Undo failed";
      break;
    case 8:
      message = undo_hooks::reverse_change[8](8, p.data()) ? layer_set_payload_text(p) + " re-combined" : "Undo failed";
      break;
    case 9:
      undo_hooks::reverse_change[9](9, p.data());
      message = str_printf("Moved back: L%d -> L%d", word(1), word(0));
      break;
    case 10:
      undo_hooks::reverse_change[10](10, p.data());
      message = layer_set_payload_text(p) + " restored to negative";
      break;
    default:
      if (kind >= 0 && kind <= 10) undo_hooks::reverse_change[kind](kind, p.data());
      break;
  }
  if (kind == 0 || kind == 6 || kind == 7 || kind == 8 || kind == 10) full_redraw = true;
  return message;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

UNDO_LAYER& LAYER_DATA_LIST::find_or_add(int32_t database, int32_t layer) {
  for (auto it = layers_.begin(); it != layers_.end(); ++it) {
    if (it->database == database && it->data.layer == layer) {
      if (it != layers_.begin()) layers_.splice(layers_.begin(), layers_, it);
      return layers_.front();
    }
  }
  layers_.emplace_front();
  layers_.front().database = database;
  layers_.front().data.layer = layer;
  return layers_.front();
}

void LAYER_DATA_LIST::clear() {
  for (UNDO_LAYER& l : layers_) l.data.free_sublayers();
  layers_.clear();
}

bool BUCKET_KEY::operator<(const BUCKET_KEY& o) const {
  if (type != o.type) return type < o.type;
  if (aperture != o.aperture) return aperture < o.aperture;
  return occurrence < o.occurrence;
}

void undo_clear() {
  copy_tails.clear();
  forget_sources();
  last_ordered_level = nullptr;
  undo_history.steps.clear();
  undo_history.index = -1;
  undo_history.current = nullptr;
  undo_history.group_open = false;
  undo_memory.recording = false;
  undo_memory.in_use = 0;
}

void undo_group(bool begin) {
  copy_tails.clear();
  forget_sources();
  last_ordered_level = nullptr;
  if (begin) {
    if (!undo_history.group_open && undo_memory.limit != 0) {
      undo_memory.exceeded = false;
      undo_history.group_open = true;
      undo_history.index = -1;
      undo_history.current = nullptr;
      undo_memory.recording = true;
    } else {
      undo_memory.recording = false;
    }
    return;
  }
  if (undo_history.group_open && !undo_memory.recording && undo_history.current) {
    undo_memory.in_use -= undo_history.current->bytes;
    undo_history.steps.erase(undo_history.steps.begin() + undo_history.index);
  }
  undo_history.group_open = false;
  undo_history.index = -1;
  undo_history.current = nullptr;
  undo_memory.recording = false;
}

bool undo_available() { return !undo_history.steps.empty(); }

void undo_record_current(int list) {
  note_job_change();
  record_one(current_element.bucket, static_cast<const EL_REC*>(current_element.record), list);
}

void undo_record_bucket(const EL_BUCKET* bucket, int list) {
  note_job_change();
  if (!bucket) return;
  recording([&] {
    UNDO_LAYER* entry = layer_entry(list, bucket);
    if (!entry) return;
    SUBLAYER* level = copied_level(*entry, bucket->sublayer_ordinal());
    if (level) copy_bucket_into(level, bucket, list);
  });
}

void undo_record_buckets(const EL_BUCKET* first, int list) {
  for (const EL_BUCKET* b = first; b; b = b->next) undo_record_bucket(b, list);
}

void undo_record_layer(const LAYER_DATA& layer, int list) {
  note_job_change();
  for (const SUBLAYER* s = layer.first; s; s = s->next) undo_record_buckets(s->first, list);
}

uint32_t deselect_all_recorded() {
  note_job_change();
  if (element_dbs[SELECTED_DATABASE].highest == 0) return 0;
  recording([] {
    ELEMENT_DB& selected = element_dbs[SELECTED_DATABASE];
    for (int layer = 1; layer <= selected.highest; ++layer)
      for (const SUBLAYER* s = selected.layers[layer].first; s; s = s->next) {
        if (!s->first) continue;
        remember_level_order(s->first);
        for (const EL_BUCKET* b = s->first; b; b = b->next) {
          if (!charge(UNDO_LEVEL_BYTES)) return;
          uint32_t records = 0;
          for (const EL_REC* r = b->first; r; r = r->next) ++records;
          undo_history.current->deselected.push_back({layer, s->ordinal, b->type, b->aperture, records});
        }
      }
  });
  return select_all_elements(false);
}

void undo_record_tool_changes(const NC_TOOL_TABLE& before) {
  const auto differs = [&](int t) {
    return before.size[t] != nc_tool_table.size[t] || before.type[t] != nc_tool_table.type[t];
  };
  bool any = false;
  for (int t = 1; t <= 255 && !any; ++t) any = differs(t);
  if (!any) return;
  note_job_change();
  recording([&] {
    UNDO_NODE* step = undo_history.current;
    for (int t = 1; t <= 255; ++t) {
      if (!differs(t)) continue;
      if (!charge(UNDO_TOOL_BYTES)) return;
      keep_first_tool_state(*step, {t, before.size[t], before.type[t]});
    }
  });
}

void undo_record_new_dcode(int32_t dcode) {
  if (!undo_memory.recording) return;
  recording([&] {
    if (!charge(UNDO_DCODE_BYTES)) return;
    undo_history.current->new_dcodes.push_back(dcode);
  });
}

void undo_record_change(int kind, const void* data) {
  note_job_change();
  if (kind < 0 || kind > 10) return;
  recording([&] {
    UNDO_NODE* step = undo_history.current;
    if (kind == 6) {
      const uint32_t mask = data ? *static_cast<const uint32_t*>(data) : 0;
      std::vector<std::pair<int32_t, APERTURE_SHAPE>> saved;
      std::vector<UNDO_NODE::SAVED_TOOL> tools;
      bool tool_saved[256] = {};
      DCODE_ITER it;
      while (it.next()) {
        const APERTURE& a = *it.record;
        bool wanted = mask == 0 ? a.used() && a.shape.type != SHAPE_BLANKED : (a.flags & mask) != 0;
        if (!wanted) continue;
        saved.emplace_back(a.dcode, a.shape);
        const int tool = a.shape.second_size;
        if (a.shape.type == SHAPE_NC_TOOL && tool >= 1 && tool <= 255 && !tool_saved[tool]) {
          tool_saved[tool] = true;
          tools.push_back({tool, nc_tool_table.size[tool], nc_tool_table.type[tool]});
        }
      }
      if (!charge(UNDO_APERTURE_BYTES * static_cast<uint32_t>(saved.size()) + UNDO_APERTURE_BYTES)) return;
      step->apertures = std::move(saved);
      for (const UNDO_NODE::SAVED_TOOL& t : tools) keep_first_tool_state(*step, t);
    } else {
      if (!charge(undo_change_sizes[kind])) return;
      const auto* p = static_cast<const uint8_t*>(data);
      step->payload.assign(p, p + undo_change_sizes[kind]);
    }
    step->kind = kind;
  });
}

void undo_last() {
  copy_tails.clear();
  forget_sources();
  last_ordered_level = nullptr;
  if (undo_history.steps.empty()) return;
  model_hooks::begin_wait_cursor();
  show_progress("Undoing");
  UNDO_NODE& step = *undo_history.steps.back();
  std::string message;
  {
    UNDO_SUSPEND quiet;
    DATABASE_BYTES saved = save_database_bytes();
    bool has_elements = !step.lists[0].empty() || !step.lists[1].empty() || !step.deselected.empty();
    if (has_elements) {
      uint32_t deleted = 0;
      std::vector<EL_BUCKET*> emptied;
      for (UNDO_LAYER& entry : step.lists[0].layers()) deleted += delete_added(entry, step, emptied);
      select_all_again(step.deselected, emptied);
      std::vector<RESTORED_RECORDS> in_front;
      MOVED moved(undo_history.steps.size() > 1);
      for (UNDO_LAYER& entry : step.lists[1].layers()) put_back(entry, step, in_front, moved);
      uint32_t restored = commit_staging_plain();
      for (const RESTORED_RECORDS& r : in_front) put_in_places(r);
      remove_emptied(emptied);
      restore_level_orders(step);
      rename_in_older_steps(moved);
      message = restored ? count_found_text(static_cast<int>(restored), "element", "restored")
                         : count_found_text(static_cast<int>(deleted), "element", "undone");
      full_redraw = true;
    }
    restore_database_bytes(saved);
    restore_tools(step);
    if (step.kind >= 0) {
      std::string change = reverse_change(step);
      message = message.empty() ? change : message + ". " + change;
    }
    // Last, once the elements the step added are gone and the old definitions are back.
    for (auto it = step.new_dcodes.rbegin(); it != step.new_dcodes.rend(); ++it) {
      const uint32_t index = dcode_index(*it);
      if (index != NO_APERTURE) remove_aperture_if_unused(index);
    }
    if (message.empty()) message = "Undo completed";
  }
  clear_progress_text();
  show_info_text(message.c_str());
  update_highest_layers(0xF);
  undo_memory.in_use -= step.bytes;
  undo_history.steps.pop_back();
  model_hooks::end_wait_cursor();
}
