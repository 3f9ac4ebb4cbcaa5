#pragma once
// "Selection and Alignment Options": how a frame selects, whether picking aligns to end points, and
// the selection filter's current layer, D code, net and element type with their "only" switches.

#include <QDialog>

class CCorWidthComboBox;
class CLayersCombo;
class QCheckBox;
class QLineEdit;
class QRadioButton;

class CSelectDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CSelectDialog(QWidget* parent = nullptr);

  // Stores the values; a rejected D code keeps the dialog open with the focus on its edit.
  void accept() override;

  QRadioButton* inside_radio = nullptr;     // 1329
  QRadioButton* outside_radio = nullptr;    // 1111
  QCheckBox* crossing_check = nullptr;      // 1331
  QCheckBox* endpoints_check = nullptr;     // 1330
  QCheckBox* layer_only_check = nullptr;    // 1253
  CLayersCombo* layer_combo = nullptr;      // 1116
  QCheckBox* dcode_only_check = nullptr;    // 1254
  QLineEdit* dcode_edit = nullptr;          // 1352
  QCheckBox* net_only_check = nullptr;      // 1255
  QLineEdit* net_edit = nullptr;            // 1339
  CCorWidthComboBox* type_combo = nullptr;  // 1120
};
