#include "analysis/analysis_support.h"

#include <algorithm>
#include <array>
#include <list>

#include "analysis/automation.h"
#include "geometry/boolean_engine.h"
#include "geometry/predicates.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "model/job_changes.h"
#include "model/job_file.h"
#include "model/layer_outlines.h"
#include "model/layers.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "view/blankouts.h"

bool layer_poly_cache_invalid = false;
LAYER_POLY_SET* last_layer_poly_set = nullptr;
uint64_t layer_poly_preparations = 0;
uint64_t layer_poly_entries_tested = 0;
int32_t report_limit = 0;
int32_t count_limit = 0;

namespace {

// Records in ascending layer order; each owns its groups.
std::list<std::unique_ptr<LAYER_POLY_SET>> layer_poly_cache;
// The job change counter the records were prepared at.
uint64_t cache_job_count = 0;

constexpr int32_t PREPARE_TOLERANCE = 1000;

// The cache lives as long as the program, so a test may leave it filled; the next one starts empty.
const bool registered_cache = register_reset_state("layer polygon cache", [] {
  clear_layer_poly_cache();
  layer_poly_cache_invalid = false;
});
const bool registered_limits = register_reset_state("analysis limits", [] {
  report_limit = 0;
  count_limit = 0;
  layer_poly_preparations = 0;
  layer_poly_entries_tested = 0;
});

// Empties the cache when a command marked it invalid or the job changed since it was filled.
void drop_stale_records() {
  if (layer_poly_cache_invalid || cache_job_count != job_change_count) {
    layer_poly_cache_invalid = false;
    clear_layer_poly_cache();
    cache_job_count = job_change_count;
  }
}

// The record of the layer; null when missing or empty (a layer without copper is prepared again).
LAYER_POLY_SET* find_record(int layer) {
  for (auto& record : layer_poly_cache) {
    if (record->layer > layer) break;
    if (record->layer == layer && !record->is_empty()) return record.get();
  }
  return nullptr;
}

// Copies the groups of a record into a list, whether they sit on its list or in its tree.
void copy_record_groups(const LAYER_POLY_SET& record, POLYGROUP_LIST& out) {
  POLYGROUP_PTR_LIST groups;
  record.group_ptr_list(groups);
  for (auto it = groups.items.rbegin(); it != groups.items.rend(); ++it)
    if (*it) out.push_front(new lPOLYGROUP(**it));
}

// Prepares a set from the job; the preparation's own scratch changes do not age the cache. A
// preparation stopped by Esc or Cancel, or refused for its size, stops the command: its copper is
// not the layer's.
void prepare_layer(LAYER_POLY_SET& set) {
  if (!prepare_from_layer(set, set.layer, false, PREPARE_TOLERANCE) && set.layer >= 1 && set.layer <= MAX_LAYER) {
    set.clear(true);
    throw_failed_layer_build();
  }
  ++layer_poly_preparations;
  cache_job_count = job_change_count;
}

// A copy of the prepared set inserted after the records of lower or equal layer number.
LAYER_POLY_SET* insert_record(const LAYER_POLY_SET& set) {
  auto record = std::make_unique<LAYER_POLY_SET>(set.layer, true);
  copy_record_groups(set, record->groups);
  record->groups.get_bbox(record->bounds);
  record->count = record->groups.count();
  auto at = std::find_if(layer_poly_cache.begin(), layer_poly_cache.end(),
                         [&](const auto& r) { return r->layer > set.layer; });
  return layer_poly_cache.insert(at, std::move(record))->get();
}

}  // namespace

void clear_layer_poly_cache() {
  layer_poly_cache.clear();
  last_layer_poly_set = nullptr;
}

bool layer_poly_cache_empty() { return layer_poly_cache.empty(); }

