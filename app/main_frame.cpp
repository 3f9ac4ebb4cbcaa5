/*
 * Builds the application's main window and ties its view, menus, bars and commands together.
 * Construction creates the view, registers the frame's command handlers and fills the menus;
 * OnCreate loads the profile, and the first show event creates, docks and restores the bars. Menu
 * rows, bar buttons and posted ids all end in route_, whose targets are the view, the document,
 * this frame and the application, and the same route supplies the enabled and checked state the
 * menus and bars show. Work that must wait goes through a queue of deferred actions drained by
 * queued calls on the event loop. app_stage, m_showState and destroyed_ record how far start-up
 * and closing have come, and they decide what may run and what is saved.
 */
#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

#include <map>

#include "analysis/layer_file_drop.h"
#include "app/app_state.h"
#include "app/custom_toolbar.h"
#include "app/dcode_pick_commands.h"
#include "app/dcode_table_commands.h"
#include "app/dialog_bars.h"
#include "app/document/document.h"
#include "app/document/document_commands.h"
#include "app/drc_commands.h"
#include "app/edit_bars.h"
#include "app/edit_dialog_commands.h"
#include "app/edit_geometry_commands.h"
#include "app/frame_commands.h"
#include "app/goto_commands.h"
#include "app/import_export_commands.h"
#include "app/insert_commands.h"
#include "app/layer_move_commands.h"
#include "app/layer_pick_commands.h"
#include "app/layer_setup_commands.h"
#include "app/main_bar.h"
#include "app/main_view.h"
#include "app/menu_operations.h"
#include "app/navigation_commands.h"
#include "app/netlist_import_commands.h"
#include "app/polygon_commands.h"
#include "app/print_commands.h"
#include "app/quote_dialog_commands.h"
#include "app/report_name_dialog.h"
#include "app/screen_metrics.h"
#include "app/settings/profile.h"
#include "app/splash_window.h"
#include "app/status_bar.h"
#include "app/update_check.h"
#include "app/view_tool_commands.h"
#include "app/window_state.h"
#include "dialogs/about_dialog.h"
#include "dialogs/cor_width_combo_box.h"
#include "dialogs/current_bar.h"
#include "dialogs/ins_loc_dlg.h"
#include "dialogs/layer_list.h"
#include "dialogs/layers_combo.h"
#include "dialogs/nc_tools_dialog.h"
#include "dialogs/select_bar.h"
#include "dialogs/selection_options.h"
#include "edit/layer_operations.h"
#include "model/model_hooks.h"
#include "platform/qt/qt_window.h"
#include "platform/string_resources.h"
#include "platform/ui_port.h"
#include "utility/busy_scope.h"
#include "utility/command_ids.h"
#include "utility/files.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/registry.h"
#include "utility/window_helpers.h"
#include "view/key_map.h"
#include "view/qt/navigation_bar.h"
#include "view/qt/view_input.h"

namespace {

// Set first thing in the constructor and cleared last in the destructor, so hooks that capture
// nothing can find the frame through main_frame() and must expect null outside that span.
CMainFrame* the_frame = nullptr;

// The bar layout is kept under a key that contains the version's name, so a version reads back the
// layout saved under its own name.
std::string bar_state_key() { return std::string(APP_REGISTRY_KEY) + "\\" + version_key_name() + "\\Persistance"; }
// Part of a stored registry path: with another spelling, values already saved under this one would
// no longer be found.
constexpr const char* PERSISTANCE_KEY_SUFFIX = "\\Persistance";
constexpr const char* BAR_STATE_VALUE = "BarState";
constexpr const char* BAR_NAMES_VALUE = "Bars";
// The layout a saved state describes; a new layout of the bars gets a new number.
constexpr int BAR_STATE_VERSION = 1;

// Returns 0 both for a missing value and for text that doesn't start with a number, so a caller
// can't tell these from a stored 0. OnShowWindow relies on this: a width of 0 matches no real
// screen and leads to the default layout.
int read_profile_int(const char* name) {
  std::string text;
  registry_read_string(text, REG_ROOT::CURRENT_USER, (std::string(APP_REGISTRY_KEY) + PERSISTANCE_KEY_SUFFIX).c_str(),
                       name);
  return text.empty() ? 0 : std::atoi(text.c_str());
}

// Splits a menu path "A>B" into its labels.
QStringList menu_labels(const char* path) { return QString::fromUtf8(path).split('>', Qt::SkipEmptyParts); }

// The keys of the view's own key map, named beside their menu rows. They are no shortcuts of the menu:
// the view answers them while it has the focus, and a focused list or edit field keeps Home, PgUp, the
// arrows and Space for itself.
struct VIEW_KEY_TEXT {
  // Matched against COMMAND_ENTRY::id when a row is added, so a second row of the same command
  // gets the same key text.
  int id;
  const char* key;
};
// Display text only. Changing a key here changes what the menu says, not what the view answers, so
// the table has to stay in step with the view's key map.
constexpr VIEW_KEY_TEXT VIEW_KEY_TEXTS[] = {
    {ID_VIEW_ZOOM_SHOW_ALL, "Home"},
    {ID_SETUP_FRAME_ZOOM, "Shift+Home"},
    {ID_VIEW_ZOOM_UP, "PgUp"},
    {ID_VIEW_ZOOM_DOWN, "PgDn"},
    {ID_VIEW_ZOOM_TO_REFERENCE, "Minus"},
    {ID_VIEW_ZOOM_SET_REFERENCE, "Shift+Minus"},
    {ID_VIEW_CENTER_AT_CURSOR, "End"},
    {ID_VIEW_PAN_LEFT, "Ctrl+Left"},
    {ID_VIEW_PAN_RIGHT, "Ctrl+Right"},
    {ID_VIEW_PAN_UP, "Ctrl+Up"},
    {ID_VIEW_PAN_DOWN, "Ctrl+Down"},
    {ID_VIEW_REFRESH, "Shift+End"},
    {ID_VIEW_GRID_DISPLAY, "G"},
    {ID_VIEW_DRAG_CURSOR, "Space"},
    {ID_VIEW_PADS, "Shift+P"},
    {ID_VIEW_TRACES, "Shift+T"},
    {ID_VIEW_POLYGONS, "Shift+I"},
    {ID_VIEW_SELECTED, "Shift+S"},
    {ID_VIEW_UNSELECTED, "Shift+U"},
    {ID_VIEW_NEXT_LAYER, "Shift+="},
    {ID_VIEW_PREVIOUS_LAYER, "Shift+Backspace"},
    {ID_VIEW_NEXT_BOARD_LAYER, "Ctrl+Shift+="},
    {ID_VIEW_PREVIOUS_BOARD_LAYER, "Ctrl+Shift+Backspace"},
    {ID_VIEW_MARK, "M"},
    {ID_GO_LAST_MARKED, "H"},
};

// A key without Ctrl or Alt that the view's key map answers with the row's own command is the view's
// key (and, while the layer list has the focus, one of the list's N, V and S): as a menu shortcut it
// would fire window-wide before the focused list or view saw it. The row names it and registers nothing.
bool view_owns_key(const QKeySequence& sequence, int id) {
  // A sequence of several strokes, or an empty one from text Qt can't parse, is left to the
  // ordinary shortcut path.
  if (sequence.count() != 1) return false;
  const QKeyCombination combination = sequence[0];
  const Qt::KeyboardModifiers held = combination.keyboardModifiers();
  // Shift is masked out before the test: Shift+P leaves nothing and goes on to the key map, while
  // Ctrl+S leaves Ctrl and returns false, so it becomes a normal menu shortcut.
  if (held & ~Qt::KeyboardModifiers(Qt::ShiftModifier)) return false;
  // The key map is asked through a made-up key press, so the answer comes from the same lookup
  // table as a real key and needs no second list here.
  const QKeyEvent event(QEvent::KeyPress, combination.key(), held);
  const KEY_CELL cell = key_cell(view_key_of(event), held & Qt::ShiftModifier ? MOD_SHIFT : MOD_NONE, false);
  // The id has to match as well: a key the view uses for some other command doesn't count as this
  // row's key, and the row registers its shortcut.
  return (cell.action == KEY_ACTION::post || cell.action == KEY_ACTION::send) && cell.id == id;
}

}  // namespace

