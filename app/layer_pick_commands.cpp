#include "app/layer_pick_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <string>

#include "app/document/job_statistics.h"
#include "app/main_frame.h"
#include "dialogs/custom_property_dialogs.h"
#include "dialogs/layer_pick_dialogs.h"
#include "dialogs/layer_table_dialog.h"
#include "dialogs/swap_layers_dialog.h"
#include "edit/copy_move.h"
#include "edit/edit_engine.h"
#include "edit/layer_operations.h"
#include "edit/layer_polarity.h"
#include "edit/layer_table_commands.h"
#include "edit/layer_table_model.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"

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

// The layer-range dialog's "Board Layer" box, and the range text last confirmed in either state
// of it: they live as long as the program.
bool range_by_board_number = false;
std::string range_texts[2];
const bool range_registered = register_process_state(
    "layer range texts", [] { return !range_by_board_number && range_texts[0].empty() && range_texts[1].empty(); },
    [] {
      range_by_board_number = false;
      range_texts[0].clear();
      range_texts[1].clear();
    });

// The text offered for a state of the box: the last one confirmed in it, else the current layer (or
// its board layer number, when it has one).
QString offered_range_text(bool by_board_number) {
  const std::string& last = range_texts[by_board_number];
  if (!last.empty()) return QString::fromStdString(last);
  const int layer = current_layer();
  const int number = by_board_number && layer ? layer_attrs[layer].cfg.bnum : layer;
  return number ? QString::number(number) : QString();
}

void toggle_visibility_of_layers() {
  LAYER_SET layers;
  if (!choose_layer_range("Toggle Visibility Of", layers)) return;
  LAYER_SET shown = layers;
  shown.keep_if([](int layer) { return (layer_attrs[layer].cfg.state & LAYER_VISIBLE) != 0; });
  layers.remove(shown);
  set_layers_visible(shown, false, true, true);
  set_layers_visible(layers, true, true, true);
  model_hooks::redraw_if_needed();
}

void make_visible_only() {
  LAYER_SET layers;
  if (!choose_layer_range("Make Visible Only", layers)) return;
  show_only_layers(layers, false, true);
  show_info("%s visible", layer_set_text(layers, true).c_str());
}

// The layer list's Replicate...: copies of the current layer's elements in the layers typed or picked.
void replicate_current_layer() {
  const int layer = current_layer();
  if (!layer) return;
  LAYER_SET targets = LAYER_SET::single(first_empty_layer(layer));
  const std::string title = str_printf("Replicate Layer %d To", layer);
  CLayersChooseDialog dialog(title.c_str(), &targets, nullptr, main_frame());
  if (dialog.exec() != QDialog::Accepted) return;
  EDIT_SCOPE scope;
  layer_operation(LAYER_REPLICATE, layer, targets, false);
}

// The layer list's Transfer... and Swap...: the current layer's elements to, or exchanged with, the
// one layer typed in the target dialog.
void move_current_layer(int mode) {
  const int layer = current_layer();
  if (!layer || !layer_operation_hooks::ask_layer_target(mode, layer, first_empty_layer(layer))) return;
  EDIT_SCOPE scope;
  layer_operation(mode, layer, LAYER_SET::single(destination_range.low), false);
}

// Edit > Layers Stackup > Swap Two Layers..., Transfer Layer..., Replicate Layer...: the current
// layer onto the destination layer, both confirmed in the dialog, as one undo step.
void stackup_layer_operation(int mode, const char* title) {
  int source = current_layer();
  if (!source) return;
  if (destination_layer < 1 || destination_layer > MAX_LAYER) destination_layer = 1;
  CDialogSwapLayers dialog(title, &source, &destination_layer, main_frame());
  if (dialog.exec() != QDialog::Accepted) return;
  {
    EDIT_SCOPE scope;
    layer_operation(mode, source, LAYER_SET::single(destination_layer), false);
  }
  model_hooks::redraw_if_needed();
}

void enable_with_current_layer_elements(CMD_UI& ui) {
  const int layer = current_layer();
  ui.enabled = layer != 0 && layer_has_elements(layer);
}

// View > Visibility > Layer > Make Visible... and Make Invisible...: every layer of the range, board
// layer or not.
void make_layers_visible(bool visible) {
  const std::string title = str_printf("Make %s Group Of Layers", visible ? "Visible" : "Invisible");
  LAYER_SET layers;
  if (!choose_layer_range(title.c_str(), layers)) return;
  const int changed = set_layers_visible(layers, visible, true, true);
  if (changed == 0) return;
  model_hooks::job_changed(true, false);
  const std::string verb = str_printf("turned %s", visible ? "ON" : "OFF");
  show_count_status(changed, "layer", verb.c_str());
}

