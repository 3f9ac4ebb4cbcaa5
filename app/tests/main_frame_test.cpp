/*
 * Builds a real main frame against a headless user interface and checks its deferred actions, bar
 * layout, menus, prompts and autosave period. A test acts on the frame through posted actions,
 * profile values, menu entries or command routes, then reads the result from the frame, its view
 * or the recorded message boxes. Saved layouts reach a frame only through the registry, so those
 * tests write the profile first and then make a new frame and show it. Start-up stage, last error,
 * last command, pick mode and hooks are globals shared by the tests, so whatever a test changes
 * has to be put back.
 */
#include <QAction>
#include <QDockWidget>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "app/custom_toolbar.h"
#include "app/main_frame.h"
#include "app/main_view.h"
#include "app/status_bar.h"
#include "app/tests/app_test_support.h"
#include "app/window_state.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/busy_scope.h"
#include "utility/command_ids.h"
#include "utility/hooks.h"
#include "utility/numbered_messages.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "utility/registry.h"
#include "utility/window_helpers.h"
#include "view/pick_modes.h"
#include "view/qt/navigation_bar.h"

namespace {

class FrameTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Posted actions wait while the stage is too low; with 2 they run as soon as events are
    // processed.
    app_stage = 2;
    frame = std::make_unique<CMainFrame>();
  }
  void TearDown() override {
    // The frame goes first, while what the base fixture set up still exists. The error number and
    // the recorded error are globals that would otherwise show up in the next test.
    frame.reset();
    last_error_number = 0;
    forget_recorded_error();
    ShellTest::TearDown();
  }

  // The profile says the layout was saved on this screen, so a saved bar state applies.
  static void remember_screen() {
    const QSize size = QGuiApplication::primaryScreen()->size();
    // The screen size lies directly under the application key, while the bar state below lies
    // under the key of the running version. A test that restores a layout needs both places
    // filled.
    const std::string key = std::string(APP_REGISTRY_KEY) + "\\Persistance";
    registry_write_string(REG_ROOT::CURRENT_USER, key.c_str(), "CXScreen", std::to_string(size.width()).c_str());
    registry_write_string(REG_ROOT::CURRENT_USER, key.c_str(), "CYScreen", std::to_string(size.height()).c_str());
  }
  static void write_bar_state(const char* names, const std::string& state) {
    const std::string key = std::string(APP_REGISTRY_KEY) + "\\" + version_key_name() + "\\Persistance";
    registry_write_string(REG_ROOT::CURRENT_USER, key.c_str(), "Bars", names);
    registry_write_string(REG_ROOT::CURRENT_USER, key.c_str(), "BarState", state.c_str());
  }

  // Tests replace this to imitate a new start. Assigning from make_unique builds the new frame
  // before the old one is destroyed, so for a moment both exist.
  std::unique_ptr<CMainFrame> frame;
};

TEST_F(FrameTest, QueuedScrollUpdatesCoalesceAndOtherActionsKeepTheirTurn) {
  // Three equal posts must end as one scroll update, while the two posts after them have other
  // codes and must both still run.
  for (int code : {DEFERRED_SCROLL, DEFERRED_SCROLL, DEFERRED_SCROLL}) frame->PostDeferredAction(code, 1);
  frame->PostDeferredAction(DEFERRED_SCROLL_BARS, 1);
  frame->PostDeferredAction(DEFERRED_OVERLAY_PEN, 1);
  // The second pass gives an action that was posted again during the first one its turn.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(frame->view()->scroll_updates(), 1);
  // The first action of another code was taken out and posted again with its own parameter.
  EXPECT_TRUE(frame->view()->scroll_bars_shown());
  EXPECT_EQ(frame->view()->overlay_pen(), 1);
}

