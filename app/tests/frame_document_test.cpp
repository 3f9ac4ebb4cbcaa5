// The document's host in the window: what the user sees where the document asks the frame. The delete
// confirmation is a question with "Don't ask again"; File > Save Options > Preferences... opens the
// "Save Jobfile Preferences" dialog; an import marks the job changed, so the save question comes
// before File > New, File > Open and closing; the layer bar shows imported layers; a pick mode's
// menu row carries its mark; the quote and DFM dialog keeps the user's changes apart and closes with
// the document.

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "analysis/automation.h"
#include "analysis/quote_module.h"
#include "app/clipboard_transfer.h"
#include "app/dialog_bars.h"
#include "app/document/document.h"
#include "app/frame_document.h"
#include "app/k4170_app.h"
#include "app/main_frame.h"
#include "app/tenderix_dialog.h"
#include "app/tests/app_test_support.h"
#include "dialogs/import_dialog.h"
#include "dialogs/layer_list.h"
#include "dialogs/save_preferences_dialog.h"
#include "edit/edit_tool.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "utility/qt/file_dialogs_qt.h"
#include "utility/qt/small_dialogs.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "utility/testing/test_files.h"
#include "utility/text_units.h"
#include "view/pick_modes.h"
#include "view/transform.h"

namespace {

const std::string BOARD = std::string(APP_TEST_DATA) + "/2-13-1_Two_square_boxes.gbr";

class FrameDocumentHost : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    install_document_hooks();
    document = std::make_unique<CK4170Doc>(&host);
    commands = std::make_unique<DOCUMENT_COMMANDS>(*document);
    frame->set_route_targets(commands.get(), nullptr);
    frame->OnCreate();
    frame->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    end_quote_session();
    quote_wp = QUOTE_PLACEMENT();
    frame.reset();
    commands.reset();
    document.reset();
    g_document = nullptr;
    save_version = JOB_FILE_VERSION;
    settings_block.reset_defaults();
    reset_pick_modes();
    platform::headless_ui().reset();
    FrameTest::TearDown();
  }

  void run(int id) { ASSERT_TRUE(frame->route().run(id)) << id; }
  bool checked(int id) { return frame->route().update(id).checked; }
  // Three selected pads on the visible layer 1.
  static void select_three_pads() {
    const uint32_t d10 = round_aperture(10, 100);
    for (int32_t x : {0, 1000, 2000}) add_pad(1, 1, 1, d10, x, 0);
    layer_attrs[1].cfg.state |= LAYER_VISIBLE;
    update_highest_layers(0x3);
  }
  // The import dialog of the command takes the file and confirms.
  static void import_through_dialog(const std::string& path) {
    when_shown<CFileImportDialog>([path](CFileImportDialog* dialog) {
      const QFileInfo file(QString::fromStdString(path));
      dialog->setDirectory(file.absolutePath());
      type_file_name(dialog, file.fileName());
      static_cast<QDialog*>(dialog)->accept();  // public there
    });
  }
  static size_t boxes_with(const std::string& text) {
    size_t count = 0;
    for (const auto& box : platform::headless_ui().boxes()) count += box.text.find(text) != std::string::npos;
    return count;
  }

  FRAME_DOC_HOST host;
  std::unique_ptr<CK4170Doc> document;
  std::unique_ptr<DOCUMENT_COMMANDS> commands;
};

TEST_F(FrameDocumentHost, DeleteWithTheConfirmationOnAsksFirst) {
  select_three_pads();
  run(ID_SETUP_CONFIRM_DELETE);
  ASSERT_TRUE(checked(ID_SETUP_CONFIRM_DELETE));

  // No: nothing goes, and the question stays on.
  std::string asked;
  when_shown<CDontAskAgainDlg>([&asked](CDontAskAgainDlg* dialog) {
    for (QLabel* label : dialog->findChildren<QLabel*>())
      if (!label->text().isEmpty()) asked = label->text().toStdString();
    dialog->no_button->click();
  });
  run(ID_EDIT_SELECTION_DELETE);
  EXPECT_EQ(asked, "Selected elements in visible layers will be deleted.\nAre you sure?");
  EXPECT_FALSE(element_dbs[1].is_empty()) << "No keeps the selection";
  EXPECT_EQ(status_line_text, "Aborted");
  EXPECT_TRUE(checked(ID_SETUP_CONFIRM_DELETE));

  // Yes with "Don't ask again" ticked: deleted, and the next delete does not ask.
  when_shown<CDontAskAgainDlg>([](CDontAskAgainDlg* dialog) {
    dialog->dont_ask->setChecked(true);
    dialog->yes_button->click();
  });
  run(ID_EDIT_SELECTION_DELETE);
  EXPECT_TRUE(element_dbs[1].is_empty());
  EXPECT_FALSE(checked(ID_SETUP_CONFIRM_DELETE)) << "the box turned the confirmation off";
}

