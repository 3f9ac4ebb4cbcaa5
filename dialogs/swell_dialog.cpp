/*
 * Edits the program-wide swell settings: the constructor shows them and accept() writes them back
 * once every field has passed its check. The amount and the D code range are fields of the
 * settings struct, while the two options go through their own getter and setter functions. Callers
 * get only OK or Cancel from run_swell_dialog() and read the values from the settings.
 */
#include "dialogs/swell_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialogs/edit_dialog_fields.h"
#include "edit/edit_dialog_values.h"
#include "edit/swell_scale.h"
#include "model/units.h"
#include "utility/qt/controls.h"

CSwellDlg::CSwellDlg(QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle("Swell Selection");
  const SWELL_SCALE_SETTINGS& settings = swell_scale_settings;

  amount_edit = new QLineEdit(length_field_text(settings.swell_amount), this);
  auto* amount_label = new QLabel("&By:", this);
  amount_label->setBuddy(amount_edit);
  range_edit = new QLineEdit(QString::fromStdString(settings.range.format()), this);
  auto* range_label = new QLabel("&Transcode to:", this);
  range_label->setBuddy(range_edit);
  transcode_all_check = new QCheckBox("Transcode &all swelled D Codes", this);
  transcode_all_check->setChecked(swell_transcode_all());
  avoid_rounded_check = new QCheckBox("Avoid &rounded corners for polygons", this);
  avoid_rounded_check->setChecked(swell_avoid_rounded_corners());

  auto* fields = new QGridLayout;
  fields->addWidget(amount_label, 0, 0);
  fields->addWidget(amount_edit, 0, 1);
  fields->addWidget(new QLabel(QString::fromUtf8(display_unit_name()), this), 0, 2);
  // The hint sits in the row below the amount and spans the edit and unit columns, which puts the
  // range in row 2.
  fields->addWidget(new QLabel("Can be positive or negative (to inflate or deflate)", this), 1, 1, 1, 2);
  fields->addWidget(range_label, 2, 0);
  fields->addWidget(range_edit, 2, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CSwellDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CSwellDlg::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(transcode_all_check);
  layout->addWidget(avoid_rounded_check);
  layout->addWidget(buttons);
  amount_edit->setFocus();
  amount_edit->selectAll();
}

// Amount and range are read into locals, so a good amount followed by a refused range changes
// neither setting.
void CSwellDlg::accept() {
  int32_t amount = 0;
  DC_RANGE range;
  const bool valid = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    ddx_checked_text(dx, amount_edit, check_coordinate_text, amount);
    ddx_checked_text(dx, range_edit, check_dcode_range_text, range);
  });
  if (!valid) return;
  SWELL_SCALE_SETTINGS& settings = swell_scale_settings;
  settings.swell_amount = amount;
  settings.range = range;
  // Check boxes cannot be refused, but they are stored after the check as well, so that a dialog
  // kept open has changed nothing.
  set_swell_transcode_all(transcode_all_check->isChecked());
  set_swell_avoid_rounded_corners(avoid_rounded_check->isChecked());
  QDialog::accept();
}

// On false the settings are as they were before the call.
bool run_swell_dialog() {
  CSwellDlg dialog;
  return dialog.exec() == QDialog::Accepted;
}
