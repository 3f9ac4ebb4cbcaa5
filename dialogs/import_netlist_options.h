#pragma once
// "Import Netlist Options": the layer the netlist's layers start at and the two netlist options
// (a feature pad beside each hole, unique N/C net names). OK stores into the caller's values,
// Cancel leaves them.

#include <QDialog>

#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;

// An item of the start-layer list: "%3d) (%s) %s" with the layer's number, type name and name.
std::string netlist_layer_item_text(int layer);

class CImportNetlistOptions : public QDialog {
  Q_OBJECT

 public:
  CImportNetlistOptions(int32_t& first_layer, uint8_t& flags, QWidget* parent = nullptr);

  // Stores and closes only when the start layer reads as 1..255.
  void accept() override;

  QComboBox* layer_combo = nullptr;
  QCheckBox* add_feature_check = nullptr;
  QCheckBox* rename_nc_check = nullptr;

 private:
  int32_t& first_layer_;
  uint8_t& flags_;
};
