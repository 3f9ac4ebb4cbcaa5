// File > Export in the window, layer by layer: the files go into the folder chosen in the dialog, and
// a file the job was read from is replaced only on an answer of its own.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "app/app_state.h"
#include "app/document/document.h"
#include "app/frame_document.h"
#include "app/k4170_app.h"
#include "app/main_frame.h"
#include "dialogs/export_dialogs.h"
#include "formats/export_driver.h"
#include "formats/import_commands.h"
#include "formats/nc_writer.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "platform/headless/headless_ui.h"
#include "platform/settings_store.h"
#include "tools/camtool.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "utility/testing/test_files.h"
#include "view/transform.h"

namespace {

const char* const top_gerber = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX0Y0D02*\nX10000Y0D01*\nM02*\n";
const char* const drill_program = "M48\nINCH,TZ\nT01C0.020\n%\nT01\nX01000Y01000\nM30\n";

class ExportCommandTest : public JobTest {
 protected:
  void SetUp() override {
    reset_app_state();
    platform::clear_default_settings_store();
    install_document_hooks();
    install_selection_filter();
    document = std::make_unique<CK4170Doc>(&host);
    g_document = document.get();
    document_commands = std::make_unique<DOCUMENT_COMMANDS>(*document);
    frame = std::make_unique<CMainFrame>();
    frame->set_route_targets(document_commands.get(), nullptr);
    frame->OnCreate();
    frame->resize(1200, 800);
    frame->show();
    QCoreApplication::processEvents();
    // The customer's files and, beside them, the job that was made of them.
    write_test_file(customer / "top.gbr", top_gerber);
    write_test_file(customer / "drill.drl", drill_program);
    {
      FOLDER_KEEPER keep;
      ASSERT_TRUE(set_current_folder((customer / "top.gbr").c_str()));
      std::ostringstream out, err;
      ASSERT_EQ(camtool::run({"import", "top.gbr", "drill.drl", "--save", "job.bin"}, out, err), 0) << err.str();
    }
    // camtool ran in this process, whose document hears of every import: the window has nothing to save.
    document->SetModifiedFlag(false);
    ASSERT_TRUE(document->open_document_file(customer / "job.bin"));
    for (int pass = 0; pass < 10 && !document->parked_path().empty(); ++pass) idle_pass(0);
    platform::headless_ui().reset();
  }
  void TearDown() override {
    for (const PROCESS_STATE& state : process_states())
      if (state.name == "selection filter") state.reset();
    frame.reset();
    g_document = nullptr;
    document.reset();
    settings_block.reset_defaults();
    undo_clear();
    model_hooks::reset_all();
    import_shell_hooks::reset_all();
    platform::headless_ui().reset();
    last_error_number = 0;
    reset_app_state();
    platform::clear_default_settings_store();
    JobTest::TearDown();
  }

  // File > Export > Gerber Extended... (or the command given), the dialog answered with "Layer by
  // layer" in `folder`.
  bool export_layer_by_layer(const std::string& folder, int command = ID_EXPORT_EXTENDED) {
    bool answered = false;
    QTimer::singleShot(0, [folder, &answered] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = dynamic_cast<CFileExport*>(w);
        if (!dialog || !dialog->isVisible()) continue;
        dialog->setDirectory(QString::fromStdString(folder));
        type_file_name(dialog, "board.gbr");
        dialog->layer_by_layer->click();
        answered = true;
        return dialog->accept();
      }
    });
    frame->route().run(command);
    return answered;
  }

  FRAME_DOC_HOST host;
  std::unique_ptr<CK4170Doc> document;
  std::unique_ptr<DOCUMENT_COMMANDS> document_commands;
  std::unique_ptr<CMainFrame> frame;
  TEST_FOLDER customer, outputs;
};

}  // namespace

TEST_F(ExportCommandTest, LayerByLayerWritesIntoTheChosenFolder) {
  ASSERT_TRUE(export_layer_by_layer(outputs.path()));
  EXPECT_EQ(outputs.names(), (std::set<std::string>{"top.gbr", "drill.drl"}));
  EXPECT_NE(read_test_file(outputs / "top.gbr").find("X100000Y0D1*"), std::string::npos);
  EXPECT_EQ(read_test_file(customer / "top.gbr"), top_gerber);
  EXPECT_EQ(read_test_file(customer / "drill.drl"), drill_program);
  EXPECT_EQ(status_line_text, "Last file written: \"" + (outputs / "drill.drl") + "\"");
}

