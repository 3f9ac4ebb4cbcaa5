/*
 * Builds the two dialogs over the display switches and carries their values between the stored
 * options and the Qt controls. A constructor reads the stored values once and fills the controls;
 * until OK, changes live only in the controls, and accept() reads them back, stores them, redraws
 * the view and closes. CVisibilityDlg extends CVisOptions: the base builds the first column and
 * leaves an empty second one, which the derived constructor then fills. Each radio button's id is
 * its position in its group, so checkedId() is itself the value to store.
 */
#include "dialogs/visibility_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/element_db.h"
#include "model/model_hooks.h"

namespace {

// Ids count up from 0 in the order of texts, so the order of the labels fixes the meaning of the
// stored number. With three texts the ids are 0, 1 and 2; inserting a label in the middle would
// shift the values after it.
QButtonGroup* radio_group(QWidget* owner, QVBoxLayout* column, const char* title,
                          std::initializer_list<const char*> texts, int checked) {
  auto* box = new QGroupBox(title, owner);
  auto* layout = new QVBoxLayout(box);
  // A button group is no widget and takes no place in the layout. It makes the buttons exclusive,
  // and as a child of box it is deleted with it.
  auto* group = new QButtonGroup(box);
  int id = 0;
  for (const char* text : texts) {
    auto* button = new QRadioButton(text, box);
    group->addButton(button, id++);
    layout->addWidget(button);
  }
  // button() gives null for an id that was not added, so a value out of range leaves no button
  // chosen; checkedId() is then -1 until the user picks one.
  if (QAbstractButton* button = group->button(checked)) button->setChecked(true);
  column->addWidget(box);
  return group;
}

QCheckBox* check_box(QWidget* owner, QVBoxLayout* column, const char* text, int checked) {
  auto* box = new QCheckBox(text, owner);
  box->setChecked(checked != 0);
  column->addWidget(box);
  return box;
}

// The whole view drawn again with the new switches.
void invalidate_view() {
  full_redraw = true;
  model_hooks::redraw_if_needed();
}

}  // namespace

CVisOptions::CVisOptions(QWidget* parent) : QDialog(parent) { build(false); }

CVisOptions::CVisOptions(QWidget* parent, bool full) : QDialog(parent) { build(full); }

