// The main view in the main window, driven as a user drives it: every key of the view's key table
// pressed on a small board (where the crosshair and the mouse pointer go, what gets selected, what
// opens), the window made from the keyboard, Home and the fitting of opened jobs, File > New, and the
// scroll bars; the view's tools in the window: the middle button, Edit Traces' progress text, the
// layer moves, Absolute Origin's box, the preferences kept over a restart, leaving the calibration
// and Shift in a trace pair.

#include <QAbstractSlider>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/clipboard_transfer.h"
#include "app/document/document.h"
#include "app/frame_document.h"
#include "app/main_frame.h"
#include "app/settings/settings_file.h"
#include "app/tests/window_job_test.h"
#include "dialogs/dcode_grid.h"
#include "dialogs/layer_list.h"
#include "edit/edit_tool.h"
#include "edit/layer_panel_logic.h"
#include "edit/trace_edit.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "platform/dialog_port.h"
#include "platform/headless/headless_ui.h"
#include "platform/settings_store.h"
#include "utility/command_ids.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/testing/test_files.h"
#include "utility/window_helpers.h"
#include "view/background_extents.h"
#include "view/key_map.h"
#include "view/overlays.h"
#include "view/pick_modes.h"
#include "view/qt/floating_windows.h"
#include "view/qt/main_view.h"
#include "view/qt/view_commands.h"
#include "view/qt/view_input.h"
#include "view/raster_planes.h"
#include "view/transform.h"
#include "view/view_options.h"

namespace {

constexpr uint32_t SELECTION_TOOL = 32814;

lPOINT crosshair() { return {view_window.crosshair_x, view_window.crosshair_y}; }
// Every element of the boards below is on layer 1.
uint32_t selected_count() { return element_dbs[SELECTED_DATABASE].layers[1].count_elements(1000); }
uint32_t element_count() { return element_dbs[0].layers[1].count_elements(1000) + selected_count(); }

// The board of the key cases, in an inch job: two pads, a trace, a square with a square hole and a
// square without one, all on layer 1.
struct BOARD {
  static constexpr lPOINT pad1{1000000, 1000000};
  static constexpr lPOINT pad2{3000000, 1000000};
  static constexpr lPOINT trace_start{1000000, 3000000};
  static constexpr lPOINT trace_end{3000000, 3000000};
  static constexpr lRECT holed{5000000, 0, 9000000, 4000000};
  static constexpr lRECT hole{6000000, 1000000, 8000000, 3000000};
  static constexpr lRECT plain{5000000, 5000000, 7000000, 7000000};

  static void add() {
    const uint32_t d10 = round_aperture(10, 100000);
    add_pad(0, 1, 1, d10, pad1.x, pad1.y);
    add_pad(0, 1, 1, d10, pad2.x, pad2.y);
    add_trace(0, 1, 1, round_aperture(11, 50000), trace_start.x, trace_start.y, trace_end.x, trace_end.y);
    lPOLYGROUP* with_hole = box_group(holed.xmin, holed.ymin, holed.xmax, holed.ymax);
    with_hole->add_hole(
        make_poly({{hole.xmin, hole.ymin}, {hole.xmin, hole.ymax}, {hole.xmax, hole.ymax}, {hole.xmax, hole.ymin}}));
    find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
    add_polygon_record(with_hole);
    lPOLYGROUP* without = box_group(plain.xmin, plain.ymin, plain.xmax, plain.ymax);
    add_polygon_record(without);
    update_highest_layers(0x3);
  }
};

// What a key press opened: the title of each popup menu and modal window that showed, closed at once.
class OPENED_WATCH {
 public:
  OPENED_WATCH() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { close_what_opened(); });
    timer_.start();
  }
  const std::vector<std::string>& titles() const { return titles_; }

 private:
  void close_what_opened() {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      const auto* menu = qobject_cast<QMenu*>(popup);
      std::string title = menu ? menu->title().toStdString() : "";
      // The view's context menu has no title: its last row names it.
      if (title.empty() && menu && !menu->actions().isEmpty())
        title = "menu ending " + menu->actions().last()->text().toStdString();
      titles_.push_back(title);
      popup->close();
      return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
      titles_.push_back(modal->windowTitle().toStdString());
      modal->close();
    }
  }
  QTimer timer_;
  std::vector<std::string> titles_;
};

class ViewWindowTest : public WindowJobTest {
 protected:
  void SetUp() override {
    WindowJobTest::SetUp();
    if (HasFatalFailure()) return;
    settle();
  }
  void TearDown() override {
    WindowJobTest::TearDown();
    for (const PROCESS_STATE& state : process_states())
      if (state.name == "favourite lists") state.reset();
    reset_view_commands();
  }

  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(view, key, modifiers);
    settle();
  }
  void run(int id) {
    ASSERT_TRUE(frame->route().run(id)) << id;
    settle();
  }
  // The pointer moves to the client point (the crosshair follows), then the left button clicks there.
  void click_at(const QPoint& at) {
    QTest::mouseMove(view, at);
    settle();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    settle();
  }
  // The pointer sits on the crosshair (the keyboard's moves bring it along).
  void expect_pointer_on_crosshair() const {
    EXPECT_EQ(QCursor::pos(),
              view->mapToGlobal(QPoint(view_values.crosshair_raster.x, view_values.crosshair_raster.y)));
  }
  // Pixels of the last render that are not background: the layers drawn.
  int drawn_pixels() const {
    const QImage& image = view->frame_image();
    const QRgb background = image.isNull() ? 0 : image.pixel(0, 0) & 0xFFFFFF;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) != background;
    return n;
  }
};

using ViewKeys = ViewWindowTest;
using ViewFit = ViewWindowTest;

bool contains(const lRECT& outer, const lRECT& inner) {
  return outer.xmin <= inner.xmin && outer.ymin <= inner.ymin && outer.xmax >= inner.xmax && outer.ymax >= inner.ymax;
}

}  // namespace

