/*
 * Asks whether a command on the selection works around the centre of the selected elements or the
 * cursor position. The constructor builds both choices and presets one; run_around_cursor_dialog
 * runs the dialog modally and hands the choice back through its reference argument.
 */
#include "dialogs/around_cursor_dialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <string>

#include "utility/str_printf.h"

CAroundCursorDlg::CAroundCursorDlg(const char* word, bool around_cursor, QWidget* parent) : QDialog(parent) {
  // A null word counts as an empty one; the group title then falls to " across", because w[0] is
  // read only when w is not empty.
  const std::string w = word ? word : "";
  setWindowTitle(QString::fromStdString(str_printf("%s Selected Elements ", w.c_str())));
  // "Rotate around", "Mirror across".
  const std::string title = w + (!w.empty() && w[0] == 'R' ? " around" : " across");
  group = new QGroupBox(QString::fromStdString(title), this);
  // Both radio buttons have the group as parent, so Qt makes them exclusive.
  centre_radio = new QRadioButton("&Center of selected elements", group);
  cursor_radio = new QRadioButton("Cursor &position", group);
  (around_cursor ? cursor_radio : centre_radio)->setChecked(true);
  auto* group_layout = new QVBoxLayout(group);
  group_layout->addWidget(centre_radio);
  group_layout->addWidget(cursor_radio);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);
}

bool CAroundCursorDlg::around_cursor() const { return cursor_radio->isChecked(); }

bool run_around_cursor_dialog(const char* word, bool& around_cursor) {
  CAroundCursorDlg dialog(word, around_cursor);
  // Cancel leaves the caller's around_cursor as it was.
  if (dialog.exec() != QDialog::Accepted) return false;
  around_cursor = dialog.around_cursor();
  return true;
}
