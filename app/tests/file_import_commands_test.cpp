// File > Import of the kinds chosen in the menu, in the frame: a file that holds nothing is refused
// out loud, as the guess refuses it, and leaves no layer behind.

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <string>

#include "app/tests/app_test_support.h"
#include "model/layers.h"
#include "platform/headless/headless_ui.h"
#include "utility/command_ids.h"
#include "utility/qt/file_dialogs_qt.h"
#include "utility/testing/test_files.h"

namespace {

class FileImportCommandsTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    platform::headless_ui().reset();
  }
  TEST_FOLDER folder_;
};

// The file dialog the command shows next gets the path and OK.
void choose_in_file_dialog(const std::string& path) {
  QTimer::singleShot(0, [path] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<CCustomFileDialog*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      const QFileInfo file(QString::fromStdString(path));
      dialog->setDirectory(file.absolutePath());
      dialog->selectFile(file.fileName());
      return static_cast<QDialog*>(dialog)->accept();  // public there
    }
  });
}

}  // namespace

TEST_F(FileImportCommandsTest, AnEmptyFileOfAChosenKindIsRefusedAndMakesNoLayer) {
  const struct {
    int command;
    const char* name;
  } cases[] = {{ID_FILE_IMPORT_GERBER, "empty.gbr"}, {ID_FILE_IMPORT_DRILL, "empty.drl"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::headless_ui().reset();
    const std::string path = folder_ / c.name;
    write_test_file(path, "");
    choose_in_file_dialog(path);
    frame->route().run(c.command);
    const auto& boxes = platform::headless_ui().boxes();
    ASSERT_FALSE(boxes.empty()) << "the refusal is told";
    EXPECT_NE(boxes.back().text.find("Error 28:\nCannot determine file type of '" + path + "'"), std::string::npos)
        << boxes.back().text;
    EXPECT_EQ(highest_used_layer(), 0);
    EXPECT_EQ(layer_attrs[1].name, "") << "no layer is named after the file";
  }
}