// The menu rows of the view's commands name their keys: the key after the row's tab is the one the
// view's key map answers with that command, and it is no shortcut of the menu (a focused list keeps
// PgUp, Home and the arrows), so PgUp in the view zooms one step, not two.
TEST_F(ViewKeys, MenuRowsNameTheKeysTheViewAnswers) {
  struct ROW {
    int id;
    const char* key;
    int view_key;
    int modifiers;
  };
  const ROW rows[] = {
      {ID_VIEW_ZOOM_SHOW_ALL, "Home", KEY_HOME, MOD_NONE},
      {ID_SETUP_FRAME_ZOOM, "Shift+Home", KEY_HOME, MOD_SHIFT},
      {ID_VIEW_ZOOM_UP, "PgUp", KEY_PAGE_UP, MOD_NONE},
      {ID_VIEW_ZOOM_DOWN, "PgDn", KEY_PAGE_DOWN, MOD_NONE},
      {ID_VIEW_ZOOM_TO_REFERENCE, "Minus", KEY_MINUS, MOD_NONE},
      {ID_VIEW_ZOOM_SET_REFERENCE, "Shift+Minus", KEY_MINUS, MOD_SHIFT},
      {ID_VIEW_CENTER_AT_CURSOR, "End", KEY_END, MOD_NONE},
      {ID_VIEW_REFRESH, "Shift+End", KEY_END, MOD_SHIFT},
      {ID_VIEW_PAN_LEFT, "Ctrl+Left", KEY_LEFT, MOD_CTRL},
      {ID_VIEW_PAN_RIGHT, "Ctrl+Right", KEY_RIGHT, MOD_CTRL},
      {ID_VIEW_PAN_UP, "Ctrl+Up", KEY_UP, MOD_CTRL},
      {ID_VIEW_PAN_DOWN, "Ctrl+Down", KEY_DOWN, MOD_CTRL},
      {ID_VIEW_GRID_DISPLAY, "G", 'G', MOD_NONE},
      {ID_VIEW_DRAG_CURSOR, "Space", KEY_SPACE, MOD_NONE},
      {ID_VIEW_PADS, "Shift+P", 'P', MOD_SHIFT},
      {ID_VIEW_TRACES, "Shift+T", 'T', MOD_SHIFT},
      {ID_VIEW_POLYGONS, "Shift+I", 'I', MOD_SHIFT},
      {ID_VIEW_SELECTED, "Shift+S", 'S', MOD_SHIFT},
      {ID_VIEW_UNSELECTED, "Shift+U", 'U', MOD_SHIFT},
      {ID_VIEW_NEXT_LAYER, "Shift+=", KEY_EQUALS, MOD_SHIFT},
      {ID_VIEW_PREVIOUS_LAYER, "Shift+Backspace", KEY_BACKSPACE, MOD_SHIFT},
      {ID_VIEW_NEXT_BOARD_LAYER, "Ctrl+Shift+=", KEY_EQUALS, MOD_SHIFT_CTRL},
      {ID_VIEW_PREVIOUS_BOARD_LAYER, "Ctrl+Shift+Backspace", KEY_BACKSPACE, MOD_SHIFT_CTRL},
      {ID_VIEW_MARK, "M", 'M', MOD_NONE},
      {ID_GO_LAST_MARKED, "H", 'H', MOD_NONE},
  };
  const auto menu_row = [&](int id) -> QAction* {
    for (QMenu* menu : frame->findChildren<QMenu*>())
      for (QAction* action : menu->actions())
        if (!action->menu() && action->data().toInt() == id) return action;
    return nullptr;
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.key);
    const QAction* action = menu_row(row.id);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text().section('\t', 1).toStdString(), row.key);
    EXPECT_TRUE(action->shortcut().isEmpty());
    const KEY_CELL cell = key_cell(row.view_key, row.modifiers, false);
    const bool pan = row.id == ID_VIEW_PAN_LEFT || row.id == ID_VIEW_PAN_RIGHT || row.id == ID_VIEW_PAN_UP ||
                     row.id == ID_VIEW_PAN_DOWN;
    if (pan) EXPECT_EQ(cell.action, KEY_ACTION::pan_view);
    else EXPECT_EQ(cell.id, row.id) << "the view's key runs the row's command";
  }
  press(Qt::Key_Home);
  const double zoom = view_window.zoom;
  press(Qt::Key_PageUp);
  EXPECT_NEAR(view_window.zoom, zoom * zoom_step_factor, zoom * 1e-9);
}

// One key, one owner: with its shortcuts on, the focused layer list gets N, V and S (negative, visible,
// scratch of its row's layer) where window-wide menu shortcuts of the same letters used to select
// everything or start a tool; the view keeps them while it has the focus. No menu row registers a key
// without Ctrl or Alt that the view's key map answers.
TEST_F(ViewKeys, LayerListKeepsItsLettersAndTheViewAnswersThemElsewhere) {
  BOARD::add();
  press(Qt::Key_Home);
  for (QAction* action : frame->findChildren<QAction*>()) {
    const QKeySequence shortcut = action->shortcut();
    if (shortcut.isEmpty()) continue;
    const QKeyCombination combination = shortcut[0];
    if (combination.keyboardModifiers() & ~Qt::KeyboardModifiers(Qt::ShiftModifier)) continue;
    SCOPED_TRACE(shortcut.toString().toStdString());
    EXPECT_NE(combination.key(), Qt::Key_N);
    EXPECT_NE(combination.key(), Qt::Key_V);
    EXPECT_NE(combination.key(), Qt::Key_S);
    const QKeyEvent event(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    const int modifiers = combination.keyboardModifiers() & Qt::ShiftModifier ? MOD_SHIFT : MOD_NONE;
    EXPECT_NE(key_cell(view_key_of(event), modifiers, false).id, action->data().toInt())
        << "the view answers this key with the row's command";
  }

  // The rows still name their keys.
  const QMenu* global = frame->menu("&Select>&Global");
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->actions().value(0)->text().toStdString(), "&New\tV");

  layer_panel_settings.layer_list_shortcuts = 1;
  CLayersListBox* list = frame->layer_list();
  ASSERT_NE(list, nullptr);
  list->setCurrentRow(0);
  list->setFocus();
  settle();
  const uint32_t mode = pick_mode.id;
  const auto in_list = [&](Qt::Key key) {
    QTest::keyClick(list, key);
    settle();
  };
  in_list(Qt::Key_V);
  EXPECT_FALSE(layer_attrs[1].cfg.state & LAYER_VISIBLE);
  EXPECT_EQ(selected_count(), 0u) << "V in the list selects nothing";
  in_list(Qt::Key_N);
  EXPECT_TRUE(layer_attrs[1].cfg.state & LAYER_NEGATIVE);
  in_list(Qt::Key_S);
  EXPECT_TRUE(layer_attrs[1].cfg.state & LAYER_SCRATCH);
  EXPECT_EQ(pick_mode.id, mode) << "S in the list starts no tool";
  for (Qt::Key key : {Qt::Key_V, Qt::Key_N, Qt::Key_S}) in_list(key);
  EXPECT_TRUE(layer_attrs[1].cfg.state & LAYER_VISIBLE);
  EXPECT_FALSE(layer_attrs[1].cfg.state & (LAYER_NEGATIVE | LAYER_SCRATCH));
  layer_panel_settings.layer_list_shortcuts = 0;

  view->setFocus();
  settle();
  press(Qt::Key_V);
  EXPECT_EQ(selected_count(), 5u) << "V in the view selects every element";
  press(Qt::Key_S);
  EXPECT_EQ(pick_mode.id, SELECTION_TOOL);
}

