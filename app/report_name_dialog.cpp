/*
 * Runs a modal dialog that starts with the preset report name and stores the edited one on OK.
 * Browse only replaces the text in the edit field, so a typed and a picked name take the same way
 * out.
 */
#include "app/report_name_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "formats/report_file.h"
#include "platform/dialog_port.h"
#include "utility/file_dialogs.h"

bool run_report_name_dialog(QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle("Report File Name");
  auto* edit = new QLineEdit(QString::fromStdString(preset_report_name()), &dialog);
  edit->setMinimumWidth(360);
  auto* browse = new QPushButton("Browse...", &dialog);
  QObject::connect(browse, &QPushButton::clicked, &dialog, [edit] {
    // A new name or the log the reports are appended to: never a "replace?" question.
    platform::FILE_DIALOG_REQUEST request = report_file_request(edit->text().toStdString(), false);
    request.title = "Report File Name";
    text_files_filter(request.filter);
    const std::vector<std::string> chosen = platform::dialog_port().choose_files(request);
    // An empty list means that nothing was chosen, and the text typed so far stays.
    if (!chosen.empty()) edit->setText(QString::fromStdString(chosen.front()));
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(edit);
  row->addWidget(browse);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(row);
  layout->addWidget(buttons);
  // On Cancel a name picked through Browse is dropped too, as nothing has been stored yet.
  if (dialog.exec() != QDialog::Accepted) return false;
  // Blanks at both ends are removed. An emptied field is not refused but passed on as an empty
  // name.
  const std::string name = edit->text().trimmed().toStdString();
  set_report_name(name.c_str());
  return true;
}
