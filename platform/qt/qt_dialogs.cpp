/*
 * Runs the two modal choices of the desktop program: picking one entry from a short list, and
 * picking files. Both forms of the list dialog are set up by the same build step and differ in the
 * pointer the caller hands in, which accept() uses to decide what to write back; closing with
 * Cancel writes nothing. The port methods create a dialog on the stack, block in exec() and turn
 * its outcome into plain strings or an index.
 */
#include "platform/qt/qt_dialogs.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/qt_file_names.h"
#include "platform/qt/qt_window.h"
#include "platform/ui_port.h"

CComboBoxDlg::CComboBoxDlg(const std::string& title, const std::vector<std::string>& items, int* index,
                           const char* help, QWidget* parent)
    : QDialog(parent), index_(index), help_(help ? help : "") {
  build(title, items);
  // Selecting a row fills the edit field through the connection made in build(), so build() has to
  // run first. An index outside the list, such as -1, selects nothing here.
  if (index_ && *index_ >= 0 && *index_ < list->count()) list->setCurrentRow(*index_);
  edit->setFocus();
  edit->selectAll();
}

CComboBoxDlg::CComboBoxDlg(const std::string& title, const std::vector<std::string>& items, const char* help,
                           std::string* text, QWidget* parent)
    : QDialog(parent), text_(text), help_(help ? help : "") {
  build(title, items);
  const QString wanted = QString::fromStdString(text_ ? *text_ : std::string());
  const int n = list->count();
  // With three items the rows are tried in the order 1, 2, 0, so the first item wins only when no
  // other matches. An empty list skips the loop, which also keeps k % n from dividing by zero.
  for (int k = 1; k <= n; ++k) {
    const int row = k % n;
    if (list->item(row)->text().startsWith(wanted, Qt::CaseInsensitive)) {
      list->setCurrentRow(row);
      break;
    }
  }
  edit->setFocus();
  edit->selectAll();
}

void CComboBoxDlg::build(const std::string& title, const std::vector<std::string>& items) {
  setWindowTitle(QString::fromStdString(title));
  setSizeGripEnabled(true);
  edit = new QLineEdit(this);
  list = new QListWidget(this);
  for (const std::string& item : items) list->addItem(QString::fromStdString(item).trimmed());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  help_button = buttons->addButton("&Help", QDialogButtonBox::HelpRole);
  help_button->setEnabled(!help_.empty());
  connect(buttons, &QDialogButtonBox::accepted, this, &CComboBoxDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CComboBoxDlg::reject);
  connect(help_button, &QPushButton::clicked, this,
          [this] { platform::ui_port().message_box("Help", help_, platform::BOX_OK); });
  // One way only: typing in the field does not move the list's selection, so accept() goes by the
  // text and not by the current row.
  connect(list, &QListWidget::currentTextChanged, edit, &QLineEdit::setText);
  connect(list, &QListWidget::itemDoubleClicked, this, &CComboBoxDlg::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(edit);
  layout->addWidget(list, 1);
  layout->addWidget(buttons);
}

void CComboBoxDlg::accept() {
  const QString typed = edit->text().trimmed();
  if (text_) {
    *text_ = typed.toStdString();
    QDialog::accept();
    return;
  }
  // The first equal item wins: of two items that differ only in case the lower index is stored,
  // even if the other was picked.
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->text().compare(typed, Qt::CaseInsensitive) == 0) {
      if (index_) *index_ = i;
      break;
    }
  }
  QDialog::accept();
}

namespace platform {

std::vector<std::string> QT_DIALOGS::choose_files(const FILE_DIALOG_REQUEST& request) {
  QFileDialog dialog(main_window(), QString::fromStdString(request.title));
  if (!request.options_button.empty()) {
    // The desktop's own dialog takes no extra controls.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    auto* button = new QPushButton(QString::fromStdString(request.options_button), &dialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) grid->addWidget(button, grid->rowCount(), 0);
    // Capturing the request by reference holds because the dialog, and this connection with it,
    // ends before choose_files returns.
    QObject::connect(button, &QPushButton::clicked, &dialog, [&request] {
      if (request.on_options) request.on_options();
    });
  }
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFiles);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirm_overwrite);
  if (!request.accept_text.empty())
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.accept_text));
  if (const QStringList filters = qt_name_filters(request.filter); !filters.isEmpty()) dialog.setNameFilters(filters);
  if (!request.default_extension.empty()) dialog.setDefaultSuffix(QString::fromStdString(request.default_extension));
  if (!request.start.empty()) {
    const QFileInfo start(qpath(request.start));
    // A start of /jobs/top.gbr opens /jobs with top.gbr selected; an existing directory is opened
    // without selecting a name.
    if (start.isDir()) {
      dialog.setDirectory(start.absoluteFilePath());
    } else {
      dialog.setDirectory(start.absolutePath());
      dialog.selectFile(start.fileName());
    }
  }
  std::vector<std::string> chosen;
  if (dialog.exec() != QDialog::Accepted) return chosen;
  for (const QString& path : dialog.selectedFiles()) chosen.push_back(path_of(path));
  // A save dialog names one file.
  if (request.save && chosen.size() > 1) chosen.resize(1);
  return chosen;
}

int QT_DIALOGS::choose_item(const CHOICE_REQUEST& request) {
  // accept() changes this only on a match, so OK with a text that is no item returns the
  // preselected value.
  int index = request.preselected;
  CComboBoxDlg dialog(request.title, request.items, &index, nullptr, main_window());
  return dialog.exec() == QDialog::Accepted ? index : -1;
}

}  // namespace platform
