#pragma once
// Swap Two Layers, Transfer Layer and Replicate Layer of the layer stack-up: the current layer and
// the destination layer, each from a combo of every layer.

#include <QDialog>

class CLayersCombo;

class CDialogSwapLayers : public QDialog {
 public:
  // title: "Swap Layers", "Transfer Layer" or "Replicate Layer"; both layers are read and written.
  CDialogSwapLayers(const char* title, int* current, int* destination, QWidget* parent = nullptr);
  void accept() override;

  CLayersCombo* current_combo;
  CLayersCombo* destination_combo;

 private:
  int* current_;
  int* destination_;
};
