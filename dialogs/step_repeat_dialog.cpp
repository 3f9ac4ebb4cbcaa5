/*
 * Asks for the image counts and distances of a step and repeat and writes them back to the
 * caller's values on OK only. The constructor fills the fields from those values, the "<" button
 * can overwrite the two distances, and accept() checks everything on a copy before it replaces the
 * original. The dialog holds a reference to the caller's values, so they must outlive it.
 */
#include "dialogs/step_repeat_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdlib>

#include "dialogs/edit_dialog_fields.h"
#include "edit/edit_tool.h"
#include "model/units.h"
#include "utility/qt/controls.h"

namespace {

// The absolute value of a vector component as a distance: |INT32_MIN| is past the int range.
int32_t distance_of(int32_t component) { return component == INT32_MIN ? INT32_MAX : std::abs(component); }

}  // namespace

// Change mode differs from New mode in its title and in having no blocks check box.
CDialogSR::CDialogSR(STEP_REPEAT_VALUES& values, bool change_mode, QWidget* parent)
    : QDialog(dialog_parent(parent)), values_(values), change_mode_(change_mode) {
  setWindowTitle(change_mode ? "Change Step And Repeat Parameters" : "Step And Repeat Selected Elements");

  auto* counts = new QGroupBox("Number of images", this);
  count_x_edit = new QLineEdit(QString::number(values.nx), counts);
  count_y_edit = new QLineEdit(QString::number(values.ny), counts);
  auto* counts_layout = new QGridLayout(counts);
  counts_layout->addWidget(new QLabel("X:", counts), 0, 0);
  counts_layout->addWidget(count_x_edit, 0, 1);
  counts_layout->addWidget(new QLabel("Y:", counts), 1, 0);
  counts_layout->addWidget(count_y_edit, 1, 1);

  auto* distances = new QGroupBox("Distance", this);
  step_x_edit = new QLineEdit(length_field_text(values.step_x), distances);
  step_y_edit = new QLineEdit(length_field_text(values.step_y), distances);
  vector_button = new QPushButton("<", distances);
  const QString unit = QString::fromUtf8(display_unit_name());
  distance_radios[0] = new QRadioButton("&To corresponding elements", distances);
  distance_radios[1] = new QRadioButton("To &edges of images", distances);
  distance_radios[2] = new QRadioButton("To &centers of edge elements", distances);
  // The index picks an element of an array of three, so a stored value outside 0 to 2 falls back
  // to the first choice: -1 or 5 both check "To corresponding elements".
  const int index = values.radio_index >= 0 && values.radio_index <= 2 ? values.radio_index : 0;
  distance_radios[index]->setChecked(true);
  auto* distances_layout = new QGridLayout(distances);
  distances_layout->addWidget(new QLabel("X:", distances), 0, 0);
  distances_layout->addWidget(step_x_edit, 0, 1);
  distances_layout->addWidget(new QLabel(unit, distances), 0, 2);
  // The button spans both rows because one click fills X and Y together.
  distances_layout->addWidget(vector_button, 0, 3, 2, 1);
  distances_layout->addWidget(new QLabel("Y:", distances), 1, 0);
  distances_layout->addWidget(step_y_edit, 1, 1);
  distances_layout->addWidget(new QLabel(unit, distances), 1, 2);
  for (int i = 0; i < 3; ++i) distances_layout->addWidget(distance_radios[i], 2 + i, 0, 1, 4);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDialogSR::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDialogSR::reject);
  connect(vector_button, &QPushButton::clicked, this, &CDialogSR::take_relative_vector);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(counts);
  layout->addWidget(distances);
  // In Change mode blocks_check stays null, so code that reads it must test the mode first, as
  // accept() does.
  if (!change_mode) {
    blocks_check = new QCheckBox("Use step and repeat &blocks", this);
    blocks_check->setChecked(values.blocks);
    layout->addWidget(blocks_check);
  }
  layout->addWidget(buttons);
  fit_title_width(this);
  count_x_edit->setFocus();
  count_x_edit->selectAll();
}

// Drops the signs: a vector of (-3000, 2000) fills the fields with the lengths 3000 and 2000. Only
// the text changes here; the values are still checked and stored by accept().
void CDialogSR::take_relative_vector() {
  const lPOINT vector = edit_tool.relative_vector();
  step_x_edit->setText(length_field_text(distance_of(vector.x)));
  step_y_edit->setText(length_field_text(distance_of(vector.y)));
}

void CDialogSR::accept() {
  // The fields are read into a copy. If X reads well and Y is refused, the copy is dropped and the
  // caller's values stay whole.
  STEP_REPEAT_VALUES accepted = values_;
  const bool valid = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    ddx_checked_text(dx, count_x_edit, check_repeat_count_text, accepted.nx);
    ddx_checked_text(dx, count_y_edit, check_repeat_count_text, accepted.ny);
    ddx_checked_text(dx, step_x_edit, check_coordinate_text, accepted.step_x);
    ddx_checked_text(dx, step_y_edit, check_coordinate_text, accepted.step_y);
  });
  if (!valid) return;
  // The copy already holds the old index, which stays if no button is checked.
  for (int i = 0; i < 3; ++i)
    if (distance_radios[i]->isChecked()) accepted.radio_index = i;
  // In Change mode the blocks flag keeps the value it came with.
  if (!change_mode_) accepted.blocks = blocks_check->isChecked();
  values_ = accepted;
  QDialog::accept();
}

bool run_step_repeat_dialog(STEP_REPEAT_VALUES& values, bool change_mode) {
  CDialogSR dialog(values, change_mode);
  return dialog.exec() == QDialog::Accepted;
}
