#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/qt/qt_dialogs.h"

namespace {

// Runs act on the first visible dialog of type T once the event loop of the modal dialog runs.
template <typename T>
void when_shown(std::function<void(T*)> act) {
  QTimer::singleShot(0, [act] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<T*>(w); dialog && dialog->isVisible()) return act(dialog);
    ADD_FAILURE() << "no dialog shown";
  });
}

const platform::CHOICE_REQUEST version_request{"Env File Version", {"2", "3", "4"}, 1};

}  // namespace

TEST(QtChoiceDialog, ShowsThePreselectedItemAndReturnsTheChosenOne) {
  platform::QT_DIALOGS port;
  QString title, shown;
  int rows = 0;
  bool help_enabled = true;
  when_shown<CComboBoxDlg>([&](CComboBoxDlg* dialog) {
    title = dialog->windowTitle();
    shown = dialog->edit->text();
    rows = dialog->list->count();
    help_enabled = dialog->help_button->isEnabled();
    dialog->list->setCurrentRow(2);
    dialog->accept();
  });
  EXPECT_EQ(port.choose_item(version_request), 2);
  EXPECT_EQ(title, "Env File Version");
  EXPECT_EQ(shown, "3");
  EXPECT_EQ(rows, 3);
  EXPECT_FALSE(help_enabled) << "no help text";
}

TEST(QtChoiceDialog, TypedTextPicksTheItemIgnoringCaseAndBlanks) {
  struct CASE {
    const char* typed;
    int expected;  // -1: Cancel
    bool cancel;
  };
  const CASE cases[] = {
      {" i ", 0, false},
      {"iII", 2, false},
      {"IV", 1, false},  // no item: the preselected index stays, OK still closes
      {"iii", -1, true},
  };
  platform::QT_DIALOGS port;
  const platform::CHOICE_REQUEST request{"Pick", {"I", "II", "III"}, 1};
  for (const CASE& c : cases) {
    when_shown<CComboBoxDlg>([&](CComboBoxDlg* dialog) {
      dialog->edit->setText(c.typed);
      if (c.cancel) dialog->reject();
      else dialog->accept();
    });
    EXPECT_EQ(port.choose_item(request), c.expected) << c.typed;
  }
}

TEST(QtChoiceDialog, DoubleClickChoosesAndEscapeCancels) {
  platform::QT_DIALOGS port;
  when_shown<CComboBoxDlg>([](CComboBoxDlg* dialog) {
    QListWidgetItem* item = dialog->list->item(0);
    dialog->list->setCurrentItem(item);
    emit dialog->list->itemDoubleClicked(item);
  });
  EXPECT_EQ(port.choose_item(version_request), 0);

  when_shown<CComboBoxDlg>([](CComboBoxDlg* dialog) { dialog->close(); });
  EXPECT_EQ(port.choose_item(version_request), -1);
}

TEST(QtFileDialog, PassesFiltersExtensionAndStartAndReturnsTheChosenPaths) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString existing = folder.filePath("old.rep");
  QFile file(existing);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  platform::QT_DIALOGS port;
  platform::FILE_DIALOG_REQUEST request;
  request.title = "Report File";
  request.filter = "Report Files (*.txt;*.rep)|*.txt;*.rep|All Files (*.*)|*.*||";
  request.start = existing.toStdString();
  request.default_extension = "txt";
  request.save = true;

  QStringList filters;
  QString suffix, folder_shown, title;
  bool save = false;
  when_shown<QFileDialog>([&](QFileDialog* dialog) {
    filters = dialog->nameFilters();
    suffix = dialog->defaultSuffix();
    folder_shown = dialog->directory().absolutePath();
    title = dialog->windowTitle();
    save = dialog->acceptMode() == QFileDialog::AcceptSave;
    dialog->selectFile(folder.filePath("new"));
    static_cast<QDialog*>(dialog)->accept();
  });
  const std::vector<std::string> chosen = port.choose_files(request);
  EXPECT_EQ(filters, (QStringList{"Report Files (*.txt *.rep)", "All Files (*.*)"}));
  EXPECT_EQ(suffix, "txt");
  EXPECT_EQ(folder_shown, QDir(folder.path()).absolutePath());
  EXPECT_EQ(title, "Report File");
  EXPECT_TRUE(save);
  EXPECT_EQ(chosen, std::vector<std::string>{folder.filePath("new.txt").toStdString()});

  when_shown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
  EXPECT_TRUE(port.choose_files(request).empty());
}

TEST(QtDialogsScope, InstallsThePortAndPutsThePreviousOneBack) {
  platform::DIALOG_PORT* before = &platform::dialog_port();
  {
    platform::QT_DIALOGS_SCOPE scope;
    EXPECT_NE(dynamic_cast<platform::QT_DIALOGS*>(&platform::dialog_port()), nullptr);
  }
  EXPECT_EQ(&platform::dialog_port(), before);
}