// Every key of the key table on the board: one row per key and modifier that shows what it does.
TEST_F(ViewKeys, EachKeyMovesTheCrosshairSelectsOrOpensAsItsRowSays) {
  BOARD::add();
  press(Qt::Key_Home);
  const lPOINT start{2000000, 2000000};
  const VIEW_WINDOW fitted = view_window;
  const lPOINT step = pixels_to_world(14), fine = pixels_to_world(1);
  const lRECT window = screen_transform.visible;
  const int32_t pan_x = static_cast<int32_t>(std::llrint((double(window.xmax) - window.xmin) * 0.9));
  const int32_t pan_y = static_cast<int32_t>(std::llrint((double(window.ymax) - window.ymin) * 0.9));
  const lPOINT centre{fitted.centre_x, fitted.centre_y};

  struct OUTCOME {
    lPOINT before, cross, centre;
    uint32_t selected = 0;
    uint32_t mode = 0;
    std::vector<std::string> opened;
    std::string status;
  } got;
  struct CASE {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::function<void()> arrange;
    std::function<void()> check;
    bool pointer_follows = false;  // the pointer sits on the crosshair afterwards
  };
  const Qt::KeyboardModifiers shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, both = shift | ctrl;
  const auto cross_at = [&](lPOINT p) { return [&got, p] { EXPECT_EQ(got.cross, p); }; };
  const auto centre_at = [&](lPOINT p) {
    return [&got, p, start] {
      EXPECT_EQ(got.centre, p);
      EXPECT_EQ(got.cross, start) << "a pan keeps the crosshair";
    };
  };
  const auto cross_near = [&](lPOINT p) {
    // Go commands put the crosshair there on the view's own raster: within one pixel of the point.
    return [&got, p, fine] {
      EXPECT_NEAR(got.cross.x, p.x, fine.x);
      EXPECT_NEAR(got.cross.y, p.y, fine.y);
    };
  };
  const auto opened = [&](std::string title) {
    return [&got, title] { EXPECT_EQ(got.opened, std::vector<std::string>{title}); };
  };
  const auto status_starts = [&](std::string text) {
    return [&got, text] { EXPECT_EQ(got.status.substr(0, text.size()), text) << got.status; };
  };
  const auto inspect_at = [&](lPOINT p) {
    return [this, p] {
      set_crosshair_world(p.x, p.y);
      run(ID_GO_CLOSEST_PROPERTIES);
    };
  };
  const auto in_selection_tool = [&] { run(SELECTION_TOOL); };
  // A switch's check mark before the key, and after it flipped, the switch put back.
  bool checked_before = false;
  const auto note_check = [&](int id) {
    return [this, id, &checked_before] { checked_before = frame->route().update(id).checked; };
  };
  const auto check_flipped = [&](int id) {
    return [this, id, &checked_before] {
      EXPECT_NE(frame->route().update(id).checked, checked_before);
      run(id);
    };
  };
  const CASE cases[] = {
      // Arrows: the crosshair steps by 14 pixels, by one with Shift; Ctrl pans by 0.9 of the window.
      {"Right", Qt::Key_Right, {}, {}, cross_at({start.x + step.x, start.y}), true},
      {"Left", Qt::Key_Left, {}, {}, cross_at({start.x - step.x, start.y}), true},
      {"Up", Qt::Key_Up, {}, {}, cross_at({start.x, start.y + step.y}), true},
      {"Down", Qt::Key_Down, {}, {}, cross_at({start.x, start.y - step.y}), true},
      {"Shift+Right", Qt::Key_Right, shift, {}, cross_at({start.x + fine.x, start.y}), true},
      {"Shift+Left", Qt::Key_Left, shift, {}, cross_at({start.x - fine.x, start.y}), true},
      {"Shift+Up", Qt::Key_Up, shift, {}, cross_at({start.x, start.y + fine.y}), true},
      {"Shift+Down", Qt::Key_Down, shift, {}, cross_at({start.x, start.y - fine.y}), true},
      {"Ctrl+Right", Qt::Key_Right, ctrl, {}, centre_at({centre.x + pan_x, centre.y})},
      {"Ctrl+Left", Qt::Key_Left, ctrl, {}, centre_at({centre.x - pan_x, centre.y})},
      {"Ctrl+Up", Qt::Key_Up, ctrl, {}, centre_at({centre.x, centre.y + pan_y})},
      {"Ctrl+Down", Qt::Key_Down, ctrl, {}, centre_at({centre.x, centre.y - pan_y})},
      {"Shift+Ctrl+Left", Qt::Key_Left, both, {}, centre_at({centre.x - pan_x, centre.y})},
      {"Shift+Ctrl+Down", Qt::Key_Down, both, {}, centre_at({centre.x, centre.y - pan_y})},
      // Go keys: the crosshair, and the pointer with it, to an element or the mark.
      {"A aligns to the closest element",
       Qt::Key_A,
       {},
       [] { set_crosshair_world(1200000, 1300000); },
       cross_near(BOARD::pad1),
       true},
      {"Shift+A inspects the closest element", Qt::Key_A, shift, [] { set_crosshair_world(1200000, 1300000); },
       [&] {
         EXPECT_EQ(active_element.type, EL_PAD);
         EXPECT_EQ(got.selected, 0u);
       }},
      {"Shift+Ctrl+A goes to the centre of the closest", Qt::Key_A, both, [] { set_crosshair_world(1200000, 1300000); },
       cross_near(BOARD::pad1), true},
      {"Ctrl+A selects all", Qt::Key_A, ctrl, {}, [&] { EXPECT_EQ(got.selected, 5u); }},
      {"E goes to the inspected trace's other end",
       Qt::Key_E,
       {},
       inspect_at({1100000, 3000000}),
       cross_near(BOARD::trace_end),
       true},
      {"E without an inspected element asks for one", Qt::Key_E, {}, {}, [&] { EXPECT_EQ(last_error_number, 83); }},
      {"Shift+Ctrl+E shows the hole of the inspected polygon", Qt::Key_E, both, inspect_at({5000000, 2000000}),
       [&] {
         EXPECT_EQ(got.cross, (lPOINT{BOARD::hole.xmin, BOARD::hole.ymin}));
         status_starts("Hole: 4 vertices.")();
       },
       true},
      {"Shift+Ctrl+E twice comes back to the container", Qt::Key_E, both,
       [&] {
         inspect_at({5000000, 2000000})();
         press(Qt::Key_E, both);
       },
       [&] {
         EXPECT_EQ(got.cross, (lPOINT{BOARD::holed.xmin, BOARD::holed.ymin}));
         status_starts("Container: 4 vertices. Holes=1")();
       },
       true},
      {"Shift+Ctrl+E on a polygon without holes", Qt::Key_E, both, inspect_at({5000000, 6000000}),
       [&] {
         EXPECT_EQ(got.cross, got.before);
         status_starts("No holes")();
       }},
      {"Shift+Ctrl+E on a pad", Qt::Key_E, both, inspect_at(BOARD::pad2),
       [&] {
         EXPECT_EQ(got.cross, got.before);
         status_starts("Need a polygon (Properties/Select)")();
       }},
      {"Shift+Ctrl+E without an inspected element asks for one",
       Qt::Key_E,
       both,
       {},
       [&] { EXPECT_EQ(last_error_number, 83); }},
      {"H goes to the mark",
       Qt::Key_H,
       {},
       [] { toggle_mark(2500000, 2600000, true); },
       cross_near({2500000, 2600000}),
       true},
      {"M marks the crosshair",
       Qt::Key_M,
       {},
       {},
       [&] {
         EXPECT_TRUE(job_display.position_marked);
         EXPECT_EQ(job_display.marked_position, start);
       }},
      // Picks at the crosshair: Enter clicks the mode, Tab makes a window.
      {"Enter clicks the mode at the crosshair",
       Qt::Key_Return,
       {},
       [&] { run(ID_INSERT_LINEAR_TRACE); },
       [&] {
         EXPECT_EQ(got.mode, static_cast<uint32_t>(ID_INSERT_LINEAR_TRACE));
         EXPECT_EQ(pick_mode.step, 1) << "the trace starts at the crosshair";
       }},
      {"Tab outside a window mode says why",
       Qt::Key_Tab,
       {},
       {},
       [&] {
         EXPECT_NE(got.status.find("TAB can be used only while making a frame"), std::string::npos) << got.status;
       }},
      {"Tab, arrows, Tab make a window around the first pad",
       Qt::Key_Tab,
       {},
       [&] {
         in_selection_tool();
         set_crosshair_world(BOARD::pad1.x - 4 * step.x, BOARD::pad1.y - 4 * step.y);
         press(Qt::Key_Tab);
         for (int i = 0; i < 8; ++i) press(Qt::Key_Right);
         for (int i = 0; i < 8; ++i) press(Qt::Key_Up);
       },
       [&] {
         EXPECT_EQ(got.selected, 1u);
         EXPECT_EQ(got.cross, (lPOINT{BOARD::pad1.x + 4 * step.x, BOARD::pad1.y + 4 * step.y}));
       }},
      {"Insert opens the Insert menu", Qt::Key_Insert, {}, {}, opened("&Insert")},
      {"Ctrl+Space opens the context menu", Qt::Key_Space, ctrl, {}, opened("menu ending Close This Menu")},
      {"Space switches Drag Cursor With Mouse",
       Qt::Key_Space,
       {},
       {},
       [&] {
         EXPECT_FALSE(view_command_state.drag_cursor_with_mouse);
         view_command_state.drag_cursor_with_mouse = true;
       }},
      {"Delete deletes the selection",
       Qt::Key_Delete,
       {},
       [&] { ASSERT_TRUE(select_at_point(0, BOARD::pad2, false)); },
       [&] {
         EXPECT_EQ(got.selected, 0u);
         EXPECT_EQ(element_count(), 4u);
         run(ID_EDIT_UNDO);
       }},
      {"V selects every element", Qt::Key_V, {}, {}, [&] { EXPECT_EQ(got.selected, 5u); }},
      {"Ctrl+U clears the selection", Qt::Key_U, ctrl, [&] { run(ID_SELECT_ALL); },
       [&] { EXPECT_EQ(got.selected, 0u); }},
      {"S enters the Selection Tool", Qt::Key_S, {}, {}, [&] { EXPECT_EQ(got.mode, SELECTION_TOOL); }},
      {"D enters the Distance Measurement Tool", Qt::Key_D, {}, {}, [&] { EXPECT_EQ(got.mode, 33030u); }},
      {"Z enters the Zoom Tool", Qt::Key_Z, {}, {}, [&] { EXPECT_EQ(got.mode, 1336u); }},
      // View keys: zoom and centre.
      {"Page Up zooms in on the crosshair",
       Qt::Key_PageUp,
       {},
       {},
       [&] {
         EXPECT_NEAR(view_window.zoom, fitted.zoom * 1.39, fitted.zoom * 1e-9);
         EXPECT_EQ(got.centre, start);
       }},
      {"Page Down zooms out on the crosshair",
       Qt::Key_PageDown,
       {},
       {},
       [&] { EXPECT_NEAR(view_window.zoom, fitted.zoom / 1.39, fitted.zoom * 1e-9); }},
      {"End centres the view on the crosshair", Qt::Key_End, {}, {}, [&] { EXPECT_EQ(got.centre, start); }},
      {"Home shows all with (0, 0) on the crosshair", Qt::Key_Home, {}, {}, cross_at({0, 0})},
      {"Shift+Home zooms on the frame",
       Qt::Key_Home,
       shift,
       {},
       [&] {
         EXPECT_TRUE(contains(screen_transform.visible, job_display.frame));
         EXPECT_EQ(got.cross, (lPOINT{job_display.frame.xmax / 2, job_display.frame.ymax / 2}));
       }},
      // Go keys through the active elements and the data.
      {"F makes the first active element current and goes to it",
       Qt::Key_F,
       {},
       {},
       [&] {
         EXPECT_NE(active_element.type, EL_NONE);
         EXPECT_NE(got.cross, got.before);
       },
       true},
      {"N after F goes to the next active element",
       Qt::Key_N,
       {},
       [&] { press(Qt::Key_F); },
       [&] { EXPECT_NE(got.cross, got.before); },
       true},
      {"B after F goes back to the previous one",
       Qt::Key_B,
       {},
       [&] {
         press(Qt::Key_F);
         press(Qt::Key_N);
       },
       [&] { EXPECT_NE(got.cross, got.before); },
       true},
      {"C goes to the centre of the data", Qt::Key_C, {}, {}, cross_near({4975000, 3500000}), true},  // the pads'
                                                                                                      // apertures count
      // Modes, options and the selection filter.
      {"K with a selection enters the Copy Tool",
       Qt::Key_K,
       {},
       [&] { run(ID_SELECT_ALL); },
       [&] { EXPECT_EQ(got.mode, 32862u); }},
      {"Q enters Move Layers", Qt::Key_Q, {}, {}, [&] { EXPECT_EQ(got.mode, 32840u); }},
      {"F8 repeats the last Edit Traces command",
       Qt::Key_F8,
       {},
       {},
       [&] { EXPECT_EQ(got.mode, pick_globals.last_edit_traces); }},
      {"W grabs the frame's lower-left corner",
       Qt::Key_W,
       {},
       {},
       [&] {
         EXPECT_EQ(job_frame_drag.mode, FRAME_GRAB_LL);
         end_frame_drag();
       }},
      {"G shows the grid",
       Qt::Key_G,
       {},
       {},
       [&] {
         EXPECT_TRUE(grid_options() & GRID_DISPLAYED);
         run(ID_VIEW_GRID_DISPLAY);
       }},
      {"P filters pads", Qt::Key_P, {}, {}, [] { EXPECT_EQ(selection_filter.element_type_id(), 1); }},
      {"T filters traces", Qt::Key_T, {}, {}, [] { EXPECT_EQ(selection_filter.element_type_id(), 2); }},
      {"Shift+Ctrl+Y filters polygons, U any type",
       Qt::Key_U,
       {},
       [&] { press(Qt::Key_Y, both); },
       [] { EXPECT_EQ(selection_filter.element_type_id(), 0); }},
      {"J with a selection asks where to transfer it",
       Qt::Key_J,
       {},
       [&] { run(ID_SELECT_ALL); },
       opened("Transfer Selection To Layer")},
      {"L asks for the current layer", Qt::Key_L, {}, {}, opened("Current Layer")},
      {"I switches Inside selection", Qt::Key_I, {}, note_check(1110), check_flipped(1110)},
      {"O switches Zero-Width", Qt::Key_O, {}, note_check(ID_VIEW_ZERO_WIDTH), check_flipped(ID_VIEW_ZERO_WIDTH)},
      {"R switches Relative coordinates", Qt::Key_R, {}, note_check(1271), check_flipped(1271)},
      {"X asks where to move the cursor", Qt::Key_X, {}, {}, opened("Move Cursor To")},
      {"Y asks where to move the cursor", Qt::Key_Y, {}, {}, opened("Move Cursor To")},
      {"- goes to the reference zoom",
       Qt::Key_Minus,
       {},
       {},
       [&] { EXPECT_EQ(view_window.zoom, view_command_state.reference_zoom); }},
      {"0 switches Only Current Layer",
       Qt::Key_0,
       {},
       [] { selection_filter.set_all_layers(false); },
       [] { EXPECT_EQ(selection_filter.all_layers, 1); }},
      // Layers.
      {"= makes the next layer current", Qt::Key_Equal, {}, {}, [] { EXPECT_EQ(selection_filter.layer, 2); }},
      {"Backspace on layer 1 makes layer 255 current",
       Qt::Key_Backspace,
       {},
       {},
       [] { EXPECT_EQ(selection_filter.layer, 255); }},
      {"3 makes layer 3 current", Qt::Key_3, {}, {}, [] { EXPECT_EQ(selection_filter.layer, 3); }},
      {"Shift+1 hides layer 1",
       Qt::Key_Exclam,
       shift,
       {},
       [] {
         EXPECT_FALSE(layer_attrs[1].cfg.state & LAYER_VISIBLE);
         layer_attrs[1].cfg.state |= LAYER_VISIBLE;
       }},
  };

  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the fitted view, the crosshair at the start, nothing selected or inspected.
    // The keys go to the view, with the keyboard focus (a closed popup or dialog may have kept it).
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    ASSERT_TRUE(QTest::qWaitFor([this] {
      view->setFocus();
      return view->hasFocus();
    }));
    pick_mode.cancel(true);
    run(ID_SELECT_CLEAR);
    active_element.reset();
    erase_mark();
    job_display.position_marked = false;
    selection_filter.set_layer(1, false);
    view_window.set_centre_and_zoom(fitted.zoom, fitted.centre_x, fitted.centre_y, false);
    view->invalidate_view();
    settle();
    set_crosshair_world(start.x, start.y);
    last_error_number = 0;
    if (c.arrange) c.arrange();
    got.before = crosshair();
    // What the key alone says: the status line, else its message boxes.
    status_line_text.clear();
    platform::headless_ui().reset();
    {
      const OPENED_WATCH watch;
      QTest::keyClick(view, c.key, c.modifiers);
      settle();
      got.opened = watch.titles();
    }
    got.cross = crosshair();
    got.centre = {view_window.centre_x, view_window.centre_y};
    got.selected = selected_count();
    got.mode = pick_mode.id;
    got.status = status_line_text;
    for (const platform::RECORDED_BOX& box : platform::headless_ui().boxes()) got.status += box.text;
    c.check();
    if (c.pointer_follows) expect_pointer_on_crosshair();
  }
}

