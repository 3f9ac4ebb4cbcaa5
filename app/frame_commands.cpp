/*
 * Registers the main frame's own commands: option toggles, selection, message and plotter modes,
 * favourites, startup directory, layer visibility, tool bars and tools. State lives in shared
 * objects such as the settings block, the view options, the profile values and the element
 * databases; a handler changes them and then usually redraws the view and gives it the focus.
 * Enable rules read the same state when they run, so menus follow it without notification. Toggles
 * are driven by one table, and numbered commands derive their index or mode from the distance to
 * the first id of their range, which must therefore stay consecutive.
 */
#include "app/frame_commands.h"

#include <QAction>
#include <QFileDialog>
#include <QInputDialog>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app_state.h"
#include "app/design_check_mail.h"
#include "app/document/document.h"
#include "app/main_frame.h"
#include "dialogs/generic_dialogs.h"
#include "dialogs/layer_list.h"
#include "edit/edit_tool.h"
#include "model/commit.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "platform/shell.h"
#include "platform/ui_port.h"
#include "utility/busy_scope.h"
#include "utility/command_ids.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/paths.h"
#include "utility/qt/controls.h"
#include "utility/qt/file_dialogs_qt.h"
#include "utility/text_units.h"
#include "view/pick_modes.h"
#include "view/qt/main_view.h"
#include "view/qt/navigation_bar.h"
#include "view/render_pass.h"
#include "view/transform.h"
#include "view/view_options.h"