TEST_F(FrameDocumentHost, SavePreferencesOpensItsDialogAndStoresOnOkOnly) {
  settings_block.word(SB_SAVE_PREFERENCES) |= SAVE_KEEP_BLOCKS;
  struct CASE {
    bool ok;
    int expected_version;
    bool expected_blocks;
  } cases[] = {{false, JOB_FILE_VERSION, true}, {true, 6, false}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.ok);
    platform::headless_ui().reset();
    bool shown = false;
    when_shown<CSavePreferencesDlg>([&shown, ok = c.ok](CSavePreferencesDlg* dialog) {
      shown = true;
      EXPECT_EQ(dialog->windowTitle(), "Save Jobfile Preferences");
      EXPECT_EQ(dialog->version_combo->count(), 11) << "versions 2 to 12";
      EXPECT_EQ(dialog->version_combo->currentText(), "12") << "the version saves write";
      EXPECT_TRUE(dialog->blocked->isChecked()) << "the keep-blocks flag";
      dialog->info_button->click();
      dialog->version_combo->setCurrentText("6");
      dialog->expanded->setChecked(true);
      ok ? dialog->accept() : dialog->reject();
    });
    run(ID_FILE_SAVE_PREFERENCES);
    EXPECT_TRUE(shown);
    ASSERT_EQ(platform::headless_ui().boxes().size(), 1u) << "< Info";
    EXPECT_EQ(platform::headless_ui().boxes()[0].text, SAVE_PREFERENCES_INFO);
    EXPECT_EQ(save_version, c.expected_version);
    EXPECT_EQ((settings_block.word(SB_SAVE_PREFERENCES) & SAVE_KEEP_BLOCKS) != 0, c.expected_blocks);
  }
}

// Each road that drops the job asks once the job holds an import, and No lets it go.
TEST_F(FrameDocumentHost, AnImportedJobAsksTheSaveQuestionBeforeItIsDropped) {
  struct ROAD {
    const char* name;
    std::function<bool(CK4170Doc&, CMainFrame&)> drop;
  } roads[] = {
      {"File > New", [](CK4170Doc&, CMainFrame& f) { return f.route().run(ID_FILE_NEW); }},
      {"File > Open", [](CK4170Doc& d, CMainFrame&) { return d.open_document_file(BOARD); }},
      {"closing the window", [](CK4170Doc&, CMainFrame& f) { return f.close(); }},
  };
  for (const ROAD& road : roads) {
    SCOPED_TRACE(road.name);
    document->OnNewDocument();
    platform::headless_ui().reset();
    ASSERT_FALSE(document->IsModified());
    import_through_dialog(BOARD);
    run(ID_FILE_IMPORT_GERBER);
    ASSERT_TRUE(layer_has_elements(1)) << "imported";
    EXPECT_TRUE(document->IsModified());

    platform::headless_ui().queue_answer(platform::BoxAnswer::no);
    EXPECT_TRUE(road.drop(*document, *frame));
    EXPECT_EQ(boxes_with("Save changes to"), 1u);
    // An open the frame was not ready for waits for an idle pass: it is done here, not inside the
    // next road's import dialog.
    for (int pass = 0; pass < 10 && !document->parked_path().empty(); ++pass) idle_pass(0);
  }
}

