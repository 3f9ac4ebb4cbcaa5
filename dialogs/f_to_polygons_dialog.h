#pragma once
// "F To Polygons": the largest gap bridged between stroke ends, nesting of holes, the tolerance
// autoset, continuing at overlaps and how overlapping holes are treated.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;

class CFToPolygonsDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CFToPolygonsDlg(QWidget* parent = nullptr);

  // Stores the options; a refused tolerance keeps the dialog open with the focus on its edit.
  void accept() override;

  QLineEdit* tolerance_edit = nullptr;  // 1280
  QCheckBox* nest_check = nullptr;      // 1795
  QCheckBox* autoset_check = nullptr;   // 1796
  QCheckBox* overlap_check = nullptr;   // 1479
  QRadioButton* holes_radios[3] = {};   // 1965: cannot overlap, merged, not merged
};

// Edit > Edit Selection > Polygons > F To Polygons...: true for OK, the options stored.
bool run_f_to_polygons_dialog();
