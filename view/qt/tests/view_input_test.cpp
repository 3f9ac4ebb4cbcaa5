/*
 * Drives a shown CK4170View with synthetic Qt keys, wheel turns, mouse drags and menu requests,
 * and checks what comes out. Results are read in two places: the commands and actions that the
 * recording view_host hooks collect, and shared globals such as view_window, pick_mode, edit_tool
 * and selection_filter. The fixture installs the hooks and centres the view before each test, then
 * resets the shared state afterwards, because it outlives the view. Tests that need further hooks,
 * scroll bars or a pick mode set them up themselves.
 */
#include "view/qt/view_input.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "edit/edit_tool.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "platform/headless/headless_ui.h"
#include "utility/window_helpers.h"
#include "view/overlays.h"
#include "view/pick_modes.h"
#include "view/qt/edit_tool_adapter.h"
#include "view/qt/main_view.h"
#include "view/qt/pick_dispatch.h"
#include "view/qt/view_cursors.h"
#include "view/qt/view_host.h"
#include "view/transform.h"
#include "view/view_options.h"

namespace {

// The hook lambdas capture nothing, so their records live at namespace scope and survive from test
// to test. SetUp clears the first three; focused is cleared by the one test that fills it.
std::vector<int> posted, sent, deferred, focused;
// Backs both layer hooks of the fixture, so a layer change made through the view can be read here
// directly.
int selected_layer = 1;

// A shown 400 x 300 view at zoom 1 with recording frame hooks.
class ViewInputQt : public ::testing::Test {
 protected:
  void SetUp() override {
    posted.clear(), sent.clear(), deferred.clear();
    view_host::post_command = [](int id) { posted.push_back(id); };
    view_host::send_command = [](int id) {
      sent.push_back(id);
      return true;
    };
    // Packs both arguments into one int: code 6 with parameter 1 is recorded as 61. The pair can
    // be told apart only while the parameter is a single digit.
    view_host::post_deferred_action = [](int code, intptr_t parameter) {
      deferred.push_back(code * 10 + static_cast<int>(parameter));
    };
    selected_layer = 1;
    model_hooks::filter_layer = [] { return selected_layer; };
    model_hooks::set_filter_layer = [](int layer, bool) { selected_layer = layer; };
    view.resize(400, 300);
    view.show();
    view.OnInitialUpdate();
    view.render_if_invalid();
    view.activateWindow();
    // Activation comes from the window system some time after the request, and without it the view
    // cannot hold the keyboard focus that the key tests rely on. A fatal failure here makes gtest
    // skip the test body.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    ASSERT_TRUE(view.hasFocus());
    view_window.update_pixel_scale();
    view_window.set_centre(0, 0);
  }
  // Runs before the fixture's members are destroyed, so the view still exists while the edit tool
  // is taken off it.
  void TearDown() override {
    view_host::reset();
    model_hooks::reset_all();
    view_hooks::reset();
    reset_pick_modes();
    reset_view_options();
    // An insertion mode arms the edit tool, whose preview reads the insertion D code.
    remove_edit_tool_from_view();
    edit_tool.reset();
    selection_filter.restore_defaults();
  }
  CK4170View view;
};

// Letters and digits are mapped by offset, since Qt numbers both runs consecutively: 'C' is 'A' +
// 2 and becomes Key_A + 2, which is Key_C. The named keys need a case each.
Qt::Key qt_key_of(int key) {
  if (key >= 'A' && key <= 'Z') return static_cast<Qt::Key>(Qt::Key_A + (key - 'A'));
  if (key >= '0' && key <= '9') return static_cast<Qt::Key>(Qt::Key_0 + (key - '0'));
  switch (key) {
    case KEY_ENTER: return Qt::Key_Return;
    case KEY_TAB: return Qt::Key_Tab;
    case KEY_SPACE: return Qt::Key_Space;
    case KEY_PAGE_UP: return Qt::Key_PageUp;
    case KEY_PAGE_DOWN: return Qt::Key_PageDown;
    case KEY_HOME: return Qt::Key_Home;
    case KEY_END: return Qt::Key_End;
    case KEY_LEFT: return Qt::Key_Left;
    case KEY_RIGHT: return Qt::Key_Right;
    case KEY_UP: return Qt::Key_Up;
    case KEY_DOWN: return Qt::Key_Down;
    case KEY_DELETE: return Qt::Key_Delete;
    case KEY_INSERT: return Qt::Key_Insert;
    case KEY_EQUALS: return Qt::Key_Equal;
    case KEY_BACKSPACE: return Qt::Key_Backspace;
    case KEY_MINUS: return Qt::Key_Minus;
    case KEY_F8: return Qt::Key_F8;
    case KEY_SHIFT: return Qt::Key_Shift;
    // Also catches any key without a case above, which would then be typed as Control; a new named
    // key in the key map needs its own case.
    default: return Qt::Key_Control;
  }
}

// Tests each bit separately, so a combination with both bits set holds both modifiers.
Qt::KeyboardModifiers qt_modifiers(int combination) {
  Qt::KeyboardModifiers held;
  if (combination & MOD_SHIFT) held |= Qt::ShiftModifier;
  if (combination & MOD_CTRL) held |= Qt::ControlModifier;
  return held;
}

// Every command cell of the key map, typed at the view as Qt delivers it, reaches the frame.
TEST_F(ViewInputQt, EveryKeyMapCommandReachesTheFrame) {
  int count = 0;
  const KEY_ROW* rows = key_map_rows(count);
  for (int i = 0; i < count; ++i) {
    // The same number picks the cell in the row and the modifiers to hold, running through none,
    // one and both of Shift and Ctrl.
    for (int combination = 0; combination < 4; ++combination) {
      const KEY_CELL& cell = rows[i].cells[combination];
      if (cell.action != KEY_ACTION::post && cell.action != KEY_ACTION::send) continue;
      // Emptied for each cell, so that whatever is found afterwards came from this one key.
      posted.clear(), sent.clear();
      const bool page_key = rows[i].key == KEY_PAGE_UP || rows[i].key == KEY_PAGE_DOWN;
      QTest::keyClick(&view, qt_key_of(rows[i].key), qt_modifiers(combination));
      if (page_key && combination == MOD_CTRL) {
        // The frame's accelerator: the focus to the newest floating window, here none, so the view.
        EXPECT_TRUE(posted.empty() && sent.empty());
        EXPECT_TRUE(view.hasFocus());
        continue;
      }
      // Comparing with a one-element vector rejects a missing command, a wrong one and one
      // delivered twice.
      const std::vector<int>& got = cell.action == KEY_ACTION::post ? posted : sent;
      EXPECT_EQ(got, std::vector<int>{cell.id}) << "key " << rows[i].key << " modifiers " << combination;
    }
  }
  // Shifted digits arrive as symbols, keypad digits with the keypad modifier.
  posted.clear();
  QTest::keyClick(&view, Qt::Key_ParenRight, Qt::ShiftModifier);
  QTest::keyClick(&view, Qt::Key_0, Qt::KeypadModifier);
  EXPECT_EQ(posted, (std::vector<int>{1260, 1251}));
  // The list is not cleared first, so the size must stay at the two commands posted just above.
  QTest::keyClick(&view, Qt::Key_G, Qt::AltModifier);
  EXPECT_EQ(posted.size(), 2u) << "Alt held posts nothing";
}

// Neighbouring filter rows expect different ids (1, 4, 0, 4, 2), so from the second row on, a key
// that did nothing would leave the previous id and fail. The U key appears twice to show that the
// modifiers change its meaning.
TEST_F(ViewInputQt, FilterKeysSetTheElementTypeAndFocusKeysReachTheFrame) {
  const Qt::KeyboardModifiers both = Qt::ShiftModifier | Qt::ControlModifier;
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int type_id;
  } filters[] = {
      {Qt::Key_P, {}, 1}, {Qt::Key_Y, both, 4}, {Qt::Key_U, {}, 0}, {Qt::Key_U, both, 4}, {Qt::Key_T, {}, 2}};
  for (const auto& filter : filters) {
    QTest::keyClick(&view, filter.key, filter.modifiers);
    EXPECT_EQ(selection_filter.element_type_id(), filter.type_id) << filter.key;
  }
  selection_filter.restore_defaults();

