/*
 * Shows the scale settings in a dialog and writes them back when it is confirmed. The constructor
 * fills the controls from swell_scale_settings and the D code switch, and connects OK to the
 * overridden accept. That method reads the three text boxes into locals through ddx_checked_text
 * and touches the shared settings only after update_data reports success. The settings are
 * therefore the only result: run_edit_scale_dialog returns just whether OK was reached.
 */
#include "dialogs/edit_scale_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/edit_dialog_fields.h"
#include "edit/edit_dialog_values.h"
#include "edit/swell_scale.h"
#include "utility/qt/controls.h"
#include "utility/text_units.h"

CEditScale::CEditScale(QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle("Scale Dimensions of Selected Elements ");
  const SWELL_SCALE_SETTINGS& settings = swell_scale_settings;

  factor_x_edit = new QLineEdit(QString::fromStdString(ftoa(settings.factor_x)), this);
  factor_y_edit = new QLineEdit(QString::fromStdString(ftoa(settings.factor_y)), this);
  auto* x_label = new QLabel("&X:", this);
  x_label->setBuddy(factor_x_edit);
  auto* y_label = new QLabel("&Y:", this);
  y_label->setBuddy(factor_y_edit);

  location_radios[0] = new QRadioButton("Scale from &center of selected elements", this);
  location_radios[1] = new QRadioButton("Scale from current cursor &position", this);
  location_radios[2] = new QRadioButton("Scale from &origin (0, 0)", this);
  // A stored location outside 0 to 2 would index past the three radios, so it falls back to 0, the
  // centre. For example, 5 or -1 selects the centre, while 2 selects the origin.
  const int location = settings.scale_location >= 0 && settings.scale_location <= 2 ? settings.scale_location : 0;
  location_radios[location]->setChecked(true);

  scale_dcodes_check = new QCheckBox("Scale &D Codes of selected elements also", this);
  scale_dcodes_check->setChecked(scale_dcodes_too());
  range_edit = new QLineEdit(QString::fromStdString(settings.range.format()), this);
  auto* range_label = new QLabel("&Transcode to:", this);
  range_label->setBuddy(range_edit);

  auto* fields = new QGridLayout;
  fields->addWidget(x_label, 0, 0);
  fields->addWidget(factor_x_edit, 0, 1);
  fields->addWidget(y_label, 1, 0);
  fields->addWidget(factor_y_edit, 1, 1);

  auto* range_row = new QGridLayout;
  range_row->addWidget(range_label, 0, 0);
  range_row->addWidget(range_edit, 0, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CEditScale::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CEditScale::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  for (QRadioButton* radio : location_radios) layout->addWidget(radio);
  layout->addWidget(scale_dcodes_check);
  layout->addLayout(range_row);
  layout->addWidget(buttons);
  factor_x_edit->setFocus();
  factor_x_edit->selectAll();
}

void CEditScale::accept() {
  // The checks write into these locals, not into the settings, so a good X factor next to a
  // refused Y factor changes nothing.
  DC_RANGE range;
  double factor_x = 0, factor_y = 0;
  const bool valid = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    ddx_checked_text(dx, range_edit, check_dcode_range_text, range);
    ddx_checked_text(dx, factor_x_edit, check_scale_factor_text, factor_x);
    ddx_checked_text(dx, factor_y_edit, check_scale_factor_text, factor_y);
  });
  if (!valid) return;
  SWELL_SCALE_SETTINGS& settings = swell_scale_settings;
  settings.factor_x = factor_x;
  settings.factor_y = factor_y;
  // The radio's index is the stored value, so the order of location_radios must stay in step with
  // the meaning of scale_location: 0 centre, 1 cursor, 2 origin.
  for (int8_t location = 0; location < 3; ++location)
    if (location_radios[location]->isChecked()) settings.scale_location = location;
  set_scale_dcodes_too(scale_dcodes_check->isChecked());
  settings.range = range;
  // Closing comes last, so the caller sees Accepted only after the settings hold the new values.
  QDialog::accept();
}

bool run_edit_scale_dialog() {
  CEditScale dialog;
  return dialog.exec() == QDialog::Accepted;
}
