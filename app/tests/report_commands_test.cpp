// File > Report and File > Export > .env... in the window, through the program's own file dialogs: a
// first report is generated and then viewed in the program's text window when the desktop has no
// handler for text, as is the drill report of Setup > Tool Codes...; Set Name's Browse takes the existing log without a
// "replace?" question; the window and camtool write the same report; the .env export's Version button chooses the
// version.

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/frame_document.h"
#include "app/tests/app_test_support.h"
#include "dialogs/generic_dialogs.h"
#include "dialogs/nc_tools_dialog.h"
#include "formats/env_file.h"
#include "formats/report_file.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_ui.h"
#include "platform/shell.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/clock.h"
#include "utility/command_ids.h"
#include "utility/layer_set.h"
#include "utility/paths.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "utility/testing/test_files.h"

namespace {

constexpr std::time_t REPORT_TIME = 1773500966;

template <class T>
T* visible_window(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* window = dynamic_cast<T*>(w); window && window->isVisible() && window->windowTitle() == title)
      return window;
  return nullptr;
}

// The message boxes that open while a dialog is answered: their texts, each box closed with No.
std::vector<std::string> boxes_shown;

void close_message_boxes_when_shown() {
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        boxes_shown.push_back(box->text().toStdString());
        box->done(QMessageBox::No);
      }
  });
}

// Answers the file dialog of that title when it shows: the path typed in, then OK; a dialog that
// refuses the path is cancelled. `inside` runs first, with the dialog open.
void answer_file_dialog(const QString& title, const std::string& path,
                        std::function<void(QFileDialog*)> inside = nullptr) {
  QTimer::singleShot(0, [title, path, inside] {
    QFileDialog* dialog = visible_window<QFileDialog>(title);
    if (!dialog) {
      ADD_FAILURE() << "no file dialog " << title.toStdString();
      return;
    }
    if (inside) inside(dialog);
    const QFileInfo file(QString::fromStdString(path));
    dialog->setDirectory(file.absolutePath());
    type_file_name(dialog, file.fileName());
    close_message_boxes_when_shown();
    static_cast<QDialog*>(dialog)->accept();  // public there
    if (dialog->isVisible()) dialog->reject();
  });
}

class ReportCommands : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    install_document_hooks();
    document = std::make_unique<CK4170Doc>(&host);
    g_document = document.get();
    commands = std::make_unique<DOCUMENT_COMMANDS>(*document);
    frame->set_route_targets(commands.get(), nullptr);
    frame->OnCreate();
    frame->show();  // a shown frame lets the document open a file at once
    QCoreApplication::processEvents();
    boxes_shown.clear();
    // The desktop has no handler for text files here.
    platform::headless_shell().set_answers(false, false);
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* text = dynamic_cast<CShowTextDialog*>(w)) delete text;
    frame.reset();
    commands.reset();
    g_document = nullptr;
    document.reset();
    set_report_name(nullptr);
    env_version_index = 2;
    platform::headless_ui().reset();
    platform::headless_shell().reset();
    FrameTest::TearDown();
  }
  void run(int id) { ASSERT_TRUE(frame->route().run(id)) << id; }
  // A job file of one pad, opened as the document.
  std::string open_board() {
    add_pad(0, 1, 1, round_aperture(10, 1000), 0, 0);
    const std::string job = folder / "board.bin";
    EXPECT_TRUE(save_job_file(job, JOB_FILE_VERSION, 0, LAYER_SET(true), 1));
    clear_database(true, false);
    EXPECT_TRUE(document->open_document_file(job));
    return job;
  }

  FOLDER_KEEPER keep_current_directory;  // an open makes the job's folder current
  TEST_FOLDER folder;
  platform::QT_DIALOGS_SCOPE qt_dialogs;
  FRAME_DOC_HOST host;
  std::unique_ptr<CK4170Doc> document;
  std::unique_ptr<DOCUMENT_COMMANDS> commands;
};

}  // namespace

TEST_F(ReportCommands, AFirstReportIsGeneratedThenViewedInTheProgramsTextWindow) {
  open_board();
  const std::string report = folder / "first.txt";
  answer_file_dialog("Report File", report);
  run(ID_FILE_REPORT_GENERATE);
  EXPECT_EQ(boxes_shown, std::vector<std::string>{}) << "a report that does not exist yet is a new one";
  const std::string written = read_test_file(report);
  EXPECT_NE(written.find("   ---- Lumora Dudove Report ----   "), std::string::npos) << written;

  answer_file_dialog("Report File", report);
  run(ID_FILE_REPORT_VIEW);
  EXPECT_TRUE(platform::headless_ui().boxes().empty()) << platform::headless_ui().boxes().front().text;
  auto* shown = visible_window<CShowTextDialog>(QString::fromStdString(report));
  ASSERT_NE(shown, nullptr) << "the report in the program's own text window";
  EXPECT_NE(shown->text().find("Job: board.bin\nUnits = "), std::string::npos) << shown->text();
}

