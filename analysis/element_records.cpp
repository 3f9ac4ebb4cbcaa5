/*
 * Lists element records by walking a layer's sublayers, buckets and records, and passes a chosen
 * list to a single run of the edit walk. The walk's visitors take no arguments, so the sorted list
 * and the answer wait in two file-level variables that are set just before the run; two such walks
 * must therefore not overlap. Gathering a layer's areas uses the same listing for the polygons.
 */
#include "analysis/element_records.h"

#include <algorithm>
#include <memory>

#include "analysis/analysis_support.h"
#include "analysis/edge_analyses.h"
#include "edit/contours_to_polygons.h"
#include "edit/edit_engine.h"
#include "utility/layer_set.h"

namespace {

// Sort and binary search must share this order. The bucket plays no part, since the record's
// address alone identifies it.
bool by_record(const DBP& a, const DBP& b) { return a.record < b.record; }

// The records of the running walk, sorted by address, and the answer they get; the typed visitors
// read them.
const std::vector<DBP>* walked_records = nullptr;
int walked_answer = EDIT_KEEP;

int answer_when_listed() {
  const DBP here{current_element.bucket, current_element.record};
  return std::binary_search(walked_records->begin(), walked_records->end(), here, by_record) ? walked_answer
                                                                                             : EDIT_KEEP;
}

}  // namespace

// Nested block lists are not entered. The references point into the live lists, so they go stale
// once their records are deleted or moved.
std::vector<DBP> layer_records(int database, int layer, uint8_t type) {
  std::vector<DBP> out;
  if (layer < 1 || layer > MAX_LAYER) return out;
  for (SUBLAYER* s = element_dbs[database].layers[layer].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      if (b->type == type)
        for (EL_REC* r = b->first; r; r = r->next) out.push_back({b, r});
  return out;
}

// The records are unselected ones: every caller deselects everything before it lists them.
uint32_t apply_to_records(const std::vector<DBP>& records, const LAYER_SET& layers, int answer, int target_database) {
  // Without a walk, processed_count would still hold the number of an earlier one.
  if (records.empty()) return 0;
  std::vector<DBP> sorted = records;
  std::sort(sorted.begin(), sorted.end(), by_record);
  walked_records = &sorted;
  walked_answer = answer;
  const EDIT_VISITOR table[5] = {answer_when_listed, answer_when_listed, answer_when_listed, answer_when_listed,
                                 answer_when_listed};
  // The same visitor fills each slot of the table, so the element type does not matter; records
  // that are not listed get EDIT_KEEP.
  run_on_layer_set(false, table, UNSELECTED_DATABASE, target_database, layers);
  // The list is local to this call, so the pointer must not outlive it.
  walked_records = nullptr;
  return engine_state.processed_count;
}

// Adds to what out already holds, and the result is false only when the list is empty at the end.
bool layer_area_groups(int layer, POLYGROUP_LIST& out) {
  for (const ROUT_CHAIN& chain : outline_paths(layer))
    if (chain.closed)
      if (std::unique_ptr<lPOLY> polygon = outline_polygon(chain)) out.push_front(make_polygroup(polygon.release()));
  // Strokes chain into contours within one table; the callers deselect everything first.
  out.prepend_chain(store_layer_contours(UNSELECTED_DATABASE, layer, 100, nullptr));
  // Polygons come from both databases and are copied, so the records keep their own groups.
  for (int database : {UNSELECTED_DATABASE, SELECTED_DATABASE})
    for (const DBP& ref : layer_records(database, layer, EL_POLYGON))
      out.push_front(copy_polygroup_list(&static_cast<const POLY_REC*>(ref.record)->group));
  return out.first != nullptr;
}

uint32_t delete_layer_records(const std::vector<DBP>& doomed, int layer) {
  const uint32_t deleted = apply_to_records(doomed, LAYER_SET::single(layer), EDIT_DELETE, 2);
  if (deleted != 0) layer_poly_cache_invalid = true;
  return deleted;
}
