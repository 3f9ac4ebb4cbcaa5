/*
 * Asks for the target layers of a transfer, replicate or swap and hands them back through the
 * shared destination_range. run_layers_range_dialog works out which layer the title can name, the
 * constructor words the title and prompt from that, and accept parses the typed text before
 * closing. The layer operations reach the dialog through a hook, so install_layers_range_dialog
 * has to run first.
 */
#include "dialogs/layers_range_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <string>

#include "dialogs/layer_table_dialog.h"
#include "edit/layer_operations.h"
#include "model/layers.h"
#include "utility/messages.h"
#include "utility/qt/controls.h"

namespace {

struct OPERATION_WORDS {
  const char* verb;
  const char* preposition;
};
constexpr OPERATION_WORDS WORDS[] = {{"Transfer", "To"}, {"Replicate", "To"}, {"Swap", "With"}};

}  // namespace

CLayersRangeDialog::CLayersRangeDialog(int mode, int source, int default_layer, int single_row_layer, QWidget* parent)
    : QDialog(parent) {
  // A mode outside 0 to 2 falls back to the transfer words, which keeps the index inside WORDS.
  const OPERATION_WORDS& words = WORDS[mode >= 0 && mode <= 2 ? mode : 0];
  QString title = words.verb;
  prompt = new QLabel("Layer(s):", this);
  if (source == 0 && single_row_layer <= 0) {
    // First above last makes an empty range: no one layer stands for the source here.
    shown_layer_range = {1, 0};
    title += " Selected Layers ";
    prompt->setText("Layers range:");
  } else {
    // A source above 0 wins over the single row: source 7 in swap mode gives "Swap Layer 7 With".
    const int layer = source > 0 ? source : single_row_layer;
    shown_layer_range = {layer, layer};
    title += QString::asprintf(" Layer %d ", layer);
  }
  title += words.preposition;
  setWindowTitle(title);
  range_edit = new QLineEdit(QString::number(default_layer), this);
  range_edit->selectAll();
  prompt->setBuddy(range_edit);
  auto* row = new QHBoxLayout;
  row->addWidget(prompt);
  row->addWidget(range_edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CLayersRangeDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CLayersRangeDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
  fit_title_width(this);
}

void CLayersRangeDialog::accept() {
  std::string error;
  if (!parse_destination_range(range_edit->text().toStdString().c_str(), destination_range, error)) {
    show_error("%s", error.c_str());
    range_edit->setFocus();
    range_edit->selectAll();
    return;
  }
  QDialog::accept();
}

bool run_layers_range_dialog(int mode, int source, int default_layer) {
  // The table's buttons pass no source: its one selected row, when there is exactly one, names it.
  CSetupLayers* table = source == 0 ? open_layer_table() : nullptr;
  // With no table, no selected row or several, this is 0 and a source of 0 gets the "Selected
  // Layers" title.
  const int single_row_layer =
      table && table->table.selected_row_count() == 1 ? table->table.selected_layers().first_layer() : 0;
  CLayersRangeDialog dialog(mode, source, default_layer, single_row_layer, table);
  return dialog.exec() == QDialog::Accepted;
}

void install_layers_range_dialog() { layer_operation_hooks::ask_layer_target = run_layers_range_dialog; }