namespace {

// Pads spanning the box (corners and middle), on layer 1.
void add_pads_over(const lRECT& box) {
  const uint32_t d10 = round_aperture(10, 100000);
  for (const lPOINT p : {lPOINT{box.xmin, box.ymin}, lPOINT{box.xmax, box.ymax},
                         lPOINT{box.xmin / 2 + box.xmax / 2, box.ymin / 2 + box.ymax / 2}})
    add_pad(0, 1, 1, d10, p.x, p.y);
  update_highest_layers(0x3);
}

// The share of the visible window's width or height (the larger) that the box covers.
double filled_share(const lRECT& box) {
  const lRECT& v = screen_transform.visible;
  return std::max((double(box.xmax) - box.xmin) / (double(v.xmax) - v.xmin),
                  (double(box.ymax) - box.ymin) / (double(v.ymax) - v.ymin));
}

}  // namespace

// Home fits the data, the job frame only when there is none, and (0, 0) as View > Zoom > ...Include
// ( 0,0 ) says.
TEST_F(ViewFit, HomeTakesTheDataTheFrameOnlyWithoutDataAndTheOriginAsTheOptionSays) {
  const lRECT job_frame = job_display.frame;                   // the default frame, from (0, 0)
  const lRECT away{-14000000, -9000000, -10000000, -7000000};  // left of and below the frame
  const lRECT board_extent{away.xmin - 50000, away.ymin - 50000, away.xmax + 50000, away.ymax + 50000};
  struct CASE {
    const char* what;
    bool with_board;
    bool include_origin;
    std::function<void()> check;
  };
  const CASE cases[] = {
      {"the board alone fills the view", true, false,
       [&] {
         EXPECT_TRUE(contains(screen_transform.visible, board_extent));
         EXPECT_GT(filled_share(board_extent), 0.85);
       }},
      {"with (0, 0) the view takes the board and the origin, not the frame", true, true,
       [&] {
         EXPECT_TRUE(contains(screen_transform.visible, board_extent));
         EXPECT_TRUE(point_on_screen({0, 0}));
         EXPECT_LT(screen_transform.visible.xmax, job_frame.xmax / 2) << "the frame's far side is off screen";
         EXPECT_EQ(crosshair(), (lPOINT{0, 0}));
       }},
      {"an empty job shows the frame", false, false,
       [&] {
         EXPECT_TRUE(contains(screen_transform.visible, job_frame));
         EXPECT_GT(filled_share(job_frame), 0.85);
       }},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    clear_database(true, false);
    if (c.with_board) add_pads_over(away);
    if (zoom_excludes_origin() == c.include_origin) run(ID_VIEW_ZOOM_INCLUDE_ORIGIN);
    ASSERT_EQ(frame->route().update(ID_VIEW_ZOOM_INCLUDE_ORIGIN).checked, c.include_origin);
    view_window.set_centre_and_zoom(view_window.zoom, 50000000, 50000000, false);
    press(Qt::Key_Home);
    c.check();
  }
}

