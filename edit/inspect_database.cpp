/*
 * Walks the bucket lists of layers and feeds their records to an inspector. run goes through
 * inspect_list, which stays on one level, whereas inspect_layer goes through inspect_nested, which
 * enters blocks and groups.
 */
#include "edit/inspect_database.h"

#include "utility/layer_set.h"

namespace {

void inspect_nested(INSPECT_DATABASE& inspection, BUCKET_HEAD* list) {
  for (EL_BUCKET* b = list ? list->first : nullptr; b; b = b->next) {
    if (b->type == EL_SR_BLOCK || b->type == EL_GROUP) {
      // Containers are entered without asking begin_bucket; it is asked about the buckets inside
      // them.
      inspect_nested(inspection, b->block);
      continue;
    }
    if (!inspection.begin_bucket(b)) continue;
    for (EL_REC* r = b->first; r; r = r->next) inspection.inspect({b, r});
  }
}

}  // namespace

INSPECT_DATABASE::~INSPECT_DATABASE() {
  element_dbs[2].clear(false);
  element_dbs[3].clear(false);
}

void INSPECT_DATABASE::run(const LAYER_SET& layers) {
  for (int layer = 0; layers.next(layer);) {
    // Guards the layer table's index against set members outside it.
    if (layer < 1 || layer > MAX_LAYER) continue;
    for (int database : {UNSELECTED_DATABASE, SELECTED_DATABASE})
      for (SUBLAYER* s = element_dbs[database].layers[layer].first; s; s = s->next) inspect_list(s);
  }
}

void INSPECT_DATABASE::inspect_list(BUCKET_HEAD* list) {
  repeat_offset.x = repeat_offset.y = 0;
  for (EL_BUCKET* b = list ? list->first : nullptr; b; b = b->next) {
    // begin_bucket comes first in the test so that blocks and groups are offered too, although
    // their records are skipped.
    if (!begin_bucket(b) || b->type > EL_PATH) continue;
    for (EL_REC* r = b->first; r; r = r->next) inspect({b, r});
  }
}

void inspect_layer(INSPECT_DATABASE& inspection, int database, int layer) {
  if (database < 0 || database > 3 || layer < 1 || layer > MAX_LAYER) return;
  for (SUBLAYER* s = element_dbs[database].layers[layer].first; s; s = s->next) inspect_nested(inspection, s);
}
