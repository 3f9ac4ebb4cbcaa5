#include "app/layer_setup_commands.h"

#include <QCoreApplication>

#include "app/main_frame.h"
#include "dialogs/layer_table_dialog.h"
#include "dialogs/visibility_dialogs.h"
#include "utility/command_ids.h"

void add_layer_setup_commands(CMainFrame& frame, const ADD_COMMAND& add) {
  // The table's buttons and menu items that belong to the document go through the frame's route.
  CSetupLayers::route_command = [&frame](int command) { frame.route().run(command); };
  setup_layers_profile(true);
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { setup_layers_profile(false); });
  add(ID_SETUP_LAYER_TABLE, [&frame] { run_layer_table_dialog(&frame); }, {});
  add(ID_SETUP_VISIBILITY_DISPLAY, [&frame] { run_visibility_dialog(&frame); }, {});
  add(ID_VIEW_ELEMENT_OPTIONS, [&frame] { run_vis_options_dialog(&frame); }, {});
}
