/*
 * Lets the user pick a netlist import's start layer and two flag bits in a modal dialog. The
 * constructor fills the controls from the caller's variables and keeps references to them, so both
 * must outlive the dialog. accept() writes them back once the layer has been read successfully;
 * cancelling skips that step.
 */
#include "dialogs/import_netlist_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include <cstdio>

#include "model/layers.h"
#include "utility/qt/dialog_exchange.h"

namespace {

// The option bits, as the netlist import reads them.
constexpr uint8_t ADD_FEATURE = 0x01;
constexpr uint8_t RENAME_NC = 0x02;

QCheckBox* option_check(const char* text, const char* tip, int control_id, bool checked, QWidget* parent) {
  auto* check = new QCheckBox(text, parent);
  check->setToolTip(tip);
  check->setProperty("control_id", control_id);
  check->setChecked(checked);
  return check;
}

}  // namespace

// Layer 7 gives "  7) (" followed by the type and name, the padding keeping numbers aligned. The
// layer indexes layer_attrs unchecked, so callers must pass a valid one.
std::string netlist_layer_item_text(int layer) {
  const LAYER_ATTR& attr = layer_attrs[layer];
  char number[8];
  std::snprintf(number, sizeof number, "%3d", layer);
  return std::string(number) + ") (" + LayerTypeName(attr.cfg.type) + ") " + attr.name;
}

CImportNetlistOptions::CImportNetlistOptions(int32_t& first_layer, uint8_t& flags, QWidget* parent)
    : QDialog(parent), first_layer_(first_layer), flags_(flags) {
  setWindowTitle("Import Netlist Options");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layer_combo = new QComboBox(this);
  layer_combo->setEditable(true);
  // Typed text must not add items, since index plus one is the layer number.
  layer_combo->setInsertPolicy(QComboBox::NoInsert);
  layer_combo->setProperty("control_id", 1212);
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    layer_combo->addItem(QString::fromStdString(netlist_layer_item_text(layer)));
  // Outside the range the combo stays on its first item, layer 1.
  if (first_layer >= 1 && first_layer <= MAX_LAYER) layer_combo->setCurrentIndex(first_layer - 1);
  form->addRow("&Layers Start At:", layer_combo);
  layout->addLayout(form);
  add_feature_check = option_check("&Add feature (if present in 317)", "If both hole and feature, add two pads", 1793,
                                   (flags & ADD_FEATURE) != 0, this);
  rename_nc_check = option_check("Rename &N/C to N/C-x", "Rename N/C names to unique names (N/C-x)", 1794,
                                 (flags & RENAME_NC) != 0, this);
  layout->addWidget(add_feature_check);
  layout->addWidget(rename_nc_check);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CImportNetlistOptions::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CImportNetlistOptions::reject);
  layout->addWidget(buttons);
}

void CImportNetlistOptions::accept() {
  int layer = 0;
  // Reads into a local, so a failed exchange leaves the dialog open and the caller's values
  // untouched.
  if (!update_data(this, true, [&](DATA_EXCHANGE& dx) { layer = ddx_layer_combo(dx, layer_combo); })) return;
  first_layer_ = layer;
  // Clears just the two bits shown here: 0x07 with only the rename box checked becomes 0x04, then
  // 0x06.
  uint8_t flags = flags_ & static_cast<uint8_t>(~(ADD_FEATURE | RENAME_NC));
  if (add_feature_check->isChecked()) flags |= ADD_FEATURE;
  if (rename_nc_check->isChecked()) flags |= RENAME_NC;
  flags_ = flags;
  QDialog::accept();
}
