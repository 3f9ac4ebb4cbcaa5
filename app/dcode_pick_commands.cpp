/*
 * Registers the main window's D-code pick commands through the add callback, each as an id, a
 * handler and an enabling rule. Handlers look up the main frame when they run, not at
 * registration. The table operations are installed before the first command is added.
 */
#include "app/dcode_pick_commands.h"

#include "app/document/document.h"
#include "app/main_frame.h"
#include "dialogs/dcode_pick_dialogs.h"
#include "dialogs/dcode_table_operations.h"
#include "edit/dcode_primitives.h"
#include "model/element_db.h"
#include "utility/command_ids.h"

namespace {
// Two conditions must hold: the second database has elements, and it is shown, so a hidden
// selection leaves these commands disabled.
void enable_with_shown_selection(CMD_UI& ui) { ui.enabled = !element_dbs[1].is_empty() && element_dbs[1].is_shown(); }
}  // namespace

void add_dcode_pick_commands(const ADD_COMMAND& add) {
  install_dcode_table_operations();
  add(
      ID_EDIT_SELECTION_TRANSCODE, [] { OnTranscodeSelection(main_frame()); }, enable_with_shown_selection);
  add(
      ID_EDIT_REPLACE_MPADS, [] { replace_selected_mtype_pads(); }, enable_with_shown_selection);
  add(
      ID_VIEW_BLANK_DCODES,
      [] {
        {
          // The inner braces destroy the dialog before the flush, which therefore runs with the
          // dialog gone.
          BlankDCodes dialog(main_frame());
          dialog.exec();
        }
        if (g_document) g_document->flush_pending_job_change();
      },
      nullptr);
  add(
      ID_VIEW_SELECTION_DCODES, [] { OnSelectionDCodes(ID_VIEW_SELECTION_DCODES, main_frame()); },
      enable_with_shown_selection);
  add(
      ID_VIEW_SELECTION_NC_TOOLS, [] { OnSelectionDCodes(ID_VIEW_SELECTION_NC_TOOLS, main_frame()); },
      enable_with_shown_selection);
  add(
      ID_INSERT_USING_DCODE,
      [] {
        CDCodesForInsertDialog dialog(main_frame());
        dialog.exec();
      },
      nullptr);
}
