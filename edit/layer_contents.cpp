/*
 * Empties the given layers in both element tables, then updates the highest-layer record, the
 * redraw flag and the job-change hook once for the whole set.
 */
#include "edit/layer_contents.h"

#include "model/commit.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "utility/layer_set.h"

unsigned delete_layers_contents(const LAYER_SET& layers, bool keep_names) {
  unsigned removed = 0;
  for (int layer = layers.first; layers.next(layer);) {
    if (layer < 1 || layer > MAX_LAYER) continue;
    for (int db = UNSELECTED_DATABASE; db <= SELECTED_DATABASE; ++db)
      removed += element_dbs[db].layers[layer].delete_all(false);
    // Attributes such as colour and visibility survive together with the name when names are kept.
    if (!keep_names) reset_layer_attr(layer);
  }
  update_highest_layers(0x3);
  full_redraw = true;
  if (model_hooks::job_changed) model_hooks::job_changed(true, true);
  return removed;
}
