#include "app/report_name_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "formats/report_file.h"

bool run_report_name_dialog(QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle("Report File Name");
  auto* edit = new QLineEdit(QString::fromStdString(preset_report_name()), &dialog);
  edit->setMinimumWidth(360);
  auto* browse = new QPushButton("Browse...", &dialog);
  QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, edit] {
    const QString chosen =
        QFileDialog::getSaveFileName(&dialog, "Report File Name", edit->text(), "Text Files (*.txt);;All Files (*)");
    if (!chosen.isEmpty()) edit->setText(chosen);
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
  if (dialog.exec() != QDialog::Accepted) return false;
  const std::string name = edit->text().trimmed().toStdString();
  set_report_name(name.c_str());
  return true;
}
