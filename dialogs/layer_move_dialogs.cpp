/*
 * Builds small dialogs that ask for lengths, layer lists and radio choices and keep the answers in
 * members or accessors that are read after closing. The constructors turn the preset values into
 * text, and the lengths are shown in the display unit. The accept() overrides read the fields
 * again through update_data into locals and copy them to the members only when the checks pass, so
 * a refused or cancelled dialog still holds its presets.
 */
#include "dialogs/layer_move_dialogs.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdlib>

#include "dialogs/edit_dialog_fields.h"
#include "edit/edit_dialog_values.h"
#include "model/units.h"
#include "utility/layer_set.h"
#include "utility/qt/controls.h"

namespace {

// QDialog::accept is virtual, so OK reaches the accept() override of the derived dialog and its
// checks run before anything closes. The dialog is the parent and owns the box.
QDialogButtonBox* ok_cancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// Fills one grid row with caption, field and unit. The buddy link is what makes an "&" in the
// caption move the focus to the field. The unit name is read once here, so it stays as it was when
// the dialog was built.
QLineEdit* labelled_edit(QDialog* dialog, QGridLayout* grid, int row, const char* label, const QString& text) {
  auto* edit = new QLineEdit(text, dialog);
  auto* caption = new QLabel(label, dialog);
  caption->setBuddy(edit);
  grid->addWidget(caption, row, 0);
  grid->addWidget(edit, row, 1);
  grid->addWidget(new QLabel(QString::fromUtf8(display_unit_name()), dialog), row, 2);
  return edit;
}

// A group of radio buttons, the one at checked on.
template <size_t N>
QGroupBox* radio_group(QDialog* dialog, const char* const (&labels)[N], QRadioButton* (&out)[N], int checked) {
  auto* box = new QGroupBox(dialog);
  auto* layout = new QVBoxLayout(box);
  auto* group = new QButtonGroup(box);
  for (size_t i = 0; i < N; ++i) {
    out[i] = new QRadioButton(labels[i], box);
    group->addButton(out[i], static_cast<int>(i));
    layout->addWidget(out[i]);
  }
  // An index out of range falls back to the first button: with four labels, -1 or 4 both check
  // button 0. One button is therefore on from the start, which checked_index() relies on.
  out[checked >= 0 && static_cast<size_t>(checked) < N ? checked : 0]->setChecked(true);
  return box;
}

// Inverse of radio_group(): gives the position of the checked button in the label array, with 0 as
// the same fallback.
template <size_t N>
int checked_index(QRadioButton* const (&radios)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (radios[i]->isChecked()) return static_cast<int>(i);
  return 0;
}

}  // namespace

CMoveLayersDialog::CMoveLayersDialog(const std::string& preset_layers, lPOINT preset, lPOINT last_distance,
                                     QWidget* parent)
    : QDialog(dialog_parent(parent)), layers(preset_layers), displacement(preset) {
  setWindowTitle("Move Layers");
  auto* grid = new QGridLayout;
  layers_edit = new QLineEdit(QString::fromStdString(preset_layers), this);
  auto* layers_label = new QLabel("&Layer(s):", this);
  layers_label->setBuddy(layers_edit);
  grid->addWidget(layers_label, 0, 0);
  grid->addWidget(layers_edit, 0, 1, 1, 2);
  dx_edit = labelled_edit(this, grid, 1, "d&x:", length_field_text(preset.x));
  dy_edit = labelled_edit(this, grid, 2, "d&y:", length_field_text(preset.y));
  from_distance_button = new QPushButton("^ Set from last &distance", this);
  // One nonzero component is enough, so a purely horizontal distance such as (500, 0) can be used.
  from_distance_button->setEnabled(last_distance.x != 0 || last_distance.y != 0);
  // last_distance is captured by value because the constructor's parameter is gone by the time of
  // the click. Only the field texts change here; displacement follows in accept().
  connect(from_distance_button, &QPushButton::clicked, this, [this, last_distance] {
    dx_edit->setText(length_field_text(last_distance.x));
    dy_edit->setText(length_field_text(last_distance.y));
  });
  grid->addWidget(from_distance_button, 3, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(ok_cancel(this));
  dx_edit->setFocus();
}

// The results are collected in locals so that a good layer list with a bad dy does not leave the
// members half updated.
void CMoveLayersDialog::accept() {
  std::string list;
  lPOINT d;
  const bool valid = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    // The parsed set only serves to check the text and is then dropped. The layers member keeps
    // the list as it was typed, so whoever uses it has to parse it again.
    LAYER_SET moved;
    ddx_layer_set_text(dx, layers_edit, moved, true);
    list = layers_edit->text().toStdString();
    ddx_checked_text(dx, dx_edit, check_coordinate_text, d.x);
    ddx_checked_text(dx, dy_edit, check_coordinate_text, d.y);
  });
  if (!valid) return;
  layers = list;
  displacement = d;
  QDialog::accept();
}