// Null before the frame is constructed and after it is destroyed; callers here test the result
// before using it.
CMainFrame* main_frame() { return the_frame; }

// The one table behind the creation, docking, toggle commands and saved names of the bars. Its
// order matters: dock_bars adds bars in this order and tests the neighbour only for being
// non-zero, so a bar follows whichever bar was last added to its area. A neighbour must therefore
// stand just before its follower within the same area, as Selection, DFM and Favorites do. The
// object names are what saveState and restoreState identify bars by, so renaming one makes a saved
// layout fail the name check in restore_bar_state.
const std::vector<BAR_LAYOUT>& bar_layouts() {
  constexpr Qt::ToolBarAreas top_bottom = Qt::TopToolBarArea | Qt::BottomToolBarArea;
  static const std::vector<BAR_LAYOUT> layouts = {
      {ID_VIEW_BAR_MAIN, "Main", "MainBar", Qt::AllToolBarAreas, Qt::TopToolBarArea, 0},
      {ID_VIEW_BAR_CURRENT, "Current", "CurrentBar", top_bottom, Qt::TopToolBarArea, ID_VIEW_BAR_MAIN},
      {ID_VIEW_BAR_SELECTION, "Selection", "SelectionBar", top_bottom, Qt::TopToolBarArea, 0},
      {ID_VIEW_BAR_DFM, "DFM", "DfmBar", top_bottom, Qt::TopToolBarArea, ID_VIEW_BAR_SELECTION},
      {ID_VIEW_BAR_CUSTOM, "Favorites", CUSTOM_BAR_NAME, top_bottom, Qt::TopToolBarArea, ID_VIEW_BAR_DFM},
      {ID_VIEW_BAR_POSITION, "Position", "PositionBar", top_bottom, Qt::BottomToolBarArea, 0},
      {ID_VIEW_BAR_SCREEN, "Screen", "ScreenBar", top_bottom, Qt::BottomToolBarArea, ID_VIEW_BAR_POSITION},
      {ID_VIEW_BAR_VISIBILITY, "Visibility", "VisibilityBar", top_bottom, Qt::BottomToolBarArea, ID_VIEW_BAR_SCREEN},
      {ID_VIEW_BAR_LAYERS, "Layers", "LayersBar", Qt::LeftToolBarArea | Qt::RightToolBarArea, Qt::LeftToolBarArea, 0},
      {ID_VIEW_BAR_EDITING, "Editing", "EditingBar", Qt::AllToolBarAreas, Qt::RightToolBarArea, 0},
      {ID_VIEW_BAR_INSERT, "Insert", "InsertBar", Qt::AllToolBarAreas, Qt::RightToolBarArea, ID_VIEW_BAR_EDITING},
  };
  return layouts;
}

CMainFrame::CMainFrame() {
  // Set before anything else is built, because code called further down may ask main_frame().
  the_frame = this;
  platform::set_main_window(this);
  setObjectName("MainFrame");
  setWindowTitle(QString::fromStdString(platform::ui_port().application_title()));
  // The view comes before the commands and menus: building a menu row already asks the route for
  // its state, and the view is one of the route's targets.
  create_view();
  // Installed on the application, not on the frame, so that eventFilter sees key events addressed
  // to whichever child widget has the focus.
  QApplication::instance()->installEventFilter(this);
  // The size a first start opens with; a saved placement replaces it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Leaves a margin of one sixteenth on each side. An available area of 1920 x 1040 gives
    // margins of 120 and 65, hence a window of 1680 x 910.
    setGeometry(area.adjusted(area.width() / 16, area.height() / 16, -area.width() / 16, -area.height() / 16));
  }
  m_autoSaveTimer.setSingleShot(false);
  connect(&m_autoSaveTimer, &QTimer::timeout, this, &CMainFrame::autosave_tick);
  // Handlers are registered before the menus are built, since add_menu_row ends in update_menu,
  // which asks the route about the rows. This step also creates the user's own bar, which
  // CreateBars later looks up by name.
  add_frame_commands();
  build_menus();
  // The route starts with the view and the frame; document and application targets join through a
  // later call.
  set_route_targets(nullptr, nullptr);
  connect_view_host();
  ::post_frame_command = [](int id) {
    // The frame is looked up at call time instead of being captured, so a post made after its
    // destruction finds null and does nothing.
    if (CMainFrame* frame = main_frame()) frame->post_frame_command(id);
  };
  // Reports, logs and lists the desktop has no handler for open in the frame's text windows.
  set_text_file_viewer(view_text_file);
}

