#pragma once
// The target dialog of Transfer, Replicate and Swap: a layer range typed as "l" or "l-m" (or a word
// for All), checked on OK; the confirmed range becomes destination_range.

#include <QDialog>

class QLabel;
class QLineEdit;

class CLayersRangeDialog : public QDialog {
  Q_OBJECT

 public:
  // mode 0 transfer, 1 replicate, 2 swap; source 0 names the layer table's selected rows, of which
  // single_row_layer is the one layer when exactly one row is selected (else 0).
  CLayersRangeDialog(int mode, int source, int default_layer, int single_row_layer, QWidget* parent = nullptr);

  // Keeps the dialog open on a range that does not read, with the error shown.
  void accept() override;

  QLineEdit* range_edit = nullptr;
  QLabel* prompt = nullptr;
};

// The target dialog as the layer operations ask for it (source > 0: that layer).
bool run_layers_range_dialog(int mode, int source, int default_layer);
// Points the layer operations' target question at the dialog.
void install_layers_range_dialog();
