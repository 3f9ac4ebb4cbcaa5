// The whole-layer commands of the main menu (Delete Current Layer, All Layers Visible, Toggle All, the
// layer colour sets, the table's layer names file) and File > Import > Directory... and Zip...: each
// sits in its menu, is enabled by the frame's route (no longer greyed by the document) and does its
// work in the real window.

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/settings/colours.h"
#include "app/tests/app_test_support.h"
#include "edit/layer_operations.h"
#include "edit/layer_table_model.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/tests/model_test_support.h"
#include "platform/file_type/tests/zip_writer.h"
#include "platform/headless/headless_ui.h"
#include "utility/command_ids.h"
#include "utility/files.h"
#include "utility/messages.h"
#include "utility/paths.h"
#include "utility/qt/file_dialogs_qt.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "utility/testing/test_files.h"

namespace {

const char GERBER[] = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX0Y0D03*\nM02*\n";

class LayerCommandsTest : public FrameTest {
 protected:
  // The program's own hooks: imports start at the current layer.
  void SetUp() override {
    FrameTest::SetUp();
    install_selection_filter();
  }
  void TearDown() override {
    FrameTest::TearDown();
    selection_filter.restore_defaults();
    model_hooks::reset_all();
  }
  bool run(int id) { return frame->route().run(id); }
  bool enabled(int id) { return frame->route().update(id).enabled; }
  TEST_FOLDER folder_;
};

// The next file or folder dialog the command shows: its title checked, then given the path (OK) or
// cancelled (empty path).
void answer_dialog(const QString& title, const std::string& path) {
  QTimer::singleShot(0, [title, path] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      EXPECT_EQ(dialog->windowTitle(), title);
      if (path.empty()) return dialog->reject();
      if (auto* folder = dynamic_cast<CSelectFolderDialog*>(dialog)) {
        folder->folder_edit->setText(QString::fromStdString(path));
      } else {
        const QFileInfo file(QString::fromStdString(path));
        dialog->setDirectory(file.absolutePath());
        type_file_name(dialog, file.fileName());
      }
      return static_cast<QDialog*>(dialog)->accept();  // public there
    }
    ADD_FAILURE() << "no dialog " << title.toStdString();
  });
}

}  // namespace

TEST_F(LayerCommandsTest, RowsSitInTheirMenusAndTheRouteEnablesThem) {
  const struct {
    int id;
    const char* menu;
  } rows[] = {
      {ID_FILE_IMPORT_DIRECTORY, "&File>&Import"},
      {ID_FILE_IMPORT_ZIP, "&File>&Import"},
      {ID_FILE_IMPORT_FROM_LAYERS, "&File>&Import"},
      {ID_EDIT_DELETE_LAYER_ALL, "&Edit>Delete Current &Layer"},
      {ID_EDIT_DELETE_LAYER_TRACES, "&Edit>Delete Current &Layer"},
      {ID_EDIT_DELETE_LAYER_PADS, "&Edit>Delete Current &Layer"},
      {ID_EDIT_DELETE_LAYER_POLYGONS, "&Edit>Delete Current &Layer"},
      {ID_VIEW_ALL_LAYERS_VISIBLE, "&View>&Visibility>&Layer"},
      {ID_VIEW_TOGGLE_ALL_LAYERS, "&View>&Visibility>&Layer"},
      {ID_SETUP_LAYER_COLOR, "Set&up>La&yer"},
      {ID_SETUP_COLORS_SAVE_FILE, "Set&up>Layer C&olors"},
      {ID_SETUP_COLORS_RESTORE_FILE, "Set&up>Layer C&olors"},
  };
  for (const auto& row : rows) {
    QMenu* menu = frame->menu(row.menu);
    ASSERT_NE(menu, nullptr) << row.menu;
    const auto actions = menu->actions();
    EXPECT_TRUE(std::any_of(actions.begin(), actions.end(), [&](QAction* a) { return a->data().toInt() == row.id; }))
        << row.id;
    EXPECT_TRUE(enabled(row.id)) << row.id;
  }
  // The table's names file commands reach the frame through its route.
  EXPECT_TRUE(enabled(ID_LT_STORE_NAMES));
  EXPECT_TRUE(enabled(ID_LT_LOAD_NAMES));
}

TEST_F(LayerCommandsTest, DeleteCurrentLayerTakesOneKindOfTheCurrentLayerAsOneUndoStep) {
  const uint32_t d10 = round_aperture(10, 1000);
  add_pad(0, 2, 1, d10, 0, 0);
  add_trace(0, 2, 1, d10, 0, 0, 100, 0);
  add_pad(0, 3, 1, d10, 0, 0);
  selection_filter.layer = 2;
  ASSERT_TRUE(run(ID_EDIT_DELETE_LAYER_TRACES));
  EXPECT_EQ(layer_counts[2].n[1], 0u);
  EXPECT_EQ(layer_counts[2].n[0], 1u) << "the pad stays";
  EXPECT_EQ(status_line_text, "Layer 2: One element deleted");
  undo_last();
  EXPECT_EQ(layer_counts[2].n[1], 1u) << "one undo step brings the trace back";

  ASSERT_TRUE(run(ID_EDIT_DELETE_LAYER_ALL));
  EXPECT_FALSE(layer_has_elements(2));
  EXPECT_TRUE(layer_has_elements(3)) << "other layers are untouched";
}