// An action that cannot run yet comes back after a timer while the event loop keeps running.
TEST_F(FrameTest, ActionsThatCannotRunYetAreRetriedByTimer) {
  struct CASE {
    const char* what;
    int code;
  };
  // Each case pairs an obstacle with an action that it holds back: stage 0 with the scroll update,
  // a deleted view with the scroll bars.
  for (const CASE& c : {CASE{"start-up not far enough", DEFERRED_SCROLL}, CASE{"no view yet", DEFERRED_SCROLL_BARS}}) {
    SCOPED_TRACE(c.what);
    frame = std::make_unique<CMainFrame>();
    if (c.code == DEFERRED_SCROLL) app_stage = 0;
    else delete frame->view();
    frame->PostDeferredAction(c.code, 1);
    bool other_event_ran = false;
    // A queued call runs only from the event loop, so the flag proves that the waiting action does
    // not block other events.
    QMetaObject::invokeMethod(
        frame.get(), [&] { other_event_ran = true; }, Qt::QueuedConnection);
    // The wait outlasts one retry period, so a retry falls due while the obstacle is still there.
    // The action must neither run nor get lost then.
    QTest::qWait(DEFERRED_RETRY_MS + 150);
    EXPECT_TRUE(other_event_ran);
    EXPECT_TRUE(!frame->view() || frame->view()->scroll_updates() == 0);

    // Both obstacles are removed without a new post, so only the retry of the first post can make
    // ran() true.
    app_stage = 2;
    if (!frame->view()) frame->create_view();
    const auto ran = [&] { return frame->view()->scroll_updates() == 1 || frame->view()->scroll_bars_shown(); };
    // Polls in steps of 20 ms and stops once the action ran; three retry periods are the limit, so
    // a slow machine has time and a lost action still ends the test.
    for (int waited = 0; waited < 3 * DEFERRED_RETRY_MS && !ran(); waited += 20) QTest::qWait(20);
    EXPECT_TRUE(ran());
  }
}

// A code the frame does not know is neither ignored nor retried: it ends in one message box and
// leaves error 15 behind, which TearDown clears.
TEST_F(FrameTest, UnknownActionCodeReportsSystemError) {
  frame->PostDeferredAction(42, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(last_error_number, 15);
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].text, "Error 15:\nSystem error.\nUnknnown user message");
}

TEST_F(FrameTest, FirstShowingDocksElevenTitledBarsInTheDefaultLayout) {
  first_run_of_version = true;
  frame->resize(3000, 1000);  // room for every row as the layout table puts it
  frame->show();
  ASSERT_EQ(frame->show_state(), 2);
  const std::vector<QWidget*> bars = frame->bars();
  ASSERT_EQ(bars.size(), 11u);
  for (const BAR_LAYOUT& layout : bar_layouts()) {
    SCOPED_TRACE(layout.title);
    QWidget* bar = frame->bar(layout.id);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->windowTitle().toStdString(), layout.title);
    EXPECT_TRUE(bar->isVisible());
    // The layers bar is a dock widget rather than a QToolBar, so its area is asked for in another
    // way and the tool bar checks below do not apply to it.
    if (layout.id == ID_VIEW_BAR_LAYERS) {
      EXPECT_EQ(frame->dockWidgetArea(frame->layers_bar()), Qt::LeftDockWidgetArea);
      continue;
    }
    QToolBar* tool_bar = frame->tool_bar(layout.id);
    EXPECT_EQ(frame->toolBarArea(tool_bar), layout.area);
    // On a first run a bar with a neighbour shares the neighbour's row; the others open a row.
    const bool first_of_area =
        layout.id == ID_VIEW_BAR_MAIN || layout.id == ID_VIEW_BAR_POSITION || layout.id == ID_VIEW_BAR_EDITING;
    if (layout.id == ID_VIEW_BAR_DFM) {
      // The quote page opens from the start; the DFM console is the document's (none here); the mail check needs a job.
      for (QAction* action : tool_bar->actions())
        EXPECT_EQ(action->isEnabled(), action->data().toInt() == ID_TOOLS_QUOTE) << action->text().toStdString();
    }
    // A break before a bar means that it opens a row: neighbour 0 expects a break, any other
    // neighbour expects none. The three bars that begin an area are left out.
    if (!first_of_area) {
      EXPECT_EQ(frame->toolBarBreak(tool_bar), layout.neighbour == 0);
    }
  }
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
}