namespace {

constexpr const char* POSITION_UNREADABLE = "Parameters are incorrect in current units";

// Each row gives the command, the store that holds its bit, the word within that store and the
// mask. The word matters only for the settings block; the display and directory stores are a
// single value each, and their rows carry 0 there. Rows may share a word, as the two wheel options
// do, so their masks must not overlap.
constexpr OPTION_TOGGLE OPTION_TOGGLES[] = {
    {ID_VIEW_ZERO_WIDTH, OPTION_STORE::DISPLAY, 0, DISPLAY_ZERO_WIDTH, false, true},
    {ID_VIEW_PADS_OUTLINED, OPTION_STORE::SETTINGS, SB_GENERAL_FLAGS, 0x10, false, true},
    {ID_VIEW_SCRATCH_CONTRAST, OPTION_STORE::DISPLAY, 0, DISPLAY_SCRATCH_CONTRAST, false, false},
    {ID_SETUP_DRAG_REAL_TIME, OPTION_STORE::SETTINGS, 100, 0x40, false, true},
    {ID_SETUP_CENTER_ON_WHEEL, OPTION_STORE::SETTINGS, 101, 0x80, false, true},
    {ID_SETUP_WHEEL_DECREASES, OPTION_STORE::SETTINGS, 101, 0x02, false, true},
    {ID_SETUP_ONE_TOOL_ACTIVE, OPTION_STORE::SETTINGS, SB_PREFERENCES, 0x10, false, true},
    {ID_SETUP_SPLASH_SCREEN, OPTION_STORE::SETTINGS, SB_PREFERENCES, 0x40, true, true},
    {ID_FILE_IGNORE_JOB_PREFS, OPTION_STORE::SETTINGS, SB_GENERAL_FLAGS, 0x01, false, true},
    {ID_FILE_KEEP_CUSTOM_COLORS, OPTION_STORE::SETTINGS, SB_KEEP_COLOURS, 0x01, false, true},
    {ID_EDIT_ORTHOGONAL_STRETCH, OPTION_STORE::SETTINGS, SB_ORTHOGONAL_STRETCH, 0x01, false, true},
    {ID_GO_FOUR_CORNERS, OPTION_STORE::SETTINGS, SB_GENERAL_FLAGS, 0x20, false, true},
    {ID_SETUP_REMEMBER_DIRECTORIES, OPTION_STORE::DIRECTORIES, 0, PROFILE_REMEMBER_DIRECTORIES, false, true},
    {ID_FILE_LAYERS_CWD, OPTION_STORE::DIRECTORIES, 0, PROFILE_FROM_LAYERS_CURRENT_DIR, false, true},
};

// A negative mode is the background mode, which set_messages_mode treats apart from the others.
constexpr int MESSAGES_MODE_IDS[][2] = {
    {ID_SETUP_MESSAGES_BATCH, 0},
    {ID_SETUP_MESSAGES_INTERACTIVE, 1},
    {ID_SETUP_MESSAGES_DETAILED, 2},
    {ID_SETUP_MESSAGES_BACKGROUND, -1},
};

// Exclusive-or changes just the bit of the mask and leaves its neighbours alone: a word of 0x50
// with mask 0x10 becomes 0x40, and 0x50 again the next time. Masks of the display store must fit
// in its single byte.
void flip_option(const OPTION_TOGGLE& toggle) {
  switch (toggle.store) {
    case OPTION_STORE::SETTINGS: settings_block.word(toggle.offset) ^= static_cast<int32_t>(toggle.mask); break;
    case OPTION_STORE::DISPLAY: view_options.display_option_byte ^= static_cast<uint8_t>(toggle.mask); break;
    case OPTION_STORE::DIRECTORIES: profile_values.flags ^= static_cast<int32_t>(toggle.mask); break;
  }
}

void invalidate_and_focus_view() {
  // There may be no main view, in which case the option has still changed and nothing is redrawn.
  if (CK4170View* view = main_view()) {
    view->invalidate_view();
    view->focus_view();
  }
}

bool job_has_elements() { return !element_dbs[0].is_empty() || !element_dbs[1].is_empty(); }

void enable_for_elements(CMD_UI& ui) { ui.enabled = job_has_elements(); }

// The first visible clear level in either database: pads contrast cannot show scratch elements.
int layer_with_scratch_elements() {
  for (int database : {UNSELECTED_DATABASE, SELECTED_DATABASE})
    for (int layer = 1; layer <= element_dbs[database].highest; ++layer) {
      const LAYER_DATA& data = element_dbs[database].layers[layer];
      if (!data.is_visible()) continue;
      // A clear level counts only when it holds at least one bucket. Layers are numbered from 1,
      // so the 0 returned at the end can stand for "none found".
      for (const SUBLAYER* level = data.first; level; level = level->next)
        if (level->first && level->is_clear()) return layer;
    }
  return 0;
}

void toggle_pads_contrast() {
  int32_t& bits = settings_block.word(101);
  // Scratch elements stand in the way only when contrast is being switched on, and only while word
  // 824 is zero. Switching it off is never refused.
  if ((bits & 0x04) == 0 && settings_block.word(824) == 0) {
    if (const int layer = layer_with_scratch_elements()) {
      show_message("Pads contrast cannot be activated because\nlayer %d contains scratch elements", layer);
      return;
    }
  }
  bits ^= 0x04;
  invalidate_and_focus_view();
}

// Moves the visible buckets of one database's layer into the staging database of the other side,
// at the same layer and level ordinal; emptied levels are removed.
void stage_visible_buckets(int database, int layer, int staging) {
  LAYER_DATA& data = element_dbs[database].layers[layer];
  SUBLAYER* level = data.first;
  while (level) {
    // Both successors are read before anything moves: a moved bucket's next pointer is overwritten
    // with the staging list, and an emptied level may be removed, so neither could be followed
    // afterwards.
    SUBLAYER* next_level = level->next;
    EL_BUCKET* bucket = level->first;
    while (bucket) {
      EL_BUCKET* next_bucket = bucket->next;
      if (bucket->is_visible()) {
        unlink_bucket(bucket);
        SUBLAYER* target = element_dbs[staging].layers[layer].sublayer_for_ordinal(level->ordinal);
        // The bucket goes in at the head of the target level, so visible buckets A, B, C arrive as
        // C, B, A. Its owner has to change with it, or it would still point to the level it left.
        bucket->next = target->first;
        bucket->owner = target;
        target->first = bucket;
      }
      bucket = next_bucket;
    }
    level->remove_if_empty();
    level = next_level;
  }
}

void set_plotter_resolution(int8_t code) {
  // Choosing the resolution already in force returns early, so that the job is not marked as
  // modified for nothing.
  if (code == plotter_resolution_code) return;
  plotter_resolution_code = code;
  model_hooks::set_job_modified();
}

void show_bars(CMainFrame& frame, const std::vector<int>& shown) {
  for (QWidget* bar : frame.bars()) {
    // Bars are matched by the id stored in their "bar_id" property. A bar without that property
    // reads as 0 and is hidden, since 0 is not among the ids asked for.
    const int id = bar->property("bar_id").toInt();
    bar->setVisible(std::find(shown.begin(), shown.end(), id) != shown.end());
  }
}

void all_bars_on(CMainFrame& frame) {
  for (QWidget* bar : frame.bars()) bar->show();
  show_navigation_bar(true, true, &frame);
}

void common_bars(CMainFrame& frame) {
  show_bars(frame, {ID_VIEW_BAR_MAIN, ID_VIEW_BAR_DFM, ID_VIEW_BAR_CURRENT, ID_VIEW_BAR_POSITION, ID_VIEW_BAR_SCREEN,
                    ID_VIEW_BAR_LAYERS});
  show_navigation_bar(false, true);
}

void default_bars() {
  // Nothing moves now; the flag only records the request, and the message tells the user that a
  // restart is needed.
  restore_flags |= RESTORE_BAR_LAYOUT;
  message_box_f(nullptr, "You need to close and restart %s for the changes to take effect.",
                platform::ui_port().application_title().c_str());
}

void ask_autosave_period(CMainFrame& frame) {
  // The dialog works on a local copy, so cancelling it leaves the frame's period untouched.
  int minutes = frame.autosave_minutes();
  CDialogInt dialog("Minutes To Repeat AutoSave", &minutes, 2, 120, &frame);
  if (dialog.exec() == QDialog::Accepted) frame.set_autosave_minutes(minutes);
}

// The visibility flags are compared with this value as a whole, so one missing kind is enough for
// all_visible to fail.
constexpr uint8_t ALL_ELEMENT_KINDS_SHOWN = 0x1F;

bool every_layer_visible() {
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    if (!layer_is_visible(layer)) return false;
  return true;
}

bool all_visible() {
  // These tests mirror what make_all_visible sets. A condition added to one belongs in the other
  // as well, or the command would stay enabled after it has run.
  return view_visibility_flags == ALL_ELEMENT_KINDS_SHOWN &&
         (view_options.display_option_byte & (DISPLAY_BLOCKS_AS_BOXES | DISPLAY_ZERO_WIDTH)) == 0 &&
         every_layer_visible();
}

void make_all_visible() {
  view_visibility_flags = ALL_ELEMENT_KINDS_SHOWN;
  view_options.display_option_byte &= static_cast<uint8_t>(~(DISPLAY_BLOCKS_AS_BOXES | DISPLAY_ZERO_WIDTH));
  // Only the visible bit is set; the other state bits of the layer are kept. The loop covers
  // layers that hold no elements too, because every_layer_visible checks them as well.
  for (int layer = 1; layer <= MAX_LAYER; ++layer) layer_attrs[layer].cfg.state |= LAYER_VISIBLE;
  if (g_document) g_document->host().refresh_layers_ui();
  invalidate_and_focus_view();
}

void ask_zoom_level(CMainFrame& frame) {
  bool ok = false;
  // The upper bound is never below the lower one: with min_zoom at 2 and a configured maximum of
  // 1, both bounds are 2. The value is checked again below before it reaches the window.
  const double zoom = QInputDialog::getDouble(&frame, "Zoom level", QString(), view_window.zoom, min_zoom,
                                              std::max(min_zoom, view_values.max_zoom), 10, &ok);
  if (!ok || !zoom_is_valid(zoom)) return;
  view_window.set_zoom(zoom, true);
  invalidate_and_focus_view();
}

void add_option_toggles(const ADD_COMMAND& add) {
  for (const OPTION_TOGGLE& toggle : OPTION_TOGGLES) {
    // The table has static storage, so the pointer kept by both lambdas stays valid long after
    // this loop.
    const OPTION_TOGGLE* row = &toggle;
    add(
        toggle.id,
        [row] {
          flip_option(*row);
          invalidate_and_focus_view();
        },
        [row](CMD_UI& ui) {
          // Outlined pads can be chosen only while the zero-width display is on; the other toggles
          // are always enabled.
          ui.enabled = row->id != ID_VIEW_PADS_OUTLINED || (view_options.display_option_byte & DISPLAY_ZERO_WIDTH);
          // The comparison inverts the mark for options whose bit means "off". For the splash
          // screen a clear bit gives false != true, so the entry is checked, and a set bit gives
          // true != true, so it is not.
          if (row->marked) ui.set_check(option_bit_set(*row) != row->mark_when_clear);
        });
  }
  add(ID_VIEW_PADS_CONTRAST, toggle_pads_contrast,
      [](CMD_UI& ui) { ui.set_check((settings_block.word(101) & 0x04) != 0); });
  add(
      ID_VIEW_DISTANCE_FROM_EDGE,
      [] {
        edit_tool.run_hidden([](EDIT_TOOL& tool) { tool.from_edge ^= 1; });
        // The Distance tool asks for a point or for an element now.
        set_mode_cursor();
        invalidate_and_focus_view();
      },
      [](CMD_UI& ui) { ui.set_check(edit_tool.from_edge != 0); });
}

void add_selection_commands(const ADD_COMMAND& add) {
  add(
      ID_SELECT_ALL,
      [] {
        select_all_command(true);
        invalidate_and_focus_view();
      },
      enable_for_elements);
  add(
      ID_SELECT_CLEAR,
      [] {
        select_all_command(false);
        invalidate_and_focus_view();
      },
      enable_for_elements);
  add(
      ID_SELECT_INVERT,
      [] {
        invert_selection();
        invalidate_and_focus_view();
      },
      enable_for_elements);
}

void add_mode_commands(const ADD_COMMAND& add) {
  for (const auto& [id, mode] : MESSAGES_MODE_IDS) {
    const int chosen = mode;
    add(
        id, [chosen] { set_messages_mode(chosen, true); },
        [chosen](CMD_UI& ui) { ui.set_check(messages_mode == chosen); });
  }
  for (int id = ID_SETUP_PLOTTER_DONT_CARE; id <= ID_SETUP_PLOTTER_20000; ++id) {
    // The plotter code is the distance from the first id: "don't care" is 0, the next entry 1, and
    // so on. Reordering the ids would change the code that a menu entry stores.
    const auto code = static_cast<int8_t>(id - ID_SETUP_PLOTTER_DONT_CARE);
    add(
        id, [code] { set_plotter_resolution(code); },
        [code](CMD_UI& ui) { ui.set_check(plotter_resolution_code == code); });
  }
}

void add_favourite_commands(const ADD_COMMAND& add) {
  for (size_t index = 0; index < FAVOURITE_POSITION_COUNT; ++index) {
    add(
        ID_GO_FAVORITE_POSITION_1 + static_cast<int>(index), [index] { go_to_favorite_position(index); },
        [index](CMD_UI& ui) {
          // Labelled as the list fills the menu: its number and the position ("x, y, zoom").
          ui.visible = ui.enabled = index < favourite_positions.size();
          // The ampersand makes the number the mnemonic. With "1.5, 2, 40" as the second
          // favourite, the entry reads "&2 1.5, 2, 40". Slots past the end of the list are hidden
          // and keep their old text.
          if (ui.enabled) ui.text = "&" + std::to_string(index + 1) + " " + favourite_positions[index];
        });
  }
  add(ID_GO_FAVORITE_ADD, add_favourite_position, {});
  // A list whose first entry is an empty string counts as having nothing to remove.
  add(
      ID_GO_FAVORITE_REMOVE_ALL, [] { favourite_positions.clear(); },
      [](CMD_UI& ui) { ui.enabled = !favourite_positions.empty() && !favourite_positions.front().empty(); });
}

void add_favourite_directory_commands(CMainFrame& frame, const ADD_COMMAND& add) {
  for (size_t index = 0; index < FAVORITE_DIRECTORIES_KEY.capacity; ++index) {
    add(
        ID_SETUP_FAVORITE_DIR_1 + static_cast<int>(index), [index] { go_to_favourite_directory(index); },
        [index](CMD_UI& ui) {
          ui.visible = ui.enabled = index < favourite_directories.size();
          if (ui.enabled) ui.text = "&" + std::to_string(index + 1) + " " + favourite_directories[index];
        });
  }
  add(
      ID_SETUP_FAVORITE_DIR_ADD_CURRENT, [] { add_favourite_directory(current_directory(false)); },
      [](CMD_UI& ui) {
        ui.enabled = true;
        // The rule reads the current directory each time it runs, so the label names the folder
        // that the command would add at that moment.
        ui.text = "&Add '" + current_directory(false) + "' As Favorite";
      });
  CMainFrame* owner = &frame;
  add(ID_SETUP_FAVORITE_DIR_ADD,
      [owner] {
        const QString folder = QFileDialog::getExistingDirectory(owner, "Add New Favorite");
        // Qt returns an empty string when the user cancels.
        if (folder.isEmpty()) return;
        add_favourite_directory(folder.toStdString());
        show_info("Added directory '%s'", folder.toStdString().c_str());
      },
      {});
}

// Setup > Startup Directory: the mode lives in the settings block, the chosen folder in the profile.
void add_startup_directory_commands(const ADD_COMMAND& add) {
  for (const int id : {ID_SETUP_STARTUP_SYSTEM_DEFAULT, ID_SETUP_STARTUP_LAST_USED, ID_SETUP_STARTUP_CHOOSE}) {
    const int mode = id - ID_STARTUP_DIRECTORY_FIRST;
    add(
        id,
        [mode] {
          // The mode is stored before the folder is asked for, so cancelling the folder dialog
          // leaves mode 2 set with the folder chosen earlier. The other two modes need no folder
          // and end here.
          set_startup_directory_mode(mode);
          if (mode != 2) return;
          std::string folder = profile_values.startup_directory;
          const std::string title = startup_directory_title();
          if (choose_folder(folder, title.c_str())) choose_startup_directory(folder);
        },
        [mode](CMD_UI& ui) { ui.set_check(startup_directory_mode() == mode); });
  }
}

void add_layer_visibility_commands(CMainFrame& frame, const ADD_COMMAND& add) {
  add(
      ID_VIEW_LAYERS_WITH_SELECTION,
      [] {
        show_count_status(show_only_layers_with_selection(), "layer", "toggled");
        invalidate_and_focus_view();
      },
      [](CMD_UI& ui) { ui.enabled = !element_dbs[SELECTED_DATABASE].is_empty(); });
  CMainFrame* owner = &frame;
  add(ID_VIEW_TOGGLE_CURRENT_LAYER,
      [owner] {
        CLayersListBox* list = owner->layer_list();
        // List rows count from 0 and layers from 1, so row 0 toggles layer 1. Without a current
        // row the list reports -1 and nothing happens.
        if (list && list->currentRow() >= 0) list->toggle_visibility(list->currentRow() + 1);
      },
      {});
}

void add_tools_popup_command(CMainFrame& frame, const ADD_COMMAND& add) {
  CMainFrame* owner = &frame;
  add(ID_TOOLS_POPUP,
      [owner] {
        if (QMenu* tools = owner->menu("&Tools")) track_popup_menu(tools, nullptr, 0);
      },
      {});
  // The key needs an action of its own. It is a child of the frame, which deletes it, and it posts
  // the command instead of opening the menu inside the key's own event.
  auto* shortcut = new QAction(owner);
  shortcut->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F7));
  shortcut->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QAction::triggered, owner, [owner] { owner->post_frame_command(ID_TOOLS_POPUP); });
  owner->addAction(shortcut);
}