// Edit > Convert Negative To Positive...: the negative layers holding elements, offered for a choice.
void convert_negative_command() {
  LAYER_SET layers(
      [](int layer) { return (layer_attrs[layer].cfg.state & LAYER_NEGATIVE) && layer_has_elements(layer); });
  if (!layers.any()) {
    show_error("There are no negative layers");
    return;
  }
  CLayersChooseDialog dialog("Convert To Positive", &layers, nullptr, main_frame());
  if (dialog.exec() == QDialog::Accepted) convert_negative_to_positive(layers);
}

// Setup VIA of the open layer table: the board layers the cursor row's via layer crosses.
void setup_via_of_table_layer() {
  const auto* table = dynamic_cast<const CSetupLayers*>(QApplication::activeModalWidget());
  const int layer = table ? table->current_layer() : 0;
  if (layer < 1 || layer > MAX_LAYER) return;
  LAYER_SET board_numbers = via_span_preselection(layer);
  board_numbers.first = -1;
  const std::string prompt =
      str_printf("Pick the range of board layers crossed by via layer %d. Pick first and last or a range", layer);
  CLayersListDialog dialog(&board_numbers, -1, "Pick range of board layers", 3, prompt.c_str(),
                           QApplication::activeModalWidget());
  if (dialog.exec() == QDialog::Accepted) setup_via_layer(layer, board_numbers);
}

}  // namespace

bool choose_layer_range(const char* title, LAYER_SET& layers) {
  bool by_board_number = range_by_board_number;
  CLayersChooseDialog dialog(title, &layers, &by_board_number, main_frame());
  const auto offer = [&dialog](bool board) {
    dialog.layers_edit->setText(offered_range_text(board));
    dialog.layers_edit->selectAll();
  };
  offer(by_board_number);
  QObject::connect(dialog.board_check, &QCheckBox::toggled, &dialog, offer);
  if (dialog.exec() != QDialog::Accepted) {
    layers = LAYER_SET(false);
    return false;
  }
  range_by_board_number = by_board_number;
  range_texts[by_board_number] = dialog.layers_edit->text().toStdString();
  if (by_board_number) {
    const LAYER_SET numbers = layers;
    layers = LAYER_SET([&numbers](int layer) { return numbers.contains(layer_attrs[layer].cfg.bnum); });
  }
  return true;
}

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
  // The layer's counts, size, extents and polarity in an information box.
  add(
      ID_LAYER_LIST_PROPERTIES,
      [] {
        if (const int layer = current_layer()) show_message("%s", layer_statistics_text(layer).c_str());
      },
      nullptr);
  add(ID_SETUP_LAYER_TOGGLE_VISIBILITY, toggle_visibility_of_layers, nullptr);
  add(ID_SETUP_LAYER_ONLY_VISIBLE, make_visible_only, nullptr);
  add(ID_LT_SETUP_VIA, setup_via_of_table_layer, nullptr);
  add(ID_LAYER_LIST_REPLICATE, replicate_current_layer, nullptr);
  add(
      ID_LAYER_LIST_TRANSFER, [] { move_current_layer(LAYER_TRANSFER); }, nullptr);
  add(
      ID_LAYER_LIST_SWAP, [] { move_current_layer(LAYER_SWAP); }, nullptr);
  add(
      ID_EDIT_SWAP_TWO_LAYERS, [] { stackup_layer_operation(LAYER_SWAP, "Swap Layers"); },
      enable_with_current_layer_elements);
  add(
      ID_EDIT_TRANSFER_LAYER, [] { stackup_layer_operation(LAYER_TRANSFER, "Transfer Layer"); },
      enable_with_current_layer_elements);
  add(
      ID_EDIT_REPLICATE_LAYER, [] { stackup_layer_operation(LAYER_REPLICATE, "Replicate Layer"); },
      enable_with_current_layer_elements);
  add(
      ID_VIEW_MAKE_LAYERS_VISIBLE, [] { make_layers_visible(true); }, nullptr);
  add(
      ID_VIEW_MAKE_LAYERS_INVISIBLE, [] { make_layers_visible(false); }, nullptr);
  add(ID_EDIT_CONVERT_NEGATIVE, convert_negative_command,
      [](CMD_UI& ui) { ui.enabled = !element_dbs[0].is_empty() || !element_dbs[1].is_empty(); });
  add(ID_SELECT_CUSTOM_PROPERTIES, edit_selection_properties, enable_with_shown_selection);
  add(
      ID_EDIT_SELECTION_TRANSFER, [] { selection_to_layer(COPY_MODE_TRANSFER); }, enable_with_shown_selection);
  add(
      ID_EDIT_SELECTION_REPLICATE, [] { selection_to_layer(COPY_MODE_REPLICATE); }, enable_with_shown_selection);
}
