#include "app/layer_pick_commands.h"

#include "app/main_frame.h"
#include "dialogs/custom_property_dialogs.h"
#include "dialogs/layer_pick_dialogs.h"
#include "edit/copy_move.h"
#include "edit/layer_operations.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/selection_filter.h"
#include "utility/command_ids.h"

namespace {

void enable_with_shown_selection(CMD_UI& ui) { ui.enabled = !element_dbs[1].is_empty() && element_dbs[1].is_shown(); }

// The current layer, or 0 outside 1..255.
int current_layer() {
  const int layer = selection_filter.layer;
  return layer >= 1 && layer <= MAX_LAYER ? layer : 0;
}

void pick_active_layer(const char* title, bool only_visible) {
  int layer = selection_filter.layer;
  CPickLayerDlg dialog(title, &layer, main_frame());
  if (dialog.exec() != QDialog::Accepted) return;
  if (only_visible) show_only_layers(LAYER_SET::single(layer), false, true);
  selection_filter.set_layer(layer, true);
}

// Transfer or replicate the selection to the layer picked (and the layers above it when the selection
// spans several layers).
void selection_to_layer(int mode) {
  int layers_with_selection = 0;
  for (int layer = 1; layer <= element_dbs[1].highest; ++layer)
    if (element_dbs[1].layers[layer].first) ++layers_with_selection;
  std::string title = mode == COPY_MODE_TRANSFER ? "Transfer Selection To Layer" : "Replicate Selection To Layer";
  if (layers_with_selection >= 2) title += " (and up)";
  CPickLayerDlg dialog(title.c_str(), &destination_layer, main_frame());
  if (dialog.exec() == QDialog::Accepted) copy_selection(mode, destination_layer);
}

}  // namespace

void add_layer_pick_commands(const ADD_COMMAND& add) {
  add(
      ID_SETUP_LAYER_ACTIVE, [] { pick_active_layer("Current Layer", false); }, nullptr);
  add(
      ID_SETUP_LAYER_ONLY_VISIBLE_ACTIVE, [] { pick_active_layer("Only Active And Visible Layer", true); }, nullptr);
  add(
      ID_INSERT_INTO_LAYERS,
      [] {
        CLayersForInsertDialog dialog(main_frame());
        dialog.exec();
      },
      nullptr);
  add(
      ID_LAYER_LIST_NAME,
      [] {
        if (const int layer = current_layer()) CLayerNameDlg(layer, main_frame()).exec();
      },
      nullptr);
  add(
      ID_LAYER_LIST_BOARD_NUMBER,
      [] {
        if (const int layer = current_layer()) CBoardLayerDlg(layer, main_frame()).exec();
      },
      nullptr);
  add(ID_SELECT_CUSTOM_PROPERTIES, edit_selection_properties, enable_with_shown_selection);
  add(
      ID_EDIT_SELECTION_TRANSFER, [] { selection_to_layer(COPY_MODE_TRANSFER); }, enable_with_shown_selection);
  add(
      ID_EDIT_SELECTION_REPLICATE, [] { selection_to_layer(COPY_MODE_REPLICATE); }, enable_with_shown_selection);
}