// Accelerators of the frame that no menu row carries: they act wherever the focus is in the frame
// (the layer list, the zoom box, the view), not only in the view.
void add_frame_accelerators(CMainFrame& frame) {
  constexpr int FOCUS_FLOATING_WINDOW_OR_VIEW = 1726;
  CMainFrame* owner = &frame;
  // Ties several key sequences to one command id. Adding the action to the frame is what makes the
  // keys work there; the frame is also its parent and deletes it. The key list is passed whole, so
  // alternatives share one action.
  const auto accelerator = [owner](QList<QKeySequence> keys, int id) {
    auto* action = new QAction(owner);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, owner, [owner, id] { owner->post_frame_command(id); });
    owner->addAction(action);
  };
  accelerator({QKeySequence(Qt::CTRL | Qt::Key_PageUp), QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
              FOCUS_FLOATING_WINDOW_OR_VIEW);
  // The context menu's "Job Properties Alt+Enter": the main Enter key and the keypad's.
  accelerator({QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)}, ID_FILE_PROPERTIES);
}

}  // namespace

void add_favourite_directory(const std::string& folder) {
  add_recent_entry(favourite_directories, folder, FAVORITE_DIRECTORIES_KEY.capacity);
}

bool go_to_favourite_directory(size_t index) {
  // The index is checked before the list is touched, because a menu command may name a slot that
  // is no longer filled. False means an empty slot or a folder that could not be entered.
  return index < favourite_directories.size() && set_current_folder(favourite_directories[index].c_str());
}

