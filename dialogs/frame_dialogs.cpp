/*
 * Lets the user edit frame corners, frame margins and the polygon correction method.
 * CSetupFrameCorners works on the caller's rectangle, while CFrameDataDlg and CPolyWFMethodDlg
 * read their start values from settings_block and write them back there. Each accept() override
 * stores its values and then calls QDialog::accept(); typed numbers are checked into locals first,
 * so a refused field changes nothing. The two helpers at the top build the button row and the
 * labelled fields the dialogs share.
 */
#include "dialogs/frame_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/edit_dialog_fields.h"
#include "edit/edit_dialog_values.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/settings_block.h"
#include "utility/qt/controls.h"

namespace {

constexpr uint16_t SB_CONSIDER_SCRATCH = 1116;
constexpr uint16_t SB_POLYGON_CORRECTION = 1224;

// The connection names QDialog::accept, but that method is virtual, so OK runs the override of the
// dialog passed in and its checks are not bypassed.
QDialogButtonBox* ok_cancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// Takes two grid columns, the label in column and the edit in column + 1, so a second pair in the
// same row must start two columns further on. The buddy link makes the label's & shortcut move the
// focus to the edit.
QLineEdit* labelled_edit(QGridLayout* grid, int row, int column, const char* label, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  auto* text = new QLabel(label, parent);
  text->setBuddy(edit);
  grid->addWidget(text, row, column);
  grid->addWidget(edit, row, column + 1);
  return edit;
}

}  // namespace

// The offsets advance by 4 for each 32-bit value, in the order xmin, ymin, xmax, ymax. A reader of
// the default frame must use the same order.
void set_default_frame(const lRECT& frame) {
  settings_block.word(SB_DEFAULT_FRAME) = frame.xmin;
  settings_block.word(SB_DEFAULT_FRAME + 4) = frame.ymin;
  settings_block.word(SB_DEFAULT_FRAME + 8) = frame.xmax;
  settings_block.word(SB_DEFAULT_FRAME + 12) = frame.ymax;
}

// Keeps a pointer to the caller's frame, which must therefore outlive the dialog. The two buttons
// only refill the fields through show_rect(); the frame itself is written in accept(), so Cancel
// undoes them as well.
CSetupFrameCorners::CSetupFrameCorners(lRECT& frame, QWidget* parent) : QDialog(dialog_parent(parent)), frame_(&frame) {
  setWindowTitle("Frame");
  auto* grid = new QGridLayout;
  // Index order is x1, y1, x2, y2, and the grid position follows from it: the row is index % 2 and
  // the label column is (index / 2) * 2. Index 3, for example, lands in row 1 with its label in
  // column 2 and its edit in column 3.
  const char* labels[] = {"First corner &X:", "First corner &Y:", "Second corner X:", "Second corner Y:"};
  for (int index = 0; index < 4; ++index)
    corner_edits[static_cast<size_t>(index)] = labelled_edit(grid, index % 2, (index / 2) * 2, labels[index], this);
  around_data_button = new QPushButton("Around All &Data", this);
  // The button needs something to surround, so it is enabled when at least one of the two element
  // databases holds elements.
  around_data_button->setEnabled(!element_dbs[0].is_empty() || !element_dbs[1].is_empty());
  to_default_button = new QPushButton("To De&fault", this);
  connect(around_data_button, &QPushButton::clicked, this, [this] {
    lRECT box;
    all_elements_bbox(box, true, true, false, 0);
    box.validate();
    show_rect(box);
  });
  connect(to_default_button, &QPushButton::clicked, this, [this] { show_rect(default_job_frame()); });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  auto* row = new QHBoxLayout;
  row->addWidget(around_data_button);
  row->addWidget(to_default_button);
  layout->addLayout(row);
  layout->addWidget(ok_cancel(this));
  show_rect(frame);
}

// The order of the values must match corner_edits and the order in which accept() puts the
// rectangle together.
void CSetupFrameCorners::show_rect(const lRECT& rect) {
  const int32_t values[] = {rect.xmin, rect.ymin, rect.xmax, rect.ymax};
  for (size_t index = 0; index < 4; ++index) corner_edits[index]->setText(length_field_text(values[index]));
}

void CSetupFrameCorners::accept() {
  // The corners are collected here and copied to the frame together, so a mistake in the fourth
  // field does not leave the first three already stored.
  int32_t values[4] = {};
  const bool valid = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    for (size_t index = 0; index < 4; ++index)
      ddx_checked_text(dx, corner_edits[index], check_coordinate_text, values[index]);
  });
  if (!valid) return;
  *frame_ = {values[0], values[1], values[2], values[3]};
  QDialog::accept();
}

CFrameDataDlg::CFrameDataDlg(QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle("Frame Around Active Data");
  auto* grid = new QGridLayout;
  margin_x_edit = labelled_edit(grid, 0, 0, "Margin &X:", this);
  margin_y_edit = labelled_edit(grid, 1, 0, "Margin &Y:", this);
  margin_x_edit->setText(length_field_text(settings_block.word(SB_FRAME_MARGIN)));
  margin_y_edit->setText(length_field_text(settings_block.word(SB_FRAME_MARGIN + 4)));
  consider_scratch = new QCheckBox("Consider &scratch elements also", this);
  consider_scratch->setChecked(settings_block.word(SB_CONSIDER_SCRATCH) != 0);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(consider_scratch);
  layout->addWidget(ok_cancel(this));
}

void CFrameDataDlg::accept() {
  int32_t margin_x = 0;
  int32_t margin_y = 0;
  const bool valid = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    ddx_checked_text(dx, margin_x_edit, check_coordinate_text, margin_x);
    ddx_checked_text(dx, margin_y_edit, check_coordinate_text, margin_y);
  });
  if (!valid) return;
  // Both margins have passed by now. The Y margin lies 4 bytes after the X margin, the same places
  // the constructor reads.
  settings_block.word(SB_FRAME_MARGIN) = margin_x;
  settings_block.word(SB_FRAME_MARGIN + 4) = margin_y;
  settings_block.word(SB_CONSIDER_SCRATCH) = consider_scratch->isChecked() ? 1 : 0;
  QDialog::accept();
}

CPolyWFMethodDlg::CPolyWFMethodDlg(QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle("Method for correcting self-intersecting polygons");
  auto* layout = new QVBoxLayout(this);
  auto* explanation = new QLabel(
      "This method is used when self-intersecting polygons are corrected, during file import or by Edit > Edit "
      "Selection > Polygons > Make Well Formed.",
      this);
  explanation->setWordWrap(true);
  layout->addWidget(explanation);
  method_radios = {new QRadioButton("Even-odd method (this is the most common method)", this),
                   new QRadioButton("Non-zero fill method", this)};
  // A non-zero setting of whatever value selects the second button, and accept() writes back 0 or
  // 1. A stored 5 therefore shows as non-zero fill and becomes 1 on OK.
  method_radios[settings_block.word(SB_POLYGON_CORRECTION) != 0 ? 1 : 0]->setChecked(true);
  for (QRadioButton* radio : method_radios) layout->addWidget(radio);
  layout->addWidget(ok_cancel(this));
}

void CPolyWFMethodDlg::accept() {
  settings_block.word(SB_POLYGON_CORRECTION) = method_radios[1]->isChecked() ? 1 : 0;
  QDialog::accept();
}