  focused.clear();
  view_host::focus_control = [](int id) {
    focused.push_back(id);
    return id != 1739;  // a frame without a zoom level box
  };
  QTest::keyClick(&view, Qt::Key_L, both);
  QTest::keyClick(&view, Qt::Key_N, both);
  // Counted after the two keys whose focus request succeeds, so the one extra beep must come from
  // Z, whose request for 1739 the hook turns down.
  const size_t beeps = platform::headless_ui().beeps().size();
  QTest::keyClick(&view, Qt::Key_Z, both);
  EXPECT_EQ(focused, (std::vector<int>{1262, 1250, 1739}));
  EXPECT_EQ(platform::headless_ui().beeps().size(), beeps + 1);
}

// The texts of the view's context menu, read while it is open and then closed.
QStringList context_menu_texts(CK4170View& view) {
  QStringList texts;
  // Queued before the event is sent, because sendEvent does not return while the menu is open; the
  // menu's own event loop runs this timer. That is also why the reference to texts is still valid
  // when it fires.
  QTimer::singleShot(0, [&texts] {
    QWidget* popup = QApplication::activePopupWidget();
    // Without a popup the list stays empty, which callers must check before asking for its first
    // or last text.
    if (!popup) return;
    for (QAction* action : popup->actions())
      if (!action->isSeparator()) texts << action->text();
    popup->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), view.mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(&view, &event);
  return texts;
}

TEST_F(ViewInputQt, ContextMenuOffersTheLastCommandFirstAndOnce) {
  view_host::menu_label = [](int id) -> const char* { return id == 33030 ? "&Distance Measurement Tool" : nullptr; };
  last_command = 0;
  QStringList texts = context_menu_texts(view);
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_EQ(texts.first(), "Drag &Crosshair\tSpace");
  EXPECT_EQ(texts.last(), "Close This Menu");
  EXPECT_FALSE(texts.contains("Cancel\tEsc"));

  last_command = 33030;
  texts = context_menu_texts(view);
  // Put back before the assertion, which would leave the test early on failure.
  last_command = 0;
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_EQ(texts.first(), "&Distance Measurement Tool");
  // Being first is not enough: the command must not be listed a second time further down.
  EXPECT_EQ(texts.count("&Distance Measurement Tool"), 1);
}

// Digits typed with Shift and Ctrl held build up a number, and nothing is selected until one of
// the two is released: 1 then 2 gives 1 * 10 + 2 = 12. Releasing either modifier ends the entry,
// so the test lets go of Ctrl first and Shift the second time.
TEST_F(ViewInputQt, ShiftCtrlDigitsMakeTheLayerCurrentOnRelease) {
  const Qt::KeyboardModifiers both = Qt::ShiftModifier | Qt::ControlModifier;
  QTest::keyPress(&view, Qt::Key_Exclam, both);
  QTest::keyPress(&view, Qt::Key_At, both);
  EXPECT_EQ(selected_layer, 1);
  QTest::keyRelease(&view, Qt::Key_Control, Qt::ShiftModifier);
  EXPECT_EQ(selected_layer, 12);
  // The entry goes 9, then 99; a further digit would make 999, so it is dropped and 99 stays.
  for (Qt::Key key : {Qt::Key_9, Qt::Key_9, Qt::Key_9}) QTest::keyPress(&view, key, both);
  QTest::keyRelease(&view, Qt::Key_Shift, Qt::ControlModifier);
  EXPECT_EQ(selected_layer, 99) << "the third 9 would pass 255";
  // From the highest layer the equals key wraps round to 1 instead of going to 256.
  selected_layer = 255;
  QTest::keyClick(&view, Qt::Key_Equal);
  EXPECT_EQ(selected_layer, 1);
}

TEST_F(ViewInputQt, WheelZoomsAboutThePointerOrScrollsTheBars) {
  const double zoom = view_window.zoom;
  // The pointer is away from the middle of the 400 x 300 view, so zooming about the centre instead
  // would shift the world point under it.
  lPOINT before;
  view_window.screen_to_world(before, 100, 80);
  QWheelEvent forward(QPointF(100, 80), view.mapToGlobal(QPointF(100, 80)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&view, &forward);
  EXPECT_GT(view_window.zoom, zoom);
  lPOINT after;
  view_window.screen_to_world(after, 100, 80);
  EXPECT_NEAR(after.x, before.x, 2000);
  EXPECT_NEAR(after.y, before.y, 2000);

  // With the bars shown the wheel scrolls: the vertical bar moves and deferred action 6 is posted.
  const lRECT extents{-1000000000, -1000000000, 1000000000, 1000000000};
  view.extents = &extents;
  view.show_scroll_bars(true);
  QScrollBar* vertical = view.scroll_bar(1);
  const int value = vertical->value();
  const double zoom_before = view_window.zoom;
  QWheelEvent back(QPointF(100, 80), view.mapToGlobal(QPointF(100, 80)), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&view, &back);
  EXPECT_GT(vertical->value(), value);
  EXPECT_EQ(view_window.zoom, zoom_before);
  // Code 6 with parameter 1, as packed by the fixture's hook.
  EXPECT_EQ(deferred.back(), 61);
  // Ctrl turns the wheel back to zooming even though the bars are shown.
  QWheelEvent with_ctrl(QPointF(100, 80), view.mapToGlobal(QPointF(100, 80)), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&view, &with_ctrl);
  EXPECT_LT(view_window.zoom, zoom_before);
  // The view points at the local extents, so the bars go off while that rectangle still exists.
  view.show_scroll_bars(false);
}

// Extents at +-10^9 give a range past int: the bars hold scaled values, and moving a bar to its
// position re-centres the view where that position says.
TEST_F(ViewInputQt, ScrollBarsAtBillionExtents) {
  const lRECT extents{-1000000000, -1000000000, 1000000000, 1000000000};
  view.extents = &extents;
  view.show_scroll_bars(true);
  // Different sizes and signs on the two axes, so swapped or mirrored bars would show up below.
  view_window.set_centre(300000000, -400000000);
  view.update_scroll_bars();
  for (int bar : {0, 1}) {
    QScrollBar* widget = view.scroll_bar(bar);
    EXPECT_TRUE(widget->isEnabled());
    EXPECT_GT(widget->maximum(), 0);
    // INT_MAX / 2 is 1073741823, so the unscaled width of 2000000000 would fail here.
    EXPECT_LT(widget->maximum(), INT_MAX / 2);
  }
  const int32_t x = view_window.centre_x, y = view_window.centre_y;
  // Neither bar has been moved since the update, so this is a round trip from centre to bar value
  // and back.
  view.scroll_to_bar_position(0);
  view.scroll_to_bar_position(1);
  // The bars stand for the visible window, whose middle lies within a pixel of the centre.
  const lPOINT pixel = pixels_to_world(1);
  EXPECT_NEAR(view_window.centre_x, x, pixel.x);
  EXPECT_NEAR(view_window.centre_y, y, pixel.y);
  view.scroll_bar(0)->setValue(0);
  view.scroll_to_bar_position(0);
  EXPECT_LT(view_window.centre_x, -1000000000 + 1) << "the left end shows the extents' left side";
  view.show_scroll_bars(false);
}

// Only the move at the warped position may be dropped. Converting that pixel back to world units
// could land beside 5000, so the exact value shows the move was ignored, and the later move to
// another pixel must take effect.
TEST_F(ViewInputQt, MoveAfterWarpIsIgnored) {
  view_hooks::drag_cursor_with_mouse = [] { return true; };
  set_crosshair_world(5000, 5000);
  EXPECT_EQ(view_window.crosshair_x, 5000);
  // The move the warp causes comes from the window system, at the crosshair; here it is sent at once.
  const QPointF warped(view_values.crosshair_raster.x, view_values.crosshair_raster.y);
  QMouseEvent caused(QEvent::MouseMove, warped, view.mapToGlobal(warped), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &caused);
  EXPECT_EQ(view_window.crosshair_x, 5000) << "the move the warp caused";
  QTest::mouseMove(&view, QPoint(12, 12));
  EXPECT_NE(view_window.crosshair_x, 5000);
}

// The button goes down and up inside a pick mode, where a click would advance the step; the 50
// pixel drag must change only the centre.
TEST_F(ViewInputQt, DragPansAndCtrlAltDragPansInAMode) {
  set_pick_mode(32819, 0);
  const int32_t x = view_window.centre_x;
  QTest::mousePress(&view, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, QPoint(200, 150));
  QTest::mouseMove(&view, QPoint(150, 150));
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, QPoint(150, 150));
  EXPECT_GT(view_window.centre_x, x) << "dragging left shows what lies to the right";
  EXPECT_EQ(pick_mode.id, 32819u);
  EXPECT_EQ(pick_mode.step, 0) << "the drag is no click";
}

// Enter acts as a click at the crosshair and takes the mode from step 0 to 1. The first Esc undoes
// that step but keeps the mode; the second, now at step 0, leaves it.
TEST_F(ViewInputQt, EnterClicksAndEscStepsBackThenLeaves) {
  set_pick_mode(32819, 0);  // Linear Trace
  QTest::keyClick(&view, Qt::Key_Return);
  EXPECT_EQ(pick_mode.step, 1);
  EXPECT_EQ(last_edit_tool_action(), 3);
  EXPECT_EQ(edit_tool.state, TOOL_TRACE);
  QTest::keyClick(&view, Qt::Key_Escape);
  EXPECT_EQ(pick_mode.id, 32819u);
  EXPECT_EQ(pick_mode.step, 0);
  QTest::keyClick(&view, Qt::Key_Escape);
  EXPECT_EQ(pick_mode.id, 0u);
}

TEST_F(ViewInputQt, ModesShowTheirCursorAndPrompt) {
  std::string prompt;
  // A lambda can use a static local without capturing it, which is how the hook reaches the
  // string.
  static std::string* last_prompt = &prompt;
  view_host::set_status_prompt = [](const std::string& text) { *last_prompt = text; };
  set_pick_mode(32814, 0);
  EXPECT_EQ(prompt, "Select or add/remove from current selection");
  EXPECT_FALSE(view.cursor.pixmap().isNull());
  int count = 0;
  const MODE_ROW* rows = mode_rows(count);
  for (int i = 0; i < count; ++i) {
    for (int cursor : {rows[i].cursor, rows[i].shift_cursor, rows[i].ctrl_cursor}) {
      // Zero means the row names no cursor for that modifier state.
      if (cursor == 0) continue;
      EXPECT_STRNE(view_cursor_sign(cursor), "") << rows[i].id << " cursor " << cursor;
    }
  }
  EXPECT_STRNE(view_cursor_sign(VIEW_DRAG_CURSOR), "");
}

}  // namespace