void get_layer_polygons(LAYER_POLY_SET& set) {
  drop_stale_records();
  if (const LAYER_POLY_SET* record = find_record(set.layer)) {
    set.clear(true);
    copy_record_groups(*record, set.groups);
    set.groups.get_bbox(set.bounds);
    set.count = set.groups.count();
    last_layer_poly_set = &set;
    return;
  }
  layer_poly_cache.remove_if([&](const auto& r) { return r->layer == set.layer; });
  prepare_layer(set);
  insert_record(set);
  last_layer_poly_set = &set;
}

LAYER_POLY_SET* get_cached_layer_polygons(int layer) {
  drop_stale_records();
  LAYER_POLY_SET* record = find_record(layer);
  if (!record) {
    layer_poly_cache.remove_if([&](const auto& r) { return r->layer == layer; });
    LAYER_POLY_SET fresh(layer, true);
    prepare_layer(fresh);
    record = insert_record(fresh);
  }
  last_layer_poly_set = record;
  return record;
}

void read_two_limits() {
  int32_t count = next_nonneg_distance();
  int32_t report = next_nonneg_distance();
  if (report < count || count < 2) throw_bad_arguments();
  // The checks compare squared integer distances against the limit; two units below it keeps a
  // place exactly at the limit from being reported through rounding.
  if (count > 20) count -= 2;
  if (report > 20) report -= 2;
  report_limit = report;
  count_limit = count;
}

// ---- Computing scope ------------------------------------------------------------------------------

uint32_t count_elements_upto(const LAYER_SET& layers, uint32_t limit) {
  uint32_t n = element_dbs[0].count_layer_set(layers, limit);
  if (n < limit) n += element_dbs[1].count_layer_set(layers, limit - n);
  return std::min(n, limit);  // whole buckets are counted, so the count can pass the limit
}

struct COMPUTE_SCOPE::ENGINE_STATE {
  ELEMENT_OUTLINE_HOOK saved_hook = element_outline_hook;
  uint32_t saved_options = element_outline_options;
  BOOLEAN_ENGINE_GUARD guard{0};
  ENGINE_STATE() {
    element_outline_hook = nullptr;
    element_outline_options = 1;
  }
  ~ENGINE_STATE() {
    element_outline_hook = saved_hook;
    element_outline_options = saved_options;
  }
};

COMPUTE_SCOPE::COMPUTE_SCOPE(const LAYER_SET& layers, uint32_t threshold)
    : with_cancel_(count_elements_upto(layers, threshold) >= threshold),
      progress_("Please Wait --- Computing", with_cancel_, with_cancel_ ? 3 : 2, quote ? quote->owner_window : nullptr),
      engine_(std::make_unique<ENGINE_STATE>()) {}

// A Cancel pressed after the analysis last looked for one still ends its command as cancelled (the
// user was shown "Aborting..."), and is not left behind to stop the next command at its start.
COMPUTE_SCOPE::~COMPUTE_SCOPE() {
  if (std::uncaught_exceptions() > uncaught_) return;
  try {
    if (!result_target) escape_pressed();  // the run ended all the same: nothing is left pending
    else if (user_abort_pending()) last_error_number = -1;
  } catch (...) {
    // A scope's end reports no failure of its own.
  }
}

void for_each_layer_with_progress(bool (*fn)(int layer, void* arg), void* arg) {
  const LAYER_SET layers = next_layer_set(true, false);
  COMPUTE_SCOPE scope(layers, ANALYSIS_CANCEL_THRESHOLD);
  layers.for_each(fn, arg);
}

// ---- Blank-out index ------------------------------------------------------------------------------

struct BLANKOUT_INDEX::NODE {
  lRECT cell;
  std::unique_ptr<std::array<std::unique_ptr<NODE>, 4>> children;
  std::vector<lRECT> rects;
  lRECT box = lRECT::empty();
  lRECT reach = lRECT::empty();  // everything stored at or below the node
};