CMainFrame::~CMainFrame() {
  ::post_frame_command = [](int) {};
  // The global hooks set in the constructor are undone here, so none of them leads back to a frame
  // that no longer exists.
  set_text_file_viewer(nullptr);
  disconnect_view_host();
  // Cleared only if it still points here, so a main window registered since then by someone else
  // is kept.
  if (platform::main_window() == this) platform::set_main_window(nullptr);
  the_frame = nullptr;
}

CK4170View* CMainFrame::create_view() {
  view_ = new CK4170View(this);
  setCentralWidget(view_);
  // The route holds the view's command target only once view_ is set, so the list is rebuilt with
  // the document and application targets it already had.
  set_route_targets(document_target_, application_target_);
  return view_;
}

// Replaces the whole target list on every call; a change of document or view must come through
// here or the route keeps the former pointers. Entries can be null, as they are for the document
// and the application during construction.
void CMainFrame::set_route_targets(COMMAND_TARGET* document, COMMAND_TARGET* application) {
  document_target_ = document;
  application_target_ = application;
  route_.set_targets({view_ ? &view_commands_ : nullptr, document_target_, this, application_target_});
}

void CMainFrame::OnCreate() {
  measure_screen(this);
  // Needs the finished menus, so it can't run before the constructor's build_menus.
  trim_menus();
  load_profile_values();
  show_splash(this, splash_picture(windowTitle()), SPLASH_SECONDS);
  // The profile has to be loaded before this line reads its view flags. The action is queued, so
  // it runs when control is back in the event loop, after app_stage has been set below.
  PostDeferredAction(DEFERRED_SCROLL_BARS, (profile_values.view_flags & VIEW_FLAG_SCROLL_BARS) != 0);
  queue_update_check_at_startup();
  // From here documents may open and deferred actions run.
  app_stage = 2;
}

// ---- bars -------------------------------------------------------------------------------------

QWidget* CMainFrame::bar(int id) const {
  // The layers bar is a dock widget and isn't in tool_bars_, so it is answered separately. It is
  // null until CreateBars has run, as are the other bars.
  if (id == ID_VIEW_BAR_LAYERS) return m_layersBar;
  for (QToolBar* bar : tool_bars_)
    if (bar->property("bar_id").toInt() == id) return bar;
  return nullptr;
}

// Gives null for the layers bar as well as for an unknown id, because a QDockWidget is no
// QToolBar. Loops over the layout table have to handle that row first.
QToolBar* CMainFrame::tool_bar(int id) const { return qobject_cast<QToolBar*>(bar(id)); }

// Returns the bars that exist, in table order; before CreateBars the list is empty and loops over
// it do nothing.
std::vector<QWidget*> CMainFrame::bars() const {
  std::vector<QWidget*> all;
  for (const BAR_LAYOUT& layout : bar_layouts())
    if (QWidget* widget = bar(layout.id)) all.push_back(widget);
  return all;
}

