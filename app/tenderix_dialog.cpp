#include "app/tenderix_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "analysis/window_commands.h"
#include "app/app_state.h"
#include "app/automation_window_host.h"
#include "app/document/document.h"
#include "model/element_db.h"
#include "model/job_load_save.h"
#include "platform/qt/qt_window.h"
#include "utility/qt/file_dialogs_qt.h"
#include "view/qt/view_tool_modes.h"

namespace {

constexpr const char* DIALOG_CAPTION = "Zorvik DFM";
// Qt's show states in the profile's numbers.
constexpr int32_t SHOW_NORMAL = 1, SHOW_MINIMIZED = 2, SHOW_MAXIMIZED = 3;

QPointer<CTenderixDlg> open_dialog;
QPointer<QWidget> dialog_parent;
const QObject* installed_on = nullptr;  // compared only, never used
std::unique_ptr<QT_AUTOMATION_HOST> window_host;
AUTOMATION_HOST* host_before = nullptr;
bool (*pick_report_before)(const lPOINT& world) = nullptr;

// The customer's original job comes back through the document, as a milestone does: the layer lists show
// it, the extents are searched again and the job is not marked changed. The view goes back to the
// window the job was saved with, as an open does: a units switch of the session had moved it.
bool restore_job_through_document(const std::string& path) {
  if (!g_document) {
    clear_database(true, false);
    return load_job_file(path, false);
  }
  if (!g_document->restore_job_file(path)) return false;
  g_document->host().show_loaded_job();
  return true;
}

QUOTE_DIALOG create_dialog(const std::string& argument) {
  open_dialog = new CTenderixDlg(dialog_parent, argument);
  return {&open_dialog->console, platform::window_of(open_dialog.data())};
}

void focus_dialog() {
  if (!open_dialog) return;
  open_dialog->show();
  open_dialog->raise();
  open_dialog->activateWindow();
}

bool take_placement(QUOTE_PLACEMENT& out) {
  if (!open_dialog) return false;
  out = open_dialog->placement();
  return true;
}

// The session has ended: the window goes once its handlers have returned, and the placement taken
// at the close is kept.
void destroy_dialog() {
  persist_quote_placement(false);
  if (CTenderixDlg* dialog = open_dialog.data()) {
    open_dialog = nullptr;
    dialog->hide();
    dialog->deleteLater();
  }
  if (QWidget* parent = dialog_parent.data(); parent && parent->isVisible()) parent->activateWindow();
}

bool application_shutting_down() { return app_stage >= 3; }

}  // namespace

CTenderixDlg* tenderix_dialog() { return open_dialog.data(); }

CTenderixDlg::CTenderixDlg(QWidget* parent, const std::string& argument)
    : QDialog(parent), console([this](const std::string& line) { append_line(line); }) {
  setWindowTitle(DIALOG_CAPTION);
  setModal(false);
  console.start_argument = argument;
  console.temp_directory = std::filesystem::temp_directory_path().string();
  console.status_window_text = [] { return window_host ? window_host->status_window_text() : std::string(); };

  history = new QPlainTextEdit(this);
  history->setReadOnly(true);
  history->setFont(QFont("Monospace"));
  input = new QLineEdit(this);
  input->setPlaceholderText("Command");
  run_script_button = new QPushButton("Run script...", this);
  run_script_button->setAutoDefault(false);
  // A window without a window manager's title bar still closes: this button, or Escape.
  auto* close_button = new QPushButton("Close", this);
  close_button->setAutoDefault(false);
  auto* input_row = new QHBoxLayout;
  input_row->addWidget(input, 1);
  input_row->addWidget(run_script_button);
  input_row->addWidget(close_button);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(history, 1);
  layout->addLayout(input_row);
  resize(560, 420);

  connect(input, &QLineEdit::returnPressed, this, [this] { run_typed_line(); });
  connect(run_script_button, &QPushButton::clicked, this, [this] { choose_and_run_script(); });
  connect(close_button, &QPushButton::clicked, this, &QWidget::close);
  apply_saved_placement();
  show();
  input->setFocus();
}

