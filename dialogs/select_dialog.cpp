/*
 * Edits the selection filter and the frame-selection options together in one modal dialog. The
 * constructor copies the current settings into the controls, and nothing is written back until
 * accept(), which applies the values first and the "current only" flags after them. The D code is
 * the one entry whose refusal keeps the dialog open. The type list is filled by the same function
 * as the element-type bar's, so its index is the filter's row here too.
 */
#include "dialogs/select_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/cor_width_combo_box.h"
#include "dialogs/layers_combo.h"
#include "dialogs/select_bar.h"
#include "dialogs/selection_options.h"
#include "model/selection_filter.h"
#include "utility/qt/controls.h"
#include "view/pick_modes.h"

CSelectDialog::CSelectDialog(QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle("Selection and Alignment Options");

  auto* frame_group = new QGroupBox("Frame Selects", this);
  inside_radio = new QRadioButton("&Inside frame", frame_group);
  outside_radio = new QRadioButton("&Outside frame", frame_group);
  auto* frame_layout = new QVBoxLayout(frame_group);
  frame_layout->addWidget(inside_radio);
  frame_layout->addWidget(outside_radio);

  auto* element_group = new QGroupBox("Traces, Polygons, Paths", this);
  crossing_check = new QCheckBox("Select also elements that cross the &frame", element_group);
  endpoints_check = new QCheckBox("Align to &endpoints only", element_group);
  auto* element_layout = new QVBoxLayout(element_group);
  element_layout->addWidget(crossing_check);
  element_layout->addWidget(endpoints_check);

  layer_only_check = new QCheckBox("Current &layer only", this);
  layer_combo = new CLayersCombo(this);
  layer_combo->text_mode = 3;
  dcode_only_check = new QCheckBox("Current &D Code only", this);
  dcode_edit = new QLineEdit(this);
  // Limits typing to whole numbers of up to six digits; whether the D code can be selected is
  // decided in accept().
  dcode_edit->setValidator(new QIntValidator(0, 999999, dcode_edit));
  net_only_check = new QCheckBox("Current &net only", this);
  net_edit = new QLineEdit(this);
  auto* type_label = new QLabel("&Special:", this);
  type_combo = new CCorWidthComboBox(this);
  type_label->setBuddy(type_combo);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CSelectDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CSelectDialog::reject);

  auto* current = new QGridLayout;
  current->addWidget(layer_only_check, 0, 0);
  current->addWidget(layer_combo, 0, 1);
  current->addWidget(dcode_only_check, 1, 0);
  current->addWidget(dcode_edit, 1, 1);
  current->addWidget(net_only_check, 2, 0);
  current->addWidget(net_edit, 2, 1);
  current->addWidget(type_label, 3, 0);
  current->addWidget(type_combo, 3, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame_group);
  layout->addWidget(element_group);
  layout->addLayout(current);
  layout->addWidget(buttons);

  (selection_options.frame_select_inside ? inside_radio : outside_radio)->setChecked(true);
  crossing_check->setChecked(crossing_windows());
  endpoints_check->setChecked(align_to_endpoints_only());
  // The filter stores "all" where the dialog asks for "current only", so the flag is inverted here
  // and again in accept(). The D code and net boxes work the same way: all_nets set means an
  // unchecked box.
  layer_only_check->setChecked(!selection_filter.all_layers);
  layer_combo->layer = selection_filter.layer;
  layer_combo->fill_all_layers();
  dcode_only_check->setChecked(!selection_filter.all_dcodes);
  dcode_edit->setText(QString::number(selection_filter.dcode));
  net_only_check->setChecked(!selection_filter.all_nets);
  std::string net_text;
  // With false as its first argument the call fills net_text from the current net; accept() passes
  // true to hand the edited text back.
  set_current_net_text(false, net_text, false);
  net_edit->setText(QString::fromStdString(net_text));
  fill_element_type_combo(type_combo);
}

void CSelectDialog::accept() {
  selection_filter.set_layer(layer_combo->layer, false);
  // On refusal the number is focused and selected so that the user can type over it, and the steps
  // below, from the element type to the net, are not applied.
  if (!select_current_dcode(dlg_item_int(dcode_edit))) {
    dcode_edit->setFocus();
    dcode_edit->selectAll();
    return;
  }
  selection_filter.set_element_type(type_combo->currentIndex(), true);
  // The layer and D code flags are set after the calls that choose the layer, D code and type, so
  // the check boxes have the last word on them.
  selection_filter.set_all_layers(!layer_only_check->isChecked());
  selection_filter.set_all_dcodes(!dcode_only_check->isChecked());
  selection_options.frame_select_inside = inside_radio->isChecked() ? 1 : 0;
  set_crossing_windows(crossing_check->isChecked());
  set_align_to_endpoints_only(endpoints_check->isChecked());
  std::string net_text = net_edit->text().toStdString();
  set_current_net_text(true, net_text, true);
  // Written after set_current_net_text for the same reason: the check box, not the net text,
  // decides whether all nets are selectable.
  selection_filter.all_nets = net_only_check->isChecked() ? 0 : 1;
  QDialog::accept();
}
