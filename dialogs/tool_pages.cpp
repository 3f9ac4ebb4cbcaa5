/*
 * Provides three pages for tool property sheets: source and destination layers, masked option
 * flags with a D code, and a D code with a size. Each constructor shows the current values, and
 * apply writes them back to globals or through the pointers the caller passed in, which must
 * outlive the page. The two pages with typed fields read into locals first and return false on a
 * refused value, before they store anything. On the options page apply_tool_options acts on the
 * accepted D code, so it belongs after a successful apply.
 */
#include "dialogs/tool_pages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "dialogs/layers_combo.h"
#include "edit/nc_tools_setup.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "utility/qt/dialog_exchange.h"
#include "utility/text_units.h"

int32_t hatch_fill_dcode = 100;
int32_t second_dcode = 300;

namespace {

// Each list item carries its layer number under this role, because rows are numbered without the
// layers that are left out.
constexpr int LAYER_ROLE = Qt::UserRole;

// Layer numbers start at 1 here; layer 0 is not considered.
LAYER_SET visible_layers_with_elements() {
  LAYER_SET set(false);
  for (int l = 1; l <= highest_used_layer(); ++l)
    if (layer_visible_with_elements(l)) set.set(l, true);
  return set;
}

}  // namespace

// ---- Layers -----------------------------------------------------------------------------------------

CToolLayers::CToolLayers(bool single_source, int page_mode, uint8_t* option_byte, int option_mask, const char* label,
                         QWidget* parent)
    : QWidget(parent),
      source_layers(visible_layers_with_elements()),
      mode(page_mode),
      option_byte_(option_byte),
      option_mask_(option_mask) {
  setWindowTitle("Layer Selection");
  source_label = new QLabel(label ? label : "&Source Layers:", this);
  source_list = new QListWidget(this);
  source_list->setSelectionMode(single_source ? QAbstractItemView::SingleSelection
                                              : QAbstractItemView::ExtendedSelection);
  source_label->setBuddy(source_list);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(source_label);
  layout->addWidget(source_list, 1);

  // The mode decides through this record whether there is a destination at all and which layers it
  // offers. Without a destination label both destination pointers stay null.
  const TOOL_LAYERS_MODE shape = tool_layers_mode(mode);
  if (shape.destination_label) {
    destination_label = new QLabel(shape.destination_label, this);
    destination_combo = new CLayersCombo(this);
    destination_combo->allow_layer0 = shape.offers_same;
    destination_combo->text_mode = 3;
    // The padmaster layer is looked up anew each time such a page is built, while
    // destination_layer carries over from the last use.
    if (shape.stores_padmaster) padmaster_layer = find_padmaster_layer(model_hooks::filter_layer());
    destination_combo->layer = shape.stores_padmaster ? padmaster_layer : destination_layer;
    // Layer 0 is offered only where the mode has offers_same, and it is added ahead of the real
    // layers.
    if (shape.offers_same) destination_combo->add_layer(0);
    if (shape.visible_with_elements) destination_combo->fill(visible_layers_with_elements());
    else destination_combo->fill(LAYER_SET(true));
    destination_label->setBuddy(destination_combo);
    layout->addWidget(destination_label);
    layout->addWidget(destination_combo);
  }
  // Mode 2 falls back to layer 1 when no visible layer has elements, so its source list is not
  // empty.
  if (mode == 2 && !source_layers.any()) source_layers.set(1, true);
  for (int l = 1; l <= 255; ++l) {
    if (!source_layers.contains(l)) continue;
    auto* item = new QListWidgetItem(QString::fromStdString(layer_list_text(l, 3)), source_list);
    item->setData(LAYER_ROLE, l);
    // The item has already joined the list, so a count of 1 means it is the first. With layers 3,
    // 7 and 9 a single-source page selects 3, and any other page selects all three.
    if (!single_source || source_list->count() == 1) item->setSelected(true);
  }
  // The layer table's marks change only on OK (apply): a cancelled sheet leaves them as they were.
  if (option_mask_) {
    clear_first = new QCheckBox("&Clear destination layers first", this);
    // With a mask but no option byte the box appears unticked, and apply stores nothing from it.
    clear_first->setChecked(option_byte_ && (*option_byte_ & option_mask_));
    layout->addWidget(clear_first);
  }
}

// Reads the layer numbers from the selected items, not from source_layers, which holds only what
// the list was filled with. With nothing selected the set is empty.
LAYER_SET CToolLayers::chosen_layers() const {
  LAYER_SET set(false);
  for (int i = 0; i < source_list->count(); ++i)
    if (source_list->item(i)->isSelected()) set.set(source_list->item(i)->data(LAYER_ROLE).toInt(), true);
  return set;
}