// Creates the bars hidden and undocked; OnShowWindow docks and shows them afterwards. All bars
// must be in tool_bars_ before the second half runs, since that part fetches them by id to fill
// them. False means that one of the two dialog bars couldn't be created, and the caller then
// closes the window.
bool CMainFrame::CreateBars() {
  create_status_bar(*this);

  for (const BAR_LAYOUT& layout : bar_layouts()) {
    const QString title = QString::fromUtf8(layout.title);
    if (layout.id == ID_VIEW_BAR_LAYERS) {
      m_layersBar = new QDockWidget(title, this);
      // The object name is what the saved layout refers to, and bar_id is what bar() and the
      // toggle commands use for the tool bars.
      m_layersBar->setObjectName(layout.object_name);
      m_layersBar->setProperty("bar_id", layout.id);
      m_layersBar->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
      m_layerDlg = new CLayerVisDlg(m_layersBar);
      m_layerDlg->setMinimumWidth(120);
      m_layersBar->setWidget(m_layerDlg);
      connect(m_layerDlg, &CLayerVisDlg::command_requested, this, [this](int id) { route_.run(id); });
      // Visibility changes alter what is drawn, so the view is told to repaint; the list itself
      // doesn't draw the job.
      connect(m_layerDlg->list, &CLayersListBox::layer_visibility_changed, this, [this] {
        if (view_) view_->invalidate_view();
      });
      connect(m_layerDlg->list, &CLayersListBox::frame_command, this, [this](int id) { route_.run(id); });
      connect(m_layerDlg->list, &CLayersListBox::files_dropped, this, [this](const QStringList& paths, int layer) {
        std::vector<std::string> files;
        for (const QString& path : paths) files.push_back(path.toStdString());
        drop_files_on_layer(files, layer);
        if (view_) view_->invalidate_view();
      });
      // The filter's layer, the visibility and the layer table change below the shell.
      model_hooks::sync_layer_controls = [](bool only_changed) {
        // The hook captures nothing and looks the frame up, so it does nothing once the frame is
        // gone. A hidden layers bar is skipped too, which saves rebuilding a list nobody sees.
        CMainFrame* frame = main_frame();
        if (frame && frame->layers_bar_visible()) frame->layer_list()->refresh_items(only_changed);
      };
      // The layer operations (transfer, swap, the layer table) ask the same refresh.
      layer_operation_hooks::sync_layer_controls = model_hooks::sync_layer_controls;
      m_layersBar->hide();
      continue;
    }
    // The user's own bar exists since construction; it takes its row of the table like the others.
    QToolBar* custom = layout.id == ID_VIEW_BAR_CUSTOM ? findChild<QToolBar*>(CUSTOM_BAR_NAME) : nullptr;
    auto* bar = custom ? custom : new QToolBar(title, this);
    bar->setWindowTitle(title);
    bar->setObjectName(layout.object_name);
    bar->setProperty("bar_id", layout.id);
    bar->setAllowedAreas(layout.allowed);
    bar->hide();
    tool_bars_.push_back(bar);
  }

  m_currentBar = new CCurrentBar;
  m_selectBar = new CSelectBar;
  // Returning here leaves m_showState at 1, which later keeps DestroyWindow from saving a bar
  // layout that was never completed.
  if (!m_currentBar->Create(nullptr) || !m_selectBar->Create(nullptr)) return false;
  // The tool bar becomes the widget's parent and owner, as QToolBar::addWidget does for any widget
  // it is given.
  tool_bar(ID_VIEW_BAR_CURRENT)->addWidget(m_currentBar);
  m_dialogBars = new CDialogBars(*this);
  m_dialogBars->create(tool_bar(ID_VIEW_BAR_POSITION), tool_bar(ID_VIEW_BAR_SCREEN), tool_bar(ID_VIEW_BAR_VISIBILITY),
                       tool_bar(ID_VIEW_BAR_SELECTION), m_selectBar);
  for (CInitDialogBar* dialog_bar :
       {static_cast<CInitDialogBar*>(m_currentBar), static_cast<CInitDialogBar*>(m_selectBar)}) {
    connect(dialog_bar, &CInitDialogBar::focus_view_requested, this, [this] {
      if (view_) view_->setFocus();
    });
    // Posted, not run at once: the bar's own signal handler returns before the command starts, and
    // the command also waits for a drawing pass to end.
    connect(dialog_bar, &CInitDialogBar::command_requested, this, [this](int id) { post_frame_command(id); });
  }
  set_main_current_bar(m_currentBar);
  // The ids the view's keys jump to and whose focus turns the overlays red.
  m_currentBar->layer_combo->setProperty("control_id", 1248);
  m_currentBar->dcode_edit->setProperty("control_id", 1249);
  m_currentBar->net_combo->setProperty("control_id", 1250);
  m_selectBar->type_combo->setProperty("control_id", 1120);

  // Stores the id as the action's data, which is how update_bars recognises a command button and
  // asks for its state. The action is returned so that the code filling the bar can go on working
  // with it.
  auto add_command_button = [this](QToolBar* bar, int id, const char* text) {
    QAction* action = bar->addAction(QString::fromUtf8(text));
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { route_.run(id); });
    return action;
  };
  QToolBar* main = tool_bar(ID_VIEW_BAR_MAIN);
  fill_main_bar(main, [&](int id, const char* text) { return add_command_button(main, id, text); });
  QToolBar* dfm = tool_bar(ID_VIEW_BAR_DFM);
  fill_dfm_bar(dfm, [&](int id, const char* text) { return add_command_button(dfm, id, text); });
  fill_edit_bars(tool_bar(ID_VIEW_BAR_EDITING), tool_bar(ID_VIEW_BAR_INSERT), [this](int id) { route_.run(id); });
  return true;
}

// Gives the default arrangement. On a first run the top area gets two rows, Main with Current and
// Selection with DFM and Favorites, and the bottom area gets one row of three. On later runs each
// tool bar starts a row of its own, until restore_bar_state puts the saved layout in place.
void CMainFrame::dock_bars() {
  std::map<Qt::ToolBarArea, bool> area_used;
  for (const BAR_LAYOUT& layout : bar_layouts()) {
    if (layout.id == ID_VIEW_BAR_LAYERS) {
      addDockWidget(Qt::LeftDockWidgetArea, m_layersBar);
      continue;
    }
    QToolBar* bar = tool_bar(layout.id);
    // On a first run a bar with a neighbour follows it in the same row; every other bar starts a row.
    const bool follows = first_run_of_version && layout.neighbour != 0;
    // The first bar of an area needs no break before it; a break there would only open an empty
    // row.
    if (!follows && area_used[layout.area]) addToolBarBreak(layout.area);
    addToolBar(layout.area, bar);
    area_used[layout.area] = true;
  }
}

// Must run after dock_bars, because it inserts breaks before bars that are already docked. It
// works through the table and keeps a running width for the top and for the bottom area.
void CMainFrame::break_rows_that_overflow() {
  // A bar that follows its neighbour starts a row of its own when the row would be wider than the
  // frame: a squeezed bar hides its buttons behind an overflow arrow (on a 1,366 pixel screen the
  // bottom row of three bars does not fit).
  std::map<Qt::ToolBarArea, int> row_width;
  for (const BAR_LAYOUT& layout : bar_layouts()) {
    if (layout.area != Qt::TopToolBarArea && layout.area != Qt::BottomToolBarArea) continue;
    QToolBar* bar = tool_bar(layout.id);
    if (!bar) continue;
    const int width = bar->sizeHint().width();
    int& used = row_width[layout.area];
    // With a frame 1366 wide and bottom bars of 600, 500 and 400, the first two add up to 1100;
    // the third would make 1500, so it gets a break and its row starts again at 400. A single bar
    // wider than the frame stays as it is, since it begins a row anyway.
    if (layout.neighbour != 0 && first_run_of_version && used + width > this->width()) {
      insertToolBarBreak(bar);
      used = 0;
    } else if (layout.neighbour == 0 || !first_run_of_version) {
      // These bars already begin a row in dock_bars, so the width is counted from zero without
      // adding another break.
      used = 0;
    }
    used += width;
  }
}

// Runs after dock_bars, because restoreState arranges bars that already belong to the window and
// finds them by object name. No saved state is a normal case that keeps the default arrangement.
// If the state names a missing bar, or Qt rejects it, a message is shown and the default stays.
bool CMainFrame::restore_bar_state() {
  const std::string key = bar_state_key();
  std::string names;
  std::string state;
  registry_read_string(names, REG_ROOT::CURRENT_USER, key.c_str(), BAR_NAMES_VALUE);
  registry_read_string(state, REG_ROOT::CURRENT_USER, key.c_str(), BAR_STATE_VALUE);
  if (state.empty()) return true;
  bool known = !names.empty();
  for (const QString& name : QString::fromStdString(names).split(',', Qt::SkipEmptyParts))
    if (!findChild<QWidget*>(name, Qt::FindDirectChildrenOnly)) known = false;
  if (known && restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)), BAR_STATE_VERSION)) return true;
  show_error_text(BAR_RESTORE_ERROR);
  return false;
}

