#pragma once
// The one top-level window: the menus built from the command table, the status bar, the eleven bars
// with their remembered layout, the deferred actions other parts post to run later on the
// user-interface thread, posted frame commands and the AutoSave timer.

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/command_route.h"
#include "app/main_view.h"

struct PROFILE_SAVE_INPUT;
class CCurrentBar;
class CDialogBars;
class CLayerVisDlg;
class CLayersListBox;
class CSelectBar;
class QDockWidget;
class QMenu;
class QToolBar;

enum : int {
  DEFERRED_DOCUMENT_PATH = 0,
  DEFERRED_EXTENTS_STEP = 5,
  DEFERRED_SCROLL = 6,
  DEFERRED_SCROLL_BARS = 7,
  DEFERRED_RESTORE_JOB = 8,
  DEFERRED_OVERLAY_PEN = 9,
};

// Milliseconds before a deferred action that cannot run yet is posted again.
constexpr int DEFERRED_RETRY_MS = 300;

struct DEFERRED_ACTION {
  int code = 0;
  intptr_t parameter = 0;
  std::string path;  // code 8: the job file the action owns
};

// A bar of the frame as its first layout places it.
struct BAR_LAYOUT {
  int id;
  const char* title;
  const char* object_name;
  Qt::ToolBarAreas allowed;
  Qt::ToolBarArea area;
  int neighbour;  // id of the bar it follows in the same row on a first run; 0 for none
};
// The eleven bars in the order they are docked.
const std::vector<BAR_LAYOUT>& bar_layouts();

constexpr const char* BAR_RESTORE_ERROR = "Cannot restore saved toolbar positions";

class CMainFrame : public QMainWindow, public COMMAND_TARGET {
 public:
  CMainFrame();
  ~CMainFrame() override;

  // Measures the screen and loads the profile; the frame is ready for its first showing.
  void OnCreate();
  // Shut-down: saves the profile and, once fully shown, the bar layout. Called once.
  void DestroyWindow();

  // 0 before the first showing, 1 while it runs (or after it failed), 2 once fully shown.
  int show_state() const { return m_showState; }

  void PostDeferredAction(int code, intptr_t parameter);
  // Deferred action 8: restores the job from the file when the action runs.
  void restore_bin_message(const std::string& path);
  // Runs the command after the current event, through the full command route.
  void post_frame_command(int id);
  bool send_frame_command(int id);
  void set_idle_prompt(unsigned string_id);

  const COMMAND_ROUTE& route() const { return route_; }
  void set_route_targets(COMMAND_TARGET* document, COMMAND_TARGET* application);

  CK4170View* view() const { return view_; }
  // Makes the main view (the frame has one from its construction; tests remove it).
  CK4170View* create_view();
  QWidget* bar(int id) const;
  std::vector<QWidget*> bars() const;
  QToolBar* tool_bar(int id) const;
  QDockWidget* layers_bar() const { return m_layersBar; }
  CCurrentBar* current_bar() const { return m_currentBar; }
  CSelectBar* select_bar() const { return m_selectBar; }
  CDialogBars* dialog_bars() const { return m_dialogBars; }
  // The layer panel's list; null before the bars exist.
  CLayersListBox* layer_list() const;
  bool layers_bar_visible() const;
  // The keyboard focus to the bars' control tagged with that id; false when there is none shown.
  bool focus_control(int control_id);
  QMenu* menu(const QString& path) const;

  // Brings every bar action and bar control in step with the route (the idle pass calls it).
  void update_bars();
  void update_menu(QMenu* menu);
  // "job title - application" in the title bar.
  void update_title();
  // A file or folder dropped on the frame.
  void open_dropped_path(const std::string& path);

  bool autosave_running() const { return m_autoSaveTimer.isActive(); }
  int autosave_minutes() const { return m_autoSaveMinutes; }
  void set_autosave_minutes(int minutes) { m_autoSaveMinutes = minutes; }
  void ToggleAutoSave();
  // The AutoSave tick: saves a modified job that has a path.
  void autosave_tick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Before a key of this window is matched against the shortcuts, the menu commands that carry one
  // take their enabled state from the route: a shortcut must not wait for its menu to be opened.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void OnShowWindow();
  bool CreateBars();
  void dock_bars();
  bool restore_bar_state();
  void break_rows_that_overflow();
  void save_bar_state();
  void build_menus();
  void add_menu_row(QMenu* parent, const COMMAND_ENTRY& entry);
  // The start-up trimming: the rows of commands this edition leaves out of its menus.
  void trim_menus();
  void keep_exit_last();
  void place_exclusion_zones();
  void refresh_recent_files(QMenu* file_menu);
  void add_frame_commands();
  void run_deferred_action();
  void OnDeferredAction(const DEFERRED_ACTION& action);
  void repost_later(const DEFERRED_ACTION& action);
  void coalesce_deferred_action(int code);
  void set_document_path_from_job(bool replace_extension);
  void restore_original_job(const std::string& path);
  bool document_modified_with_path() const;
  bool may_close_document();
  PROFILE_SAVE_INPUT profile_save_input() const;

  int m_showState = 0;
  QTimer m_autoSaveTimer;
  int m_autoSaveMinutes = 10;
  bool destroyed_ = false;

  QPointer<CK4170View> view_;
  CViewCommands view_commands_;
  std::vector<QToolBar*> tool_bars_;
  QDockWidget* m_layersBar = nullptr;
  CCurrentBar* m_currentBar = nullptr;
  CSelectBar* m_selectBar = nullptr;
  CDialogBars* m_dialogBars = nullptr;  // owned by the frame as its QObject child
  CLayerVisDlg* m_layerDlg = nullptr;
  std::vector<QMenu*> menus_;
  std::vector<QAction*> shortcut_actions_;
  std::string layer_status_line_;  // the current layer's status line as of the last update pass

  std::deque<DEFERRED_ACTION> deferred_;
  COMMAND_ROUTE route_;
  COMMAND_TARGET* document_target_ = nullptr;
  COMMAND_TARGET* application_target_ = nullptr;
};

// The frame while it exists, else null.
CMainFrame* main_frame();
