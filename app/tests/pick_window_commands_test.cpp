// Roads through the main window that take elements by a dragged window or make many at once: the
// selection tool and Edit > Mark As Text under the selection filter's "Only" layer, Mark As Text
// undone, Step And Repeat of plain copies under the progress dialog with its Cancel, and the D-code
// table's NC Tool shape key followed by Select All or by a cancelled tool choice.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <string>

#include "app/document/document.h"
#include "app/frame_document.h"
#include "app/main_frame.h"
#include "app/main_view.h"
#include "app/tests/app_test_support.h"
#include "dialogs/aperture_shape_dialogs.h"
#include "dialogs/current_bar.h"
#include "dialogs/dcode_table_dialog.h"
#include "dialogs/edit_dialog_fields.h"
#include "dialogs/nc_tools_dialog.h"
#include "dialogs/step_repeat_dialog.h"
#include "edit/nc_tools_setup.h"
#include "edit/step_repeat.h"
#include "edit/tests/edit_test_support.h"
#include "model/dump.h"
#include "model/nc_tools.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "platform/qt/qt_cancel.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "utility/progress_dialog.h"
#include "utility/qt/progress_dialog_qt.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "utility/testing/test_files.h"
#include "utility/window_helpers.h"
#include "view/pick_modes.h"
#include "view/transform.h"
#include "view/view_options.h"

namespace {

// Elements inside the window (-50000,-50000)-(50000,50000) on layers 1, 2 (two levels) and 3, and
// one of layer 2 outside it.
void lay_out_three_layers() {
  const uint32_t d10 = round_aperture(10, 2000), d11 = round_aperture(11, 1000);
  add_pad(0, 1, 1, d10, -20000, 0);
  add_trace(0, 1, 1, d11, -30000, 20000, -10000, 20000);
  add_pad(0, 2, 1, d10, 0, 0);
  add_pad(0, 2, 1, d10, 20000, 0);
  add_trace(0, 2, 1, d11, -30000, -10000, 30000, -10000);
  add_pad(0, 2, 3, d11, 10000, 10000);
  add_pad(0, 2, 1, d10, 150000, 150000);
  add_pad(0, 3, 1, d10, 0, 20000);
  update_highest_layers(0x3);
}

int elements_on(int db, int layer) {
  return static_cast<int>(element_dbs[db].layers[layer].count_elements(UINT32_MAX));
}

class PickWindowCommands : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    frame->OnCreate();
    view = frame->view() ? frame->view() : frame->create_view();
    frame->resize(900, 700);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    frame->activateWindow();
    view->setFocus();
    QApplication::processEvents();
  }
  void TearDown() override {
    set_pick_mode(0, 0);
    selection_filter.restore_defaults();
    step_repeat_defaults = {};
    dcode_table_hooks = {};
    settings_block.reset_defaults();
    reset_view_options();
    last_command = 0;
    FrameTest::TearDown();
  }
  // The board window shown in the view, after the job is laid out.
  void show_board(const lRECT& window) {
    view_window.update_pixel_scale();
    view_window.zoom_to_rect(window, 1, true);
    view->render_if_invalid();
  }
  QPoint screen_of(const lPOINT& world) {
    lPOINT screen;
    world_to_screen(screen, world.x, world.y);
    return {screen.x, screen.y};
  }
  // A window dragged with the left button from one corner to the other.
  void drag_window(const lPOINT& from, const lPOINT& to) {
    const QPoint start = screen_of(from), end = screen_of(to);
    QTest::mouseMove(view, start);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(view, start + (end - start) * step / 4);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, end);
    QApplication::processEvents();
  }
  // The menu row of the command, enabled as the menu shows it, triggered.
  void run_menu_row(const char* menu_path, int id) {
    QMenu* menu = frame->menu(menu_path);
    ASSERT_NE(menu, nullptr) << menu_path;
    frame->update_menu(menu);
    QAction* row = nullptr;
    for (QAction* action : menu->actions())
      if (action->data().toInt() == id) row = action;
    ASSERT_NE(row, nullptr) << id;
    ASSERT_TRUE(row->isEnabled()) << id;
    row->trigger();
    QApplication::processEvents();
  }
  // The selection tool, as the key S in the view gives it.
  void take_selection_tool() {
    if (pick_mode.id == 32814u) return;  // a second S would leave it
    QTest::keyClick(view, Qt::Key_S);
    QApplication::processEvents();
    ASSERT_EQ(pick_mode.id, 32814u);
  }

  CK4170View* view = nullptr;
};

}  // namespace

