/*
 * Registers the paint, scratch, arc, path, alignment and text commands with their enable rules.
 * Most handlers pass straight to a command function of the model or edit code. The layer commands
 * act on the layer held by the selection filter, which is read afresh whenever a rule or a handler
 * runs, and the selection commands look at the second element database. Aligning is the exception:
 * it asks in a dialog and then leaves a pick mode active.
 */
#include "app/edit_menu_commands.h"

#include <string>

#include "dialogs/align_selection_dialog.h"
#include "edit/arcs_to_chords.h"
#include "edit/layer_polarity.h"
#include "edit/optimize.h"
#include "formats/routing_path_commands.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/selection_filter.h"
#include "model/text_commands.h"
#include "utility/command_ids.h"
#include "utility/layer_set.h"
#include "view/pick_modes.h"

namespace {

// The layer the context menu and the Paint And Scratch menu act on.
int current_layer() { return selection_filter.layer; }

// Layers count from 1 to MAX_LAYER; a filter value outside that range means there is no current
// layer to act on.
bool current_layer_valid() { return current_layer() >= 1 && current_layer() <= MAX_LAYER; }

bool selection_shown() { return !element_dbs[1].is_empty() && element_dbs[1].is_shown(); }

bool any_element() { return !element_dbs[0].is_empty() || !element_dbs[1].is_empty(); }

// Enabled with the menu text the rule gives; an empty text disables the command.
void enable_with_text(CMD_UI& ui, const std::string& text) {
  ui.enabled = !text.empty();
  // With an empty text the entry keeps the label it had and is only greyed.
  if (!text.empty()) ui.text = text;
}

}  // namespace

void add_edit_menu_commands(const ADD_COMMAND& add) {
  add(
      ID_PAINT_SEPARATE_CURRENT,
      [] {
        // The handler repeats the range check of its rule, because the filter's layer may have
        // changed since the rule last ran.
        if (current_layer_valid()) separate_layer_command(current_layer());
      },
      [](CMD_UI& ui) { enable_with_text(ui, current_layer_valid() ? separate_menu_text(current_layer()) : ""); });
  add(
      ID_PAINT_COMBINE_LAYERS,
      [] {
        if (current_layer_valid()) combine_layer_command(current_layer());
      },
      [](CMD_UI& ui) { enable_with_text(ui, current_layer_valid() ? combine_menu_text(current_layer()) : ""); });
  add(
      ID_PAINT_COMBINE_ALL, [] { combine_all_command(); }, [](CMD_UI& ui) { ui.enabled = combine_all_enabled(); });
  add(
      ID_PAINT_SEPARATE_ALL, [] { separate_all_command(); }, [](CMD_UI& ui) { ui.enabled = separate_all_enabled(); });
  // The selection must be shown before the optimizer's own rule is asked at all.
  add(
      ID_PAINT_OPTIMIZE_SELECTION, [] { optimize_selection_command(); },
      [](CMD_UI& ui) { ui.enabled = selection_shown() && optimize_selection_enabled(); });
  add(
      ID_PAINT_RAISE_TO_TOP, [] { raise_to_top_command(); }, [](CMD_UI& ui) { ui.enabled = raise_to_top_enabled(); });
  add(
      ID_PAINT_EXPOSE_SCRATCH,
      [] {
        if (current_layer_valid()) expose_scratch_command(current_layer());
      },
      [](CMD_UI& ui) { ui.enabled = current_layer_valid() && expose_scratch_enabled(current_layer()); });
  add(
      ID_PAINT_OPTIMIZE_LAYER,
      [] {
        if (current_layer_valid()) optimize_layer_command(current_layer());
      },
      [](CMD_UI& ui) { ui.enabled = current_layer_valid() && layer_has_elements(current_layer()); });
  add(
      ID_LAYER_COMPACT, [] { compact_command(); }, [](CMD_UI& ui) { ui.enabled = compact_enabled(); });
  // The chords version of this call hands over a function that asks for values first; quadrants
  // need none, so the command runs at once.
  add(
      ID_EDIT_ARCS_TO_QUADRANTS, [] { arcs_selection_command(ID_ARCS_TO_QUADRANTS_SELECTION); },
      [](CMD_UI& ui) { ui.enabled = selection_shown(); });
  add(
      ID_EDIT_SELECTION_TO_PATHS,
      [] {
        std::string message;
        convert_selection_to_paths(message);
      },
      [](CMD_UI& ui) { ui.enabled = selection_shown(); });
  add(
      ID_EDIT_PATHS_TO_TRACES, [] { convert_paths_to_traces_command(); },
      [](CMD_UI& ui) { ui.enabled = selection_shown(); });
  add(
      ID_TOOLS_ARCS_TO_QUADRANTS, [] { convert_active_arcs_command(ID_CONVERT_ACTIVE_ARCS_QUADRANTS); },
      [](CMD_UI& ui) { ui.enabled = any_element(); });
  // The dialog chooses the edge; the pick mode then takes the element to align with.
  add(
      ID_EDIT_ALIGN_ELEMENTS,
      [] {
        if (run_align_selection_dialog()) set_pick_mode(ID_EDIT_ALIGN_ELEMENTS, 0);
        else if (pick_mode.id != 0) pick_mode.cancel(true);
      },
      [](CMD_UI& ui) {
        ui.enabled = selection_shown();
        // The entry stays checked for as long as the pick mode waits for its element.
        ui.set_check(pick_mode.id == ID_EDIT_ALIGN_ELEMENTS);
      });
  add(
      ID_EDIT_TEXT_CHANGE, [] { change_selected_text(); }, [](CMD_UI& ui) { ui.enabled = selection_has_text(); });
  add(
      ID_EDIT_TEXT_UNGROUP, [] { ungroup_selected_text(); }, [](CMD_UI& ui) { ui.enabled = selection_has_text(); });
}