// Chosen where the job's own files lie: each of them is asked about by itself (an earlier Yes covers
// no other), and No keeps it.
TEST_F(ExportCommandTest, AFileTheJobWasReadFromIsReplacedOnlyOnItsOwnAnswer) {
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  ASSERT_TRUE(export_layer_by_layer(customer.path()));
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  EXPECT_EQ(platform::headless_ui().boxes().front().text,
            "'" + (customer / "top.gbr") + "' is a file this job was read from.\nDo you want to overwrite it?");
  EXPECT_EQ(read_test_file(customer / "top.gbr"), top_gerber);
  EXPECT_EQ(read_test_file(customer / "drill.drl"), drill_program);

  platform::headless_ui().reset();
  platform::headless_ui().queue_answer(platform::BoxAnswer::yes);
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  ASSERT_TRUE(export_layer_by_layer(customer.path()));
  EXPECT_EQ(platform::headless_ui().boxes().size(), 2u) << "the drill program is asked about too";
  EXPECT_NE(read_test_file(customer / "top.gbr"), top_gerber) << "replaced on its own Yes";
  EXPECT_EQ(read_test_file(customer / "drill.drl"), drill_program);
}

// Layers named by relative paths (zip members in folders) keep their folders below the chosen one, so
// two of one file name are two files (once the second went over the first); a name that would climb
// out of the folder, or an absolute one, lands in it under its file name.
TEST_F(ExportCommandTest, LayerNamesKeepTheirFoldersBelowTheChosenOne) {
  const std::string other = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.020*%\nD10*\nX5000Y7000D03*\nM02*\n";
  write_test_file(customer / "other.gbr", other);
  write_test_file(customer / "third.gbr", other);
  {
    FOLDER_KEEPER keep;
    ASSERT_TRUE(set_current_folder((customer / "top.gbr").c_str()));
    std::ostringstream out, err;
    ASSERT_EQ(camtool::run({"import", "top.gbr", "other.gbr", "third.gbr", "--save", "three.bin"}, out, err), 0)
        << err.str();
  }
  document->SetModifiedFlag(false);
  ASSERT_TRUE(document->open_document_file(customer / "three.bin"));
  for (int pass = 0; pass < 10 && !document->parked_path().empty(); ++pass) idle_pass(0);
  platform::headless_ui().reset();
  layer_attrs[1].name = "a/top.gbr";
  layer_attrs[2].name = "b\\top.gbr";
  layer_attrs[3].name = "../c/bottom.gbr";
  TEST_FOLDER chosen;
  const std::string inside = chosen / "out";
  ASSERT_TRUE(std::filesystem::create_directory(inside));
  ASSERT_TRUE(export_layer_by_layer(inside));
  EXPECT_EQ(last_error_number, 0) << status_line_text;
  EXPECT_EQ(chosen.names(), (std::set<std::string>{"out"})) << "nothing outside the chosen folder";
  EXPECT_NE(read_test_file(inside + "/a/top.gbr").find("X100000Y0D1*"), std::string::npos);
  EXPECT_NE(read_test_file(inside + "/b/top.gbr").find("X50000Y70000D3*"), std::string::npos);
  EXPECT_NE(read_test_file(inside + "/bottom.gbr").find("X50000Y70000D3*"), std::string::npos);
}

namespace {

// The save dialog's own button, "&Export".
QPushButton* export_button(QFileDialog* dialog) {
  auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
  for (QAbstractButton* button : box ? box->buttons() : QList<QAbstractButton*>())
    if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) return qobject_cast<QPushButton*>(button);
  return nullptr;
}

}  // namespace