// File > Import > Directory into an empty job names the title bar after the folder, as when the command
// line opens it, and a save asks where the job goes; a folder read into a job with data leaves its name.
TEST_F(FrameDocumentHost, AFolderImportedIntoAnEmptyJobNamesTheTitleBar) {
  const std::string gerber = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\nD10*\nX0Y0D03*\nM02*\n";
  TEST_FOLDER parent;
  const std::string board = parent / "board-rev2", more = parent / "more";
  ASSERT_TRUE(std::filesystem::create_directories(board));
  ASSERT_TRUE(std::filesystem::create_directories(more));
  write_test_file(board + "/copper.gbr", gerber);
  write_test_file(more + "/silk.gbr", gerber);
  const auto import_folder = [this](const std::string& folder) {
    when_shown<CSelectFolderDialog>([folder](CSelectFolderDialog* dialog) {
      dialog->folder_edit->setText(QString::fromStdString(folder));
      dialog->accept();
    });
    run(ID_FILE_IMPORT_DIRECTORY);
    frame->update_title();
    return frame->windowTitle().toStdString();
  };
  const std::string application = platform::ui_port().application_title();
  frame->update_title();
  ASSERT_EQ(frame->windowTitle().toStdString(), "Untitled - " + application);

  EXPECT_EQ(import_folder(board), "board-rev2 - " + application);
  ASSERT_TRUE(layer_has_elements(1));
  EXPECT_EQ(document->job_name(), board);
  EXPECT_EQ(document->job_file_name(true), board + ".bin") << "what Save As offers";
  EXPECT_TRUE(document->recent_files().paths().empty()) << "an import is no file opened";

  EXPECT_EQ(import_folder(more), "board-rev2 - " + application);
  ASSERT_TRUE(layer_has_elements(2));
}

// Copied elements go from one job to the next: File > New and File > Open clear the job, not the
// clipboard, and Paste stays enabled; Esc without a mode still drops the copy.
TEST_F(FrameDocumentHost, ACopyOutlivesFileNewAndFileOpen) {
  register_clipboard_format();
  struct UNREGISTER {
    ~UNREGISTER() {
      QGuiApplication::clipboard()->clear();
      unregister_clipboard_format();
      edit_tool.reset();
    }
  } unregister;
  const auto paste_enabled = [this] { return frame->route().update(ID_EDIT_PASTE).enabled; };
  select_three_pads();
  ASSERT_FALSE(paste_enabled());
  run(ID_EDIT_COPY);
  ASSERT_TRUE(paste_enabled());

  run(ID_FILE_NEW);
  EXPECT_TRUE(paste_enabled()) << "File > New";
  ASSERT_TRUE(document->open_document_file(BOARD));
  for (int pass = 0; pass < 10 && !document->parked_path().empty(); ++pass) idle_pass(0);
  ASSERT_TRUE(layer_has_elements(1));
  EXPECT_TRUE(paste_enabled()) << "File > Open";
  const size_t before = element_dbs[0].count_layer_set(LAYER_SET(true), 1000000) +
                        element_dbs[1].count_layer_set(LAYER_SET(true), 1000000);
  run(ID_EDIT_PASTE);
  EXPECT_EQ(status_line_text, "3 elements pasted");
  EXPECT_EQ(element_dbs[0].count_layer_set(LAYER_SET(true), 1000000) +
                element_dbs[1].count_layer_set(LAYER_SET(true), 1000000),
            before + 3);

  frame->view()->setFocus();
  QTest::keyClick(frame->view(), Qt::Key_Escape);
  EXPECT_FALSE(paste_enabled()) << "Esc drops our own copy";
}

// The second process of ClipboardTransfer.ASecondInstanceLeavesTheFirstInstancesCopy: a window starting
// with a new job, and Esc without a mode, leave the first instance's copy on the clipboard.
TEST_F(FrameDocumentHost, AsASecondInstanceItLeavesTheFirstInstancesCopy) {
  if (!std::getenv("LUMORA_CLIPBOARD_CHILD")) GTEST_SKIP() << "the second process of the clipboard test";
  register_clipboard_format();
  struct UNREGISTER {
    ~UNREGISTER() { unregister_clipboard_format(); }
  } unregister;
  ASSERT_TRUE(clipboard_has_elements());
  ASSERT_TRUE(document->OnNewDocument());
  EXPECT_TRUE(clipboard_has_elements()) << "the new job is cleared, not the clipboard";
  frame->view()->setFocus();
  QTest::keyClick(frame->view(), Qt::Key_Escape);
  EXPECT_TRUE(clipboard_has_elements()) << "Esc leaves another instance's copy";
  EXPECT_TRUE(frame->route().update(ID_EDIT_PASTE).enabled);
}

