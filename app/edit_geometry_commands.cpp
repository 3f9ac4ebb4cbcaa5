/*
 * Installs the edit engine and registers the trim command, which runs once its dialog is accepted
 * and needs a shown, non-empty selection.
 */
#include "app/edit_geometry_commands.h"

#include "dialogs/trim_dialog.h"
#include "edit/edit_engine.h"
#include "edit/trim.h"
#include "model/element_db.h"
#include "utility/command_ids.h"

void add_edit_geometry_commands(const ADD_COMMAND& add) {
  install_edit_engine();
  add(
      ID_EDIT_TRIM_SELECTED_TRACES,
      [] {
        if (run_trim_dialog()) trim_with_settings();
      },
      [](CMD_UI& ui) { ui.enabled = !element_dbs[1].is_empty() && element_dbs[1].is_shown(); });
}
