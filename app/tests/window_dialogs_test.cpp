// Menus and dialogs of the main window as the user meets them: where Setup keeps Exclusion Zones and
// what Delete does there without areas, the Qt line of About > More..., the Step And Repeat title
// shown whole, the drill export sheet's tab captions and the view behind the Print To ".bmp" dialog.

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "app/tests/window_job_test.h"
#include "dialogs/about_dialog.h"
#include "dialogs/option_sheet.h"
#include "dialogs/step_repeat_dialog.h"
#include "utility/command_ids.h"
#include "utility/qt/controls.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "view/blankouts.h"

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