void CTenderixDlg::run_typed_line() {
  const std::string line = input->text().toStdString();
  input->clear();
  QPointer<CTenderixDlg> self(this);
  console.run_line(line);
  // A progress window the command opened hands the focus to the frame when it closes: the next line
  // is typed here, never into the view, where its letters would be keys.
  if (self && isVisible()) {
    activateWindow();
    input->setFocus();
  }
}

bool CTenderixDlg::run_script_file(const std::string& path) {
  std::ifstream script(path, std::ios::binary);
  QUOTE_SESSION* session = quote_session();
  if (!script || !session) return false;
  // Relative paths in the script's commands are the script's own, as in camtool run.
  std::string& folder = session->data.temp_folder;
  const std::string saved_folder = folder;
  folder = std::filesystem::absolute(path).parent_path().string() + "/";
  QPointer<CTenderixDlg> self(this);
  console.run_script(script, [] { QCoreApplication::processEvents(); });
  if (QUOTE_SESSION* still = quote_session(); still == session && self) still->data.temp_folder = saved_folder;
  return true;
}

void CTenderixDlg::choose_and_run_script() {
  std::string path;
  if (browse_text_file(path, "Run script", true)) run_script_file(path);
}

QUOTE_PLACEMENT CTenderixDlg::placement() const {
  QUOTE_PLACEMENT p;
  p.show_cmd = isMaximized() ? SHOW_MAXIMIZED : isMinimized() ? SHOW_MINIMIZED : SHOW_NORMAL;
  p.normal = screen_rect(isMaximized() || isMinimized() ? normalGeometry() : geometry());
  return p;
}

void CTenderixDlg::apply_saved_placement() {
  if (quote_wp.show_cmd == 0) return;
  if (quote_wp.normal.right > quote_wp.normal.left && quote_wp.normal.bottom > quote_wp.normal.top)
    setGeometry(qt_rect(quote_wp.normal));
  if (quote_wp.show_cmd == SHOW_MAXIMIZED) setWindowState(Qt::WindowMaximized);
}

void CTenderixDlg::keyPressEvent(QKeyEvent* event) {
  // Escape goes through the session's closing like the title bar's close button. Return belongs to
  // the command line (an empty line is part of a transcript), never to a default button.
  switch (event->key()) {
    case Qt::Key_Escape: close(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: return;
    default: QDialog::keyPressEvent(event);
  }
}

void CTenderixDlg::closeEvent(QCloseEvent* event) {
  // The session decides: during a command it cancels that command and closes after its answer; the
  // control may refuse. Either way the window is destroyed through the session, never here.
  event->ignore();
  if (QUOTE_SESSION* session = quote_session(); session && &session->control == &console) {
    session->on_close();
  } else {
    destroy_dialog();
  }
}

void CTenderixDlg::append_line(const std::string& line) { history->appendPlainText(QString::fromStdString(line)); }

void install_quote_dialog(QWidget* main_window) {
  dialog_parent = main_window;
  installed_on = main_window;
  // A second main window takes the place of the first; the host before both comes back at the end.
  auto host = std::make_unique<QT_AUTOMATION_HOST>(main_window);
  AUTOMATION_HOST* previous = set_automation_host(host.get());
  if (!window_host) {
    host_before = previous;
    // Clicks in the cursor-report mode reach the control while the link entered that mode.
    pick_report_before = std::exchange(view_tool_hooks::report_pick_click, report_view_click);
  }
  window_host = std::move(host);
  quote_dialog_hooks::open_dialog = create_dialog;
  quote_dialog_hooks::focus_dialog = focus_dialog;
  quote_dialog_hooks::dialog_placement = take_placement;
  quote_dialog_hooks::destroy_dialog = destroy_dialog;
  quote_dialog_hooks::shutting_down = application_shutting_down;
  quote_dialog_hooks::replace_job = restore_job_through_document;
  persist_quote_placement(true);
}

void uninstall_quote_dialog(const QObject* main_window) {
  if (main_window != installed_on) return;  // an earlier main window, already replaced
  installed_on = nullptr;
  end_quote_session();
  delete open_dialog.data();
  quote_dialog_hooks::reset();
  if (window_host) {
    set_automation_host(host_before);
    view_tool_hooks::report_pick_click = pick_report_before;
  }
  window_host.reset();
  host_before = nullptr;
  dialog_parent = nullptr;
}
