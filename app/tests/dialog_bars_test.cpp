/*
 * Builds a real main frame for each fixture test and checks that the controls on its bars agree
 * with the program's global state. Data is followed both ways: a test changes globals such as
 * view_window, edit_tool or selection_filter, runs update_bars() and reads the widgets, or it
 * triggers a button or presses Enter and reads the globals. Those globals outlive the frame, so
 * what a test changes has to be put back before the next one. The later tests put a Qt status pane
 * on the frame's status bar and follow the status line's text.
 */
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

#include "app/dialog_bars.h"
#include "app/main_frame.h"
#include "app/tests/app_test_support.h"
#include "dialogs/current_bar.h"
#include "dialogs/layer_list.h"
#include "dialogs/selection_options.h"
#include "edit/edit_tool.h"
#include "edit/layer_operations.h"
#include "model/layers.h"
#include "model/nets.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "platform/qt/qt_ui.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "view/pick_modes.h"
#include "view/transform.h"
#include "view/view_options.h"

namespace {

// Handles every selection command, so that only the bars' own rule can grey them.
class SELECTION_COMMANDS : public COMMAND_TARGET {
 public:
  SELECTION_COMMANDS() {
    // The same six ids are listed in SelectionButtonsAreGreyedOnAnEmptyJob. An id added there
    // needs a handler here too, or a grey button would no longer point to the bars' rule alone.
    for (int id : {1232, 1106, 1096, 1097, 1098, 57642}) on_command(id, [] {});
  }
};

class DialogBarsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    app_stage = 2;
    frame = std::make_unique<CMainFrame>();
    frame->show();
    // A fatal failure here makes the test framework skip the test body, so no test runs with bars
    // still null; TearDown runs all the same.
    ASSERT_EQ(frame->show_state(), 2);
    bars = frame->dialog_bars();
  }
  void TearDown() override {
    // The frame goes first, while the globals its widgets show are still as the test left them;
    // only then are those reset. After this line bars points to nothing valid.
    frame.reset();
    edit_tool.reset();
    // Replaces whatever hook a test installed, so that a later redraw cannot call into bars that
    // are gone.
    view_hooks::redraw_if_needed = [] {};
    reset_view_transform();
    reset_view_options();
    selection_options = SELECTION_OPTIONS{};
    settings_block.reset_defaults();
    clear_database(true, false);
    ShellTest::TearDown();
  }

  // Finds a button by the command id kept in its action's data. An id that is not on the bar gives
  // null, and the tests use the result unchecked, so they must ask only for ids the bar holds. An
  // action without data reads as 0, so 0 is no usable id.
  QAction* bar_action(int bar_id, int command_id) const {
    for (QAction* action : frame->tool_bar(bar_id)->actions())
      if (action->data().toInt() == command_id) return action;
    return nullptr;
  }

  std::unique_ptr<CMainFrame> frame;
  // Borrowed from the frame, and valid only as long as it lives.
  CDialogBars* bars = nullptr;
};

TEST(ZoomBoxText, FourDecimalsWithTrailingZerosRemovedAndThePointKept) {
  // 10.0 shows that only zeros after the point are removed: 10.0000 becomes "10." and not "1.".
  // 0.00004 rounds to 0.0000 and so ends as "0.", while 3.14159 rounds up to 3.1416.
  const std::pair<double, const char*> cases[] = {{1.0, "1."},   {0.125, "0.125"}, {2.5, "2.5"},
                                                  {10.0, "10."}, {0.00004, "0."},  {3.14159, "3.1416"}};
  for (const auto& [zoom, text] : cases) EXPECT_EQ(zoom_box_text(zoom), text) << zoom;
}

TEST_F(DialogBarsTest, ZoomBoxIsRewrittenOnlyWhenTheZoomChanges) {
  view_window.zoom = 1.0;
  frame->update_bars();
  EXPECT_EQ(bars->zoom_edit->text(), "1.");
  // The user's typing survives idle passes at the same zoom.
  bars->zoom_edit->setText("3");
  frame->update_bars();
  EXPECT_EQ(bars->zoom_edit->text(), "3");
  view_window.zoom = 0.125;
  frame->update_bars();
  EXPECT_EQ(bars->zoom_edit->text(), "0.125");
}

