// The D-code table in its window: the grid's rows, sort and widths, the keys and menus, OK and
// Cancel, picker mode, the preview, and the D-code choice that browses the table.

#include "dialogs/dcode_table_dialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/settings/profile.h"
#include "dialogs/dcode_choice.h"
#include "dialogs/dcode_table_operations.h"
#include "dialogs/generic_dialogs.h"
#include "dialogs/tests/dialogs_test_support.h"
#include "edit/dcode_batch.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "utility/testing/test_files.h"
#include "view/raster_planes.h"
#include "view/transform.h"

namespace {

class DcodeTableDialog : public DialogsTest {
 protected:
  // The profile is written below the home folder, so the tests get an empty one of their own.
  // home_ must be declared before home_scope_, whose initialiser reads its path. XDG_CONFIG_HOME
  // takes precedence over HOME for configuration files, so it has to be covered too.
  TEST_FOLDER home_;
  ENV_SCOPE home_scope_{"HOME", home_.path().c_str()};
  ENV_SCOPE config_scope_{"XDG_CONFIG_HOME", nullptr};

  // D9 and D11 unused, D10 used by a pad.
  void SetUp() override {
    clear_database(true, false);
    round_aperture(9, 1000);
    add_pad(0, 1, 1, round_aperture(10, 2000), 0, 0);
    round_aperture(11, 3000);
  }
  void TearDown() override {
    // The preview renders through the view's planes, as the view's own tests do.
    reset_view_transform();
    reset_raster_planes();
    platform::headless_ui().reset();
    DialogsTest::TearDown();
  }
  static std::vector<int32_t> rows_of(DC_LIST_BASE& list) {
    std::vector<int32_t> out;
    // Reads the codes in display order, from default_row up to and including last_row, so the
    // result also shows how the grid is sorted.
    for (int row = list.default_row; row <= list.last_row(); ++row) out.push_back(list.dcode_at(row));
    return out;
  }
  static std::vector<QString> menu_titles(const CSetupDCodes& table) {
    std::vector<QString> out;
    for (QAction* action : table.menu_bar()->actions()) out.push_back(action->text());
    return out;
  }
  static QAction* action_of(QMenu* menu, int id) {
    for (QAction* action : menu->actions()) {
      // Searches submenus depth first. An action that opens a submenu is never returned itself,
      // even if its data equals the id. Null means that no item has the id.
      if (action->menu())
        if (QAction* inner = action_of(action->menu(), id)) return inner;
      if (action->data().toInt() == id && !action->menu()) return action;
    }
    return nullptr;
  }
};

TEST_F(DcodeTableDialog, OpensOnTheGivenDcodeAndOkReturnsTheCaretRow) {
  int32_t dcode = 11;
  // A null title opens the full table: no Cancel button, and the Operations and Custom Apertures
  // menus are present. A title makes it a picker, as the next test shows.
  CSetupDCodes table(nullptr, &dcode);
  EXPECT_EQ(open_dcode_table, &table);
  EXPECT_EQ(rows_of(table.grid()), (std::vector<int32_t>{9, 10, 11}));
  EXPECT_EQ(table.grid().dcode_at(table.grid().caret_row()), 11);
  EXPECT_EQ(table.findChild<QPushButton*>(QStringLiteral("cancel")), nullptr);
  EXPECT_EQ(menu_titles(table), (std::vector<QString>{"&Edit", "&Shape", "D&imensions...", "&Layers...", "&Operations",
                                                      "&Goto", "&Custom Apertures"}));
  // The star marks a used code: D10 has a pad and stands in row 1.
  EXPECT_EQ(table.grid().model()->data(table.grid().model()->index(1, 0), Qt::DisplayRole).toString(), "*D10");
  table.grid().select_only(0);
  table.accept();
  EXPECT_EQ(dcode, 9);
}

TEST_F(DcodeTableDialog, PickerHasCancelNoBatchMenusAndCancelKeepsTheDcode) {
  int32_t dcode = 10;
  {
    CSetupDCodes picker("Transcode To D Code", &dcode);
    EXPECT_EQ(picker.windowTitle(), "Transcode To D Code");
    EXPECT_NE(picker.findChild<QPushButton*>(QStringLiteral("cancel")), nullptr);
    EXPECT_EQ(menu_titles(picker), (std::vector<QString>{"&Edit", "&Shape", "D&imensions...", "&Layers...", "&Goto"}));
    // Row 2 is D11, so the 10 expected below shows that Cancel drops a real change of the caret.
    picker.grid().select_only(2);
    picker.reject();
  }
  EXPECT_EQ(dcode, 10);
  EXPECT_EQ(open_dcode_table, nullptr);
}

TEST_F(DcodeTableDialog, KeysPostTheTableCommands) {
  int32_t dcode = 11;
  CSetupDCodes table(nullptr, &dcode);
  DcodeGridView* view = table.grid().view();
  QTest::keyClick(view, Qt::Key_S);
  // The key only posts its command, so the shape changes when the events are processed and not
  // inside keyClick. Each key below needs the same step before its effect can be checked.
  QApplication::processEvents();
  EXPECT_EQ(aperture_by_dcode(11)->shape.type, SHAPE_SQUARE);
  QTest::keyClick(view, Qt::Key_D);  // D alone is Diamond
  QApplication::processEvents();
  EXPECT_EQ(aperture_by_dcode(11)->shape.type, SHAPE_DIAMOND);
  // Row 1 is D10, which has a pad. Delete must answer with the message and leave the code in the
  // table.
  table.grid().select_only(1);
  QTest::keyClick(view, Qt::Key_Delete);
  QApplication::processEvents();
  EXPECT_EQ(last_message(), "D10 is being used. Can't delete!");
  // With Ctrl the same key deletes the unused codes: D9 and D11 go, and D10 stays.
  QTest::keyClick(view, Qt::Key_D, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(rows_of(table.grid()), (std::vector<int32_t>{10}));
  EXPECT_EQ(aperture_by_dcode(9), nullptr);
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  QApplication::processEvents();
  // One row is left after the deletion, so selecting everything gives a count of 1.
  EXPECT_EQ(table.grid().selected_count(), 1);
}

// The shape popup of a double-click deletes itself on close: its row runs once the popup is done
// with the click (a command's cancel poll could delete it under its own click).
TEST_F(DcodeTableDialog, TheShapePopupRunsItsRowOnceItIsDoneWithTheClick) {
  int32_t dcode = 11;
  CSetupDCodes table(nullptr, &dcode);
  table.show();
  table.popup_position = table.mapToGlobal(QPoint(10, 10));
  table.show_shape_popup(false);
  // The guarded pointer turns null when the menu is deleted, which the last check relies on. A
  // plain pointer would dangle there.
  QPointer<QMenu> popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(popup, nullptr);
  QAction* square = action_of(popup, 32954);
  ASSERT_NE(square, nullptr);
  // A real click at the item's position goes through the popup's own mouse handling. Triggering
  // the action directly would not test the order of click, command and deletion.
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(square).center());
  EXPECT_NE(aperture_by_dcode(11)->shape.type, SHAPE_SQUARE) << "the row ran inside the popup's click";
  QApplication::processEvents();
  // processEvents does not carry out a pending deleteLater when called outside an event loop, so
  // the deferred deletions are sent explicitly.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(aperture_by_dcode(11)->shape.type, SHAPE_SQUARE);
  EXPECT_TRUE(popup.isNull()) << "the popup deleted itself";
}

TEST_F(DcodeTableDialog, MenusFollowTheSelection) {
  int32_t dcode = 10;
  CSetupDCodes table(nullptr, &dcode);
  QMenu* operations = table.popup(DCT_MENU_OPERATIONS);
  ASSERT_NE(operations, nullptr);
  // Pretends that each operation is registered, which leaves the selection as the only thing
  // deciding what is enabled.
  dcode_table_hooks.has_operation = [](int) { return true; };
  // The items are brought up to date when the menu is about to show, so the signal is emitted by
  // hand before every check.
  emit operations->aboutToShow();
  EXPECT_TRUE(action_of(operations, ID_DCT_ROTATE)->isEnabled());
  EXPECT_EQ(action_of(operations, ID_DCT_ROUND_MIL)->text(), "Round to closest mil");
  table.grid().view()->clearSelection();
  emit operations->aboutToShow();
  // Rotate needs selected rows. Print works on the table and stays enabled without them.
  EXPECT_FALSE(action_of(operations, ID_DCT_ROTATE)->isEnabled());
  EXPECT_TRUE(action_of(operations, ID_DCT_PRINT)->isEnabled());
  dcode_table_hooks = {};
  table.grid().select_only(0);
  emit operations->aboutToShow();
  EXPECT_FALSE(action_of(operations, ID_DCT_ROTATE)->isEnabled());  // no operation registered

  QMenu* shape = table.popup(DCT_MENU_SHAPE);
  emit shape->aboutToShow();
  // D9 is round at this point, so its item carries the check mark. After the square item is
  // triggered, the aperture itself must have changed.
  EXPECT_TRUE(action_of(shape, 32953)->isChecked());
  EXPECT_FALSE(action_of(shape, 32954)->isChecked());
  action_of(shape, 32954)->trigger();
  EXPECT_EQ(aperture_by_dcode(9)->shape.type, SHAPE_SQUARE);
  EXPECT_EQ(action_of(table.popup(DCT_MENU_EDIT), ID_DCT_DELETE_UNUSED)->statusTip(), "Delete all unused D Codes");
}

// The Edit menu's rules on a job with used and unused D codes: command, starting selection, effect.
TEST_F(DcodeTableDialog, EditMenuDeletesUnusedAndSelectsUsedOrSameShape) {
  // Beside D9 (round, unused), D10 (round, used) and D11 (round, unused): D12, square and used by a
  // trace, and D13, square and unused.
  set_dcode_shape(12, APERTURE_SHAPE(SHAPE_SQUARE, 500));
  // The trace is D12's only use, so this shows that traces count as use just as pads do.
  add_trace(0, 2, 1, aperture_by_dcode(12)->index(), 0, 0, 1000, 0);
  set_dcode_shape(13, APERTURE_SHAPE(SHAPE_SQUARE, 700));
  update_highest_layers(0x3);
  struct CASE {
    int id;
    int32_t selected_first;
    // rows are the codes left in the grid after the command. An empty selected list means that the
    // selection is not checked, not that it must be empty.
    std::vector<int32_t> rows, selected;
    const char* status;
  };
  const CASE cases[] = {
      {ID_DCT_SELECT_USED, 9, {9, 10, 11, 12, 13}, {10, 12}, nullptr},
      {ID_DCT_SELECT_SAME_SHAPE, 12, {9, 10, 11, 12, 13}, {12, 13}, nullptr},
      {ID_DCT_SELECT_SAME_SHAPE, 11, {9, 10, 11, 12, 13}, {9, 10, 11}, nullptr},
      // Last: the job then holds only the used D codes.
      {ID_DCT_DELETE_UNUSED, 9, {10, 12}, {}, "3 D Codes deleted"},
  };
  for (const CASE& c : cases) {
    // Two cases have the same id, so the starting code is added to the number: they end in 12 and
    // 11 and can be told apart in a failure message.
    SCOPED_TRACE(c.id * 100 + c.selected_first);
    int32_t dcode = 10;
    // Each case gets a new table over the same job, so the selection starts afresh while changes
    // to the job carry over.
    CSetupDCodes table(nullptr, &dcode);
    DC_GRID& grid = table.grid();
    grid.select_only(grid.row_of_dcode(c.selected_first));
    // Removes the text of an earlier case, so the expected status can come only from this command.
    status_line_text.clear();
    QAction* action = action_of(table.popup(DCT_MENU_EDIT), c.id);
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_EQ(rows_of(grid), c.rows);
    std::vector<int32_t> selected;
    for (int row = grid.default_row; row <= grid.last_row(); ++row)
      if (grid.is_selected(row)) selected.push_back(grid.dcode_at(row));
    if (!c.selected.empty()) {
      EXPECT_EQ(selected, c.selected);
    }
    if (c.status) {
      EXPECT_EQ(status_line_text, c.status);
    }
  }
  EXPECT_EQ(aperture_by_dcode(9), nullptr) << "deleted from the job, not only from the grid";
}

TEST_F(DcodeTableDialog, SelectPadsAndTracesViewPrimitivesAndSubfiguresFromTheMenus) {
  const DCODE_TABLE_HOOKS saved = dcode_table_hooks;
  install_dcode_table_operations();
  // Gives D11 an element on layer 2, so that the selection below has to find a trace as well as a
  // pad, and on two layers.
  add_trace(0, 2, 1, aperture_by_dcode(11)->index(), 0, 0, 1000, 0);
  set_dcode_shape(12, custom_of({circle(500)}));
  int32_t dcode = 10;
  CSetupDCodes table(nullptr, &dcode);
  DC_GRID& grid = table.grid();

  QMenu* operations = table.popup(DCT_MENU_OPERATIONS);
  QAction* select_elements = action_of(operations, ID_DCT_SELECT_PADS_TRACES);
  grid.view()->clearSelection();
  emit operations->aboutToShow();
  EXPECT_FALSE(select_elements->isEnabled());
  grid.select_only(grid.row_of_dcode(10));
  // Adds D11 to the selected D10. One pad and one trace then make the two elements expected.
  grid.set_selected(grid.row_of_dcode(11), true);
  emit operations->aboutToShow();
  ASSERT_TRUE(select_elements->isEnabled());
  select_elements->trigger();
  // Selected elements are found in element_dbs[1]: the pad on layer 1 and the trace on layer 2.
  EXPECT_EQ(element_dbs[1].layers[1].count_elements(10) + element_dbs[1].layers[2].count_elements(10), 2u);
  EXPECT_EQ(last_message(), "2 elements selected");

  // The custom D12 alone: its macro in a text window titled with the D code.
  grid.select_only(grid.row_of_dcode(12));
  QMenu* custom = table.popup(DCT_MENU_CUSTOM);
  emit custom->aboutToShow();
  ASSERT_TRUE(action_of(custom, ID_DCT_CUSTOM_VIEW_PRIMITIVES)->isEnabled());
  EXPECT_TRUE(action_of(custom, ID_DCT_CUSTOM_SUBFIGURES)->isEnabled());
  QString title, text;
  // The lambda may capture title and text by reference because it runs inside trigger, while both
  // still exist. It reads the window before accept closes it.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* shown = dynamic_cast<CShowTextDialog*>(w); shown && shown->isVisible()) {
        title = shown->windowTitle();
        text = QString::fromStdString(shown->text());
        shown->accept();
      }
  });
  action_of(custom, ID_DCT_CUSTOM_VIEW_PRIMITIVES)->trigger();
  EXPECT_EQ(title, "D12");
  // The macro is named after the D code with three digits: D12 gives ID012.
  EXPECT_TRUE(text.startsWith("%AMID012*\n")) << text.toStdString();
  EXPECT_EQ(status_line_text, "D12: primitives=1, paint only");

  // Replace With Subfigures changes no aperture and keeps the rows and the selection.
  const APERTURE_SHAPE before = aperture_by_dcode(12)->shape;
  // D12 has no pads or traces in this job, so the command has nothing to replace, and the shape,
  // the rows and the caret must stay.
  action_of(custom, ID_DCT_CUSTOM_SUBFIGURES)->trigger();
  EXPECT_TRUE(shapes_equal(aperture_by_dcode(12)->shape, before, 0));
  EXPECT_EQ(rows_of(grid), (std::vector<int32_t>{9, 10, 11, 12}));
  EXPECT_EQ(grid.dcode_at(grid.caret_row()), 12);
  dcode_table_hooks = saved;
  dcode_table_refresh_hook = nullptr;
}

