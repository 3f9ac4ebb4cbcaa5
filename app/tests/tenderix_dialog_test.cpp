#include "app/tenderix_dialog.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <strings.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "analysis/command_table.h"
#include "analysis/drc_violations.h"
#include "analysis/element_commands.h"
#include "analysis/quote_module.h"
#include "analysis/window_commands.h"
#include "app/automation_window_host.h"
#include "app/tests/app_test_support.h"
#include "platform/headless/headless_cancel.h"
#include "tools/camtool.h"
#include "utility/command_ids.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/testing/test_files.h"
#include "utility/window_helpers.h"
#include "view/pick_modes.h"
#include "view/point_navigation.h"
#include "view/qt/point_navigation.h"
#include "view/transform.h"

namespace {

std::function<void()> test_body;
void run_test_body() { test_body(); }
COMMAND_HANDLER test_lookup(const std::string& name) {
  return strcasecmp(name.c_str(), "T") == 0 ? run_test_body : nullptr;
}

class TenderixDialogTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    extra_command_lookup = test_lookup;
  }
  void TearDown() override {
    end_quote_session();
    reset_window_commands();
    extra_command_lookup = nullptr;
    test_body = nullptr;
    quote_wp = QUOTE_PLACEMENT();
    FrameTest::TearDown();
  }
  CTenderixDlg* open() {
    EXPECT_TRUE(start_quote_module(""));
    return tenderix_dialog();
  }
  static std::string history_of(CTenderixDlg* dialog) { return dialog->history->toPlainText().toStdString() + "\n"; }
  // Closes the dialog and lets its posted work run.
  static void close_and_settle(CTenderixDlg* dialog) {
    dialog->close();
    QTest::qWait(20);
  }
};

const char* const SCRIPT_LINES[] = {
    "# a comment the runner skips",
    "",
    "NoSuchCommand",
    "StopAfterXErrors",
    "stopafterxerrors, 2",
    "DisplayStatusMessage, Checking the board",
    "DisplayStatusMessage, Checking the board",
    "SetUnits, Inch",
    "SetUnits, Furlong",
    "Debug, 0",
    "@click 1, x",
};

// The console's history for typed lines and for "Run script..." is camtool run's transcript.
TEST_F(TenderixDialogTest, TypedLinesAndScriptsGiveCamtoolsTranscript) {
  TEST_FOLDER folder;
  const std::string script_path = folder.path() + "/lines.txt";
  {
    std::ofstream script(script_path);
    for (const char* line : SCRIPT_LINES) script << line << "\n";
  }
  std::ostringstream expected, errors;
  camtool::run({"run", script_path}, expected, errors);
  ASSERT_NE(expected.str().find("= 4\n"), std::string::npos) << expected.str();

  CTenderixDlg* dialog = open();
  ASSERT_NE(dialog, nullptr);
  for (const char* line : SCRIPT_LINES) {
    dialog->input->setText(line);
    QTest::keyClick(dialog->input, Qt::Key_Return);
    EXPECT_TRUE(dialog->input->text().isEmpty());
  }
  EXPECT_EQ(history_of(dialog), expected.str());
  close_and_settle(dialog);
  reset_window_commands();

  dialog = open();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->run_script_file(script_path));
  EXPECT_EQ(history_of(dialog), expected.str());
  EXPECT_FALSE(dialog->run_script_file(folder.path() + "/missing.txt"));
}

// A close during a command cancels it (7), then the dialog closes; a refusing control keeps it open
// and the next command runs uncancelled.
TEST_F(TenderixDialogTest, CloseDuringACommandAnswersSevenThenCloses) {
  for (bool agrees : {true, false}) {
    platform::HEADLESS_CANCEL cancel;
    platform::CANCEL_PORT* previous = platform::set_cancel_port(&cancel);
    CTenderixDlg* dialog = open();
    ASSERT_NE(dialog, nullptr);
    dialog->console.agrees_to_close = agrees;
    test_body = [dialog] {
      dialog->close();
      check_user_cancel();
      ADD_FAILURE() << "the command went on after the close";
    };
    dialog->console.run_line("T");
    EXPECT_EQ(history_of(dialog), "> T\n= 7\n! Aborted\n") << agrees;
    QTest::qWait(20);
    if (agrees) {
      EXPECT_EQ(tenderix_dialog(), nullptr);
      EXPECT_EQ(quote_session(), nullptr);
    } else {
      ASSERT_EQ(tenderix_dialog(), dialog);
      ASSERT_NE(quote_session(), nullptr);
      test_body = [] {};
      dialog->console.run_line("T");
      EXPECT_EQ(history_of(dialog), "> T\n= 7\n! Aborted\n> T\n= Yes\n");
      dialog->console.agrees_to_close = true;
      close_and_settle(dialog);
      EXPECT_EQ(tenderix_dialog(), nullptr);
    }
    platform::set_cancel_port(previous);
  }
}

// DFMCancel answers Yes and then closes the dialog.
TEST_F(TenderixDialogTest, DFMCancelClosesAfterItsAnswer) {
  CTenderixDlg* dialog = open();
  ASSERT_NE(dialog, nullptr);
  dialog->console.run_line("DFMCancel");
  EXPECT_EQ(history_of(dialog), "> DFMCancel\n= Yes\n");
  QTest::qWait(20);
  EXPECT_EQ(tenderix_dialog(), nullptr);
}