// The DFM bar lists its rows last first, each button with a picture of its own beside its text.
TEST_F(FrameTest, DfmBarButtonsShowTheirOwnPictures) {
  frame->show();
  ASSERT_EQ(frame->show_state(), 2);
  QToolBar* dfm = frame->tool_bar(ID_VIEW_BAR_DFM);
  ASSERT_NE(dfm, nullptr);
  EXPECT_EQ(dfm->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  std::vector<int> ids;
  std::vector<QImage> pictures;
  for (QAction* action : dfm->actions()) {
    SCOPED_TRACE(action->text().toStdString());
    ids.push_back(action->data().toInt());
    ASSERT_FALSE(action->icon().isNull());
    // The icons are drawn at the size the bar uses and compared pixel by pixel, so two different
    // icon objects with the same picture still count as a repeat.
    const QImage picture = action->icon().pixmap(dfm->iconSize()).toImage();
    EXPECT_GT(picture.width(), 16);
    EXPECT_TRUE(std::find(pictures.begin(), pictures.end(), picture) == pictures.end()) << "a picture of its own";
    pictures.push_back(picture);
  }
  EXPECT_EQ(ids, (std::vector<int>{ID_TOOLS_QUOTE, ID_TOOLS_DFM, 2007}));
}

// The first-run size on a 1,366 x 768 screen: no bar is squeezed behind its overflow arrow.
TEST_F(FrameTest, FirstRunRowsFitTheFrameOfASmallScreen) {
  first_run_of_version = true;
  // Seven eighths of the screen, centred: 85 + 1196 + 85 = 1366 and 48 + 672 + 48 = 768.
  frame->setGeometry(85, 48, 1196, 672);
  frame->show();
  ASSERT_EQ(frame->show_state(), 2);
  // Pending layout events have to be handled before the bar widths mean anything.
  QCoreApplication::processEvents();
  for (const BAR_LAYOUT& layout : bar_layouts()) {
    // Bars in the top and bottom areas run across the frame, so only they compete for its width.
    if (layout.area != Qt::TopToolBarArea && layout.area != Qt::BottomToolBarArea) continue;
    SCOPED_TRACE(layout.title);
    QToolBar* bar = frame->tool_bar(layout.id);
    // A bar must get the width it asks for, or nearly the whole frame if it asks for more. In a
    // frame 1196 wide, a hint of 500 needs 500 and a hint of 1400 needs 1176.
    EXPECT_GE(bar->width(), std::min(bar->sizeHint().width(), frame->width() - 20));
  }
}

// The main bar stands at the top by default, so finding it at the bottom of the second frame shows
// that its place was saved and read back.
TEST_F(FrameTest, MovedBarReturnsAtTheNextStart) {
  frame->show();
  QToolBar* main_bar = frame->tool_bar(ID_VIEW_BAR_MAIN);
  frame->addToolBar(Qt::BottomToolBarArea, main_bar);
  frame->DestroyWindow();
  remember_screen();

  frame = std::make_unique<CMainFrame>();
  frame->show();
  EXPECT_EQ(frame->toolBarArea(frame->tool_bar(ID_VIEW_BAR_MAIN)), Qt::BottomToolBarArea);
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
}

TEST_F(FrameTest, CustomBarIsTheFavoritesRowAndItsPlaceReturns) {
  frame->show();
  auto* custom = dynamic_cast<CCmdCustomToolBar*>(frame->tool_bar(ID_VIEW_BAR_CUSTOM));
  ASSERT_NE(custom, nullptr) << "the user's own bar, not an empty stand-in";
  // Qt matches bars to a saved state by object name, so the place can return only while this name
  // stays the same.
  EXPECT_EQ(custom->objectName().toStdString(), CUSTOM_BAR_NAME);
  EXPECT_EQ(custom->windowTitle().toStdString(), "Favorites");
  frame->addToolBar(Qt::BottomToolBarArea, custom);
  frame->DestroyWindow();
  remember_screen();

  frame = std::make_unique<CMainFrame>();
  frame->show();
  EXPECT_EQ(frame->toolBarArea(frame->tool_bar(ID_VIEW_BAR_CUSTOM)), Qt::BottomToolBarArea);
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
}

TEST_F(FrameTest, RefusedBarStateShowsItsTextOnceAndKeepsTheDefaultLayout) {
  struct CASE {
    const char* what;
    const char* names;
    std::string state;
  };
  frame->show();
  frame->addToolBar(Qt::BottomToolBarArea, frame->tool_bar(ID_VIEW_BAR_MAIN));
  // Taken with the main bar at the bottom. If a refused state were applied after all, the bar
  // would end there and the check for the top area would fail. In the second case the state itself
  // is valid, so the unknown name in the list alone must cause the refusal.
  const std::string good_state = frame->saveState(1).toBase64().toStdString();
  const CASE cases[] = {
      {"corrupt state", "MainBar", "bm90IGEgc3RhdGU="},
      {"a bar this version does not have", "MainBar,MacroBar", good_state},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    // Boxes of the case before are dropped, so the count of one below belongs to this start.
    platform::headless_ui().reset();
    remember_screen();
    write_bar_state(c.names, c.state);
    frame = std::make_unique<CMainFrame>();
    frame->show();
    EXPECT_EQ(frame->show_state(), 2);
    ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
    EXPECT_EQ(platform::headless_ui().boxes()[0].text, BAR_RESTORE_ERROR);
    EXPECT_EQ(frame->toolBarArea(frame->tool_bar(ID_VIEW_BAR_MAIN)), Qt::TopToolBarArea);
    // The next case starts with no error recorded, as a new test would.
    last_error_number = 0;
    forget_recorded_error();
  }
}

TEST_F(FrameTest, MenusGreyCommandsWithoutHandlerAndShowToggles) {
  frame->show();
  QMenu* tools = frame->menu("&Tools");
  QMenu* save_options = frame->menu("&File>Save Op&tions");  // AutoSave and its period stand here
  ASSERT_NE(tools, nullptr);
  ASSERT_NE(save_options, nullptr);
  std::map<int, QAction*> actions;
  // Both menus go into one map by command id. Entries without an id read as 0 and overwrite each
  // other there, which does no harm because 0 is not looked up.
  for (QMenu* menu : {tools, save_options}) {
    frame->update_menu(menu);
    for (QAction* action : menu->actions()) actions[action->data().toInt()] = action;
  }
  EXPECT_FALSE(actions.at(ID_TOOLS_DFM)->isEnabled());
  ASSERT_TRUE(actions.at(ID_TOOLS_AUTOSAVE)->isEnabled());
  EXPECT_TRUE(actions.contains(ID_TOOLS_AUTOSAVE_PERIOD));
  EXPECT_FALSE(actions.at(ID_TOOLS_AUTOSAVE)->isChecked());
  actions.at(ID_TOOLS_AUTOSAVE)->trigger();
  // The check mark is read only after the menu was updated again, as it would be when the user
  // opens it.
  frame->update_menu(save_options);
  EXPECT_TRUE(frame->autosave_running());
  EXPECT_TRUE(actions.at(ID_TOOLS_AUTOSAVE)->isChecked());
  EXPECT_EQ(last_command, ID_TOOLS_AUTOSAVE);
  // The fixture's own TearDown does not clear this global, so the test does.
  last_command = 0;
}

TEST_F(FrameTest, NavigationEntryOpensTheBarThatTheBusyGuardDisables) {
  frame->OnCreate();
  frame->show();
  QMenu* bars = frame->menu("&View>&Toolbars");
  ASSERT_NE(bars, nullptr);
  QAction* entry = nullptr;
  for (QAction* action : bars->actions())
    if (action->data().toInt() == ID_VIEW_BAR_NAVIGATION) entry = action;
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F12));
  // Without these hooks a busy scope would not reach the navigation bar, and the check inside the
  // block below would fail.
  install_busy_guard_hooks();
  entry->trigger();
  ASSERT_NE(navigation_bar, nullptr);
  EXPECT_EQ(navigation_bar->parentWidget(), frame.get());
  frame->update_menu(bars);
  EXPECT_TRUE(entry->isChecked());
  {
    // The bar is disabled for the lifetime of this object; the closing brace ends it and must
    // enable the bar again.
    BUSY_SCOPE busy(2);
    EXPECT_FALSE(navigation_bar->isEnabled());
  }
  EXPECT_TRUE(navigation_bar->isEnabled());
  entry->trigger();
  EXPECT_FALSE(navigation_bar_shown);
  // The second trigger clears the shown flag at once, but the widget waits for its deferred
  // delete. Sending that event here destroys it, and the global pointer must then be null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(navigation_bar, nullptr);
  hooks::reset_all();
}

