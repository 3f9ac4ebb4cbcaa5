/*
 * Shows the setup of the location and dimensioning tools as a modal dialog and stores the result
 * on OK. The constructor fills the widgets from location_setup_start_values; from then on the
 * widgets alone hold the edits. CInsLocDlg::accept gathers them into a LOCATION_SETUP_VALUES, has
 * it validated and passes it to accept_location_setup only if it is valid, so a cancelled or
 * refused edit never gets that far. The Auto-Snap button takes another path and reaches the main
 * frame through post_frame_command.
 */
#include "dialogs/ins_loc_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "model/stroke_text.h"
#include "model/units.h"
#include "utility/qt/controls.h"
#include "utility/qt/dialog_exchange.h"

namespace {
void post_nothing(int) {}
}  // namespace

// Starts at a function that does nothing, so the button can call through it without a null test.
// Whoever replaces it must install a real function, not null.
void (*post_frame_command)(int command) = post_nothing;

CInsLocDlg::CInsLocDlg(QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle("Location and Dimensioning Tool Setup");
  const LOCATION_SETUP_VALUES start = location_setup_start_values();
  const QString unit = QString::fromUtf8(display_unit_name());

  auto* text_group = new QGroupBox("Text", this);
  height_edit = new QLineEdit(QString::fromStdString(start.height), text_group);
  font_combo = new QComboBox(text_group);
  // The combo follows the order of font_table, so start.font and values.font are positions in that
  // table.
  for (const FONT_TABLE_ENTRY& font : font_table) font_combo->addItem(QString::fromUtf8(font.name));
  font_combo->setCurrentIndex(start.font);
  decimals_spin = new QSpinBox(text_group);
  // The spin box clamps to this range: a start value of 8 would show as 6, and OK would then store
  // 6.
  decimals_spin->setRange(0, 6);
  decimals_spin->setValue(start.decimals);
  // Both radio buttons have text_group as parent, which makes Qt treat them as exclusive. That is
  // why accept can read exactly_radio alone.
  maximum_radio = new QRadioButton("Ma&ximum", text_group);
  exactly_radio = new QRadioButton("&Exactly", text_group);
  (start.exact_digits ? exactly_radio : maximum_radio)->setChecked(true);
  append_units_check = new QCheckBox(QString("Append &units (%1)").arg(unit), text_group);
  append_units_check->setChecked(start.append_units);

  auto* height_label = new QLabel("Text &height (" + unit + "):", text_group);
  height_label->setBuddy(height_edit);
  auto* font_label = new QLabel("&Font:", text_group);
  font_label->setBuddy(font_combo);
  auto* decimals_label = new QLabel("&Digits to the right of the decimal point:", text_group);
  decimals_label->setBuddy(decimals_spin);
  auto* digits = new QHBoxLayout;
  digits->addWidget(decimals_spin);
  digits->addWidget(maximum_radio);
  digits->addWidget(exactly_radio);
  digits->addStretch(1);
  auto* text_layout = new QGridLayout(text_group);
  text_layout->addWidget(height_label, 0, 0);
  text_layout->addWidget(height_edit, 0, 1);
  text_layout->addWidget(font_label, 1, 0);
  text_layout->addWidget(font_combo, 1, 1);
  text_layout->addWidget(decimals_label, 2, 0);
  text_layout->addLayout(digits, 2, 1);
  text_layout->addWidget(append_units_check, 3, 0, 1, 2);

  auto* tool_group = new QGroupBox("Dimensioning Tool", this);
  extend_bars_check = new QCheckBox("Extend &bars (Ctrl overrides)", tool_group);
  extend_bars_check->setChecked(start.extend_bars);
  hv_only_check = new QCheckBox("Horizontal or &vertical only (Shift overrides)", tool_group);
  hv_only_check->setChecked(start.hv_only);
  auto* tool_layout = new QVBoxLayout(tool_group);
  tool_layout->addWidget(extend_bars_check);
  tool_layout->addWidget(hv_only_check);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto_snap_button = buttons->addButton("Auto-&Snap...", QDialogButtonBox::ActionRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &CInsLocDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CInsLocDlg::reject);
  // The pointer is read at the click, not here, so a function installed later is the one called. A
  // button with the action role does not close the dialog by itself.
  connect(auto_snap_button, &QPushButton::clicked, this, [] { post_frame_command(AUTO_SNAP_COMMAND); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_group);
  layout->addWidget(tool_group);
  layout->addWidget(buttons);
  // With the whole text selected, typing at once replaces the height.
  height_edit->setFocus();
  height_edit->selectAll();
}

void CInsLocDlg::accept() {
  LOCATION_SETUP_VALUES values;
  values.height = height_edit->text().trimmed().toStdString();
  values.font = font_combo->currentIndex();
  values.decimals = decimals_spin->value();
  values.exact_digits = exactly_radio->isChecked();
  values.append_units = append_units_check->isChecked();
  values.extend_bars = extend_bars_check->isChecked();
  values.hv_only = hv_only_check->isChecked();
  const bool valid = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    std::string message;
    // The message is passed as an argument of "%s", so a percent sign in it is not taken for a
    // format code.
    if (!validate_location_setup(values, message)) ddx_fail_message(dx, height_edit, "%s", message.c_str());
  });
  if (!valid) return;
  // Stored before QDialog::accept ends the exec loop, so the values are in place when
  // run_ins_loc_dialog returns true.
  accept_location_setup(values);
  QDialog::accept();
}

bool run_ins_loc_dialog() {
  CInsLocDlg dialog;
  return dialog.exec() == QDialog::Accepted;
}
