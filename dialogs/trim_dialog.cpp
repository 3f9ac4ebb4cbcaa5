/*
 * Edits the settings for trimming traces: a connect distance, an overhang length and a percentage
 * limit. The constructor shows the stored settings; accept checks the three edits, builds a fresh
 * TRIM_SETTINGS from them and the two boxes, and stores it as a whole. Trimming itself is not
 * started here: the caller gets true after OK.
 */
#include "dialogs/trim_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialogs/edit_dialog_fields.h"
#include "edit/trim.h"
#include "utility/qt/controls.h"
#include "utility/text_units.h"

namespace {

// A stored length has its own unit; the text is made for the current display unit.
QString unit_value_text(double value, int unit) {
  std::string text;
  UNIT_VALUE(value, unit).text(text, display_unit);
  return QString::fromStdString(text);
}

}  // namespace

CTrimTracesDlg::CTrimTracesDlg(QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle("Trim Selected Traces");
  const TRIM_SETTINGS s = trim_settings();
  connect_check = new QCheckBox("&Connect traces closer than:", this);
  connect_check->setChecked(s.connect);
  connect_edit = new QLineEdit(unit_value_text(s.connect_value, s.connect_unit), this);
  clip_check = new QCheckBox("C&lip overhangs up to:", this);
  clip_check->setChecked(s.clip);
  clip_edit = new QLineEdit(unit_value_text(s.clip_value, s.clip_unit), this);
  // The setting is a fraction and the edit shows a percentage: 0.25 appears as 25, and accept
  // divides by 100 again.
  percentage_edit = new QLineEdit(QString::fromStdString(ftoa(s.fraction * 100)), this);
  auto* percentage_label = new QLabel("and no more than (% of the trace's length):", this);
  percentage_label->setBuddy(percentage_edit);

  auto* fields = new QGridLayout;
  fields->addWidget(connect_check, 0, 0);
  fields->addWidget(connect_edit, 0, 1);
  fields->addWidget(clip_check, 1, 0);
  fields->addWidget(clip_edit, 1, 1);
  fields->addWidget(percentage_label, 2, 0);
  fields->addWidget(percentage_edit, 2, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CTrimTracesDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CTrimTracesDlg::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(buttons);
}

// All three edits are checked even when their boxes are unticked, so a bad overhang length is
// refused with clipping off.
void CTrimTracesDlg::accept() {
  UNIT_VALUE connect_distance, clip_length;
  double percentage = 0;
  const bool valid = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    ddx_checked_text(dx, connect_edit, check_trim_length_text, connect_distance);
    ddx_checked_text(dx, clip_edit, check_trim_length_text, clip_length);
    ddx_checked_text(dx, percentage_edit, check_percentage_text, percentage);
  });
  if (!valid) return;
  TRIM_SETTINGS s;
  s.connect = connect_check->isChecked();
  s.clip = clip_check->isChecked();
  // Value and unit are stored as a pair, since the number means nothing without the unit it was
  // read in.
  s.connect_value = connect_distance.value;
  s.connect_unit = connect_distance.unit;
  s.clip_value = clip_length.value;
  s.clip_unit = clip_length.unit;
  s.fraction = percentage / 100;
  store_trim_settings(s);
  QDialog::accept();
}

bool run_trim_dialog() {
  CTrimTracesDlg dialog;
  return dialog.exec() == QDialog::Accepted;
}