// Makes the visible layers exactly those that hold selected elements, and returns how many had to
// change. With layers 1, 2 and 3 visible and elements selected on 2 and 5, layers 1 and 3 are
// hidden, 5 is shown, and the result is 3.
int show_only_layers_with_selection() {
  const ELEMENT_DB& selected = element_dbs[SELECTED_DATABASE];
  int toggled = 0;
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    bool holds_selection = false;
    // Layers above the highest one of the selection are not looked up; they count as holding
    // nothing and are hidden.
    if (layer <= selected.highest)
      for (const SUBLAYER* level = selected.layers[layer].first; level && !holds_selection; level = level->next)
        holds_selection = level->first != nullptr;
    uint8_t& state = layer_attrs[layer].cfg.state;
    if (((state & LAYER_VISIBLE) != 0) == holds_selection) continue;
    state ^= LAYER_VISIBLE;
    ++toggled;
  }
  // The layer list is refreshed once after the loop, and only if something changed.
  if (toggled && g_document) g_document->host().refresh_layers_ui();
  return toggled;
}

std::span<const OPTION_TOGGLE> option_toggles() { return OPTION_TOGGLES; }

bool option_bit_set(const OPTION_TOGGLE& toggle) {
  // Reads the bit that flip_option changes, so the two switches must name the same place for a
  // given store. The signed words are converted first to keep the mask test unsigned.
  switch (toggle.store) {
    case OPTION_STORE::SETTINGS: return (static_cast<uint32_t>(settings_block.word(toggle.offset)) & toggle.mask) != 0;
    case OPTION_STORE::DISPLAY: return (view_options.display_option_byte & toggle.mask) != 0;
    case OPTION_STORE::DIRECTORIES: return (static_cast<uint32_t>(profile_values.flags) & toggle.mask) != 0;
  }
  return false;
}