TEST_F(ViewInputQt, EditToolPreviewXorsIntoTheScreenImage) {
  set_pick_mode(32819, 0);  // Linear Trace: the tool is armed and shows the aperture
  // Arming the mode already draws the aperture, so it is hidden before the reference image is
  // copied.
  edit_tool.show(false);
  const QImage bare = view.screen_image().copy();
  edit_tool.show(true);
  QTest::keyClick(&view, Qt::Key_Return);  // the start point at the crosshair
  // Moves the crosshair behind the tool's back. XOR drawing is undone by drawing the same shape
  // again, so redraw must erase at the old position before drawing at the new one, or remnants
  // would spoil the final comparison.
  view_window.crosshair_x += 50000;
  view_window.crosshair_y += 20000;
  edit_tool.redraw();
  EXPECT_NE(view.screen_image(), bare);
  edit_tool.show(false);
  EXPECT_EQ(view.screen_image(), bare) << "erasing the moved preview leaves nothing behind";
}

TEST_F(ViewInputQt, ShiftCtrlRightClickZoomsOutWithoutTheContextMenu) {
  int menus = 0;
  QTimer closer;
  // An open menu holds up sendEvent, so it has to be counted and closed from a timer. The timer
  // repeats because the test cannot know when, or whether, a menu opens.
  QObject::connect(&closer, &QTimer::timeout, [&menus] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      ++menus;
      popup->close();
    }
  });
  closer.start(10);
  const double zoom = view_window.zoom;
  // The press, then the menu request the window system makes of a right press.
  const auto right_press = [this](Qt::KeyboardModifiers held) {
    QTest::mousePress(&view, Qt::RightButton, held, QPoint(100, 80));
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(100, 80), view.mapToGlobal(QPoint(100, 80)), held);
    QApplication::sendEvent(&view, &request);
    QTest::mouseRelease(&view, Qt::RightButton, held, QPoint(100, 80));
  };
  right_press(Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_LT(view_window.zoom, zoom);
  EXPECT_EQ(menus, 0) << "the zoom opens no menu";
  // Shows that the counter does notice a menu, without which the zero above would prove little.
  right_press(Qt::NoModifier);
  EXPECT_EQ(menus, 1) << "a plain right click does";
}
