/*
 * Runs the menu commands that shift, align, sort and merge elements, by whole layers or by
 * selection. The handlers with a dialog stop on anything but Accepted, then hand the confirmed
 * values to a function of the edit modules. The choices for alignment, auto-align and Move By are
 * stored before the work starts, so the next dialog opens on them. add_layer_move_commands
 * installs the edit engine and pairs each handler with a check that looks at the two element
 * databases, the grid or the current layer.
 */
#include "app/layer_move_commands.h"

#include <string>

#include <QRadioButton>

#include "dialogs/layer_move_dialogs.h"
#include "edit/collinear_merge.h"
#include "edit/combine_by_board.h"
#include "edit/copy_move.h"
#include "edit/edit_engine.h"
#include "edit/layer_alignment.h"
#include "edit/path_order.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/units.h"
#include "utility/command_ids.h"
#include "utility/layer_set.h"
#include "view/overlays.h"

namespace {

// Settings block fields of the alignment.
constexpr uint16_t SB_ALIGN_MATCH = 584;
constexpr uint16_t SB_ALIGN_GUIDE = 816;
constexpr uint16_t SB_ALIGN_CORNER = 817;
// The value and its unit are adjacent fields: 8 bytes of f64 from 1264 end where the unit starts,
// at 1272.
constexpr uint16_t SB_AUTO_ALIGN_TOLERANCE = 1264;  // f64 value, then the i32 unit at 1272
constexpr uint16_t SB_AUTO_ALIGN_TOLERANCE_UNIT = 1272;

// Starts from the layers the operations apply to and drops those without elements, so the dialogs
// offer no empty layer.
LAYER_SET active_layers() {
  LAYER_SET layers = operation_layer_set();
  return layers.keep_if(layer_has_elements);
}

void move_layers_by_displacement_command() {
  std::string preset;
  active_layers().text(preset);
  CMoveLayersDialog dialog(preset, layer_displacement, {});
  if (dialog.exec() != QDialog::Accepted) return;
  // The layer set is parsed again from the dialog's text, so what the user typed there replaces
  // the preset.
  move_layers_by_displacement(dialog.displacement.x, dialog.displacement.y,
                              LAYER_SET::from_text(dialog.layers.c_str()));
}

void center_layers_in_frame_command() {
  const LAYER_SET layers = active_layers();
  const int first = layers.first_layer(), last = layers.last_layer();
  // A negative first layer means the set is empty, and there is nothing to centre.
  if (first < 0) return;
  bool together = true;
  // Centring together or one by one differs only from two layers up, so a single layer skips the
  // question and keeps together at true.
  if (layers.has_two()) {
    CDialogCenterL dialog;
    if (dialog.exec() != QDialog::Accepted) return;
    together = dialog.together_radio->isChecked();
  }
  center_layers_in_frame(first, last, together);
}

void align_visible_layers_command() {
  CAlignLayersDlg dialog(settings_block.word(SB_ALIGN_GUIDE), settings_block.word(SB_ALIGN_CORNER),
                         settings_block.word(SB_ALIGN_MATCH));
  if (dialog.exec() != QDialog::Accepted) return;
  settings_block.word(SB_ALIGN_GUIDE) = dialog.guide();
  settings_block.word(SB_ALIGN_CORNER) = dialog.corner();
  settings_block.word(SB_ALIGN_MATCH) = dialog.match();
  align_visible_layers(dialog.guide(), dialog.corner(), dialog.match());
}

void auto_align_command() {
  std::string preset;
  UNIT_VALUE(settings_block.real(SB_AUTO_ALIGN_TOLERANCE), settings_block.word(SB_AUTO_ALIGN_TOLERANCE_UNIT))
      .text(preset);
  CToleranceDialog dialog(preset);
  if (dialog.exec() != QDialog::Accepted) return;
  // The tolerance is stored in the unit the user typed, so the dialog shows it unchanged next
  // time; only the value passed to the alignment is converted to database units.
  const UNIT_VALUE tolerance(dialog.text);
  settings_block.real(SB_AUTO_ALIGN_TOLERANCE) = tolerance.value;
  settings_block.word(SB_AUTO_ALIGN_TOLERANCE_UNIT) = tolerance.unit;
  std::string results;
  auto_align_drill_layers(unit_value_to_db(tolerance), results);
  if (results.empty()) return;
  CAlignmentResults window(results);
  window.exec();
}

void move_selection_by_command() {
  CMoveSelectionDialog dialog(move_delta);
  if (dialog.exec() != QDialog::Accepted) return;
  // copy_selection takes no displacement argument, so move_delta has to hold the new one before
  // the call.
  move_delta = dialog.displacement;
  copy_selection(COPY_MODE_MOVE, 0);
}

// The grid the view draws and snaps clicks to, at the current zoom.
void snap_to_grid_command() {
  // The grid must be refreshed first, because the next line reads its origin and effective step
  // from screen_grid.
  update_screen_grid();
  snap_selection_to_grid(screen_grid.origin, screen_grid.effective_step);
}

// Only while the grid is shown: the user sees where the elements go.
void enable_snap_to_grid(CMD_UI& ui) {
  ui.enabled = !element_dbs[1].is_empty() && element_dbs[1].is_shown() && (grid_options() & GRID_DISPLAYED) != 0;
}

void enable_for_selection(CMD_UI& ui) { ui.enabled = !element_dbs[1].is_empty(); }
// Either database is enough: with elements only in the selection's database, the layer commands
// stay enabled.
void enable_for_any_layer(CMD_UI& ui) { ui.enabled = !element_dbs[0].is_empty() || !element_dbs[1].is_empty(); }
void enable_for_current_layer(CMD_UI& ui) { ui.enabled = layer_visible_with_elements(selection_filter.layer); }

}  // namespace

void add_layer_move_commands(const ADD_COMMAND& add) {
  install_edit_engine();
  add(ID_EDIT_ALIGN_VISIBLE_LAYERS, align_visible_layers_command, enable_for_any_layer);
  add(ID_EDIT_AUTO_ALIGN_DRILL_LAYERS, auto_align_command, enable_for_any_layer);
  add(ID_EDIT_MOVE_LAYERS_BY, move_layers_by_displacement_command, enable_for_any_layer);
  add(ID_EDIT_CENTER_LAYERS_IN_FRAME, center_layers_in_frame_command, enable_for_any_layer);
  add(
      ID_EDIT_CENTER_TO_LAYERS, [] { center_current_layer_on_others(); }, enable_for_current_layer);
  add(ID_EDIT_SELECTION_MOVE_BY, move_selection_by_command, enable_for_selection);
  add(
      ID_EDIT_SELECTION_CENTER, [] { copy_selection(COPY_MODE_CENTRE, 0); }, enable_for_selection);
  add(ID_EDIT_SELECTION_SNAP_TO_GRID, snap_to_grid_command, enable_snap_to_grid);
  add(
      ID_TOOLS_SORT_BY_DISTANCE, [] { sort_by_proximity(false); }, enable_for_any_layer);
  add(
      ID_TOOLS_SORT_BY_MAX_XY, [] { sort_by_proximity(true); }, enable_for_any_layer);
  add(
      ID_EDIT_MERGE_COLLINEAR, [] { merge_collinear_traces(); }, enable_for_selection);
  add(
      ID_EDIT_COMBINE_BY_BOARD, [] { combine_by_board_number(); }, enable_for_any_layer);
}