TEST_F(LayerCommandsTest, AllLayersVisibleAndToggleAll) {
  for (int layer = 1; layer <= MAX_LAYER; ++layer) set_layer_state_bits(layer, layer <= 3, LAYER_VISIBLE);
  ASSERT_TRUE(run(ID_VIEW_TOGGLE_ALL_LAYERS));
  for (const int layer : {1, 3}) EXPECT_FALSE(layer_attrs[layer].cfg.state & LAYER_VISIBLE) << layer;
  for (const int layer : {4, 255}) EXPECT_TRUE(layer_attrs[layer].cfg.state & LAYER_VISIBLE) << layer;
  ASSERT_TRUE(run(ID_VIEW_ALL_LAYERS_VISIBLE));
  for (const int layer : {1, 3, 4, 255}) EXPECT_TRUE(layer_attrs[layer].cfg.state & LAYER_VISIBLE) << layer;
}

// Layers shown or hidden by the layer operations repaint the frame's view.
TEST_F(LayerCommandsTest, ToggleAllRepaintsTheView) {
  CK4170View* view = frame->view() ? frame->view() : frame->create_view();
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 50 && view->render_pending(); ++i) QTest::qWait(20);
  ASSERT_FALSE(view->render_pending());
  ASSERT_TRUE(run(ID_VIEW_TOGGLE_ALL_LAYERS));
  EXPECT_TRUE(view->render_pending());
}

TEST_F(LayerCommandsTest, FactoryColoursAreOfferedOnlyWhileTheColoursDiffer) {
  COLOR_SET(COLORS_BUILTIN).apply(APPLY_SAVED);
  COLOR_SET(COLORS_SAVED).apply(APPLY_CURRENT);
  EXPECT_FALSE(enabled(ID_SETUP_COLORS_FACTORY));
  job_display.colours[3] = 0x123456;
  EXPECT_TRUE(enabled(ID_SETUP_COLORS_FACTORY));
  EXPECT_TRUE(enabled(ID_SETUP_COLORS_RESTORE_DEFAULT));
  ASSERT_TRUE(run(ID_SETUP_COLORS_FACTORY));
  EXPECT_NE(job_display.colours[3], 0x123456u);
  EXPECT_FALSE(enabled(ID_SETUP_COLORS_FACTORY));
}

TEST_F(LayerCommandsTest, LayerNamesFileStoredAndLoadedThroughTheRoute) {
  const std::string path = folder_ / "names.txt";
  layer_attrs[1].set_name("top.gbr");
  layer_attrs[4].set_name("drill.drl");
  answer_dialog("Store Layer Names", path);
  ASSERT_TRUE(run(ID_LT_STORE_NAMES));
  EXPECT_EQ(read_test_file(path), "1) top.gbr\r\n4) drill.drl\r\n");
  layer_attrs[1].set_name("");
  layer_attrs[4].set_name("");
  answer_dialog("Load Layer Names", path);
  ASSERT_TRUE(run(ID_LT_LOAD_NAMES));
  EXPECT_EQ(layer_attrs[1].name, "top.gbr");
  EXPECT_EQ(layer_attrs[4].name, "drill.drl");
  answer_dialog("Load Layer Names", "");  // cancelled: nothing changes
  layer_attrs[1].set_name("kept");
  ASSERT_TRUE(run(ID_LT_LOAD_NAMES));
  EXPECT_EQ(layer_attrs[1].name, "kept");
}

TEST_F(LayerCommandsTest, DirectoryImportFillsConsecutiveLayersFromTheCurrentOne) {
  write_test_file(folder_ / "b-bottom.gbr", GERBER);
  write_test_file(folder_ / "a-top.gbr", GERBER);
  selection_filter.layer = 3;
  answer_dialog("Select folder", "");
  ASSERT_TRUE(run(ID_FILE_IMPORT_DIRECTORY));
  EXPECT_FALSE(layer_has_elements(3)) << "cancelled";
  answer_dialog("Select folder", folder_.path());
  ASSERT_TRUE(run(ID_FILE_IMPORT_DIRECTORY));
  EXPECT_EQ(status_line_text, "Imported: \"a-top.gbr, b-bottom.gbr\"");
  // Named after their files (with the path or not as the File Path Options say).
  EXPECT_STREQ(file_name_part(layer_attrs[3].name.c_str()), "a-top.gbr");
  EXPECT_STREQ(file_name_part(layer_attrs[4].name.c_str()), "b-bottom.gbr");
  EXPECT_TRUE(layer_has_elements(3));
  EXPECT_TRUE(layer_has_elements(4));
}