// The Selection bar's "Only" on layer 2: a window over elements of three layers selects those of
// layer 2 alone; with "Only" clicked off, those of every layer.
TEST_F(PickWindowCommands, WindowSelectionTakesOnlyTheLayersTheFilterShows) {
  lay_out_three_layers();
  show_board({-60000, -60000, 60000, 60000});
  selection_filter.set_layer(2, true);
  ASSERT_FALSE(selection_filter.all_layers) << "Only is on by default";
  ASSERT_TRUE(frame->current_bar()->only_layer_button->isChecked());
  std::string filter;
  selection_filter.description(filter);
  ASSERT_EQ(filter, "Only L2");

  take_selection_tool();
  drag_window({-50000, -50000}, {50000, 50000});
  EXPECT_EQ(elements_on(1, 2), 4) << status_line_text;
  EXPECT_EQ(elements_on(0, 2), 1) << "outside the window";
  EXPECT_EQ(elements_on(1, 1) + elements_on(1, 3), 0) << "layers the filter does not show";

  QTest::mouseClick(frame->current_bar()->only_layer_button, Qt::LeftButton);
  ASSERT_TRUE(selection_filter.all_layers);
  take_selection_tool();
  drag_window({-50000, -50000}, {50000, 50000});
  EXPECT_EQ(elements_on(1, 1), 2);
  EXPECT_EQ(elements_on(1, 2), 4);
  EXPECT_EQ(elements_on(1, 3), 1);
}

// Edit > Mark As Text over a window groups what the filter shows there; Edit > Undo gives the job
// back as it was, the elements selected as the window took them.
TEST_F(PickWindowCommands, MarkAsTextThenUndoGivesTheJobBack) {
  for (const bool only_current_layer : {true, false}) {
    SCOPED_TRACE(only_current_layer ? "Only L2" : "every layer");
    clear_database(true, false);
    undo_clear();
    lay_out_three_layers();
    show_board({-60000, -60000, 60000, 60000});
    selection_filter.set_layer(2, true);
    selection_filter.set_all_layers(!only_current_layer);
    // The same window with the selection tool first: the listing as Mark As Text will take it.
    take_selection_tool();
    drag_window({-50000, -50000}, {50000, 50000});
    const std::string before = dump_job();

    // The start-up takes its Edit row away; the command stays reachable by its id (a custom tool bar
    // button).
    ASSERT_TRUE(frame->route().run(ID_EDIT_MARK_AS_TEXT));
    QApplication::processEvents();
    ASSERT_EQ(pick_mode.id, static_cast<uint32_t>(ID_EDIT_MARK_AS_TEXT));
    drag_window({-50000, -50000}, {50000, 50000});
    EXPECT_EQ(status_line_text, only_current_layer ? "4 elements grouped as text" : "7 elements grouped as text");
    EXPECT_EQ(elements_on(0, 2), 1) << "outside the window";
    if (only_current_layer) {
      EXPECT_EQ(elements_on(0, 1) + elements_on(0, 3), 3) << "layers 1 and 3 untouched";
    }
    ASSERT_NE(dump_job(), before);
    set_pick_mode(0, 0);

    run_menu_row("&Edit", ID_EDIT_UNDO);
    EXPECT_EQ(dump_job(), before);
    EXPECT_FALSE(undo_available());
  }
}

