#include "app/dcode_table_commands.h"

#include "app/document/document.h"
#include "app/main_frame.h"
#include "dialogs/dcode_table_dialog.h"
#include "utility/command_ids.h"

void add_dcode_table_commands(const ADD_COMMAND& add) {
  add(
      ID_SETUP_DCODES,
      [] {
        OnSetupDCodes(main_frame());
        // Shape changes made in the table reach the view and the modified flag now.
        if (g_document) g_document->flush_pending_job_change();
      },
      nullptr);
}
