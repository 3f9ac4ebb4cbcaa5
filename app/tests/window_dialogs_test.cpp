// Menus and dialogs of the main window as the user meets them: where Setup keeps Exclusion Zones and
// what Delete does there without areas, the Qt line of About > More..., the Step And Repeat title
// shown whole, the drill export sheet's tab captions, the view behind the Print To ".bmp" and Path
// dialogs, and the screen-colour bitmap files by board layer.

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "app/tests/window_job_test.h"
#include "dialogs/about_dialog.h"
#include "dialogs/layer_table_dialog.h"
#include "dialogs/option_sheet.h"
#include "dialogs/step_repeat_dialog.h"
#include "model/layers.h"
#include "utility/command_ids.h"
#include "utility/qt/controls.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "view/blankouts.h"
#include "view/bmp_print.h"

namespace {

// A caption as a tab shows it: "&&" is an '&', a single '&' only marks the shortcut letter.
QString shown_caption(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

class WindowDialogs : public WindowJobTest {
 protected:
  void run(int id) {
    ASSERT_TRUE(frame->route().run(id)) << id;
    settle();
  }
};

}  // namespace

// Exclusion Zones stands twelfth in Setup; its Delete is offered without areas, and a click then
// gives the warning beep.
TEST_F(WindowDialogs, ExclusionZonesStandTwelfthInSetupAndDeleteWithoutAreasBeeps) {
  QMenu* setup = frame->menu("Set&up");
  QMenu* zones = frame->menu("Set&up>E&xclusion Zones");
  ASSERT_NE(setup, nullptr);
  ASSERT_NE(zones, nullptr);
  EXPECT_EQ(setup->actions().indexOf(zones->menuAction()), 11);

  ASSERT_TRUE(job_display.blankouts.empty());
  ASSERT_TRUE(frame->route().update(ID_BLANKOUTS_DELETE).enabled);
  platform::headless_ui().reset();
  run(ID_BLANKOUTS_DELETE);
  QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
  settle();
  EXPECT_EQ(platform::headless_ui().beeps().size(), 1u);
  platform::headless_ui().reset();
}

// About > More... names the Qt library the program runs on by its file.
TEST_F(WindowDialogs, AboutMoreNamesTheQtLibraryFile) {
  platform::headless_ui().reset();
  when_shown<CAboutDlg>([](CAboutDlg* about) {
    for (QPushButton* button : about->findChildren<QPushButton*>())
      if (button->text() == "&More...") button->click();
    about->accept();
  });
  run(ID_APP_ABOUT);
  const auto& boxes = platform::headless_ui().boxes();
  ASSERT_FALSE(boxes.empty());
  const std::string& text = boxes.back().text;
  const std::string head = std::string("\nQt.......Version: ") + qVersion() + "\n   (";
  const size_t at = text.find(head);
  ASSERT_NE(at, std::string::npos) << text;
  const size_t start = at + head.size();
  const std::string path = text.substr(start, text.find(")\n", start) - start);
  const QFileInfo file(QString::fromStdString(path));
  EXPECT_TRUE(file.isAbsolute() && file.exists()) << path;
  EXPECT_TRUE(file.fileName().startsWith("libQt6Core")) << path;
  platform::headless_ui().reset();
}

// Step And Repeat > New... opens wide enough for its whole title.
TEST_F(WindowDialogs, StepAndRepeatShowsItsWholeTitle) {
  add_pad(1, 1, 1, round_aperture(10, 1000), 0, 0);
  update_highest_layers(0x3);
  bool shown = false;
  when_shown<CDialogSR>([&shown](CDialogSR* dialog) {
    shown = true;
    EXPECT_EQ(dialog->windowTitle(), "Step And Repeat Selected Elements");
    EXPECT_GE(dialog->width(), title_bar_width(dialog));
    dialog->reject();
  });
  run(ID_EDIT_SR_NEW);
  EXPECT_TRUE(shown);
}

// The drill export format sheet shows its last page as "Sieb & Meyer Options".
TEST_F(WindowDialogs, DrillExportSheetShowsTheAmpersandOfItsLastPage) {
  QStringList captions;
  when_shown<COptionSheet>([&captions](COptionSheet* sheet) {
    for (int i = 0; sheet->tabs && i < sheet->tabs->count(); ++i) captions << shown_caption(sheet->tabs->tabText(i));
    sheet->reject();
  });
  run(ID_FILE_EXPORT_DRILL_FORMAT);
  ASSERT_FALSE(captions.isEmpty());
  EXPECT_TRUE(captions.contains("Sieb & Meyer Options")) << captions.join(", ").toStdString();
}

// The view keeps its picture behind the Print To ".bmp" dialogs and the layers table's Path dialog:
// a paint of the view while the dialog is up (the dialog moved over it) shows the board as before.
TEST_F(WindowDialogs, ViewKeepsItsPictureBehindTheBitmapAndPathDialogs) {
  const uint32_t d10 = round_aperture(10, 1000);
  for (int i = 0; i < 6; ++i) add_pad(0, 1, 1, d10, i * 200000, i * 100000);
  update_highest_layers(0x3);
  view->fit_imported_data();
  settle();
  const QImage before = view->grab().toImage();
  ASSERT_FALSE(before.isNull());
  const QRgb background = before.pixel(0, 0);
  bool drawn = false;
  for (int y = 0; y < before.height() && !drawn; ++y)
    for (int x = 0; x < before.width() && !drawn; ++x) drawn = before.pixel(x, y) != background;
  ASSERT_TRUE(drawn) << "the board is drawn before any dialog";

  // Run while the dialog is up: the events it brings are processed, then the view paints again.
  QImage behind;
  const auto look_behind = [this, &behind](QDialog* dialog) {
    for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
    behind = view->grab().toImage();
    dialog->reject();
  };
  struct CASE {
    int id;
    const char* dialog;
  };
  for (const CASE& c :
       {CASE{ID_BMP_VIEW, "Print View"}, CASE{ID_BMP_VIEW_BY_BOARD_LAYER, "Print View By Board Layer"},
        CASE{ID_BMP_FRAME, "Print Frame"}, CASE{ID_BMP_FRAME_BY_BOARD_LAYER, "Print Frame By Board Layer"}}) {
    behind = {};
    when_shown<QDialog>([&](QDialog* dialog) { look_behind(dialog); });
    run(c.id);
    ASSERT_FALSE(behind.isNull()) << c.dialog;
    EXPECT_TRUE(behind == before) << c.dialog;
  }

  behind = {};
  when_shown<CSetupLayers>([&](CSetupLayers* table) {
    for (QPushButton* b : table->findChildren<QPushButton*>())
      if (b->text() == "&All") b->click();
    when_shown<CF10DlgOnPath>([&](CF10DlgOnPath* path) { look_behind(path); });
    for (QPushButton* b : table->findChildren<QPushButton*>())
      if (b->text() == "&Path...") b->click();
    table->reject();
  });
  // The offscreen platform gives the frame back no activation when a dialog closed.
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  view->setFocus();
  QTest::keyClick(view, Qt::Key_F10);
  settle();
  ASSERT_FALSE(behind.isNull()) << "Path";
  EXPECT_TRUE(behind == before) << "Path";
}

// Print View By Board Layer in screen colours draws the view once per board layer: each file shows
// that board layer's elements only, and the view shows every layer again afterwards.
TEST_F(WindowDialogs, ScreenColourFilesByBoardLayerShowEachBoardLayer) {
  const uint32_t d50 = round_aperture(10, 50000);
  for (const int layer : {1, 2}) {
    layer_attrs[layer].cfg.bnum = static_cast<uint8_t>(layer);
    add_pad(0, layer, 1, d50, layer == 1 ? -200000 : 200000, 0);
  }
  update_highest_layers(0x3);
  view->fit_imported_data();
  settle();
  const QImage both = view->frame_image().copy();
  LAYER_CFG saved[255];
  save_layer_cfgs(saved);
  QImage alone[2];
  for (const int board : {1, 2}) {
    show_only_board_layer(board);
    view->invalidate_view();
    settle();
    alone[board - 1] = view->frame_image().convertToFormat(QImage::Format_RGB888);
    restore_layer_cfgs(saved);
  }
  view->invalidate_view();
  settle();
  ASSERT_NE(alone[0], alone[1]);

  QTemporaryDir folder;
  const std::string base = folder.filePath("job").toStdString();
  BMP_PRINT_OPTIONS options;
  options.flags = BMP_BY_BOARD_LAYER;  // the view in screen colours
  options.board_layers = LAYER_SET::from_text("1,2");
  ASSERT_TRUE(print_to_bmp(options, base));
  for (const int board : {1, 2}) {
    const QImage file(QString::fromStdString(board_layer_bmp_name(base, board)));
    ASSERT_FALSE(file.isNull()) << board;
    EXPECT_TRUE(file.convertToFormat(QImage::Format_RGB888) == alone[board - 1]) << "board layer " << board;
  }
  settle();
  EXPECT_TRUE(view->frame_image() == both) << "the view shows every layer again";
}
