/*
 * Asks for two layers and writes them through the caller's pointers on OK only. Both combos are
 * built the same way, and accept() reads them together, so the caller sees either two new layers
 * or the old pair.
 */
#include "dialogs/swap_layers_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include "dialogs/generic_dialogs.h"
#include "dialogs/layers_combo.h"
#include "utility/qt/controls.h"
#include "utility/qt/dialog_exchange.h"

namespace {

CLayersCombo* layer_combo(int layer, QWidget* parent) {
  auto* combo = new CLayersCombo(parent);
  combo->make_typable();
  combo->text_mode = 3;
  combo->layer = layer;
  combo->fill_all_layers();
  // The minimum width is counted in characters, 40 of average width, so it follows the font.
  combo->setMinimumWidth(combo->fontMetrics().averageCharWidth() * 40);
  return combo;
}

}  // namespace

// Both pointers are read here and written in accept(), so neither may be null and both targets
// must outlive the dialog.
CDialogSwapLayers::CDialogSwapLayers(const char* title, int* current, int* destination, QWidget* parent)
    : QDialog(dialog_parent(parent)), current_(current), destination_(destination) {
  setWindowTitle(QString::fromUtf8(title));
  current_combo = layer_combo(*current, this);
  destination_combo = layer_combo(*destination, this);
  auto* form = new QFormLayout;
  form->addRow("&Current layer:", current_combo);
  form->addRow("&Destination layer:", destination_combo);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(ok_cancel_buttons(this));
  destination_combo->setFocus();
}

// Locals take the choices first: a refused destination must not leave the current layer already
// replaced.
void CDialogSwapLayers::accept() {
  int chosen_current = 0;
  int chosen_destination = 0;
  if (!update_data(this, true, [&](DATA_EXCHANGE& dx) {
        chosen_current = ddx_layer_combo(dx, current_combo);
        chosen_destination = ddx_layer_combo(dx, destination_combo);
      }))
    return;
  *current_ = chosen_current;
  *destination_ = chosen_destination;
  QDialog::accept();
}
