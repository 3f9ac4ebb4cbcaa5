#include "edit/inspect_database.h"

namespace {

void inspect_list(INSPECT_DATABASE& inspection, BUCKET_HEAD* list) {
  for (EL_BUCKET* b = list ? list->first : nullptr; b; b = b->next) {
    if (b->type == EL_SR_BLOCK || b->type == EL_GROUP) {
      inspect_list(inspection, b->block);
      continue;
    }
    if (!inspection.begin_bucket(b)) continue;
    for (EL_REC* r = b->first; r; r = r->next) inspection.inspect({b, r});
  }
}

}  // namespace

void inspect_layer(INSPECT_DATABASE& inspection, int database, int layer) {
  if (database < 0 || database > 3 || layer < 1 || layer > MAX_LAYER) return;
  for (SUBLAYER* s = element_dbs[database].layers[layer].first; s; s = s->next) inspect_list(inspection, s);
}
