#include "dialogs/shave_width_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialogs/edit_dialog_fields.h"
#include "utility/messages.h"
#include "utility/text_units.h"

CShaveWidthDialog::CShaveWidthDialog(int32_t current_length, QWidget* parent) : QDialog(parent) {
  static const char* const QUESTION = "Enter shave width";
  // The question is the field's label as well as the title: a window shown without a frame has no
  // title bar.
  setWindowTitle(QUESTION);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(QUESTION, this);
  width_edit = new QLineEdit(length_field_text(current_length), this);
  width_edit->selectAll();
  label->setBuddy(width_edit);
  layout->addWidget(label);
  layout->addWidget(width_edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CShaveWidthDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CShaveWidthDialog::reject);
  layout->addWidget(buttons);
}

std::optional<int32_t> CShaveWidthDialog::width() const {
  int value = 0;
  if (!parse_length_checked(width_edit->text().trimmed().toStdString(), value) || value <= 0) return std::nullopt;
  return value;
}

void CShaveWidthDialog::accept() {
  // A width that does not read keeps the prompt open on its text.
  if (!width()) {
    beep_warning();
    width_edit->setFocus();
    width_edit->selectAll();
    return;
  }
  QDialog::accept();
}

std::optional<int32_t> ask_shave_width_value(QWidget* parent, int32_t current_length) {
  CShaveWidthDialog dialog(current_length, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.width();
}