TEST_F(FrameDocumentHost, TheLayerBarShowsTheLayersOfAnImport) {
  ASSERT_TRUE(frame->layers_bar_visible()) << "shown on a first run";
  CLayersListBox* list = frame->layer_list();
  ASSERT_GT(list->count(), 0);
  const QString before = list->item(0)->text();
  import_through_dialog(BOARD);
  run(ID_FILE_IMPORT_GERBER);
  ASSERT_TRUE(layer_has_elements(1));
  EXPECT_NE(list->item(0)->text(), before);
  EXPECT_TRUE(list->item(0)->text().contains(QString::fromStdString(layer_attrs[1].name)))
      << list->item(0)->text().toStdString();
}

TEST_F(FrameDocumentHost, APickModeRowIsMarkedWhileItIsTheMode) {
  select_three_pads();
  // Without a view the document answers for the selection edits.
  pick_mode.id = ID_EDIT_SELECTION_MOVE;
  COMMAND_STATE state;
  ASSERT_TRUE(document->on_update_command(ID_EDIT_SELECTION_MOVE, state));
  EXPECT_TRUE(state.checked);
  pick_mode.id = 0;
  ASSERT_TRUE(document->on_update_command(ID_EDIT_SELECTION_MOVE, state));
  EXPECT_FALSE(state.checked);
}

TEST_F(FrameDocumentHost, TheQuoteDialogKeepsTheUsersChangesApartAndClosesWithTheDocument) {
  select_three_pads();
  run(ID_TOOLS_DFM);
  ASSERT_NE(tenderix_dialog(), nullptr);
  ASSERT_NE(quote, nullptr);
  run(ID_EDIT_SELECTION_DELETE);
  EXPECT_FALSE(document->IsModified()) << "frozen while the dialog is open";
  EXPECT_TRUE(quote->job_changed) << "the user's change is noted for the quote";

  document.reset();
  QTest::qWait(20);
  EXPECT_EQ(tenderix_dialog(), nullptr);
  EXPECT_FALSE(quote_session());
}

// Closing the DFM console puts the customer's original job back: the layer bar shows its layers and the
// job is not marked changed, as after a milestone restored.
TEST_F(FrameDocumentHost, TheOriginalJobBackFromTheConsoleShowsInTheLayerBarUnchanged) {
  select_three_pads();
  layer_attrs[1].set_name("original.gbr");
  TEST_FOLDER folder;
  const std::string original = folder / "original.bin";
  ASSERT_TRUE(save_job_file(original, -JOB_FILE_VERSION, 0, LAYER_SET(true), 1));
  layer_attrs[1].set_name("edited.gbr");
  document->SetModifiedFlag(true);
  CLayersListBox* list = frame->layer_list();
  list->refresh_items(false);
  ASSERT_TRUE(list->item(0)->text().contains("edited.gbr"));

  ASSERT_TRUE(restore_saved_job(original));
  EXPECT_TRUE(list->item(0)->text().contains("original.gbr")) << list->item(0)->text().toStdString();
  EXPECT_FALSE(document->IsModified());
}

// A switch of units changes what a database unit is; the view keeps the board's size on screen.
TEST_F(FrameDocumentHost, ASwitchOfUnitsKeepsTheBoardsSizeOnTheScreen) {
  select_three_pads();
  for (const int unit : {UNIT_MM, UNIT_INCH}) {
    SCOPED_TRACE(unit);
    set_display_units(unit, false);
    const double units_per_mm = job_metric ? 100000.0 : 1000000.0 / 25.4;
    EXPECT_DOUBLE_EQ(view_values.pixel_scale_x * units_per_mm, view_values.screen_pixels_per_mm_x);
    EXPECT_DOUBLE_EQ(view_values.pixel_scale_y * units_per_mm, view_values.screen_pixels_per_mm_y);
  }
}

}  // namespace