// A Gerber file of apertures only is imported as when it is named alone: it holds nothing, so it
// leaves its layer as it was, to the next file, and is no failure; the files of unknown type are asked
// about once, together, and our own report of an earlier import is passed over without a word.
TEST_F(LayerCommandsTest, DirectoryImportTakesEmptyFilesAndAsksOnceForTheUnknownOnes) {
  write_test_file(folder_ / "a-top.gbr", GERBER);
  write_test_file(folder_ / "b-empty.gbr", "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nM02*\n");
  for (const char* name : {"c-notes.xyz", "d-readme.xyz"}) write_test_file(folder_ / name, "\x01\x02\x03\x04\n");
  write_test_file(folder_ / "Transcode Report.txt", "\r\n\r\n   ---- Transcoding ----\r\n");
  const MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
  platform::HEADLESS_UI& ui = platform::headless_ui();
  ui.reset();
  ui.queue_answer(platform::BoxAnswer::yes);
  answer_dialog("Select folder", folder_.path());
  ASSERT_TRUE(run(ID_FILE_IMPORT_DIRECTORY));
  std::vector<std::string> asked;
  for (const platform::RECORDED_BOX& box : ui.boxes()) {
    EXPECT_EQ(box.text.find("were not imported"), std::string::npos) << box.text;
    if (box.text.find("Unknown file type") != std::string::npos) asked.push_back(box.text);
  }
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("'c-notes.xyz', 'd-readme.xyz'"), std::string::npos) << asked[0];
  EXPECT_EQ(asked[0].find("Transcode Report"), std::string::npos) << asked[0];
  EXPECT_EQ(status_line_text, "Imported: \"a-top.gbr, b-empty.gbr\"");
  EXPECT_STREQ(file_name_part(layer_attrs[1].name.c_str()), "a-top.gbr");
  EXPECT_EQ(layer_attrs[2].name, "");
  ui.reset();
}

// A release package whose bottom paste file is only a header (a board without bottom paste), through
// the window's Directory and Zip imports: every layer with data comes in, without an error box.
TEST_F(LayerCommandsTest, AReleasePackageWithAnEmptyPasteFileImportsWhole) {
  const std::string board = std::string(APP_TEST_DATA) + "/../../../tools/tests/data/esp32-poe-rev-m/";
  const std::string package = folder_ / "release";
  std::filesystem::create_directory(package);
  std::vector<ZIP_TEST_ENTRY> entries;
  for (const char* name : {"ESP32-PoE_Rev_M-B_Cu.gbr", "ESP32-PoE_Rev_M-F_Cu.gbr", "ESP32-PoE_Rev_M-In1_Cu.gbr",
                           "ESP32-PoE_Rev_M-In2_Cu.gbr", "ESP32-PoE_Rev_M-PTH.drl"})
    entries.push_back({name, read_test_file(board + name)});
  entries.push_back({"ESP32-PoE_Rev_M-B_Paste.gbr",
                     "%TF.FileFunction,Paste,Bot*%\n%FSLAX46Y46*%\n%MOMM*%\n%LPD*%\nG01*\n"
                     "G04 APERTURE LIST*\nG04 APERTURE END LIST*\nM02*\n"});
  for (const ZIP_TEST_ENTRY& e : entries) write_test_file(package + "/" + e.name, e.content);
  const std::string zip = folder_ / "release.zip";
  ASSERT_TRUE(write_test_zip(zip, entries));
  const struct {
    int command;
    const char* title;
    std::string path;
  } roads[] = {{ID_FILE_IMPORT_DIRECTORY, "Select folder", package}, {ID_FILE_IMPORT_ZIP, "Import Zip File", zip}};
  platform::HEADLESS_UI& ui = platform::headless_ui();
  for (const auto& road : roads) {
    SCOPED_TRACE(road.title);
    ui.reset();
    answer_dialog(road.title, road.path);
    EXPECT_TRUE(run(road.command));
    for (const platform::RECORDED_BOX& box : ui.boxes())
      EXPECT_NE(box.flags & platform::BOX_ICON_MASK, platform::BOX_ICON_STOP) << box.text;
    EXPECT_NE(status_line_text.find("ESP32-PoE_Rev_M-B_Paste.gbr"), std::string::npos) << status_line_text;
    for (int l = 1; l <= 5; ++l) EXPECT_TRUE(layer_has_elements(l)) << l;
    EXPECT_FALSE(layer_has_elements(6));
    clear_database(true, false);
    selection_filter.layer = 1;
  }
  ui.reset();
}

TEST_F(LayerCommandsTest, ZipImportReadsTheArchiveIntoConsecutiveLayers) {
  const std::string zip = folder_ / "board.zip";
  ASSERT_TRUE(write_test_zip(zip, {{"gerbers/top.gbr", GERBER}, {"gerbers/bottom.gbr", GERBER}}));
  answer_dialog("Import Zip File", zip);
  ASSERT_TRUE(run(ID_FILE_IMPORT_ZIP));
  EXPECT_EQ(layer_attrs[1].name, "gerbers/bottom.gbr");
  EXPECT_EQ(layer_attrs[2].name, "gerbers/top.gbr");
  EXPECT_TRUE(layer_has_elements(1));
  EXPECT_TRUE(layer_has_elements(2));
}