TEST_F(FrameTest, ModePromptsReachTheStatusLine) {
  add_pad(0, 1, 1, round_aperture(10, 100), 0, 0);  // Shave Pad is offered with a pad to shave
  update_highest_layers(0x3);
  frame->OnCreate();
  frame->show();
  QMenu* edit = frame->menu("&Edit");
  ASSERT_NE(edit, nullptr);
  frame->update_menu(edit);
  QAction* shave = nullptr;
  for (QAction* action : edit->actions())
    if (action->data().toInt() == ID_EDIT_SHAVE_PAD) shave = action;
  ASSERT_NE(shave, nullptr);
  // The same entry starts the mode and, when triggered again, leaves it.
  shave->trigger();
  EXPECT_EQ(idle_prompt(), "Pick the pad to shave");
  shave->trigger();
  EXPECT_EQ(idle_prompt(), "") << "leaving the mode clears the prompt";

  // Modes without a prompt of their own show their command's status text.
  struct OWN {
    int id;
    const char* prompt;
  };
  const OWN own[] = {{ID_VIEW_REL_ORIGIN_TOOL, "Relative Origin Tool"},
                     {ID_SETUP_ABSOLUTE_ORIGIN, "Absolute Origin"},
                     {ID_EDIT_BREAK_AND_CLIP, "Break Traces And Clip Polygons"}};
  for (const OWN& mode : own) {
    SCOPED_TRACE(mode.prompt);
    // The command is run by its id without a menu. The mode takes the command's id as its own,
    // which is checked first so that the prompt is known to belong to this mode.
    ASSERT_TRUE(frame->route().run(mode.id));
    ASSERT_EQ(pick_mode.id, static_cast<uint32_t>(mode.id));
    EXPECT_EQ(idle_prompt(), mode.prompt);
    // Cancelling must clear the prompt as well, otherwise the next mode would start with an old
    // text in the status line.
    pick_mode.cancel(true);
    EXPECT_EQ(idle_prompt(), "");
  }
  last_command = 0;
  // Removes the pad added at the start, so later tests find an empty database.
  clear_database(true, false);
}