void select_all_command(bool select) {
  uint32_t count = 0;
  {
    // The inner block ends the busy state before the message is shown.
    BUSY_SCOPE busy(1);
    count = select_all_elements(select);
  }
  std::string text;
  format_selection_message(text, select ? 1 : -1, count, false, false);
  show_info_text(text.c_str());
  // Clearing the selection also leaves the precedence mode; selecting does not.
  if (!select) cancel_precedence_mode();
}

// Swaps the visible elements of the two databases and returns how many moved. Both must be
// visible, otherwise nothing moves and the message reports a count of zero.
uint32_t invert_selection() {
  uint32_t count = 0;
  if (is_database_visible(UNSELECTED_DATABASE) && is_database_visible(SELECTED_DATABASE)) {
    const int highest = std::max(element_dbs[UNSELECTED_DATABASE].highest, element_dbs[SELECTED_DATABASE].highest);
    for (int layer = 1; layer <= highest; ++layer) {
      // The swap goes through databases 2 and 3. Moving buckets straight across would mix them
      // with those still waiting to go the other way, and the second pass would carry them back.
      stage_visible_buckets(UNSELECTED_DATABASE, layer, 2);
      stage_visible_buckets(SELECTED_DATABASE, layer, 3);
    }
    // Buckets and levels moved: list heads cached by insertions are stale now.
    ++structure_generation;
    // This handle may refer to an element that has just changed its place, so it is dropped before
    // the staged elements move on.
    secondary_el_handle.reset();
    update_highest_layers(0x0F);
    // The crossing is completed here: database 2 holds what was unselected and goes into the
    // selection, database 3 holds what was selected and goes back. Elements in invisible buckets
    // never left their database and are not counted.
    count = move_database(SELECTED_DATABASE, 2, false, false);
    count += move_database(UNSELECTED_DATABASE, 3, false, false);
    if (count) full_redraw = true;
  }
  // The count without a noun: "12 inverted".
  show_info_text((count_word(static_cast<int>(count), true) + " inverted").c_str());
  return count;
}