TEST_F(DialogBarsTest, UnitsListIsFilledOnceAndFollowsTheDisplayUnit) {
  frame->update_bars();
  // The second pass is deliberate: a list filled again on each pass would show eight rows instead
  // of four.
  frame->update_bars();
  const QStringList expected = {"inch", "mil", "cm", "mm"};
  QStringList shown;
  for (int row = 0; row < bars->units_combo->count(); ++row) shown << bars->units_combo->itemText(row);
  EXPECT_EQ(shown, expected);
  display_unit = UNIT_MM;
  frame->update_bars();
  // The unit's value is used directly as the row number, so the order of the rows has to match the
  // unit constants.
  EXPECT_EQ(bars->units_combo->currentIndex(), UNIT_MM);
  EXPECT_EQ(bars->units_combo->count(), 4);
  display_unit = UNIT_INCH;
}

TEST_F(DialogBarsTest, FocusedDcodeBoxIsNotOverwritten) {
  // Qt gives a widget keyboard focus only inside the active window, so without this the wait for
  // hasFocus() below could time out.
  QApplication::setActiveWindow(frame.get());
  QLineEdit* box = frame->current_bar()->dcode_edit;
  box->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([box] { return box->hasFocus(); }));
  box->setText("77");
  frame->update_bars();
  EXPECT_EQ(box->text(), "77");
  frame->view()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([box] { return !box->hasFocus(); }));
  // The same pass that left "77" alone now replaces it, which shows that focus alone was holding
  // it back.
  frame->update_bars();
  EXPECT_NE(box->text(), "77");
}

// Enter in the current net box takes what was typed, a prefix of an entry or an entry itself, as the
// current net and gives the view the focus.
TEST_F(DialogBarsTest, EnterInTheNetBoxTakesTheTypedNetAndFocusesTheView) {
  const uint32_t d10 = round_aperture(10, 1000);
  const int32_t gnd = parse_net("GND");
  for (int32_t net : {gnd, 2}) {
    add_pad(0, 1, 1, d10, net, 0);
    // Writes the net straight into the record of the pad just added, reached through
    // current_element, so this must follow add_pad at once.
    static_cast<PAD_REC*>(current_element.record)->net = net_word_of(net);
  }
  // Runs after the pads exist, so that the list can offer both nets.
  refresh_net_combo();
  QApplication::setActiveWindow(frame.get());
  QComboBox* box = frame->current_bar()->net_combo;
  QWidget* view = frame->view();
  ASSERT_NE(view, nullptr);
  const struct {
    const char* typed;
    int32_t net;
  } cases[] = {{"gn", gnd}, {"2", 2}, {"G", gnd}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Clears the current net before each case, so that a match can come only from this case's
    // Enter.
    selection_filter.set_net(net_word_of(NET_NONE), true);
    box->lineEdit()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([box] { return box->lineEdit()->hasFocus(); }));
    box->lineEdit()->clear();
    // Real key presses pass through the line edit's own input handling, which setText would
    // bypass. "gn" must find GND although the case differs.
    QTest::keyClicks(box->lineEdit(), c.typed);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(selection_filter.net, net_word_of(c.net));
    EXPECT_TRUE(QTest::qWaitFor([view] { return view->hasFocus(); }));
  }
  selection_filter.restore_defaults();
}

TEST_F(DialogBarsTest, SecondEnterInTheZoomBoxIsIgnoredWhileTheFirstRuns) {
  ASSERT_NE(frame->view(), nullptr);
  frame->view()->resize(400, 300);
  QApplication::processEvents();
  const double start = view_window.zoom;
  ASSERT_GT(start, 0.0);
  // The hook below captures nothing, so it reaches the bars and the counter through statics. They
  // are assigned again after their declarations because a static's initializer runs only once,
  // even if the test is repeated.
  static CDialogBars* running_bars = nullptr;
  static int nested_enters = 0;
  running_bars = bars;
  nested_enters = 0;
  // The redraw of the first Enter presses Enter again with another value.
  view_hooks::redraw_if_needed = [] {
    // Lets only the first redraw press Enter. If the nested Enter were obeyed and redrew too, the
    // counter would reach 2 and this return would end the recursion.
    if (nested_enters++ > 0) return;
    running_bars->zoom_edit->setText("4");
    running_bars->on_zoom_entered();
  };
  bars->zoom_edit->setText("2");
  bars->on_zoom_entered();
  // Exactly 1 means that the first Enter did redraw and that the nested one did not get as far as
  // a redraw. The zoom must then be 2, not 4.
  EXPECT_EQ(nested_enters, 1);
  EXPECT_DOUBLE_EQ(view_window.zoom, 2.0);
  // Once the first has finished, Enter works again.
  view_hooks::redraw_if_needed = [] {};
  bars->zoom_edit->setText("3");
  bars->on_zoom_entered();
  EXPECT_DOUBLE_EQ(view_window.zoom, 3.0);
}

