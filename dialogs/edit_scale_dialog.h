#pragma once
// "Scale Dimensions of Selected Elements ": the X and Y factors, the point the selection is scaled
// about, whether the D codes scale too and the range that new D codes are taken from.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;

class CEditScale : public QDialog {
  Q_OBJECT

 public:
  explicit CEditScale(QWidget* parent = nullptr);

  // Stores the values; a refused range or factor keeps the dialog open with the focus on its edit.
  void accept() override;

  QLineEdit* factor_x_edit = nullptr;       // 1322
  QLineEdit* factor_y_edit = nullptr;       // 1147
  QRadioButton* location_radios[3] = {};    // 1325 centre, 1326 cursor, the origin
  QCheckBox* scale_dcodes_check = nullptr;  // 1323
  QLineEdit* range_edit = nullptr;          // 1167
};

// Edit > Edit Selection > Scale...: true for OK, the values stored.
bool run_edit_scale_dialog();