// Edit > Mark As Text over part of layer 2 groups what the window takes there; File > Save As and
// opening the file again give the same job, the groups with their members.
TEST_F(PickWindowCommands, MarkAsTextGroupsComeBackAfterSaveAsAndOpen) {
  install_document_hooks();
  FRAME_DOC_HOST host;
  CK4170Doc document(&host);
  // One level each: a job file of the version its content needs keeps no level above the first.
  const uint32_t d10 = round_aperture(10, 2000), d11 = round_aperture(11, 1000);
  add_pad(0, 1, 1, d10, -20000, 0);
  add_pad(0, 2, 1, d10, 0, 0);
  add_pad(0, 2, 1, d11, 20000, 0);
  add_trace(0, 2, 1, d11, -30000, -10000, 30000, -10000);
  add_pad(0, 2, 1, d10, 150000, 150000);
  update_highest_layers(0x3);
  show_board({-60000, -60000, 60000, 60000});
  selection_filter.set_layer(2, true);
  ASSERT_TRUE(frame->route().run(ID_EDIT_MARK_AS_TEXT));
  QApplication::processEvents();
  drag_window({-50000, -50000}, {50000, 50000});
  ASSERT_EQ(status_line_text, "3 elements grouped as text");
  set_pick_mode(0, 0);
  const std::string marked = dump_job();
  ASSERT_NE(marked.find("group[\"\"]"), std::string::npos);

  TEST_FOLDER folder;
  const std::string path = folder / "marked.bin";
  ASSERT_TRUE(document.OnSaveDocument(path));
  ASSERT_TRUE(document.open_document_file(path));
  view->render_if_invalid();
  EXPECT_EQ(dump_job(), marked);
}

namespace {

// The program's progress dialog that clicks its own Cancel, as a user would, as soon as it opens.
class CANCELLED_PROGRESS_DIALOG : public QT_PROGRESS_DIALOG {
 public:
  void open(const std::string& title, platform::WINDOW* owner) override {
    QT_PROGRESS_DIALOG::open(title, owner);
    titles.push_back(title);
    if (dialog()) post_click(dialog()->cancel_button());
  }
  std::vector<std::string> titles;
};

// The Step And Repeat dialog answered with nx by ny plain copies a step of 5000 apart.
void answer_step_repeat(int nx, int ny) {
  when_shown<CDialogSR>([nx, ny](CDialogSR* dialog) {
    dialog->count_x_edit->setText(QString::number(nx));
    dialog->count_y_edit->setText(QString::number(ny));
    dialog->step_x_edit->setText(length_field_text(5000));
    dialog->step_y_edit->setText(length_field_text(5000));
    dialog->blocks_check->setChecked(false);
    dialog->accept();
  });
}

}  // namespace

// Step And Repeat of one pad 200 x 200 as plain copies: the progress dialog shows, and its Cancel
// leaves the job as it was with nothing to undo; let run, the copies are made and one Undo takes
// them all away.
TEST_F(PickWindowCommands, StepAndRepeatCopiesRunUnderTheProgressDialogAndUndoAtOnce) {
  platform::QT_CANCEL cancel;
  CANCELLED_PROGRESS_DIALOG progress;
  // The ports go back however the test ends.
  struct PORTS_KEPT {
    platform::CANCEL_PORT* cancel;
    ~PORTS_KEPT() {
      platform::set_progress_dialog_port(nullptr);
      platform::set_cancel_port(cancel);
    }
  } kept{platform::set_cancel_port(&cancel)};
  platform::set_progress_dialog_port(&progress);
  add_pad(1, 1, 1, round_aperture(10, 2000), 0, 0);
  update_highest_layers(0x3);
  const std::string before = dump_job();

  answer_step_repeat(200, 200);
  run_menu_row("&Edit>Edit Selection>Step And Repeat", ID_EDIT_SR_NEW);
  EXPECT_EQ(progress.titles, std::vector<std::string>{"Step And Repeat"});
  EXPECT_EQ(status_line_text, "Aborted");
  EXPECT_TRUE(dump_job() == before);
  EXPECT_FALSE(undo_available());
  EXPECT_EQ(progress_dialog, nullptr);

  platform::set_progress_dialog_port(nullptr);
  answer_step_repeat(200, 200);
  run_menu_row("&Edit>Edit Selection>Step And Repeat", ID_EDIT_SR_NEW);
  EXPECT_EQ(elements_on(1, 1), 40000) << status_line_text;
  run_menu_row("&Edit", ID_EDIT_UNDO);
  EXPECT_TRUE(dump_job() == before);
}

