/*
 * Asks for one D code and makes it the filter's current one. Browse only replaces the text in the
 * field; the number is checked and applied in accept, whichever way it got there, and dcode()
 * holds it after that. choose_current_dcode runs the dialog and hands the number back.
 */
#include "dialogs/dcode_choice.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/dcode_table_dialog.h"
#include "model/selection_filter.h"
#include "utility/qt/controls.h"

CDcodeChoice::CDcodeChoice(int32_t dcode, QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle(QStringLiteral("D Code"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  field_ = new QLineEdit(QString::number(dcode), this);
  field_->setObjectName(QStringLiteral("dcode"));
  row->addWidget(field_, 1);
  auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
  browse->setObjectName(QStringLiteral("browse"));
  row->addWidget(browse);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(browse, &QPushButton::clicked, this, [this] {
    // Text that is not a number reads as 0 here; a cancelled pick leaves the field as it was.
    int32_t picked = field_->text().toInt();
    if (pick_dcode("Pick D Code", picked, this)) field_->setText(QString::number(picked));
  });
}

void CDcodeChoice::accept() {
  bool number = false;
  const int32_t value = field_->text().trimmed().toInt(&number);
  // A refused code has shown its message; the field keeps the focus for a correction.
  if (!number || !select_current_dcode(value)) {
    field_->setFocus();
    field_->selectAll();
    return;
  }
  dcode_ = value;
  QDialog::accept();
}

// dcode presets the field and is written only after an accepted run, so a cancel leaves the
// caller's value alone.
bool choose_current_dcode(int32_t& dcode, QWidget* parent) {
  CDcodeChoice dialog(dcode, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  dcode = dialog.dcode();
  return true;
}