void set_messages_mode(int mode, bool persist) {
  // The old mode has to be read before it is overwritten, since only a change into or out of the
  // background mode affects drawing. Going from 0 to 2 just stores the mode; 1 to -1 suspends
  // redrawing; -1 to 0 resumes it and refreshes the layer list, which may have fallen behind.
  const bool was_background = messages_mode < 0;
  messages_mode = static_cast<int8_t>(mode);
  // Without persist the mode applies now but the saved setting stays as it was.
  if (persist) settings_block.word(SB_MESSAGES_MODE) = mode;
  const bool background = mode < 0;
  if (background == was_background) return;
  suspend_redraw(background);
  if (!background && g_document) g_document->host().refresh_layers_ui();
}

// Writes the position in the form that go_to_favorite_position reads back. The separator ", " must
// be the same in both, and the lengths are read back in the units in force at that time.
std::string current_position_text() {
  std::string x;
  std::string y;
  format_length(x, view_window.crosshair_x);
  format_length(y, view_window.crosshair_y);
  char zoom[32];
  // Up to ten significant digits are kept and trailing zeros dropped, so a zoom of 2.50 is stored
  // as "2.5".
  std::snprintf(zoom, sizeof zoom, "%.10g", view_window.zoom);
  return x + ", " + y + ", " + zoom;
}

