#include "app/edit_dialog_commands.h"

#include "dialogs/edit_scale_dialog.h"
#include "dialogs/swell_dialog.h"
#include "dialogs/to_chords_dialog.h"
#include "edit/arcs_to_chords.h"
#include "edit/edit_engine.h"
#include "edit/swell_scale.h"
#include "model/element_db.h"
#include "utility/command_ids.h"

namespace {

void enable_for_shown_selection(CMD_UI& ui) { ui.enabled = !element_dbs[1].is_empty() && element_dbs[1].is_shown(); }

void enable_for_any_element(CMD_UI& ui) { ui.enabled = !element_dbs[0].is_empty() || !element_dbs[1].is_empty(); }

bool ask_chords_for_selection() { return run_to_chords_dialog(true); }

}  // namespace

void add_edit_dialog_commands(const ADD_COMMAND& add) {
  install_edit_engine();
  add(
      ID_EDIT_SELECTION_SWELL,
      [] {
        if (run_swell_dialog()) swell_selection(swell_scale_settings.range.first, swell_scale_settings.range.last);
      },
      enable_for_shown_selection);
  add(
      ID_EDIT_SELECTION_SCALE,
      [] {
        if (run_edit_scale_dialog()) scale_selection(swell_scale_settings.range.first, swell_scale_settings.range.last);
      },
      enable_for_shown_selection);
  add(
      ID_EDIT_ARCS_TO_CHORDS, [] { arcs_selection_command(ID_ARCS_TO_CHORDS_SELECTION, ask_chords_for_selection); },
      enable_for_shown_selection);
  add(
      ID_TOOLS_CONVERT_ARCS,
      [] {
        if (run_to_chords_dialog(false)) convert_active_arcs_command(ID_CONVERT_ACTIVE_ARCS_CHORDS);
      },
      enable_for_any_element);
}
