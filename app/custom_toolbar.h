#pragma once
// The user's own toolbar: up to 31 buttons, each bound to a command of the main menu by its menu
// path ("Setup | Visibility And Display"), with an optional label and an optional image of at most
// 26 x 26 pixels from the application's Bitmaps folder. The bar's context menu edits it; it is kept
// in the profile under Persistance\<name>.

#include <QToolBar>

#include <string>
#include <vector>

class QMainWindow;
class QMenu;
class QMenuBar;

// Context menu commands of the bar.
enum : int {
  CUSTOM_BAR_ADD = 2,
  CUSTOM_BAR_REMOVE = 3,
  CUSTOM_BAR_REMOVE_ALL = 4,
  CUSTOM_BAR_INFO = 5,
  CUSTOM_BAR_CHANGE = 6,
  CUSTOM_BAR_CLOSE = 7,
  CUSTOM_BAR_CHANGE_IMAGE = 8,
  CUSTOM_BAR_CHANGE_TEXT = 9,
};
inline constexpr int CUSTOM_BAR_IMAGE_SIZE = 26;

class CCustomToolBar : public QToolBar {
 public:
  CCustomToolBar(const char* name, int first_id, int last_id, QMainWindow* frame);
  ~CCustomToolBar() override;

  void rebuild();
  // Writes the buttons when they changed; the frame calls it as it closes, before the exit's settings
  // work, so that a Restore Factory Defaults deletes what was written and not the other way round.
  void save_if_modified();
  // The button with that path (ignoring case), -1 when none.
  int find_button(const std::string& path) const;
  // The label, or the button's number when it has none.
  std::string button_label(int i) const;
  // The popup for a right click on button `index` (-1: none); its actions carry the commands.
  QMenu* build_context_menu(int index);
  void run_context_command(int command, int index);
  void execute(int command_id);
  // The edits behind the context menu, after their dialogs.
  bool add_or_change(const std::string& path, int index);  // index -1 adds
  void change_text(int index, const std::string& text);
  bool change_image(int index, const std::string& chosen);

  std::string section;
  int max_buttons;
  int context_index = -1;
  int first_id;
  bool modified = false;
  bool loaded = false;
  int buttons_width = 0;
  std::vector<std::string> commands;
  std::vector<std::string> labels;

 protected:
  virtual void before_load() {}
  void show_status_hint();
  virtual std::string tooltip_text(int i) const = 0;
  virtual void add_default_button() = 0;
  virtual std::string pick_command() = 0;
  virtual std::string image_path(int i) const = 0;
  virtual void run_button(int command_id) = 0;
  void contextMenuEvent(QContextMenuEvent* event) override;

  QMainWindow* frame_;

 private:
  void load();
  void save();
  void set_up_button(int i);
};

// The menu-command bar of the main frame.
class CCmdCustomToolBar : public CCustomToolBar {
 public:
  using CCustomToolBar::CCustomToolBar;
  ~CCmdCustomToolBar() override;
  std::string image_path_for_test(int i) const { return image_path(i); }

 protected:
  std::string tooltip_text(int i) const override;
  void add_default_button() override;
  std::string pick_command() override;
  std::string image_path(int i) const override;
  void run_button(int command_id) override;
};

// The folder of the user's button images (created when missing), with a final '/'.
std::string custom_bar_bitmaps_folder();
// The image file name of a command path: its last part, with path separators replaced and leading
// dots removed, so that a path read from the profile can never name a file outside the folder.
std::string custom_bar_image_name(const std::string& command_path);
// The item id of a menu path ("File | Open") in the bar, matching texts without '&', the shortcut
// and trailing dots, ignoring case level by level: the command id (1 or more), 0 for a submenu, -1 when not found.
int find_menu_path(const QMenuBar* bar, const std::string& path, QMenu** submenu = nullptr);

// The main frame's bar and its commands: ids 33679..33709 run the buttons, 33711..33719 (Alt+1 to
// Alt+9) run buttons 1 to 9.
inline constexpr const char* CUSTOM_BAR_NAME = "CustomBar2";
inline constexpr int CUSTOM_BAR_FIRST_ID = 33679, CUSTOM_BAR_LAST_ID = 33709;
inline constexpr int CUSTOM_BAR_ALT_FIRST_ID = 33711, CUSTOM_BAR_ALT_LAST_ID = 33719;

#include "app/edit_dialog_commands.h"

// Creates the frame's bar "CustomBar2" (owned by the frame, saved when it goes), docks it, and
// routes its button ids and Alt+1 to Alt+9 to it through add.
CCmdCustomToolBar* add_custom_toolbar(QMainWindow* frame, const ADD_COMMAND& add);