// File > Open of a job shows its board, File > New leaves an empty picture.
TEST_F(ViewFit, OpenedJobIsShownAndNewJobClearsThePicture) {
  TEST_FOLDER folder;
  const lRECT board{30000000, 25000000, 34000000, 27000000};
  add_pads_over(board);
  // A job file without its settings records carries no window (as another program may write it).
  const std::string job = folder / "board.bin";
  ASSERT_TRUE(save_job_file(job, JOB_FILE_VERSION, SAVE_NO_SETTINGS, LAYER_SET(true), 1));
  press(Qt::Key_Home);
  ASSERT_GT(drawn_pixels(), 0);

  run(ID_FILE_NEW);
  EXPECT_FALSE(layer_has_elements(1));
  EXPECT_EQ(drawn_pixels(), 0) << "the old board is gone from the picture";

  // Somewhere far from the board, then File > Open.
  view_window.set_centre_and_zoom(view_window.zoom * 4, -40000000, -40000000, false);
  view->invalidate_view();
  settle();
  platform::headless_dialogs().queue_files({job});
  run(ID_FILE_OPEN);
  ASSERT_TRUE(layer_has_elements(1));
  EXPECT_TRUE(contains(screen_transform.visible, board));
  EXPECT_TRUE(point_on_screen({0, 0})) << "a job without a saved window is fitted with (0, 0)";
  EXPECT_GT(drawn_pixels(), 0);
}

// A job saved from the window opens at the window the user saw when saving it: zoomed in, the
// crosshair moved, File > Save As, File > New, File > Open.
TEST_F(ViewFit, SavedJobOpensAtTheWindowItWasSavedWith) {
  TEST_FOLDER folder;
  add_pads_over({-4000000, -2000000, 4000000, 2000000});
  press(Qt::Key_Home);
  press(Qt::Key_PageUp);
  press(Qt::Key_PageUp);
  press(Qt::Key_Up);
  press(Qt::Key_Right);
  const VIEW_WINDOW seen = view_window;
  ASSERT_NE(crosshair(), (lPOINT{0, 0})) << "the arrows moved the crosshair";
  const lRECT seen_area = screen_transform.visible;
  const std::string job = folder / "window.bin";
  platform::headless_dialogs().queue_files({job});
  run(ID_FILE_SAVE_AS);
  run(ID_FILE_NEW);
  press(Qt::Key_Home);
  ASSERT_NE(screen_transform.visible, seen_area) << "File > New shows another window";

  platform::headless_dialogs().queue_files({job});
  run(ID_FILE_OPEN);
  ASSERT_TRUE(layer_has_elements(1));
  EXPECT_EQ((lPOINT{view_window.centre_x, view_window.centre_y}), (lPOINT{seen.centre_x, seen.centre_y}));
  EXPECT_DOUBLE_EQ(view_window.zoom, seen.zoom);
  EXPECT_EQ(crosshair(), (lPOINT{seen.crosshair_x, seen.crosshair_y}));
  EXPECT_EQ(screen_transform.visible, seen_area);
  EXPECT_GT(drawn_pixels(), 0);
}

// View > Scroll Bars: the bars span the data and moving them moves the view; with the bars shown the
// wheel scrolls and Ctrl with the wheel zooms.
TEST_F(ViewFit, ScrollBarsMoveTheView) {
  add_pads_over({0, 0, 8000000, 6000000});
  press(Qt::Key_Home);
  for (int i = 0; i < 3; ++i) press(Qt::Key_PageUp);  // part of the board on screen: room to scroll
  run(ID_VIEW_SCROLL_BARS);
  ASSERT_TRUE(view->scroll_bars_shown());
  EXPECT_TRUE(frame->route().update(ID_VIEW_SCROLL_BARS).checked);
  struct CASE {
    int bar;
    QAbstractSlider::SliderAction action;
    int32_t VIEW_WINDOW::*coordinate;
    int sign;  // +1: the coordinate grows
  };
  const CASE cases[] = {
      {0, QAbstractSlider::SliderPageStepAdd, &VIEW_WINDOW::centre_x, +1},
      {0, QAbstractSlider::SliderSingleStepSub, &VIEW_WINDOW::centre_x, -1},
      {1, QAbstractSlider::SliderPageStepAdd, &VIEW_WINDOW::centre_y, -1},  // down the bar, down the board
      {1, QAbstractSlider::SliderSingleStepSub, &VIEW_WINDOW::centre_y, +1},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.bar) + " " + std::to_string(c.action));
    QScrollBar* bar = view->scroll_bar(c.bar);
    ASSERT_TRUE(bar->isEnabled());
    const int32_t before = view_window.*c.coordinate;
    bar->triggerAction(c.action);
    settle();
    EXPECT_GT(c.sign * (int64_t{view_window.*c.coordinate} - before), 0);
  }

  const double zoom = view_window.zoom;
  const int32_t y = view_window.centre_y;
  const QPointF at(200, 200);
  QWheelEvent back(at, view->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &back);
  settle();
  EXPECT_LT(view_window.centre_y, y) << "the wheel scrolls down";
  EXPECT_EQ(view_window.zoom, zoom);
  QWheelEvent zoom_in(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &zoom_in);
  settle();
  EXPECT_GT(view_window.zoom, zoom) << "Ctrl with the wheel zooms";

  run(ID_VIEW_SCROLL_BARS);
  EXPECT_FALSE(view->scroll_bars_shown());
  EXPECT_EQ(view->extents, nullptr);
}