// With a new job, Setup > D Codes (F5), the NC Tool shape key (Shift+N), Return in the tool setup
// and Ctrl+A in the table: D10 becomes an NC tool, and the tool lists hold only the table's shapes
// while the table's preview draws the selection.
TEST_F(PickWindowCommands, NcToolShapeKeyThenSelectAllInTheDcodeTable) {
  // The program's dimension dialogs, as the application installs them.
  install_aperture_shape_dialogs();
  bool table_done = false;
  QTimer::singleShot(0, [&] {
    auto* table = dynamic_cast<CSetupDCodes*>(QApplication::activeModalWidget());
    ASSERT_NE(table, nullptr) << "F5 opens the D-code table";
    QWidget* grid = table->grid().view();
    when_shown<CSetupToolcodes>([](CSetupToolcodes* tools) { QTest::keyClick(tools, Qt::Key_Return); });
    QTest::keyClick(grid, Qt::Key_N, Qt::ShiftModifier);
    QApplication::processEvents();
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    QApplication::processEvents();
    table->repaint();
    table->accept();
    table_done = true;
  });
  QTest::keyClick(view, Qt::Key_F5);
  ASSERT_TRUE(table_done);
  const APERTURE* d10 = aperture_by_dcode(10);
  ASSERT_NE(d10, nullptr);
  EXPECT_EQ(d10->shape.type, SHAPE_NC_TOOL);
  // Walked no further than the table is long: a dead shape's address can close a list into a ring.
  for (int tool = 1; tool <= 255; ++tool) {
    int listed = 0;
    for (APERTURE_SHAPE* s = tool_aperture_lists[tool]; s && listed <= APERTURE_COUNT; s = s->tool_next, ++listed)
      ASSERT_NE(aperture_of_shape(s), nullptr) << "tool " << tool;
  }
}

// F5, Shift+N on D10 and Escape in the tool setup that opens: the cancelled choice leaves D10 as it
// was and the tool listing as it was (no free tool defined with the D code's size and Plated).
TEST_F(PickWindowCommands, CancelledNcToolChoiceLeavesTheToolTable) {
  install_aperture_shape_dialogs();
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 50000));
  const APERTURE* d10 = aperture_by_dcode(10);
  ASSERT_NE(d10, nullptr);
  const auto listing = [] {
    std::string text;
    for (int tool = 1; tool <= 255; ++tool)
      for (const std::string& cell : tool_row_texts(tool)) text += cell + "|";
    return text;
  };
  const std::string before = listing();
  bool table_done = false, tools_shown = false;
  QTimer::singleShot(0, [&] {
    auto* table = dynamic_cast<CSetupDCodes*>(QApplication::activeModalWidget());
    ASSERT_NE(table, nullptr) << "F5 opens the D-code table";
    table->grid().go_to_dcode(10);
    when_shown<CSetupToolcodes>([&](CSetupToolcodes* tools) {
      tools_shown = true;
      QTest::keyClick(tools, Qt::Key_Escape);
    });
    QTest::keyClick(table->grid().view(), Qt::Key_N, Qt::ShiftModifier);
    QApplication::processEvents();
    table->accept();
    table_done = true;
  });
  QTest::keyClick(view, Qt::Key_F5);
  ASSERT_TRUE(table_done);
  EXPECT_TRUE(tools_shown);
  EXPECT_EQ(d10->shape.type, SHAPE_ROUND);
  EXPECT_EQ(listing(), before);
}
