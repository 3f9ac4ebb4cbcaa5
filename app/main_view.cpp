/*
 * Joins the view and the frame in both directions. Downward, the CViewCommands constructor
 * registers a handler and an update rule for the view's own command table, the information and
 * navigation commands and the pick modes, so that the frame's route can run them and ask for their
 * state. Upward, connect_view_host fills the view_host callbacks, through which the view posts
 * commands, sets prompts and borrows menus. The callbacks that need the frame look it up with
 * main_frame() on each call instead of keeping a pointer, so they hold up when no frame exists.
 */
#include "app/main_view.h"

#include <QMenu>

#include <vector>

#include "app/dcode_table_commands.h"
#include "app/dialog_bars.h"
#include "app/main_frame.h"
#include "app/navigation_commands.h"
#include "app/status_bar.h"
#include "app/view_tool_commands.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "utility/command_ids.h"
#include "utility/qt/controls.h"
#include "view/pick_modes.h"
#include "view/qt/view_commands.h"
#include "view/qt/view_host.h"

namespace {

// Turns the need a pick mode declares into a test on the data of the moment. The selection case
// asks for two things: a selection that has elements but is not shown still leaves the mode
// disabled. A mode that needs nothing leaves the switch and is enabled.
bool pick_mode_command_enabled(uint32_t id) {
  switch (pick_mode_needs(id)) {
    case PICK_MODE_NEEDS::job_elements: return job_has_elements();
    case PICK_MODE_NEEDS::shown_selection: return !element_dbs[1].is_empty() && element_dbs[1].is_shown();
    case PICK_MODE_NEEDS::no_distance_gauge: return !distance_reference_on();
    case PICK_MODE_NEEDS::nothing: break;
  }
  return true;
}

}  // namespace

CViewCommands::CViewCommands() {
  for (const VIEW_COMMAND& command : view_commands()) {
    UPDATE_RULE rule;
    // A command with neither test keeps an empty rule. The lambda copies the two functions,
    // because it outlives this loop.
    if (command.enabled || command.checked)
      rule = [enabled = command.enabled, checked = command.checked](CMD_UI& ui) {
        // A missing enabled test counts as enabled. The check state is set only where a test for
        // it exists, so plain commands are not turned into unchecked check rows.
        ui.enabled = !enabled || enabled();
        if (checked) ui.set_check(checked());
      };
    on_command(command.id, command.run, std::move(rule));
  }
  // Hands registration over as a function, so the command groups below can add their rows without
  // knowing this class.
  const auto add = [this](int id, HANDLER handler, UPDATE_RULE update) {
    on_command(id, std::move(handler), std::move(update));
  };
  add_view_info_commands(add);
  add_navigation_commands(add);
  // Pick-mode commands enter their mode, or leave it when it is current (radio mark while current).
  // Netlist > Select Electrically Connected Elements and Routing > Set Lead-In are modes of the view
  // that the frame does not list; their menu rows work the same way.
  std::vector<uint32_t> mode_ids(frame_pick_mode_ids().begin(), frame_pick_mode_ids().end());
  mode_ids.insert(mode_ids.end(), {ID_NETLIST_SELECT_CONNECTED, ID_ROUTING_SET_LEAD_IN});
  for (const uint32_t id : mode_ids) {
    on_command(
        static_cast<int>(id),
        [id] {
          // The command may have come from a menu or a bar; giving the view the focus lets the
          // next keys reach the mode just entered.
          toggle_pick_mode(id, 0);
          if (CK4170View* view = main_view()) view->focus_view();
        },
        [id](CMD_UI& ui) {
          // The rule reads pick_mode when it is asked, so the mark moves by itself when another
          // mode takes over.
          ui.enabled = pick_mode_command_enabled(id);
          // Calibrate Screen is a one-off measurement, not a mode the menu marks.
          if (id != ID_SETUP_CALIBRATE_SCREEN) ui.set_check(pick_mode.id == id);
        });
  }
}

void connect_view_host() {
  view_host::post_command = [](int id) {
    if (CMainFrame* frame = main_frame()) frame->post_frame_command(id);
  };
  // False stands both for a command that was not handled and for having no frame.
  view_host::send_command = [](int id) {
    CMainFrame* frame = main_frame();
    return frame && frame->send_frame_command(id);
  };
  view_host::set_status_prompt = [](const std::string& text) { show_idle_prompt(text); };
  view_host::set_idle_prompt = [](unsigned string_id) {
    if (CMainFrame* frame = main_frame()) frame->set_idle_prompt(string_id);
  };
  view_host::post_deferred_action = [](int code, intptr_t parameter) {
    if (CMainFrame* frame = main_frame()) frame->PostDeferredAction(code, parameter);
  };
  // Gives out the table's own label pointer, and null for an id the table does not have.
  view_host::menu_label = [](int id) -> const char* {
    const COMMAND_ENTRY* entry = find_command(id);
    return entry ? entry->label : nullptr;
  };
  view_host::focus_control = [](int control_id) {
    CMainFrame* frame = main_frame();
    return frame && frame->focus_control(control_id);
  };
  // The caller may pass null for checked when it wants the enabled state only. Without a frame the
  // answer comes from a default CMD_UI.
  view_host::command_state = [](int id, bool* checked) {
    CMainFrame* frame = main_frame();
    const CMD_UI ui = frame ? frame->route().update(id) : CMD_UI{};
    if (checked) *checked = ui.checked;
    return ui.enabled;
  };
  // The source is looked up before anything is added, so a path that leads nowhere returns false
  // and leaves the caller's menu unchanged.
  view_host::add_menu_copy = [](QMenu* menu, const char* path, const char* title) {
    CMainFrame* frame = main_frame();
    QMenu* source = frame ? frame->menu(QString::fromUtf8(path)) : nullptr;
    if (!source) return false;
    // The copy's rows take their state now, as the source would when it shows.
    frame->update_menu(source);
    QMenu* copy = menu->addMenu(QString::fromUtf8(title));
    for (QAction* action : source->actions()) {
      if (action->isSeparator()) {
        // Only command rows and separators are copied; a nested sub-menu of the source is passed
        // over.
        copy->addSeparator();
      } else if (!action->menu()) {
        QAction* row = copy->addAction(action->text());
        row->setData(action->data());
        row->setEnabled(action->isEnabled());
        row->setCheckable(action->isCheckable());
        row->setChecked(action->isChecked());
        // The id is taken from the source row now, so the copy does not depend on that action
        // later. The command is posted, not sent, and so runs after the event that closed the
        // menu.
        QObject::connect(row, &QAction::triggered, [id = action->data().toInt()] { view_host::post_command(id); });
      }
    }
    return true;
  };
  // The Insert key's popup: the main menu's own submenu, so that its rows run as the menu's do.
  view_host::popup_menu = [](const char* path) {
    CMainFrame* frame = main_frame();
    QMenu* menu = frame ? frame->menu(QString::fromUtf8(path)) : nullptr;
    if (!menu) return false;
    track_popup_menu(menu, nullptr, 0);
    return true;
  };
  view_host::show_next_polygon_outline = show_next_polygon_outline;
  view_host::view_drawn = [] {
    CMainFrame* frame = main_frame();
    // The dialog bars can still be null while the frame is being set up, so both pointers are
    // tested.
    if (frame && frame->dialog_bars()) frame->dialog_bars()->update();
  };
  view_host::add_dcode_menu = [](QMenu* menu, const char* title) {
    fill_current_dcode_menu(*menu->addMenu(QString::fromUtf8(title)));
  };
}

void disconnect_view_host() { view_host::reset(); }