// Writes the bar names beside Qt's own state, because restore_bar_state refuses a state that comes
// without names. The state is binary and is stored as Base64 text, so it fits a registry string.
void CMainFrame::save_bar_state() {
  QStringList names;
  for (QWidget* widget : bars()) names << widget->objectName();
  const std::string key = bar_state_key();
  registry_write_string(REG_ROOT::CURRENT_USER, key.c_str(), BAR_NAMES_VALUE, names.join(',').toStdString().c_str());
  registry_write_string(REG_ROOT::CURRENT_USER, key.c_str(), BAR_STATE_VALUE,
                        saveState(BAR_STATE_VERSION).toBase64().toStdString().c_str());
}

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Showing the window again after hiding or minimising it must not build the bars twice;
  // m_showState leaves 0 on the first pass and never returns to it here.
  if (m_showState == 0) OnShowWindow();
}

void CMainFrame::OnShowWindow() {
  // Stays at 1 while the bars are being built and reaches 2 only when everything below has
  // succeeded; DestroyWindow saves the layout only at 2.
  m_showState = 1;
  setAcceptDrops(true);
  if (!CreateBars()) {
    // The close is queued because this code still runs inside the show event; the window closes
    // once that event has been handled.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return;
  }
  const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize();
  // A layout saved for another screen size may not fit, so a changed width or height counts like a
  // first run and the saved bars aren't restored. Values saved at 1920 x 1080 and a screen of 1366
  // x 768 therefore lead to break_rows_that_overflow.
  const bool fresh = first_run_of_version || screen.width() != read_profile_int("CXScreen") ||
                     screen.height() != read_profile_int("CYScreen");
  dock_bars();
  for (QWidget* widget : bars()) widget->show();
  if (fresh) break_rows_that_overflow();
  else restore_bar_state();
  // The bars show their commands' state from the start, not only from the first idle pass.
  update_bars();
  m_showState = 2;
}

// Saves the profile, the bar layout and the user's own bar, then stops AutoSave. It must run while
// the bars and the view still exist. The flag makes a second call return at once, so a repeated
// close event writes nothing twice.
void CMainFrame::DestroyWindow() {
  if (destroyed_) return;
  destroyed_ = true;
  const bool fully_shown = m_showState == 2;
  const bool save_bars = app_stage >= 2 && view_ && fully_shown;
  app_stage = 3;
  save_profile_values(profile_save_input(), fully_shown);
  if (save_bars) save_bar_state();
  if (auto* custom = dynamic_cast<CCustomToolBar*>(tool_bar(ID_VIEW_BAR_CUSTOM))) custom->save_if_modified();
  m_autoSaveTimer.stop();
}

PROFILE_SAVE_INPUT CMainFrame::profile_save_input() const {
  PROFILE_SAVE_INPUT input;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    input.screen_width = screen->size().width();
    input.screen_height = screen->size().height();
  }
  // A maximised or minimised window reports its normal geometry, so the next start can return to
  // the size it had before. The current geometry stands in when Qt has no normal one.
  const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
  input.frame.show_cmd = isMaximized() ? SHOW_MAXIMIZED : isMinimized() ? SHOW_MINIMIZED : SHOW_NORMAL;
  // QRect's right() and bottom() name the last pixel inside, while the saved rectangle ends one
  // past it: left 100 and width 800 give right() 899 and are stored as 100 to 900.
  input.frame.normal = {normal.left(), normal.top(), normal.right() + 1, normal.bottom() + 1};
  return input;
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  // Accepting here is what lets Qt deliver the drop at all; whether a URL is a local file is
  // checked in dropEvent.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  // One job at a time: the first dropped file or folder is opened, with the save question first.
  for (const QUrl& url : event->mimeData()->urls()) {
    // Web addresses and other non-local URLs are passed over, and the loop goes on to the next
    // entry.
    if (!url.isLocalFile()) continue;
    event->acceptProposedAction();
    activateWindow();
    open_dropped_path(url.toLocalFile().toStdString());
    return;
  }
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The user restored a window the busy guard or a caller had minimised: it counts as normal again.
  if (event->type() == QEvent::WindowStateChange && !isMinimized() &&
      window_state.presentation_state < PRESENTATION_NORMAL && !busy_state.busy) {
    window_state.presentation_state = PRESENTATION_NORMAL;
    window_state.placement_saved = false;
  }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // The save question comes before anything is torn down. If the user cancels, the event is
  // ignored and DestroyWindow hasn't run, so the frame goes on working with its profile and bars
  // untouched.
  if (!may_close_document()) {
    event->ignore();
    return;
  }
  DestroyWindow();
  event->accept();
}

// ---- menus and commands -----------------------------------------------------------------------

QMenu* CMainFrame::menu(const QString& path) const {
  // Menus are found by their full path, ampersands included: "&View>&Toolbars" matches,
  // "View>Toolbars" doesn't. Changing a label in the command table therefore also means changing
  // the lookups by path in this class.
  for (QMenu* menu : menus_)
    if (menu->property("menu_path").toString() == path) return menu;
  return nullptr;
}

