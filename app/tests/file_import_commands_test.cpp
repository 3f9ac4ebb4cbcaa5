// File > Import in the frame: a file of a chosen kind that holds nothing is refused out loud, as the
// guess refuses it, and leaves no layer behind; a folder of headerless drill and rout programs takes
// their format from the parameter file beside them.

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include <sstream>
#include <string>

#include "app/tests/app_test_support.h"
#include "model/dump.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "platform/headless/headless_ui.h"
#include "utility/command_ids.h"
#include "utility/layer_type_names.h"
#include "utility/qt/file_dialogs_qt.h"
#include "utility/qt/tests/qt_test_helpers.h"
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

// The file or folder dialog the command shows next gets the path and OK.
void choose_in_file_dialog(const std::string& path) {
  QTimer::singleShot(0, [path] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      if (auto* folder = dynamic_cast<CSelectFolderDialog*>(dialog)) {
        folder->folder_edit->setText(QString::fromStdString(path));
      } else {
        const QFileInfo file(QString::fromStdString(path));
        dialog->setDirectory(file.absolutePath());
        type_file_name(dialog, file.fileName());
      }
      return static_cast<QDialog*>(dialog)->accept();  // public there
    }
    ADD_FAILURE() << "no file dialog";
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

// The folder road of the window reads what camtool's import of the same folder reads (its test in
// camtool_import_test.cpp): the holes and the routing path at their places in that format.
TEST_F(FileImportCommandsTest, AFolderOfHeaderlessProgramsTakesTheFormatOfTheParameterFileBeside) {
  write_test_file(folder_ / "board.drl", "%\r\nG90\r\nT01\r\nX00010000Y00020000\r\nX00012345Y00006789\r\nM30\r\n");
  write_test_file(folder_ / "board.rou",
                  "%\r\nG90\r\nF1\r\nM16\r\nT01\r\nG00X00004990Y00254705\r\nG40\r\nM15\r\n"
                  "G01X00104990Y00254705\r\nG01X00104990Y00354705\r\nM16\r\nM30\r\n");
  write_test_file(folder_ / "nc_param.txt",
                  "INTEGER-PLACES 3\r\nDECIMAL-PLACES 5\r\nOUTPUT-UNITS ENGLISH\r\nSUPPRESS-LEAD-ZEROES NO\r\n"
                  "SUPPRESS-TRAIL-ZEROES NO\r\nCOORDINATES ABSOLUTE\r\n");
  choose_in_file_dialog(folder_.path());
  frame->route().run(ID_FILE_IMPORT_DIRECTORY);
  std::string found;
  std::istringstream lines(dump_job());
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("EL ", 0) != 0) continue;
    const size_t net = line.find(" net=");
    found += line.substr(0, net) + "\n";
  }
  EXPECT_EQ(found,
            "EL db=0 layer=1 level=1 PAD D501 100000 200000\n"
            "EL db=0 layer=1 level=1 PAD D501 123450 67890\n"
            "EL db=0 layer=2 level=1 PATH T1 flags=0x00 open 49900,2547050 1049900,2547050 1049900,3547050\n");
  EXPECT_EQ(destination_layer, 3) << "Swap, Transfer and Replicate offer the layer after the imported ones";
  destination_layer = 1;
}

// After a folder import, File > Import > Drill/Rout with two programs from the current layer (a
// silkscreen with data): the layers are named and typed for the programs before the question, and
// No leaves the job as it was.
TEST_F(FileImportCommandsTest, DrillProgramsRefusedAtALayerWithDataLeaveTheJobAsItWas) {
  // The imports go to the filter's layer, as in the program.
  install_selection_filter();
  struct FILTER_KEPT {
    ~FILTER_KEPT() {
      model_hooks::reset_all();
      selection_filter.restore_defaults();
    }
  } kept;
  const std::string gerber = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\nD10*\nX0Y0D03*\nX10000Y5000D03*\nM02*\n";
  TEST_FOLDER board;
  write_test_file(board / "copper.gbr", gerber);
  write_test_file(board / "silkscreen.gbr", gerber);
  choose_in_file_dialog(board.path());
  frame->route().run(ID_FILE_IMPORT_DIRECTORY);
  ASSERT_TRUE(layer_has_elements(2));
  ASSERT_EQ(selection_filter.layer, 2);
  layer_attrs[2].cfg.type = static_cast<uint8_t>(LayerTypeFromName("SKU"));
  const std::string before = dump_job();

  const std::string drill = "M48\nINCH,TZ\nT1C0.02\n%\nG90\nT1\nX0Y0\nM30\n";
  write_test_file(folder_ / "holes.drl", drill);
  write_test_file(folder_ / "slots.drl", drill);
  QTimer::singleShot(0, [folder = folder_.path()] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(QString::fromStdString(folder));
    auto* names = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(names, nullptr);
    names->setText("\"holes.drl\" \"slots.drl\"");
    static_cast<QDialog*>(dialog)->accept();
  });
  platform::headless_ui().reset();
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  frame->route().run(ID_FILE_IMPORT_DRILL);
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].text, "---WARNING---\nLayer 2 already contains data.\nContinue?");
  EXPECT_EQ(dump_job(), before);
}

// A bad block of a drill program read from a folder is asked about naming the file and its line, as
// the status line names them where nobody is asked: the box named neither.
TEST_F(FileImportCommandsTest, ABadDrillBlockIsAskedAboutWithItsFileAndLine) {
  TEST_FOLDER board;
  const std::string drill = board / "holes.drl";
  write_test_file(board / "copper.gbr", "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\nD10*\nX0Y0D03*\nM02*\n");
  write_test_file(drill, "M48\nINCH\nT1C0.04\n%\nT1\nX1.0Y1.0\nQ5\nM30\n");
  choose_in_file_dialog(board.path());
  platform::headless_ui().queue_answer(platform::BoxAnswer::yes);
  frame->route().run(ID_FILE_IMPORT_DIRECTORY);
  const auto& boxes = platform::headless_ui().boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].text.rfind("---WARNING---\n\nLine 7: Q5\n", 0), 0u) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("Block will be ignored\nFile '" + drill + "', line 7.\nContinue?"), std::string::npos)
      << boxes[0].text;
  EXPECT_TRUE(layer_has_elements(2)) << "Yes reads the rest of the program";
}
