/*
 * Connects the layer table, visibility, colour and layer name commands to the main frame.
 * add_layer_setup_commands first fills the static hooks through which the table and the layer
 * operations reach the frame, the document and the view, then loads the table's profile, and
 * registers the handlers last. Commands that change colours also repaint the layer list, and those
 * that switch all layers give the focus back to the main view.
 */
#include "app/layer_setup_commands.h"

#include <QCoreApplication>

#include <string>

#include "app/document/document.h"
#include "app/main_frame.h"
#include "app/settings/layer_colour_choice.h"
#include "dialogs/layer_color_dialog.h"
#include "dialogs/layer_list.h"
#include "dialogs/layer_table_dialog.h"
#include "dialogs/visibility_dialogs.h"
#include "edit/layer_names_file.h"
#include "edit/layer_operations.h"
#include "edit/layer_table_model.h"
#include "model/selection_filter.h"
#include "utility/command_ids.h"
#include "utility/paths.h"
#include "utility/qt/file_dialogs_qt.h"

namespace {

// Does nothing while the frame has no view.
void focus_main_view(CMainFrame& frame) {
  if (frame.view()) frame.view()->focus_view();
}

// The layer panel draws its swatches from the colours at paint time: a colour change repaints it.
void repaint_layer_list(CMainFrame& frame) {
  if (frame.layers_bar_visible()) frame.layer_list()->viewport()->update();
}

// The colours file commands start with an empty name; Cancel does nothing.
void colours_file_command(bool restore) {
  // The one flag sets both the mode of the file dialog and the direction of the transfer, so the
  // two cannot disagree.
  std::string path;
  if (!browse_text_file(path, "Colors Setup File", restore)) return;
  if (restore) restore_colours_from_file(path);
  else save_colours_to_file(path);
}

// The names file commands offer the default name.
void layer_names_command(bool load) {
  // path goes in as the offered name and comes back as the chosen one.
  std::string path = LAYER_NAMES_FILE;
  if (!browse_text_file(path, load ? "Load Layer Names" : "Store Layer Names", load)) return;
  if (load) load_layer_names(path);
  else store_layer_names(path);
}

}  // namespace

// The hooks and handlers keep a reference to frame, so it must outlive every call made through
// them.
void add_layer_setup_commands(CMainFrame& frame, const ADD_COMMAND& add) {
  // The table's buttons and menu items that belong to the document go through the frame's route.
  CSetupLayers::route_command = [&frame](int command) { frame.route().run(command); };
  // Without an open document the table falls back to the current directory.
  CSetupLayers::job_directory = [] { return g_document ? g_document->job_directory() : current_directory(true); };
  // Layers shown or hidden by the layer operations repaint the main view (none: nothing to repaint).
  layer_operation_hooks::invalidate_view = [] {
    if (CK4170View* view = main_view()) view->invalidate_view();
  };
  // True reads the layout and false saves it. The connection needs qApp, so the application object
  // must exist before this function is called.
  setup_layers_profile(true);
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { setup_layers_profile(false); });
  add(ID_SETUP_LAYER_TABLE, [&frame] { run_layer_table_dialog(&frame); }, {});
  add(ID_SETUP_VISIBILITY_DISPLAY, [&frame] { run_visibility_dialog(&frame); }, {});
  add(ID_VIEW_ELEMENT_OPTIONS, [&frame] { run_vis_options_dialog(&frame); }, {});

  // Each handler captures its id by value, since the loop variable is gone when the command runs;
  // the current layer is read only at that moment.
  for (const int id : {ID_EDIT_DELETE_LAYER_ALL, ID_EDIT_DELETE_LAYER_TRACES, ID_EDIT_DELETE_LAYER_PADS,
                       ID_EDIT_DELETE_LAYER_POLYGONS})
    add(id, [id] { delete_current_layer_command(selection_filter.layer, id); }, {});
  add(ID_VIEW_ALL_LAYERS_VISIBLE,
      [&frame] {
        toggle_all_layers(1);
        focus_main_view(frame);
      },
      {});
  add(ID_VIEW_TOGGLE_ALL_LAYERS,
      [&frame] {
        toggle_all_layers(-1);
        focus_main_view(frame);
      },
      {});

  add(ID_SETUP_LAYER_COLOR,
      [&frame] {
        // The dialog's result is not looked at, so the list is repainted after Cancel too, which
        // costs only a redraw.
        run_layer_color_dialog(&frame, selection_filter.layer, true);
        repaint_layer_list(frame);
      },
      {});
  // The last branch takes whatever is not save or restore: an id added to this list without its
  // own branch would load the factory colours.
  for (const int id : {ID_SETUP_COLORS_SAVE_DEFAULT, ID_SETUP_COLORS_RESTORE_DEFAULT, ID_SETUP_COLORS_FACTORY})
    add(
        id,
        [&frame, id] {
          if (id == ID_SETUP_COLORS_SAVE_DEFAULT) save_colours_as_default();
          else if (id == ID_SETUP_COLORS_RESTORE_DEFAULT) restore_colours_from_default();
          else restore_colours_from_factory();
          repaint_layer_list(frame);
        },
        [id](CMD_UI& ui) { ui.enabled = colour_command_enabled(id); });
  // Saving leaves the colours as they are, so unlike the restore below it needs no repaint.
  add(ID_SETUP_COLORS_SAVE_FILE, [] { colours_file_command(false); }, {});
  add(ID_SETUP_COLORS_RESTORE_FILE,
      [&frame] {
        colours_file_command(true);
        repaint_layer_list(frame);
      },
      {});
  add(ID_LT_STORE_NAMES, [] { layer_names_command(false); }, {});
  add(ID_LT_LOAD_NAMES, [] { layer_names_command(true); }, {});
}