TEST_F(DialogBarsTest, CoordinateLabelsFollowTheEditToolsDisplay) {
  struct CASE {
    uint8_t flags;
    bool relative;
    const char* first;
    const char* second;
  };
  // Polar swaps X and Y for R and A, and a relative origin puts a d in front. Distance overrides
  // both: it gives dx and dy even with no relative origin, and also with polar set.
  const CASE cases[] = {
      {0, false, "X:", "Y:"},
      {0, true, "dx:", "dy:"},
      {OVERLAY_POLAR, false, "R:", "A:"},
      {OVERLAY_POLAR, true, "dr:", "da:"},
      {OVERLAY_DISTANCE, false, "dx:", "dy:"},
      {OVERLAY_DISTANCE | OVERLAY_POLAR, true, "dx:", "dy:"},
  };
  for (const CASE& c : cases) {
    // The cast makes the flags print as a number; a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << int(c.flags) << " " << c.relative);
    edit_tool.overlay_flags = c.flags;
    edit_tool.relative_origin_set = c.relative;
    bars->update_coordinate_labels();
    EXPECT_EQ(bars->x_button->text(), c.first);
    EXPECT_EQ(bars->y_button->text(), c.second);
  }
}

TEST_F(DialogBarsTest, RelativePolarAndOriginsGreyedWhileMeasuring) {
  const int ids[] = {1271, 1738, 32906, 32907};
  // The pass with no flags comes first and expects the commands enabled, so a command that is
  // always grey fails as well.
  for (const uint8_t flags : {uint8_t{0}, uint8_t{OVERLAY_DISTANCE}}) {
    edit_tool.overlay_flags = flags;
    frame->update_bars();
    for (int id : ids) EXPECT_EQ(frame->route().update(id).enabled, flags == 0) << id;
    EXPECT_EQ(bar_action(ID_VIEW_BAR_POSITION, 1271)->isEnabled(), flags == 0);
    EXPECT_EQ(bar_action(ID_VIEW_BAR_POSITION, 1738)->isEnabled(), flags == 0);
  }
}

TEST_F(DialogBarsTest, RelativeButtonSwitchesAndMarksAndAutosetMovesTheOrigin) {
  edit_tool.relative_origin = {5, 5};
  QAction* relative = bar_action(ID_VIEW_BAR_POSITION, 1271);
  // No update_bars() follows, so the trigger itself has to bring the check mark and the labels up
  // to date.
  relative->trigger();
  EXPECT_TRUE(edit_tool.relative_origin_set);
  EXPECT_TRUE(relative->isChecked());
  EXPECT_EQ(bars->x_button->text(), "dx:");
  EXPECT_EQ(edit_tool.relative_origin, (lPOINT{5, 5})) << "no Autoset: the old origin stays";
  relative->trigger();
  EXPECT_FALSE(relative->isChecked());
  EXPECT_EQ(bars->x_button->text(), "X:");
  frame->route().run(ID_VIEW_AUTOSET_REL_ORIGIN);
  view_window.crosshair_x = 700;
  view_window.crosshair_y = -300;
  relative->trigger();
  EXPECT_TRUE(edit_tool.relative_origin_set);
  // Checks only that the origin has left (5, 5), not that it equals the crosshair position.
  EXPECT_NE(edit_tool.relative_origin, (lPOINT{5, 5}));
}

TEST_F(DialogBarsTest, InsideAndCrossingButtonsFlipTheirOptions) {
  const std::pair<int, bool (*)()> buttons[] = {{1110, [] { return selection_options.frame_select_inside != 0; }},
                                                {1331, crossing_windows}};
  for (const auto& [id, flag] : buttons) {
    QAction* action = bar_action(ID_VIEW_BAR_SELECTION, id);
    // Reads the starting value instead of assuming a default, so the test holds whichever way the
    // option is set.
    const bool before = flag();
    action->trigger();
    EXPECT_EQ(flag(), !before) << id;
    EXPECT_EQ(action->isChecked(), !before) << id;
  }
}