// Without a window manager's title bar: Escape or the Close button closes it; Return stays the
// command line's.
TEST_F(TenderixDialogTest, EscapeOrTheCloseButtonCloses) {
  CTenderixDlg* dialog = open();
  ASSERT_NE(dialog, nullptr);
  QTest::keyClick(dialog->input, Qt::Key_Return);
  QTest::qWait(20);
  EXPECT_EQ(tenderix_dialog(), dialog) << "an empty line is a line";
  QTest::keyClick(dialog->input, Qt::Key_Escape);
  QTest::qWait(20);
  EXPECT_EQ(tenderix_dialog(), nullptr);

  dialog = open();
  ASSERT_NE(dialog, nullptr);
  QPushButton* close_button = nullptr;
  for (QPushButton* button : dialog->findChildren<QPushButton*>())
    if (button->text() == "Close") close_button = button;
  ASSERT_NE(close_button, nullptr);
  close_button->click();
  QTest::qWait(20);
  EXPECT_EQ(tenderix_dialog(), nullptr);
}

// The placement taken at the close comes back in the next dialog and in the profile.
TEST_F(TenderixDialogTest, PlacementIsRestored) {
  CTenderixDlg* dialog = open();
  ASSERT_NE(dialog, nullptr);
  dialog->setGeometry(120, 90, 500, 380);
  const QRect placed = dialog->geometry();
  close_and_settle(dialog);
  ASSERT_EQ(tenderix_dialog(), nullptr);
  EXPECT_EQ(quote_wp.show_cmd, 1);
  EXPECT_EQ(qt_rect(quote_wp.normal), placed);

  quote_wp = QUOTE_PLACEMENT();
  persist_quote_placement(true);
  EXPECT_EQ(qt_rect(quote_wp.normal), placed);
  dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->geometry(), placed);
}

}  // namespace

namespace {

// While the link reports clicks, a click of the view's pick mode reaches the console as the cursor text.
TEST_F(TenderixDialogTest, ViewClicksReachTheConsoleWhileReported) {
  frame->show();
  CTenderixDlg* dialog = open();
  ASSERT_NE(dialog, nullptr);
  dialog->console.run_line("ReportCursorPositionOnClick, On");
  ASSERT_EQ(pick_mode.id, CURSOR_REPORT_PICK) << history_of(dialog);
  dialog->history->clear();
  view_window.crosshair_x = 2000000;
  view_window.crosshair_y = -1000000;
  pick_click();
  EXPECT_EQ(history_of(dialog), "| " + cursor_position_text() + "\n");
  EXPECT_NE(cursor_position_text().find("2"), std::string::npos);
  dialog->console.run_line("ReportCursorPositionOnClick, Off");
  dialog->history->clear();
  pick_click();
  EXPECT_EQ(history_of(dialog), "\n");
}

}  // namespace

namespace {

// The DFM control's markers for review: typed as ShowErrors in the console they are shown at once;
// Tools > DFM > Display Results is enabled while the list holds the running session's markers and
// shows them again after their window was closed; clearing the design-check errors frees the list and
// greys the row.
TEST_F(TenderixDialogTest, MarkersShownFromTheConsoleAreOfferedAgainByDisplayResults) {
  TEST_FOLDER folder;
  const std::string path = folder.path() + "/review.txt";
  write_test_file(path, "Clearance, rev B\n3, Position, 1, 2, Pad, too close\n4, arrow, 0, 0, 0.5, 1\n");
  QMenu* dfm = frame->menu("&Tools>DFM");
  ASSERT_NE(dfm, nullptr);
  const auto display_results = [&] {
    frame->update_menu(dfm);
    for (QAction* action : dfm->actions())
      if (action->data().toInt() == ID_DFM_DISPLAY_RESULTS) return action;
    return static_cast<QAction*>(nullptr);
  };
  ASSERT_NE(display_results(), nullptr);
  EXPECT_FALSE(display_results()->isEnabled()) << "no markers yet";
  const auto markers_window = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* window = dynamic_cast<CNavigateWindow*>(w); window && window->isVisible()) return window;
    return static_cast<CNavigateWindow*>(nullptr);
  };

  CTenderixDlg* dialog = open();
  ASSERT_NE(dialog, nullptr);
  dialog->input->setText(QString::fromStdString("ShowErrors, True, " + path));
  QTest::keyClick(dialog->input, Qt::Key_Return);
  ASSERT_NE(markers_window(), nullptr) << history_of(dialog);
  markers_window()->close();
  ASSERT_EQ(markers_window(), nullptr);

  // While the session that made them lasts (its console open), the row shows them again.
  QAction* row = display_results();
  ASSERT_TRUE(row->isEnabled());
  row->trigger();
  ASSERT_NE(markers_window(), nullptr);
  EXPECT_EQ(nav_state.mode, NAV_MARKERS);
  EXPECT_EQ(marker_set->title, "Clearance, rev B");
  EXPECT_EQ(marker_set->markers.size(), 2u);

  clear_drc_violations();
  EXPECT_FALSE(review_list);
  EXPECT_FALSE(display_results()->isEnabled()) << "the list went with the errors";
  EXPECT_EQ(markers_window(), nullptr) << "the window stepping through them closed with them";
  close_and_settle(dialog);
  last_command = 0;
  // The markers stay with the navigation until a new job.
  for (const PROCESS_STATE& state : process_states())
    if (state.name == "point navigation") state.reset();
}

}  // namespace
