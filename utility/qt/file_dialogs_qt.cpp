/*
 * Builds file and folder choosers on QFileDialog and hands their results back as path strings. The
 * constructors set mode, filters and starting place; the custom dialog then follows the entered
 * folder through signals, so that chosen_folder can pass it on later. run_file_dialog executes a
 * dialog, can put the process's current folder back, and feeds the chosen paths to a callback. The
 * folder chooser replaces Qt's name field with its own edit box and checks that text before it
 * closes.
 */
#include "utility/qt/file_dialogs_qt.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <system_error>

#include "platform/ui_port.h"
#include "utility/file_dialogs.h"
#include "utility/progress_dialog.h"
#include "utility/qt/controls.h"

namespace {

std::string current_folder() {
  // The error code form does not throw on a filesystem error; an empty result means the folder is
  // unknown, and run_file_dialog then restores nothing.
  std::error_code error;
  const auto path = std::filesystem::current_path(error);
  return error ? std::string() : path.string();
}

bool is_file(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

void apply_filters(QFileDialog* dialog, const std::string& filter) {
  const QStringList filters = qt_name_filters(filter);
  // Without filters Qt's default stays in place.
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
}

}  // namespace

CCustomFileDialog::CCustomFileDialog(QWidget* panel, bool open, QWidget* parent, const char* default_extension,
                                     const std::string& initial_file, const std::string& filter, unsigned flags,
                                     const char* caption, const char* title, std::string* folder, bool modern_style)
    : QFileDialog(dialog_parent(parent)), ok_caption(caption), folder_out(folder) {
  // A panel or a caption of our own needs Qt's widget dialog. Switching the native one off makes
  // Qt build the widgets and the grid that the panel is added to below.
  setOption(QFileDialog::DontUseNativeDialog, !modern_style || panel || caption);
  setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // Multiple selection takes precedence over the must-exist flag. With neither, an open dialog may
  // return a name that no file has yet.
  if (open)
    setFileMode(flags & FILE_DIALOG_ALLOW_MULTI_SELECT ? QFileDialog::ExistingFiles
                : flags & FILE_DIALOG_FILE_MUST_EXIST  ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
  else setFileMode(QFileDialog::AnyFile);
  // The senses are opposite: Qt asks before overwriting unless told not to, while the flag
  // requests the question.
  setOption(QFileDialog::DontConfirmOverwrite, !(flags & FILE_DIALOG_OVERWRITE_PROMPT));
  if (default_extension) setDefaultSuffix(QString::fromUtf8(default_extension));
  apply_filters(this, filter);
  if (title) setWindowTitle(QString::fromUtf8(title));
  if (caption) setLabelText(QFileDialog::Accept, QString::fromUtf8(caption));
  if (panel) {
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
      // Row numbers start at 0, so rowCount() is the first free row; the panel spans the full
      // width there.
      grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());
    } else {
      panel->setParent(this);
    }
  }
  if (is_file(initial_file)) {
    selectFile(qpath(initial_file));
  } else {
    // Without the caller's folder string the dialog starts in the process's current folder. The
    // same string later receives the result in chosen_folder.
    initial_folder = folder ? *folder : current_folder();
    setDirectory(qpath(initial_folder));
    // A save dialog proposes its name (the job's, say) whether or not such a file exists yet; a name
    // that names no existing file in an open dialog would only have to be cleared.
    if (!open && !initial_file.empty()) selectFile(qpath(initial_file));
  }
  // Recorded here as well as by the signal, so the folder is known even if the user never enters
  // another.
  last_folder = path_of(directory().absolutePath());
  connect(this, &QFileDialog::currentChanged, this, [this] { on_file_name_change(); });
  connect(this, &QFileDialog::directoryEntered, this, [this](const QString& dir) { on_folder_change(dir); });
}

void CCustomFileDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  // A dialog can be shown more than once; the setup runs only the first time.
  if (initialised_) return;
  initialised_ = true;
  on_init_dialog();
}

void CCustomFileDialog::on_init_dialog() {
  on_file_name_change();
  on_folder_change(directory().absolutePath());
}

// Applied again at each change of the current entry, because Qt's dialog may relabel its accept
// button itself, for instance when a folder is highlighted.
void CCustomFileDialog::on_file_name_change() {
  if (!ok_caption) return;
  const QString caption = QString::fromUtf8(ok_caption);
  setLabelText(QFileDialog::Accept, caption);
  if (auto* box = findChild<QDialogButtonBox*>())
    for (QAbstractButton* button : box->buttons())
      if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) button->setText(caption);
}

void CCustomFileDialog::on_folder_change(const QString& folder) { last_folder = path_of(folder); }

void CCustomFileDialog::chosen_folder(std::string& out) {
  // With the caller's string the process's current folder stays untouched; without it, that folder
  // itself is changed. A failed change is ignored, and the output still gets the folder.
  if (folder_out) {
    *folder_out = last_folder;
  } else {
    std::error_code error;
    std::filesystem::current_path(last_folder, error);
  }
  out = last_folder;
}