void CMainFrame::build_menus() {
  // Second places are appended after the main table, so their rows land below the rows the main
  // table puts in the same menu.
  std::vector<COMMAND_ENTRY> rows(command_table().begin(), command_table().end());
  rows.insert(rows.end(), command_second_places().begin(), command_second_places().end());
  for (const COMMAND_ENTRY& entry : rows) {
    const QStringList labels = menu_labels(entry.menu_path);
    if (labels.isEmpty()) continue;
    QMenu* parent = nullptr;
    QString path;
    for (const QString& label : labels) {
      // The path grows with each label: for "&View>&Toolbars" the loop finds or creates "&View"
      // first and then "&View>&Toolbars" inside it. Using the whole path as the key lets two menus
      // have submenus of the same name without being mixed up.
      path = path.isEmpty() ? label : path + '>' + label;
      QMenu* found = menu(path);
      if (!found) {
        found = parent ? parent->addMenu(label) : menuBar()->addMenu(label);
        found->setProperty("menu_path", path);
        // States are refreshed as the menu opens, so a command's change of state needs no call to
        // the menus.
        connect(found, &QMenu::aboutToShow, this, [this, found] { update_menu(found); });
        menus_.push_back(found);
      }
      parent = found;
    }
    add_menu_row(parent, entry);
  }
  // A command that stands in a second menu as well: its row there, with the same label.
  if (QMenu* closest = menu("&Go>Closest Active Element")) add_menu_row(closest, *find_command(ID_SELECT_OPTIONS));
  keep_exit_last();
  place_exclusion_zones();
  // Menus a later row of the table opens land after Help: Help stays the last menu of the bar.
  if (QMenu* help = menu("&Help")) {
    menuBar()->removeAction(help->menuAction());
    menuBar()->addAction(help->menuAction());
  }
}

void CMainFrame::add_menu_row(QMenu* parent, const COMMAND_ENTRY& entry) {
  // A label has the form "text<tab>key"; without a tab the list has one part and no shortcut is
  // considered.
  const QStringList text = QString::fromUtf8(entry.label).split('\t');
  QAction* action = parent->addAction(text.value(0));
  if (text.size() > 1) {
    if (view_owns_key(QKeySequence(text.value(1)), entry.id)) {
      // setText with the tab shows the key beside the row but leaves the shortcut unregistered, so
      // the key press still reaches the focused view or list.
      action->setText(text.join('\t'));
    } else {
      action->setShortcut(QKeySequence(text.value(1)));
      // Remembered so that eventFilter can bring the enabled state up to date just before a
      // shortcut is matched.
      shortcut_actions_.push_back(action);
    }
  }
  // A key of the view's own: the menu shows the text after the tab and registers nothing.
  for (const VIEW_KEY_TEXT& key : VIEW_KEY_TEXTS)
    if (key.id == entry.id) action->setText(text.value(0) + '\t' + QString::fromUtf8(key.key));
  // update_menu, keep_exit_last and the recent file list identify a row by this id.
  action->setData(entry.id);
  action->setStatusTip(QString::fromStdString(command_prompt(entry.id)));
  const int id = entry.id;
  connect(action, &QAction::triggered, this, [this, id] {
    // The last menu command is what Repeat runs again.
    record_last_command(static_cast<unsigned>(id));
    route_.run(id);
  });
  update_menu(parent);
}

void CMainFrame::trim_menus() {
  // Commands this edition does not offer from its menus, wherever they stand; their handlers stay.
  constexpr int MARK_AS_TEXT = 33770, CUSTOM_PROPERTIES = 33367, REPLACE_WITH_SKELETON = 33371,
                REPLACE_WITH_INSCRIBED_PAD = 33404, REPLACE_WITH_OVERLAPS = 33434, CUSTOM_PROPERTIES_BAR = 59409,
                IMPORT_NET_INFO = 33180, START_UP_TIPS = 33758;
  for (QMenu* each : menus_)
    delete_menu_items(each, {MARK_AS_TEXT, CUSTOM_PROPERTIES, REPLACE_WITH_SKELETON, REPLACE_WITH_INSCRIBED_PAD,
                             REPLACE_WITH_OVERLAPS, CUSTOM_PROPERTIES_BAR, IMPORT_NET_INFO});
  if (QMenu* help = menu("&Help")) delete_menu_items(help, {START_UP_TIPS});
  if (QMenu* toolbars = menu("&View>&Toolbars")) delete_menu_items_by_label(toolbars, {"Macro"});
}

void CMainFrame::place_exclusion_zones() {
  // The blank-out areas' menu stands twelfth in Setup, wherever its rows stand in the table.
  constexpr int POSITION = 11;
  QMenu* setup = menu("Set&up");
  QMenu* zones = menu("Set&up>E&xclusion Zones");
  if (!setup || !zones) return;
  // The menu is taken out first, so that the position counts the remaining entries: index 11 is
  // then the entry it goes in front of, which makes it the twelfth. With fewer entries value()
  // gives null and insertAction appends the menu at the end.
  setup->removeAction(zones->menuAction());
  setup->insertAction(setup->actions().value(POSITION), zones->menuAction());
}

void CMainFrame::keep_exit_last() {
  // Rows appended to the table land after Exit: Exit closes the File menu, below a separator.
  QMenu* file = menu("&File");
  if (!file) return;
  // actions() returns a copy of the list, and the loop ends right after the move, so changing the
  // menu in here doesn't disturb the iteration.
  for (QAction* action : file->actions())
    if (action->data().toInt() == ID_APP_EXIT) {
      file->removeAction(action);
      file->addSeparator();
      file->addAction(action);
      return;
    }
}

// Rebuilds the recent rows each time the File menu is updated. Rows and separator carry the
// recent_file property, which is how the next call finds and deletes them without touching the
// fixed rows. Without a document the old rows go and no new ones come.
void CMainFrame::refresh_recent_files(QMenu* file_menu) {
  for (QAction* action : file_menu->actions())
    if (action->property("recent_file").toBool()) {
      file_menu->removeAction(action);
      delete action;
    }
  if (!g_document) return;
  const RECENT_FILE_LIST& recent = g_document->recent_files();
  QAction* exit_action = nullptr;
  for (QAction* action : file_menu->actions())
    if (action->data().toInt() == ID_APP_EXIT) exit_action = action;
  auto insert = [&](QAction* action) {
    action->setProperty("recent_file", true);
    // Each row goes directly before Exit, so the files keep their order: first file, second file,
    // separator, Exit. If Exit isn't found, the null pointer makes Qt append instead.
    file_menu->insertAction(exit_action, action);
  };
  for (int index = 0; index < static_cast<int>(recent.paths().size()); ++index) {
    // The id carries the position in the list: the third file has index 2 and the id
    // FILE_MRU_FIRST + 2. It is fixed when the row is made, so rows must be rebuilt when the list
    // changes, as happens on opening the menu.
    const int id = static_cast<int>(doc_cmd::FILE_MRU_FIRST) + index;
    auto* action = new QAction(QString::fromStdString(recent.menu_text(index, true)), file_menu);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { route_.run(id); });
    insert(action);
  }
  if (!recent.paths().empty()) {
    auto* separator = new QAction(file_menu);
    separator->setSeparator(true);
    insert(separator);
  }
}

