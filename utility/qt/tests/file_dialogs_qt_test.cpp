#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless/headless_ui.h"
#include "utility/file_dialogs.h"
#include "utility/qt/file_dialogs_qt.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "utility/testing/test_files.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder with the given files, removed again with the fixture.
class FileDialogsQt : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "board.gbr"}) std::ofstream(folder / name) << "x";
  }
  std::string dir() const { return folder.string(); }
  TEST_FOLDER test_folder;
  fs::path folder = test_folder.path();
};

QAbstractButton* accept_button(QFileDialog* dialog) {
  auto* box = dialog->findChild<QDialogButtonBox*>();
  if (!box) return nullptr;
  for (QAbstractButton* b : box->buttons())
    if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) return b;
  return nullptr;
}

}  // namespace

TEST_F(FileDialogsQt, FilterStringsBecomeTheDialogsNameFilters) {
  std::string filter;
  build_filter_string(filter, -1, {{"Gerber Files", "gbr;*.ger"}, {"Drill Files", "drl"}});
  const QStringList expected = {"Gerber Files (*.gbr *.ger)", "Drill Files (*.drl)", "All Files (*.*)"};
  EXPECT_EQ(qt_name_filters(filter), expected);

  CFileBrowse dialog(nullptr, "gbr", dir() + "/board.gbr", filter, false, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  EXPECT_EQ(dialog.nameFilters(), expected);
  EXPECT_EQ(dialog.windowTitle(), "Browse Files");
  dialog.selectNameFilter(expected[0]);
  auto* model = dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->nameFilters(), (QStringList{"*.gbr", "*.ger"})) << "Qt must read our patterns one by one";
}

TEST_F(FileDialogsQt, CustomDialogStartsInTheFolderWithItsCaptionAndPanel) {
  std::string filter;
  text_files_filter(filter);
  std::string remembered = dir();
  auto* panel = new QLabel("options");
  CCustomFileDialog dialog(panel, true, nullptr, "txt", dir() + "/missing.txt", filter, 0, "Import", "Import Files",
                           &remembered, true);
  EXPECT_EQ(path_of(dialog.directory().absolutePath()), dir());
  EXPECT_EQ(dialog.windowTitle(), "Import Files");
  EXPECT_TRUE(dialog.isAncestorOf(panel));
  auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->text().isEmpty()) << "a missing initial file leaves the name empty";
  dialog.show();
  QCoreApplication::processEvents();
  ASSERT_NE(accept_button(&dialog), nullptr);
  EXPECT_EQ(accept_button(&dialog)->text(), "Import");

  fs::create_directories(folder / "sub");
  dialog.setDirectory(qpath((folder / "sub").string()));
  emit dialog.directoryEntered(dialog.directory().absolutePath());
  std::string chosen;
  dialog.chosen_folder(chosen);
  EXPECT_EQ(chosen, (folder / "sub").string());
  EXPECT_EQ(remembered, chosen) << "the caller's folder text receives the last folder";
  dialog.hide();

  CCustomFileDialog existing(nullptr, true, nullptr, "txt", dir() + "/b.txt", filter, 0, nullptr, nullptr, nullptr,
                             false);
  EXPECT_EQ(existing.selectedFiles(), QStringList{qpath(dir() + "/b.txt")});
}

TEST_F(FileDialogsQt, RunFileDialogStopsAtTheFirstFailureAndRestoresTheFolder) {
  const fs::path before = fs::current_path();
  CFileBrowse dialog(nullptr, "txt", dir() + "/a.txt", "", true, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  when_shown<CFileBrowse>([this](CFileBrowse* d) {
    fs::current_path(folder);  // a dialog may leave the process in the folder it showed
    d->findChild<QLineEdit*>("fileNameEdit")->setText("\"a.txt\" \"b.txt\" \"c.txt\"");
    QMetaObject::invokeMethod(d, "accept");
  });
  std::vector<std::string> visited;
  const bool all = run_file_dialog(
      &dialog,
      [&](const std::string& path) {
        visited.push_back(fs::path(path).filename().string());
        return visited.size() < 2;
      },
      true);
  EXPECT_FALSE(all);
  EXPECT_EQ(visited, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(fs::current_path(), before);

  when_shown<CFileBrowse>([](CFileBrowse* d) { d->reject(); });
  EXPECT_FALSE(run_file_dialog(&dialog, nullptr, true));
}

TEST_F(FileDialogsQt, FolderPickerChecksTheTypedFolderAndStaysOpenOnError) {
  CSelectFolderDialog dialog(dir().c_str(), FILE_DIALOG_HIDE_READONLY, nullptr);
  dialog.set_title("Startup folder");
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Startup folder");
  EXPECT_EQ(dialog.folder_edit->text(), qpath(dir()));
  ASSERT_NE(accept_button(&dialog), nullptr);
  EXPECT_EQ(accept_button(&dialog)->text(), "Select");
  EXPECT_TRUE(accept_button(&dialog)->isEnabled());
  EXPECT_FALSE(dialog.findChild<QWidget*>("fileTypeCombo")->isVisible());

  const auto& boxes = platform::headless_ui().boxes();
  struct ROW {
    std::string typed;
    const char* message;
  };
  const ROW refused[] = {{dir() + "//sub", "Invalid Folder"}, {dir() + "/missing", "Folder does not exist."}};
  for (const auto& r : refused) {
    dialog.folder_edit->setText(qpath(r.typed));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << r.typed;
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, r.message);
    EXPECT_EQ(boxes.back().flags, platform::BOX_OK | platform::BOX_ICON_STOP);
  }
  dialog.folder_edit->setText(qpath(dir() + "/"));
  dialog.accept();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.selected_folder(), dir() + "/");
}