// AutoSave Period...: a dialog wide enough for its whole title, the period kept in 2..120 minutes.
TEST_F(FrameTest, AutoSavePeriodDialogShowsItsWholeTitleAndKeepsTheRange) {
  frame->show();
  const int before = frame->autosave_minutes();
  // Has to be called before the command runs, because the dialog is answered while the command is
  // still at work. The text is captured by value since this call has returned by then.
  const auto answer = [](const char* text) {
    when_shown<QDialog>([text](QDialog* dialog) {
      QFont bold = dialog->font();
      // The title is measured in bold, the wider case, because the dialog's own font may be
      // lighter than the one in the title bar.
      bold.setBold(true);
      const int title = QFontMetrics(bold).horizontalAdvance(dialog->windowTitle());
      // The title bar keeps room for its icon and buttons beside the text.
      EXPECT_GE(dialog->width(), title + 100) << dialog->windowTitle().toStdString();
      EXPECT_EQ(dialog->windowTitle(), "Minutes To Repeat AutoSave");
      auto* edit = dialog->findChild<QLineEdit*>();
      ASSERT_NE(edit, nullptr);
      edit->setText(text);
      dialog->accept();
      if (dialog->isVisible()) dialog->reject();  // refused: the period stays
    });
  };
  // 1 lies below the lower limit of 2, so accept() leaves the dialog open, reject() closes it and
  // the old period must remain. 15 lies inside the range and is taken over.
  answer("1");
  ASSERT_TRUE(frame->route().run(ID_TOOLS_AUTOSAVE_PERIOD));
  EXPECT_EQ(frame->autosave_minutes(), before);
  answer("15");
  ASSERT_TRUE(frame->route().run(ID_TOOLS_AUTOSAVE_PERIOD));
  EXPECT_EQ(frame->autosave_minutes(), 15);
  platform::headless_ui().reset();
}

}  // namespace