CMoveSelectionDialog::CMoveSelectionDialog(lPOINT preset, QWidget* parent)
    : QDialog(dialog_parent(parent)), displacement(preset) {
  setWindowTitle("Move Selection By");
  auto* grid = new QGridLayout;
  dx_edit = labelled_edit(this, grid, 0, "dx:", length_field_text(preset.x));
  dy_edit = labelled_edit(this, grid, 1, "dy:", length_field_text(preset.y));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(ok_cancel(this));
}

// Both coordinates must pass before displacement changes; a valid dx beside a refused dy is not
// kept.
void CMoveSelectionDialog::accept() {
  lPOINT d;
  const bool valid = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    ddx_checked_text(dx, dx_edit, check_coordinate_text, d.x);
    ddx_checked_text(dx, dy_edit, check_coordinate_text, d.y);
  });
  if (!valid) return;
  displacement = d;
  QDialog::accept();
}

// There is no accept() override: the choice is read from the radio buttons after closing. Both
// have the dialog as parent, so Qt treats them as one exclusive group and checking one clears the
// other.
CDialogCenterL::CDialogCenterL(QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle("Center Layers In Frame");
  individually_radio = new QRadioButton("&Individually (layer by layer)", this);
  together_radio = new QRadioButton("&Together (as a group)", this);
  together_radio->setChecked(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(individually_radio);
  layout->addWidget(together_radio);
  layout->addWidget(ok_cancel(this));
}

CAlignLayersDlg::CAlignLayersDlg(int guide_choice, int corner_choice, int match_choice, QWidget* parent)
    : QDialog(dialog_parent(parent)) {
  setWindowTitle("Align Visible Layers By Matching...");
  // The position of a label is the number passed in and returned, so reordering these arrays
  // changes what the numbers mean to the callers. A corner_choice of 2 starts on "Upper-Left", and
  // corner() returns 2 if it is left alone.
  static const char* const guides[4] = {"&Pad At:", "&Trace At:", "&Selected Element In Each Layer",
                                        "&Closest To Selected Pad Using:"};
  static const char* const corners[4] = {"Upper-&Right", "L&ower-Right", "Upper-&Left", "Lo&wer-Left"};
  static const char* const matches[3] = {"&D Code Number Only", "Shape T&ype Only", "Shape Type And Si&ze"};
  auto* grid = new QGridLayout;
  grid->addWidget(radio_group(this, guides, guide_radios, guide_choice), 0, 0);
  grid->addWidget(radio_group(this, corners, corner_radios, corner_choice), 0, 1);
  grid->addWidget(radio_group(this, matches, match_radios, match_choice), 1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(ok_cancel(this));
}

// These read the buttons themselves, not a stored copy, so they must be called while the dialog
// object still exists.
int CAlignLayersDlg::guide() const { return checked_index(guide_radios); }
int CAlignLayersDlg::corner() const { return checked_index(corner_radios); }
int CAlignLayersDlg::match() const { return checked_index(match_radios); }

CToleranceDialog::CToleranceDialog(const std::string& preset, QWidget* parent)
    : QDialog(dialog_parent(parent)), text(preset) {
  setWindowTitle("Tolerance");
  value_edit = new QLineEdit(QString::fromStdString(preset), this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(value_edit);
  layout->addWidget(ok_cancel(this));
  value_edit->selectAll();
}

// The tolerance is kept as trimmed text with its unit; the converted value is used for the check
// alone.
void CToleranceDialog::accept() {
  int32_t value = 0;
  const std::string typed = value_edit->text().trimmed().toStdString();
  const bool valid = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    const auto check = [](const std::string& t, int32_t& out, std::string& message) {
      // A number first, then the unit word if any.
      char* end = nullptr;
      std::strtod(t.c_str(), &end);
      // strtod only tells whether the text begins with a number. For "0.5 mil" it stops after 0.5,
      // so the whole text goes on to the unit conversion; for "mil" it does not move, and -1 makes
      // the next test refuse it. Zero passes.
      const int32_t db = end == t.c_str() ? -1 : unit_value_to_db(UNIT_VALUE(t));
      if (db == 0x7FFFFFFF || db < 0) {
        message = "Invalid tolerance";
        return false;
      }
      out = db;
      return true;
    };
    ddx_checked_text<int32_t>(dx, value_edit, check, value);
  });
  if (!valid) return;
  text = typed;
  QDialog::accept();
}

// The text is shown as plain text, so characters such as "<" appear as they are. Read-only still
// lets the user select and copy it.
CAlignmentResults::CAlignmentResults(const std::string& text, QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle("Alignment Results");
  text_view = new QPlainTextEdit(QString::fromStdString(text), this);
  text_view->setReadOnly(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_view);
  layout->addWidget(buttons);
}