namespace {

using ViewTools = ViewWindowTest;

// The points of one element type on a layer, from both databases (the tools below select what they
// pick, so the elements may sit in either), sorted.
std::vector<std::vector<int32_t>> records_on(int layer, uint8_t type) {
  std::vector<std::vector<int32_t>> out;
  for (const int db : {UNSELECTED_DATABASE, SELECTED_DATABASE})
    for (const SUBLAYER* level = element_dbs[db].layers[layer].first; level; level = level->next)
      for (const EL_BUCKET* bucket = level->first; bucket; bucket = bucket->next) {
        if (bucket->type != type) continue;
        for (const EL_REC* r = bucket->first; r; r = r->next) {
          if (type == EL_PAD) {
            const auto* pad = static_cast<const PAD_REC*>(r);
            out.push_back({pad->x, pad->y});
          } else {
            const auto* trace = static_cast<const TRACE_REC*>(r);
            out.push_back({trace->x1, trace->y1, trace->x2, trace->y2});
          }
        }
      }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<int32_t> moved(std::vector<int32_t> p, const lPOINT& d) {
  p[0] += d.x;
  p[1] += d.y;
  return p;
}

}  // namespace

// The middle button centres the view on the point under the pointer at the same zoom, also when that
// point is on screen already; the crosshair, and with it the pointer, goes there.
TEST_F(ViewTools, MiddleButtonCentresTheViewOnThePointer) {
  add_pads_over({0, 0, 8000000, 6000000});
  press(Qt::Key_Home);
  const double zoom = view_window.zoom;
  const QPoint at(view->width() / 5, view->height() / 4);
  lPOINT world;
  view_window.screen_to_world(world, at.x(), at.y());
  ASSERT_TRUE(point_on_screen(world));
  ASSERT_NE(world, (lPOINT{view_window.centre_x, view_window.centre_y}));

  QTest::mouseClick(view, Qt::MiddleButton, Qt::NoModifier, at);
  settle();
  EXPECT_EQ((lPOINT{view_window.centre_x, view_window.centre_y}), world);
  EXPECT_EQ(view_window.zoom, zoom);
  EXPECT_EQ(crosshair(), world);
  EXPECT_EQ(view_values.crosshair_raster, (lPOINT{screen_transform.cx, screen_transform.cy}));
  expect_pointer_on_crosshair();
}

// Entering an Edit Traces mode, from its menu row or with Shift+F8, names it in the status line as a
// progress text; leaving takes that text away but not a message written since.
TEST_F(ViewTools, EditTracesModesShowTheirMenuTextWhileActive) {
  BOARD::add();
  press(Qt::Key_Home);
  run(ID_EDIT_TRACES_MOVE_TRACE);
  ASSERT_EQ(pick_mode.id, uint32_t{ID_EDIT_TRACES_MOVE_TRACE});
  EXPECT_EQ(status_line_text, "Move Trace...");
  press(Qt::Key_F8, Qt::ShiftModifier);
  ASSERT_EQ(pick_mode.id, uint32_t{ID_EDIT_TRACES_MOVE_ENDPOINT});
  EXPECT_EQ(status_line_text, "Move Endpoint...");
  run(ID_EDIT_TRACES_INSERT_CHAMFER);
  EXPECT_EQ(status_line_text, "Insert Chamfer...");
  press(Qt::Key_Escape);
  EXPECT_EQ(pick_mode.id, 0u);
  EXPECT_EQ(status_line_text, "");

  run(ID_EDIT_TRACES_DRAG_VERTEX);
  EXPECT_EQ(status_line_text, "Drag Vertex...");
  show_info_text("Done");
  press(Qt::Key_Escape);
  EXPECT_EQ(pick_mode.id, 0u);
  EXPECT_EQ(status_line_text, "Done");
  pick_globals.last_edit_traces = PICK_MODE_GLOBALS{}.last_edit_traces;
}

// Move Layers (Q): two clicks move the layers an operation takes now, the visible ones among the used
// layers when the filter takes all layers, else the filter's layer, whatever an earlier edit left.
TEST_F(ViewTools, MoveLayersMovesTheLayersTheFilterTakes) {
  const uint32_t d10 = round_aperture(10, 100000);
  const lPOINT pad{2000000, 2000000};
  for (int layer = 1; layer <= 3; ++layer) add_pad(0, layer, 1, d10, pad.x, pad.y + layer * 1000000);
  update_highest_layers(0x3);
  struct CASE {
    const char* what;
    bool all_layers;
    int current;
    std::vector<int> moving;
  };
  const CASE cases[] = {
      {"all layers, layer 1 hidden", true, 1, {2, 3}},
      {"only layer 3", false, 3, {3}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    set_layer_state_bits(1, false, LAYER_VISIBLE);
    selection_filter.set_all_layers(c.all_layers);
    selection_filter.set_layer(c.current, false);
    press(Qt::Key_Home);
    // A used job: an edit ran before, with the filter's layer then 1.
    run(ID_SELECT_ALL);
    run(ID_SELECT_CLEAR);
    std::vector<std::vector<int32_t>> before[4];
    for (int layer = 1; layer <= 3; ++layer) before[layer] = records_on(layer, EL_PAD);

    press(Qt::Key_Q);
    ASSERT_EQ(pick_mode.id, uint32_t{ID_EDIT_MOVE_LAYERS});
    click_at(QPoint(200, 300));
    const lPOINT from = crosshair();
    click_at(QPoint(260, 330));
    const lPOINT d{view_window.crosshair_x - from.x, view_window.crosshair_y - from.y};
    ASSERT_NE(d, (lPOINT{0, 0}));
    for (int layer = 1; layer <= 3; ++layer) {
      SCOPED_TRACE(layer);
      const bool moves = std::find(c.moving.begin(), c.moving.end(), layer) != c.moving.end();
      const std::vector<std::vector<int32_t>> expected{moves ? moved(before[layer][0], d) : before[layer][0]};
      EXPECT_EQ(records_on(layer, EL_PAD), expected);
    }
    pick_mode.cancel(true);
    undo_last();
  }
}

// Move Layer Tool (Ctrl+Shift+Q) under "Only current layer": the first pick takes an element of the
// current layer, the second one on another layer, and the first layer moves onto it.
TEST_F(ViewTools, MoveLayerToolPicksTheSecondElementOnAnotherLayer) {
  const uint32_t d10 = round_aperture(10, 100000);
  const lPOINT first{1000000, 1000000}, second{3000000, 2500000};
  add_pad(0, 1, 1, d10, first.x, first.y);
  add_pad(0, 1, 1, d10, 5000000, 5000000);
  add_pad(0, 2, 1, d10, second.x, second.y);
  update_highest_layers(0x3);
  ASSERT_EQ(selection_filter.all_layers, 0) << "Only current layer, as at start-up";
  selection_filter.set_layer(1, false);
  press(Qt::Key_Home);
  const auto click_on = [&](const lPOINT& world) {
    lPOINT screen;
    world_to_screen(screen, world.x, world.y);
    click_at(QPoint(screen.x + 1, screen.y));
  };
  press(Qt::Key_Q, Qt::ShiftModifier | Qt::ControlModifier);
  ASSERT_EQ(pick_mode.id, uint32_t{ID_EDIT_MOVE_LAYER_TOOL});
  click_on(first);
  ASSERT_EQ(pick_mode.step, 1) << status_line_text;
  EXPECT_EQ(status_line_text, "Preparing to move layer 1");
  click_on(second);
  EXPECT_EQ(pick_mode.step, 0);
  const lPOINT d{second.x - first.x, second.y - first.y};
  EXPECT_EQ(records_on(1, EL_PAD),
            (std::vector<std::vector<int32_t>>{{second.x, second.y}, {5000000 + d.x, 5000000 + d.y}}));
  EXPECT_EQ(records_on(2, EL_PAD), (std::vector<std::vector<int32_t>>{{second.x, second.y}}));
  EXPECT_TRUE(element_dbs[SELECTED_DATABASE].is_empty());
}

// Setup > Absolute Origin tells in an information box where the origin went.
TEST_F(ViewTools, AbsoluteOriginReportsInABox) {
  add_pads_over({0, 0, 8000000, 6000000});
  press(Qt::Key_Home);
  run(ID_SETUP_ABSOLUTE_ORIGIN);
  click_at(QPoint(300, 200));
  EXPECT_EQ(pick_mode.id, 0u);
  EXPECT_EQ(crosshair(), (lPOINT{0, 0}));
  const auto& boxes = platform::headless_ui().boxes();
  ASSERT_EQ(boxes.size(), 1u) << status_line_text;
  EXPECT_EQ(boxes[0].text.rfind("Absolute origin set at crosshair location\nOrigin has been displaced by ", 0), 0u)
      << boxes[0].text;
  EXPECT_TRUE(boxes[0].flags & platform::BOX_ICON_INFORMATION);
  platform::headless_ui().reset();
}

// View > Zoom > ...Include ( 0,0 ) and Insert > Arc Chamfer Mode are preferences: switched off and on,
// they come back so after a restart.
TEST_F(ViewTools, IncludeOriginAndArcChamferModeSurviveARestart) {
  TEST_FOLDER home;
  const ENV_SCOPE home_scope("HOME", home.path().c_str());
  const ENV_SCOPE config_scope("XDG_CONFIG_HOME", nullptr);
  // Reading the settings gives the layers their saved colours from then on: put back below.
  const auto default_layer_colour = model_hooks::default_layer_colour;
  const auto reset_display_colours = model_hooks::reset_display_colours;
  ASSERT_FALSE(settings_file(SETTINGS_FILE_LOAD, "lumoradlx")) << "a first start";
  ASSERT_TRUE(frame->route().update(ID_VIEW_ZOOM_INCLUDE_ORIGIN).checked);
  ASSERT_FALSE(frame->route().update(ID_INSERT_ARC_CHAMFER_MODE).checked);
  run(ID_VIEW_ZOOM_INCLUDE_ORIGIN);
  run(ID_INSERT_ARC_CHAMFER_MODE);
  ASSERT_TRUE(settings_file(SETTINGS_FILE_SAVE, "lumoradlx"));

  // The next start: the switches as the program starts, then the settings file.
  settings_block.reset_defaults();
  reset_view_commands();
  arc_chamfer_mode = false;
  ASSERT_TRUE(settings_file(SETTINGS_FILE_LOAD, "lumoradlx"));
  EXPECT_FALSE(frame->route().update(ID_VIEW_ZOOM_INCLUDE_ORIGIN).checked);
  EXPECT_TRUE(frame->route().update(ID_INSERT_ARC_CHAMFER_MODE).checked);
  EXPECT_TRUE(arc_chamfer_mode);
  const lRECT away{-14000000, -9000000, -10000000, -7000000};
  add_pads_over(away);
  press(Qt::Key_Home);
  EXPECT_FALSE(point_on_screen({0, 0})) << "Show All leaves the origin out";

  EXPECT_TRUE(settings_file(SETTINGS_FILE_DELETE, "lumoradlx"));
  arc_chamfer_mode = false;
  model_hooks::default_layer_colour = default_layer_colour;
  model_hooks::reset_display_colours = reset_display_colours;
}

// Calibrate Screen puts a square in place of the job frame to be measured; left without the finishing
// click (Esc, also after a view tool ran over it) the job has its frame back, finished the square stays.
TEST_F(ViewTools, CalibrationLeftUnfinishedGivesTheFrameBack) {
  add_pads_over({0, 0, 8000000, 6000000});
  press(Qt::Key_Home);
  const lRECT job_frame{-1000000, -500000, 9000000, 7000000};
  set_job_frame(job_frame);
  struct CASE {
    const char* what;
    std::vector<Qt::Key> keys;
    bool square_stays;
  };
  const CASE cases[] = {
      {"Esc", {Qt::Key_Escape}, false},
      {"the zoom tool, then Esc twice", {Qt::Key_Z, Qt::Key_Escape, Qt::Key_Escape}, false},
      {"a selection window over it, then Esc twice", {Qt::Key_S, Qt::Key_Escape, Qt::Key_Escape}, false},
      {"another mode", {Qt::Key_Q}, false},
      {"Enter finishes", {Qt::Key_Return}, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    run(ID_SETUP_CALIBRATE_SCREEN);
    ASSERT_EQ(pick_mode.id, uint32_t{ID_SETUP_CALIBRATE_SCREEN});
    const lRECT square = job_display.frame;
    ASSERT_NE(square, job_frame);
    for (const Qt::Key key : c.keys) press(key);
    EXPECT_NE(pick_mode.id, uint32_t{ID_SETUP_CALIBRATE_SCREEN});
    EXPECT_EQ(job_frame_drag.mode, FRAME_NO_DRAG);
    EXPECT_EQ(job_display.frame, c.square_stays ? square : job_frame);
    for (int i = 0; i < 3 && pick_mode.id != 0; ++i) pick_mode.cancel(true);
    set_job_frame(job_frame);
  }
  platform::headless_ui().reset();
}

// Shift while a 90 degree trace pair is drawn turns its corner: the pair goes up first, then across.
TEST_F(ViewTools, ShiftTurnsTheCornerOfATracePair) {
  BOARD::add();
  press(Qt::Key_Home);
  selection_filter.set_dcode(11);
  struct CASE {
    const char* what;
    bool shift;
  };
  for (const CASE& c : {CASE{"across first", false}, CASE{"Shift: up first", true}}) {
    SCOPED_TRACE(c.what);
    const std::vector<std::vector<int32_t>> before = records_on(1, EL_TRACE);
    run(ID_INSERT_TRACE_PAIR);
    ASSERT_EQ(pick_mode.id, uint32_t{ID_INSERT_TRACE_PAIR});
    click_at(QPoint(120, 350));
    const lPOINT start = crosshair();
    QTest::mouseMove(view, QPoint(400, 120));
    settle();
    if (c.shift) {
      QTest::keyPress(view, Qt::Key_Shift);
      QTest::keyRelease(view, Qt::Key_Shift);
      settle();
    }
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 120));
    settle();
    const lPOINT end = crosshair();
    ASSERT_TRUE(start.x != end.x && start.y != end.y);
    const lPOINT corner = c.shift ? lPOINT{start.x, end.y} : lPOINT{end.x, start.y};
    std::vector<std::vector<int32_t>> expected = before;
    expected.push_back({start.x, start.y, corner.x, corner.y});
    expected.push_back({corner.x, corner.y, end.x, end.y});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(records_on(1, EL_TRACE), expected);
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
  }
}

using ViewDrawing = ViewWindowTest;

// The D-code table's shape preview renders through the view's planes at its own small size; the
// selection drawn over the view right after it (V, as the selection bar's Select) reaches every
// element the view shows, as a full redraw draws them, never the preview's corner alone.
TEST_F(ViewDrawing, SelectionDrawnAfterAShapePreviewCoversTheView) {
  BOARD::add();
  press(Qt::Key_Home);
  const int renders = view->render_count();
  const QImage preview = DCODE_IMAGE::picture(round_aperture(10, 100000), 56, 56);
  EXPECT_NE(preview.pixel(28, 28), QColor(Qt::white).rgb()) << "the preview drew its shape";

  // V's command run as the key's posted call runs it, before any later event: the picture checked is
  // the one the selection drew over the preview's planes.
  ASSERT_TRUE(frame->route().run(1096));
  ASSERT_EQ(selected_count(), element_count());
  EXPECT_EQ(view->render_count(), renders) << "drawn over the picture, not redrawn";
  EXPECT_EQ(element_plane.width, static_cast<uint32_t>(screen_transform.W) + 1);
  EXPECT_EQ(element_plane.height, static_cast<uint32_t>(screen_transform.H) + 1);
  const QImage incremental = view->frame_image().copy();

  view->invalidate_view();
  settle();
  ASSERT_GT(view->render_count(), renders);
  const QImage full = view->frame_image();
  const lPOINT probes[] = {BOARD::pad2,
                           {(BOARD::trace_start.x + BOARD::trace_end.x) / 2, BOARD::trace_end.y},
                           {BOARD::plain.xmax - 200000, BOARD::plain.ymax - 200000},
                           {BOARD::holed.xmax - 200000, BOARD::holed.ymin + 200000}};
  for (const lPOINT& p : probes) {
    lPOINT at;
    world_to_screen(at, p.x, p.y);
    ASSERT_TRUE(full.rect().contains(at.x, at.y)) << p.x << "," << p.y;
    EXPECT_GT(at.x + at.y, 112) << "outside the preview's corner";
    EXPECT_EQ(incremental.pixel(at.x, at.y), full.pixel(at.x, at.y)) << p.x << "," << p.y;
  }
}

// View > Zero-Width/Filled (O) shows traces and polygons as their outlines in the view, and back.
TEST_F(ViewDrawing, ZeroWidthShowsOutlinesInTheView) {
  BOARD::add();
  press(Qt::Key_Home);
  const int filled = drawn_pixels();
  lPOINT inside;
  world_to_screen(inside, BOARD::plain.xmin + 1000000, BOARD::plain.ymin + 1000000);
  const QRgb background = view->frame_image().pixel(0, 0);
  ASSERT_NE(view->frame_image().pixel(inside.x, inside.y), background);

  press(Qt::Key_O);
  ASSERT_TRUE(view_options.display_option_byte & DISPLAY_ZERO_WIDTH);
  EXPECT_LT(drawn_pixels(), filled / 2);
  EXPECT_EQ(view->frame_image().pixel(inside.x, inside.y), background) << "the square's inside is not filled";

  press(Qt::Key_O);
  EXPECT_EQ(drawn_pixels(), filled);
}

// A paste draws its copies at once as they end, unselected: the picture over them is the one a full
// redraw gives, not the selected colour until then.
TEST_F(ViewDrawing, PastedCopiesAreDrawnAsTheyEnd) {
  // The application registers the clipboard's format at start-up.
  register_clipboard_format();
  struct UNREGISTER {
    ~UNREGISTER() {
      QGuiApplication::clipboard()->clear();
      unregister_clipboard_format();
    }
  } unregister;
  BOARD::add();
  press(Qt::Key_Home);
  lPOINT at;
  world_to_screen(at, BOARD::pad1.x, BOARD::pad1.y);
  QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
  settle();
  ASSERT_EQ(selected_count(), 1u);
  run(ID_EDIT_COPY);
  run(ID_SELECT_CLEAR);
  ASSERT_EQ(selected_count(), 0u);
  // The copy's reference is its box's lower-left corner: the pasted pad lands in the empty middle.
  const lPOINT target{2000000, 5000000};
  set_crosshair_world(target.x - 50000, target.y - 50000);
  settle();
  const int renders = view->render_count();

  ASSERT_TRUE(frame->route().run(ID_EDIT_PASTE));
  ASSERT_EQ(element_count(), 6u);
  ASSERT_EQ(view->render_count(), renders) << "drawn over the picture, not redrawn";
  lPOINT pasted;
  world_to_screen(pasted, target.x, target.y);
  const QRgb incremental = view->frame_image().pixel(pasted.x, pasted.y);
  ASSERT_NE(incremental, view->frame_image().pixel(0, 0)) << "the copy is drawn";

  view->invalidate_view();
  settle();
  EXPECT_EQ(incremental, view->frame_image().pixel(pasted.x, pasted.y));
}

// The view's context menu in an Edit Traces mode starts with the nine rows of Edit > Edit Traces,
// then a separator; elsewhere it starts with the last command alone.
TEST_F(ViewTools, ContextMenuOffersTheEditTracesRowsInTheirModes) {
  BOARD::add();
  press(Qt::Key_Home);
  const auto leading_rows = [this] {
    QMenu menu;
    view->build_context_menu(menu);
    std::vector<std::string> rows;
    for (const QAction* action : menu.actions()) {
      if (action->isSeparator()) break;
      rows.push_back(action->text().toStdString());
    }
    return rows;
  };
  const std::vector<std::string> edit_traces{"Move Trace",   "Move Endpoint", "Move Vertex",
                                             "Move Chamfer", "Drag Trace",    "Drag Endpoint",
                                             "Drag Vertex",  "Drag Chamfer",  "Insert Chamfer"};
  // Chosen from the main menu, as the last command is recorded.
  const auto choose = [this](const char* path, int id) {
    QMenu* menu = frame->menu(path);
    ASSERT_NE(menu, nullptr) << path;
    frame->update_menu(menu);
    for (QAction* action : menu->actions())
      if (action->data().toInt() == id) action->trigger();
    settle();
    ASSERT_EQ(last_command, id);
  };
  choose("&Edit>Edit Traces", ID_EDIT_TRACES_DRAG_VERTEX);
  ASSERT_EQ(pick_mode.id, uint32_t{ID_EDIT_TRACES_DRAG_VERTEX});
  EXPECT_EQ(leading_rows(), edit_traces);
  press(Qt::Key_Escape);
  ASSERT_EQ(pick_mode.id, 0u);
  EXPECT_EQ(leading_rows(), edit_traces) << "the last command was one of them";

  choose("&Select", ID_SELECT_CLEAR);
  const std::vector<std::string> rows = leading_rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), "&Clear Selection\tCtrl+U");
  EXPECT_EQ(std::find(rows.begin(), rows.end(), "Move Trace"), rows.end());
  pick_globals.last_edit_traces = PICK_MODE_GLOBALS{}.last_edit_traces;
  last_command = 0;
}

