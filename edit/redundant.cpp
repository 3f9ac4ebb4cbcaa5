/*
 * Picks out elements that add nothing to a layer's image and refiles them from the unselected
 * table. The search of a layer has two sources: records named by a replaceable zero-width hook
 * and, on request, a containment test against the outlines of the element's own polarity level.
 * One search object per layer is filled first and then passed through the edit engine's walk,
 * where the bucket callback chooses the level's outline set and the record callback relies on that
 * choice.
 */
#include "edit/redundant.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "edit/edit_engine.h"
#include "geometry/containment.h"
#include "geometry/layer_poly_set.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_outlines.h"
#include "model/model_hooks.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "utility/progress.h"

namespace redundant_hooks {
namespace {
void report_nothing(SUBLAYER*, std::vector<DBP>&) {}
}  // namespace
// Starts at a do-nothing function rather than null, so search_layer calls it without a test.
void (*zero_width_covered)(SUBLAYER* level, std::vector<DBP>& out) = report_nothing;
void reset() { zero_width_covered = report_nothing; }
namespace {
const bool hooks_registered = register_reset_state("redundant hooks", reset);
}  // namespace
}  // namespace redundant_hooks

namespace {

// One layer's search: per level the outline set, and every element's place in storage order, which
// decides between two elements of the same shape.
struct REDUNDANT_SEARCH {
  bool covered_test = false;
  std::unordered_map<int32_t, std::unique_ptr<LAYER_POLY_SET>> sets;  // by level ordinal
  std::unordered_map<const void*, int32_t> storage_order;
  std::unordered_set<const void*> reported;  // by the zero-width pass
  // Borrowed from sets by redundant_bucket for the bucket being walked; null when that level
  // stored no outlines.
  LAYER_POLY_SET* level_set = nullptr;
};

// Used both when building the sets and when testing records, so the same kinds of element serve as
// covers and as candidates. Polygon and path buckets skip the aperture lookup.
bool bucket_passes(EL_BUCKET* b) {
  if (b->type == EL_SR_BLOCK || b->type == EL_GROUP || !b->first) return false;
  if (b->type != EL_POLYGON && b->type != EL_PATH && aperture_is_zero(apertures[b->aperture].shape)) return false;
  return bucket_outline_prepare(b);
}

void build_level_set(REDUNDANT_SEARCH& search, int layer, SUBLAYER* level) {
  lRECT box = lRECT::empty();
  bucket_list_bbox(level, box, true, false);
  int32_t count = 0;
  for (EL_BUCKET* b = level->first; b; b = b->next) count += static_cast<int32_t>(b->record_count());
  auto set = std::make_unique<LAYER_POLY_SET>(layer, true);
  set->init_from_box(box, count);
  for (EL_BUCKET* b = level->first; b; b = b->next) {
    if (!bucket_passes(b)) continue;
    for (EL_REC* r = b->first; r; r = r->next) {
      // Numbers run on across the levels of the layer, since the map is shared by all of them.
      const int32_t index = static_cast<int32_t>(search.storage_order.size());
      search.storage_order[r] = index;
      for (lPOLYGROUP* g = dbp_outline({b, r}); g;) {
        lPOLYGROUP* next = g->next;
        // Each group is unlinked before it is freed or handed to the set, so the rest of the chain
        // is reached only through next.
        g->next = nullptr;
        if (lPOLYGROUP::is_degenerate(g)) {
          POLYGROUP_PTR gone(g);
        } else {
          // The tag lets is_covered skip an element's own groups and settle ties.
          set->insert_group(g)->item.item.spare = index;
        }
        g = next;
      }
    }
  }
  if (!set->tree_is_empty()) search.sets[level->ordinal] = std::move(set);
}

int redundant_bucket(void* arg) {
  auto& search = *static_cast<REDUNDANT_SEARCH*>(arg);
  EL_BUCKET* b = engine_state.cursor_bucket;
  if (b->type == EL_SR_BLOCK || b->type == EL_GROUP) return BUCKET_SKIP;
  const auto found = search.sets.find(b->sublayer_ordinal());
  search.level_set = found == search.sets.end() ? nullptr : found->second.get();
  const bool outline_test = search.covered_test && search.level_set && bucket_passes(b);
  // A bucket unfit for the outline test is still walked when the zero-width pass reported anything
  // in this layer.
  return outline_test || !search.reported.empty() ? BUCKET_WALK_RECORDS : BUCKET_SKIP;
}

// Every polygon of the element's outline lies inside another element's polygon; of two of the same
// shape the one stored first is the redundant one.
bool is_covered(REDUNDANT_SEARCH& search, const DBP& element) {
  progress_count_throttled(1);
  const auto own = search.storage_order.find(element.record);
  if (own == search.storage_order.end()) return false;
  POLYGROUP_PTR outline(dbp_outline(element));
  if (!outline) return false;
  bool any = false;
  for (lPOLYGROUP* g = outline.get(); g; g = g->next) {
    if (lPOLYGROUP::is_degenerate(g)) continue;
    any = true;
    const int32_t self = own->second;
    const bool inside = search.level_set->interact_group(g, [self](PG_LIST_NODE* e) {
      pkPOLY& candidate = e->item.item;
      if (candidate.spare == self) return false;
      candidate.prepare(true);
      pkPOLY& subject = layer_set_subject->item;
      if (candidate.is_empty() || subject.is_empty()) return false;
      const int relation = contains(candidate, subject);
      // With three identical elements numbered 3, 5 and 9, 3 and 5 each find a later twin and are
      // redundant, while 9 finds none and stays. Without the order test all three would go.
      return relation == 1 || (relation == -1 && self < candidate.spare);
    }) != nullptr;
    if (!inside) return false;
  }
  // An outline made up solely of degenerate groups has had nothing tested, so it does not count as
  // covered.
  return any;
}

int redundant_record(void* arg) {
  auto& search = *static_cast<REDUNDANT_SEARCH*>(arg);
  const DBP element{current_element.bucket, current_element.record};
  if (search.reported.count(element.record)) return EDIT_REFILE;
  if (!search.covered_test || !search.level_set || !bucket_passes(element.bucket)) return EDIT_KEEP;
  return is_covered(search, element) ? EDIT_REFILE : EDIT_KEEP;
}

void search_layer(int layer, bool covered_test) {
  LAYER_DATA& entry = element_dbs[UNSELECTED_DATABASE].layers[layer];
  if (!entry.has_sublayers()) return;
  progress_label_printf("Searching layer %d for redundant elements", layer);
  check_user_cancel();
  REDUNDANT_SEARCH search;
  search.covered_test = covered_test;
  for (SUBLAYER* s = entry.first; s; s = s->next) {
    std::vector<DBP> found;
    redundant_hooks::zero_width_covered(s, found);
    for (const DBP& d : found) search.reported.insert(d.record);
  }
  // All sets are complete before the walk starts, because an element may be covered by one the
  // walk reaches later.
  if (covered_test)
    for (SUBLAYER* s = entry.first; s; s = s->next) build_level_set(search, layer, s);
  // The layer was named: hidden or shown, it is searched.
  edit_layers(UNSELECTED_DATABASE, LAYER_SET::single(layer), redundant_bucket, redundant_record, &search, true);
}

}  // namespace

int remove_redundant_elements(int options, const LAYER_SET& layers, bool show) {
  model_hooks::begin_wait_cursor();
  int result = -1;
  {
    OPERATION_SCOPE operation;
    // The search reads only the unselected table, so everything has to be there first.
    select_all_elements(false);
    const bool walked = run_guarded([&] {
      for (int layer = layers.first; layers.next(layer) && edit_status() == 0;)
        if (layer >= 1) search_layer(layer, (options & REDUNDANT_COVERED) != 0);
      return edit_status() == 0;
    });
    // A cancelled or failed walk skips this and leaves the result at -1.
    if (walked) result = finish_selection_change(true, show);
  }
  clear_progress_text();
  model_hooks::end_wait_cursor();
  return result;
}