namespace {

lRECT quadrant(const lRECT& cell, int q) {
  const int32_t cx = static_cast<int32_t>((static_cast<int64_t>(cell.xmin) + cell.xmax) / 2);
  const int32_t cy = static_cast<int32_t>((static_cast<int64_t>(cell.ymin) + cell.ymax) / 2);
  switch (q) {
    case 0: return {cell.xmin, cell.ymin, cx, cy};
    case 1: return {cx, cell.ymin, cell.xmax, cy};
    case 2: return {cell.xmin, cy, cx, cell.ymax};
    default: return {cx, cy, cell.xmax, cell.ymax};
  }
}

bool holds(const lRECT& outer, const lRECT& inner) {
  return inner.xmin >= outer.xmin && inner.xmax <= outer.xmax && inner.ymin >= outer.ymin && inner.ymax <= outer.ymax;
}

bool meets(const lRECT& a, const lRECT& b) {
  return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

void grow(lRECT& box, const lRECT& r) {
  box.xmin = std::min(box.xmin, r.xmin);
  box.ymin = std::min(box.ymin, r.ymin);
  box.xmax = std::max(box.xmax, r.xmax);
  box.ymax = std::max(box.ymax, r.ymax);
}

}  // namespace

BLANKOUT_INDEX::BLANKOUT_INDEX() {
  if (!blankouts_active()) return;
  const auto& areas = job_display.blankouts;
  lRECT all = lRECT::empty();
  for (lRECT r : areas) {
    r.normalize();
    grow(all, r);
  }
  root_ = std::make_unique<NODE>();
  root_->cell = all;
  max_depth_ = size_level(static_cast<int>(areas.size()));
  for (lRECT r : areas) {
    r.normalize();
    insert(r);
  }
}

BLANKOUT_INDEX::~BLANKOUT_INDEX() = default;

void BLANKOUT_INDEX::insert(const lRECT& rect) {
  NODE* node = root_.get();
  grow(node->reach, rect);
  for (int depth = 0; depth < max_depth_; ++depth) {
    if (node->cell.xmin >= node->cell.xmax && node->cell.ymin >= node->cell.ymax) break;
    int q = 0;
    while (q < 4 && !holds(quadrant(node->cell, q), rect)) ++q;
    if (q == 4) break;  // straddles a centre line
    if (!node->children) node->children = std::make_unique<std::array<std::unique_ptr<NODE>, 4>>();
    auto& child = (*node->children)[q];
    if (!child) {
      child = std::make_unique<NODE>();
      child->cell = quadrant(node->cell, q);
    }
    node = child.get();
    grow(node->reach, rect);
  }
  node->rects.push_back(rect);
  grow(node->box, rect);
}

bool BLANKOUT_INDEX::overlaps(const lRECT& box) const {
  if (!root_) return false;
  lRECT probe = box;
  probe.normalize();
  auto visit = [&](auto&& self, const NODE* node) -> bool {
    if (!node || !meets(node->reach, probe)) return false;
    if (node->children)
      for (int q = 3; q >= 0; --q)
        if (self(self, (*node->children)[q].get())) return true;
    if (!meets(node->box, probe)) return false;
    return std::any_of(node->rects.begin(), node->rects.end(), [&](const lRECT& r) { return meets(r, probe); });
  };
  return visit(visit, root_.get());
}

bool BLANKOUT_INDEX::covers_segment(const POINT_PAIR& segment) const {
  return overlaps(lRECT{segment.x1, segment.y1, segment.x2, segment.y2});
}

// ---- Commands -------------------------------------------------------------------------------------

void NewQuote() {
  layer_poly_cache_invalid = true;
  clear_layer_poly_cache();
}

bool commit_command_elements(const char* word) {
  const uint32_t count = show_and_commit_new_elements(false, false, false);
  if (word) show_count_status(static_cast<int>(count), "element", word);
  if (count != 0) layer_poly_cache_invalid = true;
  return count != 0;
}