// A jump of the crosshair to a point off the view (Go > Absolute Origin) moves the view with it;
// the frame under Grab LL Corner and a dragged grid follow it as they follow every crosshair move.
TEST_F(ViewTools, FrameCornerAndDraggedGridFollowAJumpOffTheView) {
  BOARD::add();
  press(Qt::Key_Home);
  set_crosshair_world(BOARD::holed.xmax, BOARD::holed.ymax);
  for (int i = 0; i < 4; ++i) press(Qt::Key_PageUp);
  ASSERT_FALSE(point_on_screen({0, 0}));
  run(ID_VIEW_GRID_DISPLAY);
  run(ID_VIEW_GRID_DRAGGED);
  ASSERT_TRUE(screen_grid.follows_crosshair);
  run(ID_SETUP_FRAME_GRAB_LL);
  ASSERT_EQ(job_frame_drag.mode, FRAME_GRAB_LL);
  const lRECT before = job_display.frame;

  ASSERT_TRUE(frame->route().run(ID_GO_ABSOLUTE_ORIGIN));
  ASSERT_EQ(crosshair(), (lPOINT{0, 0}));
  EXPECT_EQ(screen_grid.origin, (lPOINT{0, 0})) << "before the redraw";
  settle();
  EXPECT_EQ(job_display.frame, (lRECT{0, 0, before.xmax - before.xmin, before.ymax - before.ymin}));
  EXPECT_EQ(screen_grid.origin, (lPOINT{0, 0}));
  press(Qt::Key_Escape);
  EXPECT_EQ(job_frame_drag.mode, FRAME_NO_DRAG);
  run(ID_VIEW_GRID_ANCHORED);
  run(ID_VIEW_GRID_DISPLAY);
}

// Ctrl+Page Up in a floating dialog gives the keys back to the view: the main window is active again
// and the next key reaches the view's key map.
TEST_F(ViewTools, CtrlPageUpInAFloatingDialogGivesTheKeysToTheView) {
  BOARD::add();
  press(Qt::Key_Home);
  auto* dialog = new CFloatingDialog(frame.get());
  auto* field = new QLineEdit(dialog);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  // The window manager's part: the click on the dialog makes it the active window.
  QApplication::setActiveWindow(dialog);
  field->setFocus();
  ASSERT_EQ(QApplication::activeWindow(), dialog);
  ASSERT_EQ(QApplication::focusWidget(), field);

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
  settle();
  EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == frame.get(); }, 2000));
  EXPECT_EQ(QApplication::activeWindow(), frame.get());
  EXPECT_EQ(QApplication::focusWidget(), view);
  const double zoom = view_window.zoom;
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
  settle();
  EXPECT_GT(view_window.zoom, zoom) << "Page Up zoomed the view";
  dialog->close();
}
