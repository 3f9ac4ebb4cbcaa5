/*
 * Lets the user choose how arcs are cut into chords and keeps the choice in the global
 * chord_parameters. The constructor fills the controls from that global; accept works on a copy,
 * reads only the fields of the ticked method into it and assigns it back once they pass. The
 * caller learns from run_to_chords_dialog whether to go on, and then finds the parameters in the
 * global.
 */
#include "dialogs/to_chords_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/edit_dialog_fields.h"
#include "edit/arcs_to_chords.h"
#include "edit/edit_dialog_values.h"
#include "model/units.h"
#include "utility/qt/controls.h"
#include "utility/text_units.h"

CToChordsDlg::CToChordsDlg(bool for_selection, QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle("Convert Arcs To Chords Method");
  const CHORD_PARAMETERS& stored = chord_parameters;
  const QString angle_text = QString::fromStdString(ftoa(stored.angle));
  const QString unit = QString::fromUtf8(display_unit_name());

  // The CHORD_ constants index the array, and accept stores the index of the ticked button as the
  // method. The buttons share one parent, so Qt keeps them exclusive.
  method_radios[CHORD_BY_LENGTH] = new QRadioButton("Chord &length:", this);
  method_radios[CHORD_BY_ANGLE] = new QRadioButton("Chord &angle:", this);
  method_radios[CHORD_BOUNDED_ANGLE] = new QRadioButton("&Bounded angle", this);
  // A stored method outside 0 to 2 would index past the array, so it falls back to the chord
  // angle: 7 ticks CHORD_BY_ANGLE.
  const int method = stored.method >= 0 && stored.method <= 2 ? stored.method : CHORD_BY_ANGLE;
  method_radios[method]->setChecked(true);
  length_edit = new QLineEdit(length_field_text(stored.length), this);
  angle_edit = new QLineEdit(angle_text, this);
  desired_angle_edit = new QLineEdit(angle_text, this);
  // One stored length feeds both length edits and one stored angle both angle edits. The two edits
  // of a pair are not kept in step while the dialog is open.
  minimum_length_edit = new QLineEdit(length_field_text(stored.length), this);

  auto* fields = new QGridLayout;
  fields->addWidget(method_radios[CHORD_BY_LENGTH], 0, 0);
  fields->addWidget(length_edit, 0, 1);
  fields->addWidget(new QLabel(unit, this), 0, 2);
  fields->addWidget(method_radios[CHORD_BY_ANGLE], 1, 0);
  fields->addWidget(angle_edit, 1, 1);
  fields->addWidget(new QLabel("degrees", this), 1, 2);
  fields->addWidget(method_radios[CHORD_BOUNDED_ANGLE], 2, 0);
  fields->addWidget(desired_angle_edit, 2, 1);
  fields->addWidget(new QLabel("degrees", this), 2, 2);
  fields->addWidget(new QLabel("Minimum chord length:", this), 3, 0);
  fields->addWidget(minimum_length_edit, 3, 1);
  fields->addWidget(new QLabel(unit, this), 3, 2);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CToChordsDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CToChordsDlg::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  if (!for_selection) {
    active_layers_note = new QLabel("(NOTE: Operation is in active layers only)", this);
    layout->addWidget(active_layers_note);
  }
  layout->addWidget(buttons);
}

// Starting from a copy keeps the value that the chosen method does not use: by length, the angle
// stays as stored, whatever its edits contain. A refusal leaves the global untouched.
void CToChordsDlg::accept() {
  CHORD_PARAMETERS accepted = chord_parameters;
  for (int32_t method = 0; method < 3; ++method)
    if (method_radios[method]->isChecked()) accepted.method = method;
  // The method has to be settled before this, as it decides which edits are read.
  const bool valid = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    if (accepted.method == CHORD_BY_LENGTH) ddx_checked_text(dx, length_edit, check_chord_length_text, accepted.length);
    if (accepted.method == CHORD_BY_ANGLE) ddx_checked_text(dx, angle_edit, check_chord_angle_text, accepted.angle);
    if (accepted.method == CHORD_BOUNDED_ANGLE) {
      ddx_checked_text(dx, minimum_length_edit, check_chord_length_text, accepted.length);
      ddx_checked_text(dx, desired_angle_edit, check_chord_angle_text, accepted.angle);
    }
  });
  if (!valid) return;
  chord_parameters = accepted;
  QDialog::accept();
}

bool run_to_chords_dialog(bool for_selection) {
  CToChordsDlg dialog(for_selection);
  return dialog.exec() == QDialog::Accepted;
}