bool CToolLayers::apply() {
  const TOOL_LAYERS_MODE shape = tool_layers_mode(mode);
  if (destination_combo) {
    const int index = destination_combo->currentIndex();
    // Without a current entry the layer set on the combo at construction is kept.
    const int layer = index >= 0 ? destination_combo->itemData(index).toInt() : destination_combo->layer;
    if (shape.stores_padmaster) padmaster_layer = layer;
    else destination_layer = layer;
  }
  if (option_byte_ && clear_first) set_flag(option_byte_, static_cast<uint8_t>(option_mask_), clear_first->isChecked());
  mark_layers(chosen_layers());
  return true;
}

// ---- Options ----------------------------------------------------------------------------------------

CToolOptions::CToolOptions(uint8_t* option_byte, uint8_t dcode_mask, uint8_t frame_mask, uint8_t milestone_mask,
                           QWidget* parent)
    : QWidget(parent),
      dcode(selection_filter.dcode),
      option_byte_(option_byte),
      masks_{dcode_mask, frame_mask, milestone_mask} {
  setWindowTitle("Options");
  dcode_check = new QCheckBox("Affect only elements of Current &D Code:", this);
  dcode_edit = new QLineEdit(QString::number(dcode), this);
  frame_check = new QCheckBox("Affect only elements inside &Reference Frame", this);
  milestone_check = new QCheckBox("Save &Milestone file before operation", this);
  // The order must match masks_, which holds the D code, frame and milestone masks.
  QCheckBox* checks[3] = {dcode_check, frame_check, milestone_check};
  for (int i = 0; i < 3; ++i) {
    checks[i]->setEnabled(masks_[i] != 0);
    // An option without a mask is disabled and unticked, whatever the option byte holds.
    checks[i]->setChecked(option_byte_ && masks_[i] && (*option_byte_ & masks_[i]));
  }
  dcode_edit->setEnabled(masks_[0] != 0);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(dcode_check);
  row->addWidget(dcode_edit);
  layout->addLayout(row);
  layout->addWidget(frame_check);
  layout->addWidget(milestone_check);
  layout->addStretch();
}

// The D code is checked even when its box is not ticked. The cast cuts off a fraction, so a parsed
// 12.7 is checked as 12. The member dcode changes only after the check has passed.
bool CToolOptions::apply() {
  int typed = dcode;
  const bool ok = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    std::string text;
    ddx_text(dx, dcode_edit, text);
    typed = static_cast<int>(parse_double(text));
    ddx_check_dcode(dx, typed);
  });
  if (!ok) return false;
  dcode = typed;
  QCheckBox* checks[3] = {dcode_check, frame_check, milestone_check};
  for (int i = 0; i < 3; ++i)
    if (option_byte_ && masks_[i]) set_flag(option_byte_, masks_[i], checks[i]->isChecked());
  return true;
}

// Works from the ticks and from dcode as apply left it. The callback save_milestone is empty until
// the owner sets it, hence the test before the call.
void CToolOptions::apply_tool_options() {
  if (dcode_check->isChecked()) select_current_dcode(dcode);
  if (milestone_check->isChecked() && save_milestone) save_milestone();
}

// ---- D code and size --------------------------------------------------------------------------------

CDCodePage::CDCodePage(bool second_kind, int* size, QWidget* parent)
    : QWidget(parent), second_kind_(second_kind), size_(size) {
  setWindowTitle("D Code");
  dcode_edit = new QLineEdit(QString::number(second_kind_ ? second_dcode : hatch_fill_dcode), this);
  std::string size_text;
  // Without a size pointer the edit starts at 0; apply still checks its text but does not store
  // it.
  size_edit = new QLineEdit(QString::fromStdString(format_length(size_text, size_ ? *size_ : 0)), this);
  auto* form = new QFormLayout(this);
  form->addRow("&D Code:", dcode_edit);
  form->addRow("&Size:", size_edit);
}

// Both fields are checked before either is stored, so a bad size also leaves the D code as it was.
bool CDCodePage::apply() {
  int typed = 0;
  std::string size_text;
  const bool ok = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    std::string text;
    ddx_text(dx, dcode_edit, text);
    typed = static_cast<int>(parse_double(text));
    ddx_check_dcode(dx, typed);
    ddx_text(dx, size_edit, size_text);
    ddx_check_dimension(dx, size_text);
  });
  if (!ok) return false;
  // The length is parsed only after the text has passed the dimension check.
  if (size_) *size_ = parse_length(size_text);
  (second_kind_ ? second_dcode : hatch_fill_dcode) = typed;
  return true;
}