TEST_F(DcodeTableDialog, SortPutsD9BeforeTheUsedD10AndTheRefreshKeepsTheSort) {
  int32_t dcode = 10;
  CSetupDCodes table(nullptr, &dcode);
  table.grid().view()->sortByColumn(0, Qt::DescendingOrder);
  EXPECT_EQ(rows_of(table.grid()), (std::vector<int32_t>{11, 10, 9}));
  table.grid().view()->sortByColumn(0, Qt::AscendingOrder);
  // The codes sort as numbers and not by the text shown. As text, "*D10" would come first and "D9"
  // after "D11".
  EXPECT_EQ(rows_of(table.grid()), (std::vector<int32_t>{9, 10, 11}));
  table.grid().view()->sortByColumn(2, Qt::DescendingOrder);
  // A refresh must neither fall back to the default order nor lose the caret: the indicator stays
  // on column 2 and the caret on D10.
  table.grid().refresh(true);
  EXPECT_EQ(table.grid().view()->horizontalHeader()->sortIndicatorSection(), 2);
  EXPECT_EQ(rows_of(table.grid()), (std::vector<int32_t>{11, 10, 9}));
  EXPECT_EQ(table.grid().dcode_at(table.grid().caret_row()), 10);
}

// A sort moves the selection and the caret with their D codes: OK after sorting returns the D code the
// caret was on, and the selected D codes stay the selected ones.
TEST_F(DcodeTableDialog, SortKeepsTheSelectedDcodesAndTheCaret) {
  int32_t dcode = 9;
  {
    CSetupDCodes table(nullptr, &dcode);
    DC_GRID& grid = table.grid();
    ASSERT_EQ(grid.dcode_at(grid.caret_row()), 9);
    // Adds row 1 to the selection without moving the caret, so D9 and D10 are selected while the
    // caret stays on D9.
    grid.view()->selectionModel()->select(grid.view()->model()->index(1, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const auto selected = [&] {
      std::vector<int32_t> out;
      for (int row = 0; row <= grid.last_row(); ++row)
        if (grid.is_selected(row)) out.push_back(grid.dcode_at(row));
      // The rows are read in display order, which the sort reverses to 10, 9. Ordering the codes
      // lets the same expected list serve before and after.
      std::sort(out.begin(), out.end());
      return out;
    };
    ASSERT_EQ(selected(), (std::vector<int32_t>{9, 10}));
    grid.view()->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(rows_of(grid), (std::vector<int32_t>{11, 10, 9}));
    // D9 moves from row 0 to row 2. A caret that kept its row number would now be on D11, and OK
    // would return 11.
    EXPECT_EQ(grid.dcode_at(grid.caret_row()), 9);
    EXPECT_EQ(selected(), (std::vector<int32_t>{9, 10}));
    table.accept();
  }
  EXPECT_EQ(dcode, 9);
}

TEST_F(DcodeTableDialog, ColumnWidthsAreWrittenOnlyWhenChanged) {
  int32_t dcode = 10;
  { CSetupDCodes table(nullptr, &dcode); }
  // Opening and closing without a change must not write the key, so the default passed in comes
  // back.
  EXPECT_EQ(get_profile_string(PROFILE_PERSISTANCE, GRID_WIDTHS_KEY, "none"), "none");
  {
    CSetupDCodes table(nullptr, &dcode);
    // The width is stored when the table is destroyed, which is why the profile is read only after
    // the block.
    table.grid().view()->setColumnWidth(0, 123);
  }
  const std::string stored = get_profile_string(PROFILE_PERSISTANCE, GRID_WIDTHS_KEY, "none");
  // One changed column writes the whole set: seven widths, with the changed one first.
  ASSERT_EQ(parse_grid_widths(stored).size(), 7u);
  EXPECT_EQ(parse_grid_widths(stored)[0], 123);
  CSetupDCodes again(nullptr, &dcode);
  EXPECT_EQ(again.grid().view()->columnWidth(0), 123);
}

TEST_F(DcodeTableDialog, PreviewShowsOneSelectedShapeInDarkBlue) {
  const QImage image = DCODE_IMAGE::picture(dcode_index(11), 40, 40);
  // The shape fills 0.9 of the picture: 36 of 40 pixels, which leaves 2 on each side. Pixels 0 and
  // 39 are therefore white, and 4 and 35 lie inside the shape.
  EXPECT_EQ(image.pixel(20, 20), qRgb(0, 0, 192));
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(0, 20), qRgb(255, 255, 255));  // 0.9 of the width: a margin on each side
  EXPECT_EQ(image.pixel(39, 20), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(4, 20), qRgb(0, 0, 192));
  EXPECT_EQ(image.pixel(35, 20), qRgb(0, 0, 192));
  // An aperture without a shape must give a plain white picture.
  set_dcode_shape(12, APERTURE_SHAPE());
  const QImage blank = DCODE_IMAGE::picture(dcode_index(12), 40, 40);
  EXPECT_EQ(blank.pixel(20, 20), qRgb(255, 255, 255));
}

// A running operation's cancel poll paints the windows, and the preview renders through the view's
// planes and transform: painted inside a view render's poll, it freed the plane under the render.
TEST_F(DcodeTableDialog, ThePreviewWaitsForTheOperationWhosePollPaintsIt) {
  QT_CANCEL_INSTALLED cancel;
  int32_t dcode = 11;
  CSetupDCodes table(nullptr, &dcode);
  table.show();
  // A window that is not exposed gets no paint events, and the test would then pass without the
  // preview ever being asked to paint.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
  table.grid().select_only(2);
  QApplication::processEvents();

  // The operation's plane and transform, then its cancel poll with the preview to paint.
  prepare_raster(element_plane, 200, 100, 0);
  ASSERT_TRUE(element_plane.allocate());
  // Keeps the address of the buffer. If the preview rendered during the poll, it would set up the
  // plane for its own size, and the address or the width would differ.
  const uint8_t* bits = element_plane.bits.get();
  table.preview()->update();
  // The poll handles the pending events, among them the repaint just requested. False only says
  // that Escape was not pressed.
  EXPECT_FALSE(platform::cancel_port().escape_pressed());
  EXPECT_EQ(element_plane.bits.get(), bits);
  EXPECT_EQ(element_plane.width, 200u);
  EXPECT_EQ(screen_transform.W, 199);

  // Outside the operation the shape is drawn.
  QTest::qWait(20);
  const QImage shown = table.preview()->grab().toImage();
  EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2), qRgb(0, 0, 192));
}

TEST_F(DcodeTableDialog, PrintsTheTableToPdf) {
  int32_t dcode = 10;
  CSetupDCodes table(nullptr, &dcode);
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(home_ / "table.pdf"));
  ASSERT_TRUE(table.grid().print_to(printer));
  // The content is not compared. The size only shows that more than an empty file was written.
  EXPECT_GT(std::filesystem::file_size(home_ / "table.pdf"), 500u);
}

TEST_F(DcodeTableDialog, ChoiceKeepsABadCodeOnTheFieldAndTakesAGoodOne) {
  CDcodeChoice choice(10);
  choice.show();
  choice.field()->setText("3");
  choice.accept();
  EXPECT_TRUE(choice.isVisible());
  // Without an active window Qt reports no focus widget at all, which can happen offscreen, so
  // that counts as a pass too.
  EXPECT_TRUE(choice.field()->hasFocus() || QApplication::focusWidget() == nullptr);
  choice.field()->setText("11");
  choice.accept();
  EXPECT_FALSE(choice.isVisible());
  EXPECT_EQ(choice.dcode(), 11);
  // OK hands the code out twice: through dcode and as the current D code of the selection filter.
  EXPECT_EQ(selection_filter.dcode, 11);
}

}  // namespace
