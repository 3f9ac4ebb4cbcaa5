/*
 * Shows the F To Polygons options and moves them between the controls and the global
 * f_to_polygons_options. The constructor reads the global once to preset the controls, and
 * accept() writes it back only after the tolerance has passed its check, so Cancel or a refused
 * tolerance leaves the global as it was. run_f_to_polygons_dialog() reports just whether OK was
 * taken; the values themselves are found in the global.
 */
#include "dialogs/f_to_polygons_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/edit_dialog_fields.h"
#include "edit/contours_to_polygons.h"
#include "edit/edit_dialog_values.h"
#include "model/units.h"
#include "utility/qt/controls.h"

CFToPolygonsDlg::CFToPolygonsDlg(QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle("F To Polygons");
  const F_TO_POLYGONS_OPTIONS& o = f_to_polygons_options;

  tolerance_edit = new QLineEdit(length_field_text(o.tolerance), this);
  auto* tolerance_label = new QLabel("&Tolerance:", this);
  tolerance_label->setBuddy(tolerance_edit);
  nest_check = new QCheckBox("&Nest Polygons (holes in containers)", this);
  nest_check->setChecked(o.nest_polygons != 0);
  autoset_check = new QCheckBox("&Autoset Tolerance", this);
  autoset_check->setChecked(o.autoset_tolerance != 0);
  overlap_check = new QCheckBox("Path can continue at &overlap", this);
  overlap_check->setChecked(o.continue_at_overlap != 0);

  auto* holes = new QGroupBox("Holes", this);
  auto* holes_layout = new QVBoxLayout(holes);
  // The position in this array is the holes_mode value: the constructor checks the button at that
  // index and accept() stores the index of the checked one. Reordering the texts would change the
  // meaning of stored modes.
  const char* const texts[3] = {"Holes &cannot overlap", "Overlapping holes are &merged",
                                "Overlappin&g holes not merged"};
  for (int i = 0; i < 3; ++i) {
    holes_radios[i] = new QRadioButton(texts[i], holes);
    holes_layout->addWidget(holes_radios[i]);
  }
  // A stored mode outside 0..2, say 5, selects button 0 instead of indexing past the array. The
  // buttons share the group box as parent, so Qt unchecks the others when one is checked.
  holes_radios[o.holes_mode >= 0 && o.holes_mode <= 2 ? o.holes_mode : 0]->setChecked(true);

  auto* fields = new QGridLayout;
  fields->addWidget(tolerance_label, 0, 0);
  fields->addWidget(tolerance_edit, 0, 1);
  fields->addWidget(new QLabel(QString::fromUtf8(display_unit_name()), this), 0, 2);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CFToPolygonsDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CFToPolygonsDlg::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(nest_check);
  layout->addWidget(autoset_check);
  layout->addWidget(overlap_check);
  layout->addWidget(holes);
  layout->addWidget(buttons);
  tolerance_edit->setFocus();
  tolerance_edit->selectAll();
}

void CFToPolygonsDlg::accept() {
  // The tolerance goes into a local first, so a refused text returns below before any option has
  // been changed.
  int32_t tolerance = 0;
  const bool valid = update_data(
      this, true, [&](DATA_EXCHANGE& dx) { ddx_checked_text(dx, tolerance_edit, check_dimension_text, tolerance); });
  if (!valid) return;
  F_TO_POLYGONS_OPTIONS& o = f_to_polygons_options;
  o.tolerance = tolerance;
  o.nest_polygons = nest_check->isChecked();
  o.autoset_tolerance = autoset_check->isChecked();
  o.continue_at_overlap = overlap_check->isChecked();
  for (int i = 0; i < 3; ++i)
    if (holes_radios[i]->isChecked()) o.holes_mode = i;
  QDialog::accept();
}

bool run_f_to_polygons_dialog() {
  CFToPolygonsDlg dialog;
  return dialog.exec() == QDialog::Accepted;
}
