#pragma once
// One dialog per shape type for the D-code table's edited shape: the two-value dimension dialog
// of the simple shapes, and the thermal, target, polygon outline, rounded rectangle and custom
// aperture dialogs; the tolerance dialog of Unique Shapes. Each dialog works on the shape it is
// given and writes it only on a confirmed OK, so Cancel and a refused field change nothing.

#include <QDialog>
#include <functional>
#include <string>

#include "dialogs/generic_dialogs.h"
#include "model/aperture_shapes.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The pair the two-value dialog edits, set up before the dialog reads it.
struct SHAPE_XY_PAIR {
  int xy[2];
};

// Circle, square, rectangle, obround, diamond, octagon and the drawn cross.
class CShapeDimensionsDlg : private SHAPE_XY_PAIR, public CDialogXY {
 public:
  CShapeDimensionsDlg(APERTURE_SHAPE* shape, QWidget* parent = nullptr);
  void accept() override;

 private:
  APERTURE_SHAPE* shape_;
  bool y_is_length_;
};

class CThermalDialog : public QDialog {
 public:
  explicit CThermalDialog(APERTURE_SHAPE* shape, QWidget* parent = nullptr);
  void accept() override;

  QLineEdit* outer_edit;
  QLineEdit* inner_edit;
  QLineEdit* cuts_edit;
  QLineEdit* cut_width_edit;
  QLineEdit* angle_edit;

 private:
  APERTURE_SHAPE* shape_;
};

class CTargetDialog : public QDialog {
 public:
  explicit CTargetDialog(APERTURE_SHAPE* shape, QWidget* parent = nullptr);
  void accept() override;

  QLineEdit* diameter_edit;
  QComboBox* type_combo;

 private:
  APERTURE_SHAPE* shape_;
};

class CFShapeDlg : public QDialog {
 public:
  explicit CFShapeDlg(APERTURE_SHAPE* shape, QWidget* parent = nullptr);
  void accept() override;

  QLineEdit* id_edit;
  QComboBox* fill_combo;

 private:
  APERTURE_SHAPE* shape_;
};

class CRRDialog : public QDialog {
 public:
  explicit CRRDialog(APERTURE_SHAPE* shape, QWidget* parent = nullptr);
  void accept() override;

  QLineEdit* x_edit;
  QLineEdit* y_edit;
  QLineEdit* radius_edit;

 private:
  APERTURE_SHAPE* shape_;
};

class CCustomDialog : public QDialog {
 public:
  CCustomDialog(APERTURE_SHAPE* shape, bool single, QWidget* parent = nullptr);
  void accept() override;
  // Name and kind from the fields into the shape.
  void apply();
  void on_browse();
  void on_export();
  // Builds the shape from the elements inside the frame, after asking whether to autocenter.
  void on_build_shape();
  // Inserts the shape's primitives into a layer the user picks.
  void on_make_primitives();
  // Reads the shape back from a chosen file and closes with OK.
  void on_import();
  // Name and kind from the shape into the fields.
  void show_shape_fields();

  QLineEdit* file_edit;
  QComboBox* type_combo;
  QPushButton* build_button;
  QPushButton* primitives_button;
  QPushButton* browse_button;
  QPushButton* import_button;
  QPushButton* export_button;

 private:
  APERTURE_SHAPE* shape_;
};

class CUniqueShapesDlg : public QDialog {
 public:
  explicit CUniqueShapesDlg(QWidget* parent = nullptr);
  void accept() override;

  QLineEdit* tolerance_edit;
  QCheckBox* n_type_check;
  QCheckBox* other_check;
};

// The dialog of the shape's type; true when it ended with OK (types without one count as OK) and the
// shape is valid. show_message shows "Nothing to set for this shape type" for those types.
bool edit_shape_dimensions(APERTURE_SHAPE& shape, bool show_message, bool single);

// Hands the dialogs to the D-code table: dimensions, Unique Shapes, Import From File and Export To
// File.
void install_aperture_shape_dialogs();