// Qt sends ShortcutOverride to the focused widget before it looks for a matching shortcut, and a
// disabled action doesn't fire. Menus refresh their rows only when opened, so without this step a
// shortcut would go by the state of the last opening. The test for the focus widget keeps the work
// to one pass per key press while the event travels up through the parents, and other windows'
// keys are left alone. The event itself is passed on.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && watched == QApplication::focusWidget() &&
      static_cast<QWidget*>(watched)->window() == this)
    for (QAction* action : shortcut_actions_) action->setEnabled(route_.update(action->data().toInt()).enabled);
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::update_menu(QMenu* menu) {
  // Comes before the loop, so the new recent rows are also asked for their state.
  if (menu->property("menu_path").toString() == "&File") refresh_recent_files(menu);
  for (QAction* action : menu->actions()) {
    // Submenus and separators have no command id; asking the route for them would mean asking for
    // id 0.
    if (action->menu() || action->isSeparator()) continue;
    const CMD_UI ui = route_.update(action->data().toInt());
    action->setEnabled(ui.enabled);
    action->setCheckable(ui.checkable);
    action->setChecked(ui.checked);
    action->setVisible(ui.visible);
    if (!ui.text.empty()) action->setText(QString::fromStdString(ui.text));
  }
}

void CMainFrame::update_bars() {
  const bool has_elements = job_has_elements();
  for (QToolBar* bar : tool_bars_)
    for (QAction* action : bar->actions()) {
      // Separators and embedded widgets carry no data and are left alone.
      if (!action->data().isValid()) continue;
      const int id = action->data().toInt();
      const CMD_UI ui = route_.update(id);
      // A command that needs elements is greyed here while the job has none, even when its own
      // handler reports it as enabled.
      action->setEnabled(ui.enabled && (has_elements || !needs_elements(id)));
      if (action->isCheckable() != ui.checkable) action->setCheckable(ui.checkable);
      if (action->isChecked() != ui.checked) action->setChecked(ui.checked);
    }
  update_title();
  if (m_currentBar) m_currentBar->OnUpdateCmdUI();
  if (m_selectBar) m_selectBar->OnUpdateCmdUI();
  if (m_dialogBars) m_dialogBars->update();
  if (layers_bar_visible()) layer_list()->refresh_items(true);
  refresh_layer_status_line(layer_status_line_);
}

CLayersListBox* CMainFrame::layer_list() const { return m_layerDlg ? m_layerDlg->list : nullptr; }

// Also guards layer_list(): when this is true the list's dialog exists, so callers may use the
// pointer without another test.
bool CMainFrame::layers_bar_visible() const { return m_layersBar && m_layersBar->isVisible() && m_layerDlg; }

// Registers the frame's own commands and those of the command groups. It runs in the constructor,
// before any bar exists, so the handlers look bars up when they are called.
void CMainFrame::add_frame_commands() {
  for (const BAR_LAYOUT& layout : bar_layouts()) {
    const int id = layout.id;
    on_command(
        id,
        [this, id] {
          if (QWidget* widget = bar(id)) widget->setVisible(!widget->isVisible());
        },
        [this, id](CMD_UI& ui) {
          QWidget* widget = bar(id);
          // The row stays disabled until CreateBars has made the bar.
          ui.enabled = widget != nullptr;
          ui.set_check(widget && widget->isVisible());
        });
  }
  on_command(ID_VIEW_TOOLBARS_ALL_OFF, [this] {
    for (QWidget* widget : bars()) widget->hide();
    show_navigation_bar(false, true);
  });
  // The navigation bar is a tool window of the frame, not one of its docked bars.
  on_command(
      ID_VIEW_BAR_NAVIGATION, [this] { show_navigation_bar(navigation_bar == nullptr, true, this); },
      [](CMD_UI& ui) { ui.set_check(navigation_bar != nullptr); });
  on_command(ID_APP_EXIT, [this] { close(); });
  on_command(ID_FILE_REPORT_SET_NAME, [this] { run_report_name_dialog(this); });
  on_command(ID_INSERT_LOC_DIM_SETUP, [] { run_ins_loc_dialog(); });
  on_command(ID_SETUP_TOOL_CODES, [] { on_setup_tool_codes(); });
  // Lets the functions below register commands on this frame through on_command, so their handlers
  // sit in the same command target as the frame's own.
  const ADD_COMMAND add = [this](int id, HANDLER handler, UPDATE_RULE update) {
    on_command(id, std::move(handler), std::move(update));
  };
  add_dialog_bar_commands(add);
  on_command(ID_APP_ABOUT, [this] { show_about_box(this); });
  add_edit_dialog_commands(add);
  add_dcode_table_commands(add);
  add_dcode_pick_commands(add);
  add_print_commands(add);
  add_import_export_commands(this, add);
  add_update_commands(add);
  add_custom_toolbar(this, add);
  add_edit_geometry_commands(add);
  add_layer_move_commands(add);
  add_layer_setup_commands(*this, add);
  add_layer_pick_commands(add);
  add_frame_option_commands(*this, add);
  add_goto_commands(add);
  add_insert_commands(add);
  add_view_tool_commands(add);
  add_polygon_commands(add);
  add_drc_commands(this, add);
  add_netlist_import_commands(add);
  add_quote_dialog_commands(this, add);
  on_command(
      ID_SETUP_ALIGN_ENDPOINTS, [] { set_align_to_endpoints_only(!align_to_endpoints_only()); },
      [](CMD_UI& ui) { ui.set_check(align_to_endpoints_only()); });
  on_command(
      ID_TOOLS_AUTOSAVE, [this] { ToggleAutoSave(); }, [this](CMD_UI& ui) { ui.set_check(autosave_running()); });
}

