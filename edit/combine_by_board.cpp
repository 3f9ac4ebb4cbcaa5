/*
 * Groups the visible layers that hold elements by board number and moves each group into its first
 * layer, one source layer at a time. Each move passes through staging tables and is committed
 * before the next begins. A polarity mismatch ends the whole run, not just its group.
 */
#include "edit/combine_by_board.h"

#include <new>
#include <set>
#include <vector>

#include "edit/edit_engine.h"
#include "model/commit.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/undo.h"
#include "utility/messages.h"
#include "utility/str_printf.h"

namespace {

constexpr uint8_t POLARITY_BITS = LAYER_NEGATIVE | LAYER_SCRATCH;

uint8_t polarity_bits(int layer) { return layer_attrs[layer].cfg.state & POLARITY_BITS; }

// The source layer's levels go above the target's in both tables, recorded for undo.
void merge_layer_into(int target, int source) {
  // Tables 0 and 1 are staged in 2 and 3, so the source's table 1 goes to the target's table 3
  // until the commit below.
  for (int db = 0; db < 2; ++db) {
    LAYER_DATA& from = element_dbs[db].layers[source];
    LAYER_DATA& staged = element_dbs[db + 2].layers[target];
    if (!from.has_sublayers()) continue;
    // Must come before the move, while the source still holds its levels.
    undo_record_layer(from, 1);
    from.update_usage(true);
    move_layer_data(staged, from, false, false);
    undo_record_layer(staged, 0);
    staged.update_usage(false);
  }
  update_highest_layers(0xF);
  commit_new_elements(false, false, true);
}

}  // namespace

int combine_by_board_number() {
  int combined = 0, resulting = 0;
  bool mismatch = false;
  model_hooks::begin_wait_cursor();
  try {
    EDIT_SCOPE scope;
    std::vector<int> visible;
    std::set<int> board_numbers;
    for (int layer = 1; layer <= MAX_LAYER; ++layer)
      if (layer_visible_with_elements(layer)) {
        visible.push_back(layer);
        board_numbers.insert(layer_attrs[layer].cfg.bnum);
      }
    for (int board : board_numbers) {
      std::vector<int> group;
      for (int layer : visible)
        if (layer_attrs[layer].cfg.bnum == board) group.push_back(layer);
      if (group.size() < 2) continue;
      // Counts the target; the sources are added below. Layers 2, 5 and 7 sharing a number give 3
      // combined, 1 resulting.
      ++resulting, ++combined;
      const int target = group.front();
      for (size_t i = 1; i < group.size() && !mismatch; ++i) {
        // Only the negative and scratch bits must match; other state bits may differ.
        if (polarity_bits(group[i]) != polarity_bits(target)) {
          show_error("Layer %d cannot be combined into layer %d.\nThey have different polarities.", group[i], target);
          mismatch = true;
          break;
        }
        ++combined;
        merge_layer_into(target, group[i]);
      }
      if (mismatch) break;
    }
    if (!mismatch) {
      if (resulting == 0) {
        show_info_text("There were no layers that could be combined");
      } else {
        show_info_text(str_printf("%d layers combined, %d resulting", combined, resulting).c_str());
        model_hooks::job_changed(true, true);
      }
    } else if (combined > 0) {
      model_hooks::job_changed(true, true);
    }
  } catch (const std::bad_alloc&) {
    report_database_exception();
    // Reuses the flag so that running out of memory also returns -1.
    mismatch = true;
  }
  model_hooks::end_wait_cursor();
  return mismatch ? -1 : combined;
}