TEST_F(DialogBarsTest, SelectionButtonsAreGreyedOnAnEmptyJob) {
  SELECTION_COMMANDS selection;
  frame->set_route_targets(&selection, nullptr);
  // The empty job has to come first, because the pad added in the second pass stays.
  for (const bool with_element : {false, true}) {
    if (with_element) add_pad(0, 3, 1, round_aperture(10, 1000), 0, 0);
    frame->update_bars();
    for (int id : {1232, 1106, 1096, 1097, 1098, 57642})
      EXPECT_EQ(bar_action(ID_VIEW_BAR_SELECTION, id)->isEnabled(), with_element) << id;
    EXPECT_TRUE(bar_action(ID_VIEW_BAR_SELECTION, 1110)->isEnabled());
  }
  // The frame outlives the local selection object, so the route must let go of it before this
  // scope ends.
  frame->set_route_targets(nullptr, nullptr);
}

TEST_F(DialogBarsTest, StatusTipGoesToPaneZeroAndEmptyTipRestoresTheIdlePrompt) {
  platform::headless_ui().reset();
  QStatusTipEvent tip("Set the zoom level");
  QApplication::sendEvent(bars->zoom_edit, &tip);
  EXPECT_EQ(platform::headless_ui().pane(0), "Set the zoom level");
  QStatusTipEvent none("");
  QApplication::sendEvent(bars->zoom_edit, &none);
  EXPECT_EQ(platform::headless_ui().pane(0), "");
}

}  // namespace

namespace {

// The prompt pane as the desktop program makes it, on the frame's own status bar.
struct PROMPT_PANE {
  // Finds the label of pane 0 by writing a marker to it and searching for that text. Pane 1 gets a
  // different marker so that the two cannot be confused. If no label shows the marker, pane stays
  // null and show() returns an empty string.
  explicit PROMPT_PANE(QStatusBar* bar) {
    ui.attach_status_bar(bar);
    ui.set_status_pane(1, "-");
    ui.set_status_pane(0, "?");
    for (QLabel* label : bar->findChildren<QLabel*>())
      if (label->text() == "?") pane = label;
  }
  QString show(const QString& prompt) {
    ui.set_status_pane(0, prompt.toStdString());
    return pane ? pane->text() : QString();
  }
  platform::QT_UI ui;
  QLabel* pane = nullptr;
};

}  // namespace

// The layer list's prompt fits the prompt pane whole, "Enter shows or hides it" included.
TEST_F(DialogBarsTest, TheLayerListsPromptFitsThePromptPane) {
  ASSERT_NE(frame->layer_list(), nullptr);
  const QString prompt = frame->layer_list()->statusTip();
  // Makes sure the prompt itself still has its last words; otherwise a shortened prompt would fit
  // and the test would prove nothing.
  ASSERT_TRUE(prompt.endsWith("Enter shows or hides it")) << prompt.toStdString();
  PROMPT_PANE pane(frame->statusBar());
  ASSERT_NE(pane.pane, nullptr);
  // Compares with the text the label really holds, so a prompt cut to the pane's width shows up as
  // a difference.
  EXPECT_EQ(pane.show(prompt), prompt);
}

// A change of the current layer's type, made after its line went to the status line, shows in that
// line at the next update pass; a later message is left alone.
TEST_F(DialogBarsTest, TheStatusLineFollowsTheCurrentLayersType) {
  // Name and type are set before the layer becomes current, so that its first status line already
  // has them to show.
  layer_attrs[2].name = "top.gbr";
  layer_attrs[2].cfg.type = uint8_t(LayerTypeFromName("SIG"));
  selection_filter.set_layer(2, true);
  frame->update_bars();
  ASSERT_NE(status_line_text.find("(SIG)"), std::string::npos) << status_line_text;
  set_layer_type(2, uint8_t(LayerTypeFromName("PAD")));
  frame->update_bars();
  EXPECT_EQ(status_line_text, "2) " + layer_full_text(2, 25));
  EXPECT_NE(status_line_text.find("(PAD)"), std::string::npos) << status_line_text;

  set_status_text("Done");
  // The type changes again while "Done" is showing, so a pass that rewrote the line on every type
  // change would fail here.
  set_layer_type(2, uint8_t(LayerTypeFromName("SIG")));
  frame->update_bars();
  EXPECT_EQ(status_line_text, "Done");
  selection_filter.restore_defaults();
}