bool CMainFrame::focus_control(int control_id) {
  for (QWidget* control : findChildren<QWidget*>()) {
    bool ok = false;
    // A widget without the property reads as 0 with ok false, so it can't match even an id of 0.
    // Hidden controls are skipped, and the search goes on to another one with the same id.
    if (control->property("control_id").toInt(&ok) != control_id || !ok || !control->isVisible()) continue;
    control->setFocus(Qt::ShortcutFocusReason);
    return true;
  }
  return false;
}

// Returns before the command runs: it comes up in a later turn of the event loop. With the frame
// as context object, Qt drops the call if the frame is destroyed first.
void CMainFrame::post_frame_command(int id) {
  QMetaObject::invokeMethod(
      this,
      [this, id] {
        // A drawing pass dispatches posted events from its cancel poll: a posted command waits for
        // the pass to end, so that no command runs while the pass walks the job.
        if (view_ && view_->drawing()) {
          QTimer::singleShot(DEFERRED_RETRY_MS, this, [this, id] { post_frame_command(id); });
          return;
        }
        route_.run(id);
      },
      Qt::QueuedConnection);
}

// Runs at once and reports the route's result; unlike post_frame_command it doesn't wait for a
// drawing pass.
bool CMainFrame::send_frame_command(int id) { return route_.run(id); }

void CMainFrame::set_idle_prompt(unsigned string_id) {
  // A command's status text where no string of that id exists (the pick modes' own prompts). Shown at
  // once: a prompt shown later could land after the next mode's own.
  std::string text = platform::string_resource(string_id);
  if (text.empty()) text = command_prompt(static_cast<int>(string_id));
  show_idle_prompt(text);
}

// ---- AutoSave ---------------------------------------------------------------------------------

void CMainFrame::ToggleAutoSave() {
  // The timer itself holds the on and off state, so there is no separate flag to keep in step with
  // it.
  if (m_autoSaveTimer.isActive()) {
    m_autoSaveTimer.stop();
    return;
  }
  // The timer counts milliseconds: 5 minutes make 300,000. The interval is read at this moment, so
  // a changed number of minutes takes effect at the next start of the timer.
  m_autoSaveTimer.start(m_autoSaveMinutes * 60000);
}

void CMainFrame::autosave_tick() {
  // A job without a path is skipped along with an unmodified one, so a tick doesn't lead to a
  // question for a file name.
  if (!document_modified_with_path()) return;
  show_progress("AutoSave");
  // Posted, so a tick that arrives during a drawing pass saves after the pass.
  post_frame_command(ID_FILE_SAVE);
}

// ---- deferred actions -------------------------------------------------------------------------

void CMainFrame::PostDeferredAction(int code, intptr_t parameter) {
  // Each entry is paired with one queued call that takes one entry from the front, so actions run
  // in the order posted unless one is put back to wait.
  deferred_.push_back(DEFERRED_ACTION{code, parameter, {}});
  QMetaObject::invokeMethod(this, &CMainFrame::run_deferred_action, Qt::QueuedConnection);
}

void CMainFrame::restore_bin_message(const std::string& path) {
  // Carries the path in the action itself, since the string must outlive the caller's until the
  // queued call runs.
  deferred_.push_back(DEFERRED_ACTION{DEFERRED_RESTORE_JOB, 0, path});
  QMetaObject::invokeMethod(this, &CMainFrame::run_deferred_action, Qt::QueuedConnection);
}

void CMainFrame::run_deferred_action() {
  // Every posted action queued one call; a call finds none when coalescing took its action.
  if (deferred_.empty()) return;
  DEFERRED_ACTION action = std::move(deferred_.front());
  // Removed before it is carried out, so that an action which posts others, or goes back to wait,
  // doesn't meet itself at the front.
  deferred_.pop_front();
  OnDeferredAction(action);
}

void CMainFrame::repost_later(const DEFERRED_ACTION& action) {
  // The thread never sleeps: the action comes back after the wait while events keep flowing.
  QTimer::singleShot(DEFERRED_RETRY_MS, this, [this, action] {
    deferred_.push_back(action);
    run_deferred_action();
  });
}

void CMainFrame::coalesce_deferred_action(int code) {
  while (!deferred_.empty()) {
    DEFERRED_ACTION queued = std::move(deferred_.front());
    deferred_.pop_front();
    if (queued.code == code) continue;
    deferred_.push_back(std::move(queued));
    QMetaObject::invokeMethod(this, &CMainFrame::run_deferred_action, Qt::QueuedConnection);
    break;
  }
}

void CMainFrame::OnDeferredAction(const DEFERRED_ACTION& action) {
  // Until start-up has moved app_stage on from 0, every action goes back to wait, whatever its
  // code.
  if (app_stage == 0) {
    repost_later(action);
    return;
  }
  switch (action.code) {
    case DEFERRED_DOCUMENT_PATH: set_document_path_from_job(action.parameter != 0); return;
    case DEFERRED_EXTENTS_STEP:
      // The background extents task comes with the renderer; until then a step has nothing to do.
      return;
    case DEFERRED_SCROLL:
      coalesce_deferred_action(DEFERRED_SCROLL);
      if (view_) view_->scroll_to_bar_position(static_cast<int>(action.parameter));
      return;
    case DEFERRED_SCROLL_BARS:
      if (!view_) {
        repost_later(action);
        return;
      }
      view_->show_scroll_bars(action.parameter != 0);
      return;
    case DEFERRED_RESTORE_JOB: restore_original_job(action.path); return;
    case DEFERRED_OVERLAY_PEN:
      // The pen isn't changed in the middle of a drawing pass; the action returns after the wait
      // until the pass has ended.
      if (view_ && view_->drawing()) {
        repost_later(action);
        return;
      }
      if (view_) view_->set_overlay_pen(static_cast<int>(action.parameter));
      return;
    default: show_error_number(15, "Unknnown user message");
  }
}