// A job never saved goes by the name the title bar gives it.
TEST_F(ReportCommands, AnUntitledJobsReportNamesItAsTheTitleBarDoes) {
  add_pad(0, 1, 1, round_aperture(10, 1000), 0, 0);
  update_highest_layers(0x3);
  frame->update_bars();
  ASSERT_TRUE(frame->windowTitle().startsWith("Untitled - ")) << frame->windowTitle().toStdString();
  const std::string report = folder / "untitled.txt";
  answer_file_dialog("Report File", report);
  run(ID_FILE_REPORT_GENERATE);
  const std::string written = read_test_file(report);
  EXPECT_NE(written.find("\nJob: Untitled\r\nUnits = "), std::string::npos) << written;
}

// A second road to a text file: Setup > Tool Codes... > Generate writes the drill report, which the
// program's text window shows when the desktop has no handler for text.
TEST_F(ReportCommands, TheToolCodesDrillReportIsShownInTheProgramsTextWindow) {
  open_board();
  const std::string report = folder / "drill.txt";
  bool generated = false;
  QTimer::singleShot(0, [&] {
    CSetupToolcodes* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<CSetupToolcodes*>(w); d && d->isVisible()) dialog = d;
    if (!dialog) return ADD_FAILURE() << "no Tool Codes dialog";
    dialog->report_name_edit->setText(QString::fromStdString(report));
    dialog->generate_button->click();
    generated = true;
    dialog->reject();
  });
  run(ID_SETUP_TOOL_CODES);
  ASSERT_TRUE(generated);
  for (const auto& box : platform::headless_ui().boxes()) ADD_FAILURE() << box.text;
  auto* shown = visible_window<CShowTextDialog>(QString::fromStdString(report));
  ASSERT_NE(shown, nullptr) << "the drill report in the program's own text window";
  std::string written = read_test_file(report);
  std::erase(written, '\r');
  EXPECT_EQ(shown->text(), written) << "the file as written, its line ends read as text";
  EXPECT_NE(shown->text().find("Layer Pads  Size"), std::string::npos) << shown->text();
}

TEST_F(ReportCommands, SetNameBrowseTakesTheExistingLogWithoutAReplaceQuestion) {
  const std::string log = folder / "log.txt";
  write_test_file(log, "earlier\r\n");
  bool named = false;
  QTimer::singleShot(0, [&] {
    QDialog* dialog = visible_window<QDialog>("Report File Name");
    ASSERT_NE(dialog, nullptr);
    QPushButton* browse = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->text() == "Browse...") browse = b;
    ASSERT_NE(browse, nullptr);
    answer_file_dialog("Report File Name", log);
    browse->click();
    named = dialog->findChild<QLineEdit*>()->text().toStdString() == log;
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  run(ID_FILE_REPORT_SET_NAME);
  EXPECT_EQ(boxes_shown, std::vector<std::string>{}) << "the log is appended to, never replaced";
  EXPECT_TRUE(named);
  EXPECT_EQ(preset_report_name(), log);
  EXPECT_EQ(read_test_file(log), "earlier\r\n");
}

// The window (its own UI port in force) and camtool append the same section to a report.
TEST_F(ReportCommands, WindowAndCamtoolWriteTheSameReport) {
  const std::string job = open_board();
  FIXED_CLOCK_SCOPE clock(REPORT_TIME);
  const std::string from_window = folder / "window.txt";
  {
    platform::QT_UI window_ui;
    platform::UI_PORT* previous = platform::set_ui_port(&window_ui);
    answer_file_dialog("Report File", from_window);
    run(ID_FILE_REPORT_GENERATE);
    platform::set_ui_port(previous);
  }
  const std::string from_camtool = folder / "camtool.txt";
  const CAMTOOL_RESULT r = camtool_run({"report", "--out", from_camtool, job});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string window_text = read_test_file(from_window);
  EXPECT_NE(window_text.find("---- Lumora Dudove Report ----"), std::string::npos) << window_text;
  EXPECT_EQ(window_text, read_test_file(from_camtool));
}

TEST_F(ReportCommands, EnvExportVersionButtonChoosesTheFileVersion) {
  open_board();
  const std::string env = folder / "setup.env";
  QString accept_text;
  answer_file_dialog("Export Morvast .env File", env, [&accept_text](QFileDialog* dialog) {
    accept_text = dialog->labelText(QFileDialog::Accept);
    QPushButton* version = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->text() == "&Version") version = b;
    ASSERT_NE(version, nullptr);
    QTimer::singleShot(0, [] {
      auto* choice = visible_window<CComboBoxDlg>("Env File Version");
      ASSERT_NE(choice, nullptr);
      ASSERT_EQ(choice->list->count(), 3);
      EXPECT_EQ(choice->list->currentRow(), 2) << "the version of the last export";
      EXPECT_EQ(choice->list->item(1)->text(), "3");
      choice->list->setCurrentRow(1);
      choice->accept();
    });
    version->click();
  });
  run(ID_FILE_EXPORT_ENV);
  EXPECT_EQ(accept_text, "&Export");
  EXPECT_EQ(env_version_index, 1);
  ENV_CONTENT content;
  ASSERT_TRUE(read_env_file(env.c_str(), true, content));
  EXPECT_EQ(content.version, 3);
}