// Shared by both constructors. The full flag changes only the title, some labels and their
// shortcut letters, and the warning line; the controls and their values are the same.
void CVisOptions::build(bool full) {
  setWindowTitle(full ? "Visibility And Display Options" : "Element Viewing Options");
  const VIS_OPTIONS values = read_vis_options();
  auto* columns = new QHBoxLayout;
  column = new QVBoxLayout;
  // Stays empty in the smaller dialog; CVisibilityDlg adds its controls here once build() has
  // returned.
  second_column = new QVBoxLayout;
  columns->addLayout(column);
  columns->addLayout(second_column);
  pad_fill = radio_group(
      this, column, "Pad Outlines (Shift+O)",
      {full ? "Follow trace settin&g" : "Follow &trace setting", full ? "Always show fi&lled" : "&Always show filled"},
      values.pad_fill);
  trace_fill =
      radio_group(this, column, "Traces && Polygons (O)", {"Show &outlines only", "Show &filled"}, values.trace_fill);
  contrast_kind = radio_group(this, column, "Show Pad-to-Trace Contrast As",
                              {"Contrasting &color", "Contrasting &intensity"}, values.contrast_kind);
  pad_to_trace = check_box(this, column,
                           full ? "P&ad-to-Trace contrast  (Ctrl+Shift+O)" : "&Pad-to-Trace contrast  (Ctrl+Shift+O)",
                           values.pad_to_trace);
  allow_on_paint_scratch =
      check_box(this, column, full ? "Allow on paint/scratch" : "Allo&w contrast on paint/scratch also",
                values.allow_on_paint_scratch);
  if (!full) column->addWidget(new QLabel("(This can result in incorrect display of data!)", this));
  // clicked comes from the user and not from setChecked(), so filling the box above does not run
  // the rule; the call at the end of build() does that.
  connect(allow_on_paint_scratch, &QCheckBox::clicked, this, [this] { update_pad_contrast(); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // accept() is virtual, so OK reaches the override of the dialog actually shown, although the
  // base's method is named here.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(buttons);
  // Must follow the creation of all five controls, since read_controls() dereferences each of
  // them.
  update_pad_contrast();
}

void CVisOptions::read_controls(VIS_OPTIONS& values) const {
  values.pad_fill = pad_fill->checkedId();
  values.trace_fill = trace_fill->checkedId();
  values.contrast_kind = contrast_kind->checkedId();
  values.pad_to_trace = pad_to_trace->isChecked() ? 1 : 0;
  values.allow_on_paint_scratch = allow_on_paint_scratch->isChecked() ? 1 : 0;
}

// Works on a scratch copy of the controls and stores nothing. The check mark is set after the rule
// has run, so that any change it makes to pad_to_trace shows in the box.
void CVisOptions::update_pad_contrast() {
  VIS_OPTIONS values;
  read_controls(values);
  pad_to_trace->setEnabled(update_pad_contrast_enabled(values));
  pad_to_trace->setChecked(values.pad_to_trace != 0);
}

// Storing comes before the redraw so that the view is drawn with the new values.
void CVisOptions::accept() {
  VIS_OPTIONS values;
  read_controls(values);
  store_vis_options(values);
  invalidate_view();
  QDialog::accept();
}

CVisibilityDlg::CVisibilityDlg(QWidget* parent) : CVisOptions(parent, true) {
  const VISIBILITY_VALUES values = read_visibility_values();
  const struct {
    const char* text;
    int checked;
  } boxes[] = {{"&Traces Visible (Shift+T)", values.traces_visible},
               {"&Pads Visible (Shift+P)", values.pads_visible},
               {"Pol&ygons Visible (Shift+I)", values.polygons_visible},
               {"&Selected Visible (Shift+S)", values.selected_visible},
               {"&Unselected Visible (Shift+U)", values.unselected_visible}};
  // The order of this table must match the pointer array in accept(), which pairs boxes and values
  // by index alone.
  for (const auto& box : boxes) visible_boxes.push_back(check_box(this, second_column, box.text, box.checked));
  scratch_contrast = check_box(this, second_column, "Scratch contrast (Ctrl+H)", values.scratch_contrast);
  selection_shown =
      radio_group(this, second_column, "Selection Displayed...",
                  {"In &White", "In cont&rasting color", "By &dimming the unselected", "&By graying the unselected"},
                  values.selection_shown);
  blocks_as_boxes = radio_group(this, second_column, "Step && Repeat Blocks",
                                {"Display all d&etails", "Display outlines only (bo&xes)"}, values.blocks_as_boxes);
}

// Stores the base's values together with its own in one call and goes straight to
// QDialog::accept(); going through CVisOptions::accept() would store and redraw twice.
void CVisibilityDlg::accept() {
  VISIBILITY_VALUES values;
  read_controls(values);
  int* visible[] = {&values.traces_visible, &values.pads_visible, &values.polygons_visible, &values.selected_visible,
                    &values.unselected_visible};
  for (size_t i = 0; i < visible_boxes.size(); ++i) *visible[i] = visible_boxes[i]->isChecked() ? 1 : 0;
  values.scratch_contrast = scratch_contrast->isChecked() ? 1 : 0;
  values.selection_shown = selection_shown->checkedId();
  values.blocks_as_boxes = blocks_as_boxes->checkedId();
  store_visibility_values(values);
  invalidate_view();
  QDialog::accept();
}

// exec() blocks until the dialog closes; true means that OK was pressed and the values are already
// stored.
bool run_vis_options_dialog(QWidget* parent) {
  CVisOptions dialog(parent);
  return dialog.exec() == QDialog::Accepted;
}

bool run_visibility_dialog(QWidget* parent) {
  CVisibilityDlg dialog(parent);
  return dialog.exec() == QDialog::Accepted;
}