void add_favourite_position() {
  const std::string text = current_position_text();
  add_recent_entry(favourite_positions, text, FAVOURITE_POSITION_COUNT);
  show_info("Added: %s", text.c_str());
}

// Parses a stored entry, moves the view to its point and then applies its zoom. It returns true
// only when both succeeded; an index past the list returns false without a message, an unreadable
// entry shows the error text.
bool go_to_favorite_position(size_t index) {
  if (index >= favourite_positions.size()) return false;
  const std::string& entry = favourite_positions[index];
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t comma = entry.find(", ", start);
    // For "1.5, 2, 40" this yields "1.5", "2" and "40". At the last field comma is npos, the
    // length becomes huge, and substr cuts it to what remains of the entry.
    fields.push_back(entry.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 2;
  }
  int x = 0;
  int y = 0;
  // The coordinates are widened before abs, because the absolute value of the smallest int does
  // not fit in an int. Values beyond 1000000000 either way are refused.
  const bool point_read = fields.size() >= 2 && parse_length_checked(fields[0], x) &&
                          parse_length_checked(fields[1], y) && std::abs(int64_t{x}) <= 1000000000 &&
                          std::abs(int64_t{y}) <= 1000000000;
  if (point_read) {
    view_window.go_to(x, y, false);
    char* end = nullptr;
    const double zoom = fields.size() >= 3 ? std::strtod(fields[2].c_str(), &end) : 0.0;
    // The whole field must be a number: "40x" stops at the x and is refused, and so is an empty
    // field. With fewer than three fields end stays null, which also counts as unread.
    const bool zoom_read = end && end != fields[2].c_str() && *end == '\0';
    // When the zoom is already right, moving the window was enough and only a redraw is needed.
    if (zoom_read && zoom == view_window.zoom) {
      if (CK4170View* view = main_view()) view->invalidate_view();
      return true;
    }
    if (zoom_read && zoom_is_valid(zoom) && view_window.zoom_to(zoom, x, y, true, true)) return true;
  }
  show_error_text(POSITION_UNREADABLE);
  return false;
}

void add_frame_option_commands(CMainFrame& frame, const ADD_COMMAND& add) {
  add_option_toggles(add);
  add_selection_commands(add);
  add_mode_commands(add);
  add_favourite_commands(add);
  add_favourite_directory_commands(frame, add);
  add_startup_directory_commands(add);
  add_layer_visibility_commands(frame, add);
  add_tools_popup_command(frame, add);
  add_frame_accelerators(frame);
  // The handlers keep this pointer, not the reference parameter, and run long after this function
  // has returned, so the frame must outlive the commands registered here.
  CMainFrame* owner = &frame;
  // Enabled only while something is hidden, so running the command greys it.
  add(ID_VIEW_ALL_VISIBLE, make_all_visible, [](CMD_UI& ui) { ui.enabled = !all_visible(); });
  add(ID_VIEW_ZOOM_SET_LEVEL, [owner] { ask_zoom_level(*owner); }, {});
  add(ID_VIEW_TOOLBARS_ALL_ON, [owner] { all_bars_on(*owner); }, {});
  add(ID_VIEW_TOOLBARS_COMMON, [owner] { common_bars(*owner); }, {});
  add(ID_VIEW_TOOLBARS_DEFAULT, default_bars, {});
  add(ID_TOOLS_AUTOSAVE_PERIOD, [owner] { ask_autosave_period(*owner); }, {});
  add(
      ID_TOOLS_DESIGN_CHECK, [owner] { check_my_design(owner); }, enable_for_elements);
  add(ID_TOOLS_QUOTE,
      [] {
        const std::string address = quote_page_address();
        if (!platform::shell_port().open(address))
          show_error("No web browser could be started.\nPlease visit %s", address.c_str());
      },
      {});
}