// Layer by layer needs no file name: with the name box empty the Export button is usable and the files
// go into the folder shown; the export path keeps its earlier name. Combined, the button again waits
// for a name. A folder typed into the name box is where the files go.
TEST_F(ExportCommandTest, LayerByLayerExportsWithoutAFileName) {
  export_state.export_path = customer / "job.gbr";
  export_state.combined = 1;
  const std::string folder = outputs.path();
  bool enabled_before = true, enabled_layer_by_layer = false, enabled_combined = true;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<CFileExport*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      QPushButton* button = export_button(dialog);
      auto* name_edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (!button || !name_edit) return dialog->reject();
      dialog->setDirectory(QString::fromStdString(folder));
      name_edit->setFocus();
      name_edit->selectAll();
      QTest::keyClick(name_edit, Qt::Key_Delete);
      QApplication::processEvents();
      enabled_before = button->isEnabled();
      dialog->layer_by_layer->click();
      dialog->setDirectory(QString::fromStdString(folder));  // the folder list reloads
      QApplication::processEvents();
      enabled_layer_by_layer = button->isEnabled();
      dialog->combined_button->click();
      enabled_combined = button->isEnabled();
      dialog->layer_by_layer->click();
      button->click();
      if (dialog->isVisible()) dialog->reject();
      return;
    }
  });
  frame->route().run(ID_EXPORT_EXTENDED);
  EXPECT_FALSE(enabled_before) << "combined, without a name";
  EXPECT_TRUE(enabled_layer_by_layer);
  EXPECT_FALSE(enabled_combined);
  EXPECT_EQ(outputs.names(), (std::set<std::string>{"top.gbr", "drill.drl"}));
  EXPECT_EQ(export_state.export_path, customer / "job.gbr");
  EXPECT_EQ(export_state.combined, 0);

  // The folder typed as the name (which makes the method Combined), then Layer by layer again.
  TEST_FOLDER typed_folder;
  const std::string typed = typed_folder.path() + "/";
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<CFileExport*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      auto* name_edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      QPushButton* button = export_button(dialog);
      if (!button || !name_edit) return dialog->reject();
      name_edit->setFocus();
      name_edit->selectAll();
      QTest::keyClicks(name_edit, QString::fromStdString(typed));
      EXPECT_TRUE(dialog->combined_button->isChecked()) << "typing a name chooses Combined";
      dialog->layer_by_layer->click();
      button->click();
      if (dialog->isVisible()) dialog->reject();
      return;
    }
  });
  frame->route().run(ID_EXPORT_EXTENDED);
  EXPECT_EQ(typed_folder.names(), (std::set<std::string>{"top.gbr", "drill.drl"}));
}

// "Present cursor location" on the Origin page: the Gerber file and the drill layer's NC file are
// written from the crosshair the export dialog was opened at, the NC zero set names it (with the
// absolute origin, the origin), and so does the MDA header's offset.
TEST_F(ExportCommandTest, TheCursorOriginWritesEveryFileFromTheCrosshair) {
  struct KEPT {
    const NC_FORMAT nc = nc_output_options;
    const int32_t mda = export_settings.mda_options();
    const int32_t x = view_window.crosshair_x, y = view_window.crosshair_y;
    ~KEPT() {
      nc_output_options = nc;
      export_settings.mda_options() = mda;
      export_settings.origin_is_absolute = true;
      export_settings.cursor = lPOINT{};
      view_window.crosshair_x = x, view_window.crosshair_y = y;
    }
  } kept;
  view_window.crosshair_x = 100000, view_window.crosshair_y = 200000;  // (0.1, 0.2) inch
  nc_output_options.zero_set = 1;
  export_settings.mda_options() |= MDA_CURSOR_OFFSET;
  ASSERT_TRUE(export_layer_by_layer(outputs.path()));
  const std::string absolute_gerber = read_test_file(outputs / "top.gbr");
  const std::string absolute_nc = read_test_file(outputs / "drill.drl");
  EXPECT_NE(absolute_gerber.find("X100000Y0D1*"), std::string::npos) << absolute_gerber;
  // Absolute coordinates are counted from the origin: the zero set names it, so that a machine and
  // our reader put the holes back where they were.
  EXPECT_NE(absolute_nc.find("G93X0Y0\r\n"), std::string::npos) << absolute_nc;
  EXPECT_NE(absolute_nc.find("\nX001Y001\r\n"), std::string::npos) << absolute_nc;  // the hole at (0.1, 0.1)

  export_settings.origin_is_absolute = false;
  TEST_FOLDER from_cursor;
  ASSERT_TRUE(export_layer_by_layer(from_cursor.path()));
  const std::string gerber = read_test_file(from_cursor / "top.gbr");
  const std::string nc = read_test_file(from_cursor / "drill.drl");
  EXPECT_NE(gerber.find("X-10000Y-20000D2*"), std::string::npos) << gerber;
  EXPECT_NE(gerber.find("X90000D1*"), std::string::npos) << gerber;
  EXPECT_NE(nc.find("G93X001Y002\r\n"), std::string::npos) << nc;
  EXPECT_NE(nc.find("\nX0Y-001\r\n"), std::string::npos) << nc;

  TEST_FOLDER mda;
  ASSERT_TRUE(export_layer_by_layer(mda.path(), ID_EXPORT_MDA));
  const std::string mda_file = read_test_file(mda / "top.gbr");
  EXPECT_NE(mda_file.find("XOFS=0.10000"), std::string::npos) << mda_file;
  EXPECT_NE(mda_file.find("YOFS=0.20000"), std::string::npos) << mda_file;
}