CFileBrowse::CFileBrowse(const char* title, const char* default_extension, const std::string& initial_path,
                         const std::string& filter, bool multi, bool open)
    : QFileDialog(dialog_parent(nullptr)), multi_select(multi) {
  std::string path = initial_path;
  // Paths kept from the system's own settings may use the other separator.
  for (char& c : path)
    if (c == '\\') c = '/';
  setWindowTitle(QString::fromUtf8(title ? title : "Browse Files"));
  setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  setFileMode(open ? (multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile) : QFileDialog::AnyFile);
  if (default_extension) setDefaultSuffix(QString::fromUtf8(default_extension));
  apply_filters(this, filter);
  // A relative or empty path starts from the current folder, which must be set before selectFile
  // so that "out/a.txt" is resolved against it. An absolute path brings its own folder.
  if (path.empty() || path[0] != '/') {
    initial_folder = current_folder();
    setDirectory(qpath(initial_folder));
  }
  if (!path.empty()) selectFile(qpath(path));
}

// The path serves as the proposal and the result; it keeps its old value when the dialog is
// cancelled.
bool browse_text_file(std::string& path, const char* title, bool open) {
  std::string filter;
  text_files_filter(filter);
  CFileBrowse dialog(title, "txt", path, filter, false, open);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = path_of(dialog.selectedFiles().first());
  return true;
}

bool run_file_dialog(QFileDialog* dialog, const std::function<bool(const std::string& path)>& fn, bool restore_folder) {
  const std::string saved = restore_folder ? current_folder() : std::string();
  const int result = dialog->exec();
  // Restored before the result is looked at, so it happens on cancel too, and the callback sees
  // the original folder when it opens relative paths.
  if (restore_folder && !saved.empty()) {
    std::error_code error;
    std::filesystem::current_path(saved, error);
  }
  if (result != QDialog::Accepted) return false;
  if (!fn) return true;
  // Begun only after the dialog has closed, and ended by its destructor on either return.
  WAIT_CURSOR wait;
  // The first refusal stops the run; files handed over before it stay processed.
  for (const QString& path : dialog->selectedFiles())
    if (!fn(path_of(path))) return false;
  return true;
}

CSelectFolderDialog::CSelectFolderDialog(const char* initial_folder, unsigned flags, QWidget* parent)
    : QFileDialog(dialog_parent(parent)) {
  (void)flags;  // read-only and overwrite questions do not arise for a folder
  // The lookups by object name below need the child widgets of Qt's own dialog, which a native one
  // does not offer.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::Directory);
  setOption(QFileDialog::ShowDirsOnly, true);
  setWindowTitle(QString::fromStdString(title));
  setLabelText(QFileDialog::Accept, "Select");
  setLabelText(QFileDialog::FileName, "Current Folder:");
  folder_edit = new QLineEdit(this);
  folder_edit->setObjectName("folder_edit");
  auto* file_name = findChild<QLineEdit*>("fileNameEdit");
  auto* grid = qobject_cast<QGridLayout*>(layout());
  if (file_name && grid) {
    int row = 0, column = 0, rows = 1, columns = 1;
    // The edit box takes over the exact cell and span of the name field, which is hidden
    // afterwards.
    grid->getItemPosition(grid->indexOf(file_name), &row, &column, &rows, &columns);
    grid->addWidget(folder_edit, row, column, rows, columns);
  }
  for (const char* name : {"fileNameEdit", "fileTypeCombo", "fileTypeLabel"})
    if (auto* w = findChild<QWidget*>(name)) w->hide();
  if (initial_folder && *initial_folder) {
    setDirectory(qpath(initial_folder));
    folder_edit->setText(QString::fromUtf8(initial_folder));
  }
  // Entering a folder in the list replaces whatever was typed, so the box names the folder last
  // entered or typed.
  connect(this, &QFileDialog::directoryEntered, this, [this](const QString& dir) { folder_edit->setText(dir); });
  folder_edit->setFocus();
}

void CSelectFolderDialog::set_title(const std::string& text) {
  title = text;
  setWindowTitle(QString::fromStdString(title));
}

void CSelectFolderDialog::accept() {
  const QString typed = folder_edit->text();
  // An emptied box means the folder now shown.
  const std::string text = path_of(typed.isEmpty() ? directory().absolutePath() : typed);
  std::string checked;
  if (const char* error = check_folder_text(text, checked)) {
    auto& ui = platform::ui_port();
    ui.message_box(ui.application_title(), error, platform::BOX_OK | platform::BOX_ICON_STOP);
    // Returning without accepting keeps the dialog open with the typed text.
    return;
  }
  folder = checked;
  // Skips QFileDialog::accept, which would judge the hidden name field and not our edit box.
  QDialog::accept();
}

bool choose_folder(std::string& folder, const char* title) {
  // The string is the starting folder and, only on acceptance, the result. The constructor ignores
  // the flags.
  CSelectFolderDialog dialog(folder.c_str(), FILE_DIALOG_HIDE_READONLY | FILE_DIALOG_OVERWRITE_PROMPT, nullptr);
  if (title) dialog.set_title(title);
  if (dialog.exec() != QDialog::Accepted) return false;
  folder = dialog.selected_folder();
  return true;
}
